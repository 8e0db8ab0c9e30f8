/*
 * Loads the dynamic library with the OPC functions, from a path given in the settings or from a
 * default file name beside the host program. Each of the eleven entry points is resolved into a
 * function pointer member. Loading fails if the file is missing, the library won't load or any
 * name is absent. Two free helpers convert between QString and the OpcValor record those functions
 * exchange.
 */
#include "platform/opc/BibliotecaOpc.h"

#include "platform/system/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace platform::opc {

// Only stores the path; carregar() does the loading and resolving.
BibliotecaOpc::BibliotecaOpc(const QString& caminho) : caminho_(caminho), biblioteca_(caminho) {}

// The library is never unloaded: a writer thread that outlives its station may still be inside
// one of its functions, and a library's code must stay mapped while it runs.
BibliotecaOpc::~BibliotecaOpc() = default;

// Setting "opc/library" wins. A relative value such as "lib/x.dll" becomes <program
// folder>/lib/x.dll. Without a QCoreApplication, the current directory stands in for the program
// folder.
QString BibliotecaOpc::caminhoPadrao() {
    const QString configurado =
        platform::system::settingValue(QStringLiteral("opc/library"), QString()).trimmed();
    const QString pasta = QCoreApplication::instance() != nullptr
                              ? QCoreApplication::applicationDirPath()
                              : QDir::currentPath();
    if (!configurado.isEmpty()) {
        // A relative path is taken from the host program's folder, like the default.
        return QFileInfo(configurado).isAbsolute() ? configurado
                                                   : QDir(pasta).filePath(configurado);
    }
    return QDir(pasta).filePath(QString::fromLatin1(kNomeBibliotecaOpc));
}

Result<std::shared_ptr<BibliotecaOpc>> BibliotecaOpc::carregar(const QString& caminho) {
    using R = Result<std::shared_ptr<BibliotecaOpc>>;
    // This check comes before load() so the message names the missing file in the program's own
    // wording.
    if (!QFileInfo(caminho).isFile()) {
        return R::failure(QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"") +
                          QFileInfo(caminho).fileName() + QStringLiteral("\"!"));
    }
    std::shared_ptr<BibliotecaOpc> b(new BibliotecaOpc(caminho));
    if (!b->biblioteca_.load()) {
        return R::failure(b->biblioteca_.errorString());
    }
    QString faltando;
    // Casts each resolved address to the member's pointer type. Every name is still tried, but
    // only the first missing one is kept for the message.
    const auto achar = [&](auto& funcao, const char* nome) {
        funcao = reinterpret_cast<std::remove_reference_t<decltype(funcao)>>(
            b->biblioteca_.resolve(nome));
        if (funcao == nullptr && faltando.isEmpty()) {
            faltando = QString::fromLatin1(nome);
        }
    };
    achar(b->ConnectOPC, kNomesFuncoesOpc[0]);
    achar(b->AddOPCGroup, kNomesFuncoesOpc[1]);
    achar(b->NumberOfOPCItems, kNomesFuncoesOpc[2]);
    achar(b->GetOPCItemName, kNomesFuncoesOpc[3]);
    achar(b->AddOPCItem, kNomesFuncoesOpc[4]);
    achar(b->ReadOPCItem, kNomesFuncoesOpc[5]);
    achar(b->ConvertFileTimeToVBDate, kNomesFuncoesOpc[6]);
    achar(b->WriteOPCItem, kNomesFuncoesOpc[7]);
    achar(b->RemoveOPCItem, kNomesFuncoesOpc[8]);
    achar(b->RemoveOPCGroup, kNomesFuncoesOpc[9]);
    achar(b->DisconnectOPC, kNomesFuncoesOpc[10]);
    if (!faltando.isEmpty()) {
        return R::failure(QStringLiteral("A função \"") + faltando +
                          QStringLiteral("\" não foi encontrada na biblioteca \"") +
                          QFileInfo(caminho).fileName() + QStringLiteral("\"."));
    }
    return b;
}

// Encodes as Latin-1, keeps at most the first 100 bytes and ends them with a NUL.
OpcValor valorTexto(const QString& texto) {
    OpcValor valor{};
    valor.tipo = OPC_TEXTO;
    const QByteArray bytes = texto.toLatin1().left(100);
    std::memcpy(valor.texto, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    valor.texto[bytes.size()] = '\0';
    return valor;
}

QString textoDoValor(const OpcValor& valor) {
    switch (valor.tipo) {
        case OPC_INTEIRO:
            return QString::number(valor.inteiro);
        case OPC_REAL:
            // Up to 15 significant digits, so 0.1 gives "0.1" and 2.5e20 gives "2.5e+20".
            return QString::number(valor.real, 'g', 15);
        case OPC_TEXTO: {
            // The text ends at its first NUL; with no NUL, the whole buffer is taken.
            const auto* fim =
                static_cast<const char*>(std::memchr(valor.texto, '\0', sizeof valor.texto));
            const qsizetype tamanho =
                fim != nullptr ? fim - valor.texto : static_cast<qsizetype>(sizeof valor.texto);
            return QString::fromLatin1(valor.texto, tamanho);
        }
        // Any other type tag reads as empty text.
        default:
            return QString();
    }
}

}  // namespace platform::opc
