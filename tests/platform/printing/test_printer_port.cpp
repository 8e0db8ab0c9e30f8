/*
 * Checks how printer port names resolve to files, devices or network sockets. It also checks that
 * PrinterPort delivers bytes through each kind of port and fails within its time limits. imprimir
 * runs the whole open, write, close sequence and turns the first failing stage into a prefixed
 * message, so each test compares one string; an empty string means the bytes went through.
 * Pseudo-terminals and TCP receivers stand in for serial and network printers. PortaSurda builds a
 * listener that never answers, to exercise the connect limit.
 */
#include "platform/printing/PrinterPort.h"
#include "tests/platform/printing/ReceptorTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::printing::PortTarget;
using platform::printing::PortTimeouts;
using platform::printing::PrinterPort;
using receptor_teste::ReceptorPty;
using receptor_teste::ReceptorTcp;

namespace {

// Returns "<missing>" when the file cannot be opened, so a comparison against expected contents
// fails visibly instead of matching an empty result.
QByteArray lerArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opens, writes and closes; the first failing stage's text, or empty.
QString imprimir(const QString& porta, const QByteArray& bytes, PortTimeouts limites = {}) {
    // An unopened port yields its error text. Otherwise value() gives the port, and the "open: ",
    // "write: " and "close: " prefixes let tests assert which stage failed.
    auto aberta = PrinterPort::open(porta, limites);
    if (!aberta) {
        return QStringLiteral("open: ") + aberta.error();
    }
    if (!aberta.value()->write(bytes)) {
        return QStringLiteral("write: ") + aberta.value()->errorString();
    }
    // close is checked as its own stage, so an error reported only when closing still shows up as
    // a failure.
    if (!aberta.value()->close()) {
        return QStringLiteral("close: ") + aberta.value()->errorString();
    }
    return {};
}

// A listening socket on loopback whose backlog is full, so a further connection gets no answer.
struct PortaSurda {
    PortaSurda() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 0);
        // The socket was bound with port 0, so the system picked a free port; getsockname reads
        // back which one.
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        porta = ntohs(a.sin_port);
        // Fill the backlog with connections nobody accepts.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking sockets let connect return at once instead of waiting on a listener
            // that never accepts. They stay open in enchimento until the destructor runs.
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            enchimento.push_back(c);
        }
    }
    // Closes the filler connections first, then the listener.
    ~PortaSurda() {
        for (int c : enchimento) {
            ::close(c);
        }
        ::close(fd);
    }
    int fd = -1;
    int porta = 0;
    std::vector<int> enchimento;
};

}  // namespace

TEST(PrinterPortNames, NamesLeadToFilesDevicesAndNetworkPrinters) {
    // COM7 and LPT2 are mapped through the environment. LPT1 has no variable and is expected to
    // resolve to /dev/lp0.
    qputenv("KORVA_SERIAL_COM7", "/dev/pts/77");
    qputenv("KORVA_PRINTER_LPT2", "/dev/usb/lp0");
    struct Caso {
        const char* nome;
        PortTarget::Kind tipo;
        const char* caminho;
        const char* host;
        int porta;
    };
    // The scheme is case-insensitive and a trailing slash is accepted. Port 9100 is used when none
    // is given, and IPv6 brackets are stripped from the host. Names matching no scheme or port
    // name are taken as file paths as given.
    const Caso casos[] = {
        {"socket://127.0.0.1:9100", PortTarget::Kind::Socket, "", "127.0.0.1", 9100},
        {"SOCKET://printer-7:4000/", PortTarget::Kind::Socket, "", "printer-7", 4000},
        {"socket://10.0.0.5", PortTarget::Kind::Socket, "", "10.0.0.5", 9100},
        {"socket://[::1]:9101", PortTarget::Kind::Socket, "", "::1", 9101},
        {"COM7", PortTarget::Kind::File, "/dev/pts/77", "", 0},
        {"LPT2", PortTarget::Kind::File, "/dev/usb/lp0", "", 0},
        {"LPT1", PortTarget::Kind::File, "/dev/lp0", "", 0},
        {"/dev/usb/lp1", PortTarget::Kind::File, "/dev/usb/lp1", "", 0},
        {"etiquetas.prn", PortTarget::Kind::File, "etiquetas.prn", "", 0},
        {"tsprn", PortTarget::Kind::File, "tsprn", "", 0},
    };
    for (const Caso& c : casos) {
        auto alvo = platform::printing::resolvePort(QString::fromLatin1(c.nome));
        ASSERT_TRUE(alvo.ok()) << c.nome << ": " << alvo.error().toStdString();
        EXPECT_EQ(alvo->kind, c.tipo) << c.nome;
        EXPECT_EQ(alvo->path, QString::fromLatin1(c.caminho)) << c.nome;
        EXPECT_EQ(alvo->host, QString::fromLatin1(c.host)) << c.nome;
        EXPECT_EQ(alvo->port, c.porta) << c.nome;
    }
    // Rejected names: empty or blank text, a socket scheme with no host, a port above 65535, and
    // "socket:" without the two slashes.
    for (const char* ruim : {"", "   ", "socket://", "socket://host:70000", "socket:host"}) {
        EXPECT_FALSE(platform::printing::resolvePort(QString::fromLatin1(ruim)).ok()) << ruim;
    }
    // Unset so later tests in the same process see no mapping.
    qunsetenv("KORVA_SERIAL_COM7");
    qunsetenv("KORVA_PRINTER_LPT2");
}

TEST(PrinterPort, PlainFileIsCreatedOrReplaced) {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("porta.prn"));
    // A longer write comes first and a shorter one second. Reading back only the second proves the
    // file is truncated rather than overwritten in place.
    ASSERT_EQ(imprimir(caminho, "^XA^FDum texto longo^FS^XZ\r\n"), QString());
    ASSERT_EQ(imprimir(caminho, "^XA^XZ\r\n"), QString());
    EXPECT_EQ(lerArquivo(caminho), QByteArray("^XA^XZ\r\n"));
}

TEST(PrinterPort, MissingDeviceFailsWithoutLeavingAFile) {
    const QString erro = imprimir(QStringLiteral("/dev/korva-impressora-inexistente"), "x");
    EXPECT_TRUE(erro.startsWith(QStringLiteral("open: "))) << erro.toStdString();
    // Opening a missing device must not create it as a regular file.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/dev/korva-impressora-inexistente")));
    // A path inside a directory that does not exist fails at the open stage.
    EXPECT_TRUE(imprimir(QStringLiteral("/pasta-que-nao-existe/x.prn"), "x")
                    .startsWith(QStringLiteral("open: ")));
}

TEST(PrinterPort, PseudoTerminalGetsTheBytesUnchanged) {
    ReceptorPty pty;
    const QByteArray rotulo = "^XA\n^FDA\xc3\xa7\xc3\xa3o^FS\n^XZ\r\n";
    ASSERT_EQ(imprimir(pty.caminho(), rotulo), QString());
    // ler reads that many bytes from the other end of the pseudo-terminal. An exact match shows \n
    // and \r\n reach the device untranslated.
    EXPECT_EQ(pty.ler(rotulo.size()), rotulo);
}

TEST(PrinterPort, SerialNameReachesItsMappedDevice) {
    ReceptorPty pty;
    // COM9 is mapped through the environment to the pseudo-terminal, so the name resolves to its
    // path.
    qputenv("KORVA_SERIAL_COM9", pty.caminho().toLatin1());
    ASSERT_EQ(imprimir(QStringLiteral("COM9"), "^XA^XZ"), QString());
    EXPECT_EQ(pty.ler(6), QByteArray("^XA^XZ"));
    qunsetenv("KORVA_SERIAL_COM9");
}

TEST(PrinterPort, NetworkPrinterReceivesOneJobPerPrint) {
    ReceptorTcp receptor;
    const QString porta = QStringLiteral("socket://127.0.0.1:%1").arg(receptor.porta());
    // A 200000-byte job checks that a large label arrives whole.
    QByteArray grande(200000, 'Z');
    ASSERT_EQ(imprimir(porta, "^XA^XZ\r\n"), QString());
    ASSERT_EQ(imprimir(porta, grande), QString());
    // aguardar waits for two jobs: each print must arrive as its own job, in order.
    const auto trabalhos = receptor.aguardar(2);
    ASSERT_EQ(trabalhos.size(), 2);
    EXPECT_EQ(trabalhos[0], QByteArray("^XA^XZ\r\n"));
    EXPECT_EQ(trabalhos[1], grande);
}

TEST(PrinterPort, RefusedSilentAndStalledPrintersFailWithinTheirLimits) {
    // Refused: a port nobody listens on.
    int livre = 0;
    {
        // The receiver is destroyed at the end of the block, leaving a port number that was just
        // free and now has no listener.
        ReceptorTcp r;
        livre = r.porta();
    }
    const QString recusado = imprimir(QStringLiteral("socket://127.0.0.1:%1").arg(livre), "x");
    EXPECT_TRUE(recusado.startsWith(QStringLiteral("open: "))) << recusado.toStdString();

    // Silent: the connection is never answered.
    PortaSurda surda;
    // Limits of 300 ms for connecting and for writing. The 3-second bound below leaves room for
    // scheduling but still catches a call that ignores them.
    PortTimeouts curtos;
    curtos.connectMs = 300;
    curtos.writeMs = 300;
    const auto inicio = std::chrono::steady_clock::now();
    const QString silencio =
        imprimir(QStringLiteral("socket://127.0.0.1:%1").arg(surda.porta), "x", curtos);
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    // A connection nobody answers must fail at the open stage.
    EXPECT_TRUE(silencio.startsWith(QStringLiteral("open: "))) << silencio.toStdString();
    EXPECT_LT(decorrido, std::chrono::seconds(3));

    // Stalled: accepted, then never read; a large label cannot be written within the limit.
    const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(escuta, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(escuta, 4);
    socklen_t len = sizeof a;
    ::getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &len);
    // 64 MiB cannot fit in the socket buffers, so the write stalls. It must give up after writeMs
    // and report at the write stage.
    const QString parado = imprimir(QStringLiteral("socket://127.0.0.1:%1").arg(ntohs(a.sin_port)),
                                    QByteArray(64 * 1024 * 1024, 'Z'), curtos);
    EXPECT_TRUE(parado.startsWith(QStringLiteral("write: "))) << parado.toStdString();
    ::close(escuta);
}
