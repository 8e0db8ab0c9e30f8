/*
 * Keeps the station's numbered error texts in a process-wide list, filled from a fixed array and
 * guarded by one mutex, so each call sees the table either whole or empty. Carregar rebuilds the
 * list from the array, Descarregar empties it, and Texto finds a code by the prefix its text
 * starts with. Callers always receive copies, never the list itself.
 */
#include "station/MensagensErro.h"

#include <mutex>

namespace MensagensErro {

namespace {

// The texts exactly as the grid, the reports and the stored history know them.
const char* const kTextos[] = {
    "ERROR_0001: Não leitura de pré-etiqueta na balança",
    "ERROR_0002: Não leitura de peso na balança",
    "ERROR_0003: Peso fora do range ou diferente com o primário",
    "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)",
    "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)",
    "ERROR_0006: Código sem ordem de produção",
    "ERROR_0007: Peso médio não coincide com pesagem",
    "ERROR_0008: Peso abaixo do permitido",
    "ERROR_0009: Peso acima do permitido",
    "ERROR_0010: Não leitura de quantidade de peças",
    "ERROR_0011: Quantidade de peças abaixo do permitido",
    "ERROR_0012: Quantidade de peças acima do permitido",
    "ERROR_0013: Quantidade de OP acima do permitido",
    "ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática",
    "ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos",
    "ERROR_0016: Item já concluído!",
    "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em "
    "relação a matéria prima que entrou na produção!",
    "ERROR_0018: Coleta de amostra não realizada!",
    "ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.",
    "ERROR_0020: Caixa selecionada para amostra.",
    "ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!",
    "ERROR_0022: Falta pesar o restante da O.P",
    "ERROR_0023: Não leitura de pré-etiqueta na Aplipack",
    "ERROR_0024: Timeout do leitor (ERRO1) Torfresma",
    "ERROR_0025: Falha na leitura (ERRO2) Torfresma",
    "ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma",
    "ERROR_0027: Falha balança (ERRO4) Torfresma",
    "ERROR_9992: Erro na impressão da etiqueta testeira",
    "ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente",
    "ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros",
    "ERROR_9995: Tag referente ao servidor divergente ou não parametrizada",
    "ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada",
    "ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada",
    "ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada",
    "ERROR_9999: Erro geral",
};

// The mutex and the list are function-local statics, so each is created on first use, whatever the
// order in which the module's statics are initialized.
std::mutex& guarda() {
    static std::mutex m;
    return m;
}

QStringList& tabela() {
    static QStringList t;
    return t;
}

}  // namespace

void Carregar() {
    std::lock_guard lock(guarda());
    // Clearing first makes a repeated load give the same list with no duplicated entries.
    tabela().clear();
    for (const char* texto : kTextos) {
        tabela() << QString::fromUtf8(texto);
    }
}

void Descarregar() {
    std::lock_guard lock(guarda());
    tabela().clear();
}

bool Carregada() {
    std::lock_guard lock(guarda());
    // An empty list is what tells a loaded table from an unloaded one.
    return !tabela().isEmpty();
}

QStringList Todas() {
    std::lock_guard lock(guarda());
    // The copy is taken while the lock is held, so it never mixes two loads.
    return tabela();
}

QString Texto(int codigo) {
    // The code is padded to four digits and followed by the colon: 5 gives "ERROR_0005:" and 9994
    // gives "ERROR_9994:". The prefix is built before the lock is taken.
    const QString prefixo = QStringLiteral("ERROR_%1:").arg(codigo, 4, 10, QLatin1Char('0'));
    std::lock_guard lock(guarda());
    // A linear scan in the array's order; the first text starting with the prefix is returned.
    for (const QString& texto : tabela()) {
        if (texto.startsWith(prefixo)) {
            return texto;
        }
    }
    return {};
}

}  // namespace MensagensErro
