/*
 * Builds one error pre-label job from the caller's values and runs it to completion, turning every
 * failure into a false result.
 */
#include "station/ImpressaoErro.h"

#include "database/RotinasBanco.h"
#include "labels/GeraEtiquetaTesteira.h"

#include <exception>

bool ImpressaoErro(const QString& numero, double idioma, const QString& portaImpressora,
                   double idLayoutPreEtqErro) {
    try {
        TEtiqueta etq;
        etq.portaImpressora = portaImpressora.trimmed();
        etq.idLayoutImpressao = idLayoutPreEtqErro;
        etq.codigoEmpresa = static_cast<double>(EmpresaAtual());
        // A language of 0 falls back to language 14; any other value is used as given.
        etq.idIdioma = idioma != 0 ? idioma : 14.0;
        etq.usaSpoolImpressora = true;
        etq.numeroCaixa = numero;
        etq.dataBaseName = QStringLiteral("data_base");
        auto gerador = CriarEtq(etq);
        // An empty result from CriarEtq means no generator could be created, so nothing is waited
        // on.
        if (!gerador) {
            return false;
        }
        // Blocks the calling thread until the generator has finished.
        gerador.value()->aguardarTermino();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
