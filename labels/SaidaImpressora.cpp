/*
 * Sends composed labels and export print files to printers by three roads: a RAW spooler document,
 * the current printer through printRaw, or a port opened directly. The current printer's name and
 * the port time limits are module state behind one mutex; the RAW road sets the name and the other
 * roads read it. EnviaTextoImpressora, for labels, raises ErroImpressora on any failure and
 * remembers the label only after success. ImprimeArquivoPorta and ImprimeArquivoSpooler, for
 * files, report failures through the generator's mostrar and return a code.
 */
#include "labels/SaidaImpressora.h"

#include "labels/GeraEtiquetaTesteira.h"
#include "labels/TextosEtiqueta.h"
#include "labels/UltimaEtiqueta.h"
#include "platform/printing/CupsPrinting.h"
#include "platform/system/Settings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <mutex>

using platform::printing::PortTimeouts;
using platform::printing::PrinterPort;

namespace {

// One mutex guards both the current printer's name and the time limits.
std::mutex& guarda() {
    static std::mutex m;
    return m;
}
QString& impressoraAtual() {
    static QString nome;
    return nome;
}
// The time limits start from the host's settings (printer/connect_timeout_ms and
// printer/write_timeout_ms), so a plant with a slow network can widen them.
PortTimeouts& limites() {
    // Built once, on the first call, which runs with guarda() held by LimitesPortaImpressora or
    // DefinirLimitesPortaImpressora.
    static PortTimeouts l = [] {
        PortTimeouts padrao;
        auto ler = [](const char* chave, int valor) {
            bool ok = false;
            const int lido =
                platform::system::settingValue(QLatin1String(chave), QString::number(valor))
                    .toInt(&ok);
            // A setting that is missing, not a whole number, or not above zero keeps the built-in
            // value: '0' or 'abc' keep it, while '15000' gives 15000.
            return ok && lido > 0 ? lido : valor;
        };
        padrao.connectMs = ler("printer/connect_timeout_ms", padrao.connectMs);
        padrao.writeMs = ler("printer/write_timeout_ms", padrao.writeMs);
        return padrao;
    }();
    return l;
}

// A printer port line end: labels travel to printers as the plant's Windows stations send them.
const QByteArray kFimLinha = QByteArrayLiteral("\r\n");

QString textoConexao(const QString& porta) {
    return TextoEtiqueta("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta);
}

}  // namespace

QString ImpressoraAtual() {
    std::lock_guard lock(guarda());
    return impressoraAtual();
}

void DefinirImpressoraAtual(const QString& nome) {
    std::lock_guard lock(guarda());
    impressoraAtual() = nome;
}

PortTimeouts LimitesPortaImpressora() {
    std::lock_guard lock(guarda());
    return limites();
}

void DefinirLimitesPortaImpressora(const PortTimeouts& l) {
    std::lock_guard lock(guarda());
    limites() = l;
}

// Each UTF-16 unit below 0x100 becomes the byte of the same value, so 'é' (U+00E9) gives 0xE9. '€'
// (U+20AC) gives '?', and a character outside the basic plane gives two '?', one for each
// surrogate.
QByteArray CodificarAnsi(const QString& texto) {
    QByteArray out;
    out.reserve(texto.size());
    for (const QChar c : texto) {
        out.append(c.unicode() < 0x100 ? static_cast<char>(c.unicode()) : '?');
    }
    return out;
}

QString DecodificarAnsi(const QByteArray& bytes) {
    // Maps each byte to the character with the same code, the exact inverse of CodificarAnsi for
    // characters below 0x100.
    return QString::fromLatin1(bytes);
}

QString ImprimeRawSpoolerBytes(const QString& nome, const QByteArray& bytes) {
    // Matching is a substring test in upper case, so 'generic' finds any printer whose name
    // contains it in any case; the first hit in list order wins.
    const QString procurado = nome.toUpper();
    for (const QString& impressora : platform::printing::installedPrinters()) {
        if (impressora.toUpper().contains(procurado)) {
            DefinirImpressoraAtual(impressora);
            break;
        }
    }
    // The current printer is read again after the search, so when nothing matches, the document
    // goes to whichever printer was current before.
    auto impresso = platform::printing::printRaw(ImpressoraAtual(),
                                                 QStringLiteral("Spooler Document Name"), bytes);
    return impresso ? QString() : impresso.error();
}

QString ImprimeRawSpooler(const QString& nome, const QString& texto) {
    return ImprimeRawSpoolerBytes(nome, texto.toUtf8());
}

void EnviaTextoImpressora(const QString& texto, const QString& porta, bool /*unicode*/) {
    // Text that AparaControle leaves empty sends nothing and is not remembered as the last label.
    if (AparaControle(texto).isEmpty()) {
        return;
    }
    QString motivo;
    // The port name is compared in upper case only for GENERIC; TSPRN must match exactly. The
    // GENERIC road sends the text in UTF-8 without the trailing line end that the other two roads
    // add.
    if (porta.toUpper() == QStringLiteral("GENERIC")) {
        // The RAW road fails loudly here as the port road does: a silent failure would let a
        // booked box leave without its label and nobody would know.
        motivo = ImprimeRawSpooler(QStringLiteral("Generic"), texto);
    } else {
        const QByteArray bytes = texto.toUtf8() + kFimLinha;
        if (porta == QStringLiteral("TSPRN")) {
            auto impresso = platform::printing::printRaw(
                ImpressoraAtual(), QStringLiteral("Spooler Document Name"), bytes);
            motivo = impresso ? QString() : impresso.error();
        } else {
            auto aberta = PrinterPort::open(porta, LimitesPortaImpressora());
            if (!aberta) {
                motivo = aberta.error();
            } else if (!aberta.value()->write(bytes)) {
                motivo = aberta.value()->errorString();
                aberta.value()->close();
            } else if (!aberta.value()->close()) {
                motivo = aberta.value()->errorString();
            }
        }
    }
    // The technical reason goes only to the log; the operator's message names just the port.
    if (!motivo.isEmpty()) {
        qWarning().noquote() << "Label not sent to" << porta << "-" << motivo;
        throw ErroImpressora(textoConexao(porta));
    }
    // Recorded only after a send that reported no failure.
    LembrarUltimaEtiqueta(texto);
}

int TGeraEtiquetaTesteira::ImprimeArquivoPorta(const QString& arquivo, const QString& porta) {
    // The flag is cleared on each call; a missing file sets it and returns 1 without showing any
    // message.
    disparaSomErro = false;
    if (!QFileInfo::exists(arquivo)) {
        disparaSomErro = true;
        return 1;
    }
    auto falha = [this](const QString& texto) { mostrar(texto, 20, true); };

    // The lines of the file are joined without their line ends.
    QString texto;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        falha(TextoEtiqueta("Problemas ao acessar o arquivo de impressão \"%1\"!").arg(arquivo));
    } else {
        while (!f.atEnd()) {
            QByteArray linha = f.readLine();
            if (f.error() != QFileDevice::NoError) {
                falha(
                    TextoEtiqueta("Problemas ao ler o arquivo de impressão \"%1\"!").arg(arquivo));
                break;
            }
            // Strips every trailing CR and LF, so a file holding the lines 'A\r\n' and 'B\n'
            // becomes 'AB'.
            while (linha.endsWith('\n') || linha.endsWith('\r')) {
                linha.chop(1);
            }
            texto += DecodificarAnsi(linha);
        }
    }
    // An empty or unreadable file, or one holding only line ends, sends nothing. The result is
    // read from disparaSomErro, not from the failures met in this method.
    if (texto.isEmpty()) {
        return disparaSomErro ? 1 : 0;
    }

    const QByteArray bytes = CodificarAnsi(texto) + kFimLinha;
    // Here GENERIC sends the joined text in UTF-8 with no line end, while the other roads send the
    // ANSI bytes with CR LF. Unlike the label road, PRN also goes to the current printer.
    if (porta.toUpper() == QStringLiteral("GENERIC")) {
        const QString motivo = ImprimeRawSpooler(porta, texto);
        if (!motivo.isEmpty()) {
            qWarning().noquote() << "Print file not sent to" << porta << "-" << motivo;
            falha(textoConexao(porta));
        }
    } else if (porta == QStringLiteral("TSPRN") || porta == QStringLiteral("PRN")) {
        auto impresso = platform::printing::printRaw(
            ImpressoraAtual(), QStringLiteral("Spooler Document Name"), bytes);
        if (!impresso) {
            qWarning().noquote() << "Print file not sent to" << porta << "-" << impresso.error();
            falha(TextoEtiqueta("Problemas ao abrir a porta %1 da impressora !").arg(porta));
        }
    } else {
        auto aberta = PrinterPort::open(porta, LimitesPortaImpressora());
        if (!aberta) {
            qWarning().noquote() << "Print file not sent to" << porta << "-" << aberta.error();
            falha(TextoEtiqueta("Problemas ao abrir a porta %1 da impressora !").arg(porta));
        } else {
            PrinterPort& p = *aberta.value();
            if (!p.write(bytes)) {
                qWarning().noquote() << "Print file not sent to" << porta << "-" << p.errorString();
                falha(TextoEtiqueta("Problemas ao enviar dados para a impressora !"));
            }
            // The port is closed even after a failed write, so both failures can be shown in turn.
            if (!p.close()) {
                qWarning().noquote()
                    << "Printer port not closed" << porta << "-" << p.errorString();
                falha(TextoEtiqueta("Problemas ao fechar a conexão com a impressora !"));
            }
        }
    }
    return disparaSomErro ? 1 : 0;
}

int TGeraEtiquetaTesteira::ImprimeArquivoSpooler(const QString& arquivo,
                                                 const QString& impressora) {
    using platform::printing::QueueStage;
    // An empty printer name falls back to the module's current printer; the job is named after the
    // file without its folder.
    const QString nome = impressora.isEmpty() ? ImpressoraAtual() : impressora;
    const auto falha = platform::printing::queueFile(nome, arquivo, QFileInfo(arquivo).fileName());
    // queueFile gives nothing on success; otherwise it gives the stage that failed, with its code
    // and detail.
    if (!falha) {
        return 0;
    }
    qWarning().noquote() << "Print file not queued:" << falha->detail;
    const QString codigo = QString::number(falha->code);
    QString texto;
    // Each queueing stage has its own operator message, and the three later stages append the
    // print system's code.
    switch (falha->stage) {
        case QueueStage::OpenPrinter:
            texto = TextoEtiqueta(
                "Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale "
                "uma ou use impressão diretamente para porta da Impressora selecionando por "
                "exemplo a porta \"LPT1\"!");
            break;
        case QueueStage::AddJob:
            texto = TextoEtiqueta(
                        "Problemas ao adicionar a impressão na fila de Impressão!\r\r"
                        "Código Técnico do Erro => ") +
                    codigo;
            break;
        case QueueStage::Transfer:
            texto = TextoEtiqueta(
                        "Problemas ao transferir dados da impressão para fila de "
                        "Impressão!\r\rCódigo Técnico do Erro => ") +
                    codigo;
            break;
        case QueueStage::Schedule:
            texto = TextoEtiqueta(
                        "Problemas ao escalonar impressão na fila de Impressão!\r\r"
                        "Código Técnico do Erro => ") +
                    codigo;
            break;
    }
    mostrar(texto, 9, true);
    // A failure must never read as success, even when the print system gave no code.
    return falha->code != 0 ? falha->code : 1;
}
