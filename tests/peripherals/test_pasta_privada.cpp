/*
 * Tests that the work folder returned by PastaTrabalho is private to its owner, and that port
 * settings from its PORT.INI are applied only when both the folder and the port name are accepted.
 * The tests expect a 0700 folder, with that mode restored after it has been widened. They expect
 * an empty path when the folder is a link or belongs to another user, in which case
 * ConfigurarPortaBalanca, ConfigurarPortaLeitor and GravarConfiguracaoPorta neither read nor write
 * there. Names in the file such as system paths, paths containing '..' or names followed by other
 * text are refused and reported like a missing port.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "peripherals/PastaTrabalho.h"
#include "peripherals/PortasSeriais.h"
#include "platform/serial/PacketFramer.h"
#include "platform/serial/SerialPort.h"
#include "tests/peripherals/PerifericosFixture.h"

namespace {

using namespace peripherals;
using platform::serial::PacketFramer;
using platform::serial::SerialPort;

// Uses lstat, so a link is examined itself rather than its target, and keeps only the permission
// and special bits; a failed call is a test failure, and the zeroed struct then yields 0.
mode_t modo(const QString& caminho) {
    struct stat estado {};
    EXPECT_EQ(lstat(QFile::encodeName(caminho).constData(), &estado), 0) << caminho.toStdString();
    return estado.st_mode & 07777;
}

// Creates the folder and writes a PORT.INI naming the port and a 2400 baud rate; the odd rate
// shows whether the file was applied, and sync flushes the file before the code under test reads
// it.
void escreverPortaIni(const QString& pasta, const QString& porta) {
    QDir().mkpath(pasta);
    QSettings ini(QDir(pasta).filePath(QStringLiteral("PORT.INI")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("ComPort/Port"), porta);
    ini.setValue(QStringLiteral("ComPort/BaudRate"), 2400);
    ini.sync();
}

QString faltando(const QString& porta) {
    return QStringLiteral("Porta de Comunicação parametrizada \"") + porta +
           QStringLiteral("\" não existe ou está indisponível.");
}

using PastaPrivadaTest = PerifericosFixture;

TEST_F(PastaPrivadaTest, WorkFolderIsCreatedForItsOwnerAlone) {
    const QString pasta = PastaTrabalho();
    ASSERT_FALSE(pasta.isEmpty());
    EXPECT_EQ(modo(pasta), static_cast<mode_t>(0700));
    // A folder an earlier version left open to others is closed again.
    ASSERT_EQ(chmod(QFile::encodeName(pasta).constData(), 0777), 0);
    EXPECT_EQ(PastaTrabalho(), pasta);
    EXPECT_EQ(modo(pasta), static_cast<mode_t>(0700));
}

// A work folder that someone else planted is never used: its "PORT.INI" is not read and
// nothing is written into it.
TEST_F(PastaPrivadaTest, APlantedWorkFolderIsRefused) {
    const QString alheia = dir_.filePath(QStringLiteral("alheia"));
    escreverPortaIni(alheia, QStringLiteral("COM5"));
    // The path the code uses under dir_ ends in a separator, so chopped(1) gives the folder name
    // itself, where the link is planted.
    const QString pasta = caminhoPastaTrabalho(dir_.path());
    struct Caso {
        const char* nome;
        std::function<bool()> plantar;
    };
    const Caso casos[] = {
        {"a link to another folder", [&] { return QFile::link(alheia, pasta.chopped(1)); }},
        {"a folder of another user",
         [&] {
             if (geteuid() != 0) {
                 return false;  // only the superuser can give a folder away
             }
             QDir().mkpath(pasta);
             escreverPortaIni(pasta, QStringLiteral("COM5"));
             // Hands the folder to another uid and gid; a false return skips the case.
             return chown(QFile::encodeName(pasta).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Caso& caso : casos) {
        // Each case starts from nothing: the folder or link left by the previous case is removed
        // first.
        QDir(pasta).removeRecursively();
        QFile::remove(pasta.chopped(1));
        if (!caso.plantar()) {
            continue;
        }
        // A refused folder gives an empty path; the scale port then gets no name and keeps its
        // 9600 rate, and writing NOVO.INI lands neither in the planted folder nor in the link's
        // target.
        EXPECT_EQ(PastaTrabalho(), QString()) << caso.nome;
        SerialPort porta;
        porta.setBaudRate(9600);
        EXPECT_FALSE(ConfigurarPortaBalanca(&porta, TParametrizacaoPeriferico{})) << caso.nome;
        EXPECT_EQ(porta.name(), QString()) << caso.nome;
        EXPECT_EQ(porta.baudRate(), 9600) << caso.nome;
        porta.setName(QStringLiteral("COM9"));
        GravarConfiguracaoPorta(&porta, QString(), QStringLiteral("NOVO.INI"));
        EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("NOVO.INI"))) << caso.nome;
        EXPECT_FALSE(QFile::exists(QDir(alheia).filePath(QStringLiteral("NOVO.INI")))) << caso.nome;
    }
}

TEST_F(PastaPrivadaTest, APortIniNameThatIsNoPortNameIsRefused) {
    const struct {
        const char* porta;
        bool aceito;
    } casos[] = {
        {"/etc/passwd", false},
        {"/dev/../etc/passwd", false},
        {"../../tmp/x", false},
        {"COM1; rm -rf", false},
        {"COM5", true},
        {"ttyKORVA9", true},
        {"/dev/korva/nada9", true},
    };
    // COM5 maps to a missing path, so even accepted names fail to open; accepted names still take
    // the file's name and 2400 rate without a warning, while refused ones leave the port unnamed
    // at 9600 with the missing-port warning.
    mapearCom(5, dir_.filePath(QStringLiteral("nada")));
    for (const auto& caso : casos) {
        const QString nome = QString::fromLatin1(caso.porta);
        escreverPortaIni(PastaTrabalho(), nome);
        avisos_.clear();
        SerialPort balanca;
        EXPECT_FALSE(ConfigurarPortaBalanca(&balanca, TParametrizacaoPeriferico{})) << caso.porta;
        EXPECT_EQ(balanca.name(), caso.aceito ? nome : QString()) << caso.porta;
        EXPECT_EQ(balanca.baudRate(), caso.aceito ? 2400 : 9600) << caso.porta;
        EXPECT_EQ(textosAvisos(), caso.aceito ? QStringList() : QStringList{faltando(nome)})
            << caso.porta;

        // The reader takes its port name from the file: a refused one is the missing port.
        avisos_.clear();
        SerialPort leitor;
        PacketFramer framer;
        // The reader gives the missing-port warning in every case, accepted names included.
        EXPECT_FALSE(ConfigurarPortaLeitor(&leitor, &framer, TParametrizacaoPeriferico{}));
        EXPECT_EQ(textosAvisos(), QStringList{faltando(nome)}) << caso.porta;
    }
}

}  // namespace
