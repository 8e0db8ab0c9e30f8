/*
 * Supplies the bounds applied to layout statements and label text. Bounds fixed for the process by
 * DefinirLimitesLayout take priority; otherwise the host settings are read again on each call.
 * AbrirConsultaLayout opens a query under those bounds and turns each bound that is passed into a
 * message naming the layout.
 */
#include "labels/LimitesLayout.h"

#include "labels/TextosEtiqueta.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/RunLimits.h"
#include "platform/system/Settings.h"

#include <mutex>
#include <optional>

using platform::db::DbError;
using platform::db::LimitError;

namespace {

std::mutex& guarda() {
    static std::mutex m;
    return m;
}

std::optional<TLimitesLayout>& definidos() {
    static std::optional<TLimitesLayout> l;
    return l;
}

// A setting that is missing, not an integer, or not above 0 gives the default, so "0" for
// labels/max_rows yields 100.
int lerPositivo(const char* chave, int padrao) {
    bool ok = false;
    const int lido =
        platform::system::settingValue(QLatin1String(chave), QString::number(padrao)).toInt(&ok);
    return ok && lido > 0 ? lido : padrao;
}

}  // namespace

// The lock covers only the read of the fixed bounds. Settings are read outside it and are not
// stored, so a change to the settings takes effect on the next call.
TLimitesLayout LimitesLayout() {
    {
        std::lock_guard lock(guarda());
        if (definidos()) {
            return *definidos();
        }
    }
    const TLimitesLayout padrao;
    TLimitesLayout l;
    l.linhas = lerPositivo("labels/max_rows", padrao.linhas);
    l.caracteres = lerPositivo("labels/max_label_chars", padrao.caracteres);
    l.tempoMs = lerPositivo("labels/statement_timeout_ms", padrao.tempoMs);
    return l;
}

TLimitesLayout DefinirLimitesLayout(const TLimitesLayout& limites) {
    // The previous bounds are read before taking the lock, because LimitesLayout takes the same
    // non-recursive mutex and would block.
    const TLimitesLayout anteriores = LimitesLayout();
    std::lock_guard lock(guarda());
    if (limites.linhas > 0 && limites.caracteres > 0 && limites.tempoMs > 0) {
        definidos() = limites;
    } else {
        definidos().reset();
    }
    return anteriores;
}

void AbrirConsultaLayout(platform::db::Query& consulta, double idLayout) {
    const TLimitesLayout limites = LimitesLayout();
    platform::db::RunLimits limitesConsulta;
    limitesConsulta.readOnly = true;
    limitesConsulta.timeMs = limites.tempoMs;
    limitesConsulta.maxRows = limites.linhas;
    const QString n = platform::db::plainNumber(idLayout);
    try {
        // The run limits are scoped to the open() call alone.
        const platform::db::ScopedRunLimits limitada(limitesConsulta);
        consulta.open();
    } catch (const LimitError& e) {
        switch (e.kind()) {
            case LimitError::Kind::Write:
                throw DbError(TextoEtiqueta("O Comando SQL do Layout Etiqueta (%1) altera dados. "
                                            "O comando de um layout só pode consultar. Por favor "
                                            "verifique.")
                                  .arg(n));
            case LimitError::Kind::Time:
                throw DbError(TextoEtiqueta("O Comando SQL do Layout Etiqueta (%1) passou do "
                                            "limite de %2 ms e foi cancelado. Por favor "
                                            "verifique.")
                                  .arg(n)
                                  .arg(limites.tempoMs));
            case LimitError::Kind::Rows:
                throw DbError(TextoEtiqueta("O Comando SQL do Layout Etiqueta (%1) retornou mais "
                                            "de %2 linhas, o limite de etiquetas de uma caixa. "
                                            "Por favor verifique.")
                                  .arg(n)
                                  .arg(limites.linhas));
        }
        // A LimitError of any other kind is rethrown unchanged.
        throw;
    }
}

QString TextoEtiquetaGrandeDemais(double idLayout, int limite) {
    return TextoEtiqueta(
               "A etiqueta do Layout Etiqueta (%1) passa de %2 caracteres. Por favor "
               "verifique.")
        .arg(platform::db::plainNumber(idLayout))
        .arg(limite);
}
