// The steps of a box that the reading thread takes from the rest of the station: validation
// and registration, box numbering, the box label and the error label.

#include "labels/NumeroCaixa.h"
#include "station/EtiquetaCaixa.h"
#include "station/ImpressaoErro.h"
#include "station/OrdemProducao.h"
#include "station/ThreadLeitura.h"
#include "station/ValidacaoCaixa.h"

TPassosCaixa PassosCaixaPadrao() {
    TPassosCaixa passos;
    passos.validarERegistrar = [](TDadosCaixa& caixa, TConsultasLeitura& q,
                                  TContextoValidacao& ctx) { ValidaERegistraCaixa(caixa, q, ctx); };
    passos.gerarNumeroCaixa = [](const TDadosCaixa& caixa) {
        return GerarNumeroCaixa(caixa.vLinhaProducao);
    };
    passos.geraEtiquetaCaixa = [](TDadosCaixa& caixa, TConsultasLeitura& q, const QString& numero,
                                  const QString& portaImpressora) {
        TOrigemEtiquetaCaixa origem;
        origem.Q_DetalhesProduto = &q.Q_DetalhesProduto;
        origem.Q_LinhaProducao = &q.Q_LinhaProducao;
        origem.portaImpressora = portaImpressora;
        origem.buscarLayout = [&caixa, &q] { return LayoutEtiqueta(caixa, q); };
        const platform::Result<bool> feito = GeraEtiquetaCaixa(caixa, numero, origem);
        // A null text means the label job ran; any failure comes back as its text.
        if (feito.ok()) {
            return QString();
        }
        return feito.error().isNull() ? QStringLiteral("") : feito.error();
    };
    passos.impressaoErro = [](const QString& numero, double idioma, const QString& porta,
                              double idLayout) {
        return ImpressaoErro(numero, idioma, porta, idLayout);
    };
    return passos;
}
