/*
 * Runs the devsim binary's single-device commands as child processes and checks them from outside,
 * as a station and a person would. Devsim wraps one QProcess: it reads standard output line by
 * line with a time limit, writes standard input, and stops the process when it goes out of scope.
 * send and readBytes do blocking socket and serial I/O without an event loop. Each device test
 * first reads the address the command prints, connects to it, and then compares the bytes received
 * or the lines printed.
 */
#include <gtest/gtest.h>

#include <modbus.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// A running devsim command: its output read line by line with a time limit, stopped at the
// end as a person stops it.
class Devsim {
public:
    explicit Devsim(const QStringList& args) {
        process_.start(QStringLiteral(KORVA_DEVSIM), args);
        process_.waitForStarted(10000);
    }
    // terminate asks the command to end, so it can exit normally with code 0; kill would not allow
    // that.
    ~Devsim() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
    }
    // The next line of standard output, trimmed; empty when none came in time.
    QString line(int timeoutMs = 10000) {
        QElapsedTimer clock;
        clock.start();
        // Waits until a whole line is buffered, the limit passes or the process stops; readLine
        // then returns what is there, so a blank output line also reads as empty.
        while (!process_.canReadLine() && clock.elapsed() < timeoutMs &&
               process_.state() == QProcess::Running) {
            process_.waitForReadyRead(100);
        }
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    // Reads lines until one starts with `prefix`; that line, or empty.
    QString lineStartingWith(const QString& prefix) {
        // Each line() call may wait up to ten seconds; lines that do not match are consumed and
        // gone for later calls.
        for (QString l = line(); !l.isEmpty(); l = line()) {
            if (l.startsWith(prefix)) {
                return l;
            }
        }
        return {};
    }
    void input(const QByteArray& bytes) {
        // Goes to the command's standard input; without an event loop, the wait is what pushes the
        // bytes out.
        process_.write(bytes);
        process_.waitForBytesWritten(3000);
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// Writes through a socket without an event loop.
void send(QTcpSocket& socket, const QByteArray& bytes) {
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
}

// Never reads past `want`, so bytes beyond it stay on the device for the next call; after five
// seconds it returns whatever it has, which may be less.
QByteArray readBytes(QIODevice& device, qsizetype want) {
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    while (all.size() < want && clock.elapsed() < 5000) {
        if (device.bytesAvailable() == 0) {
            device.waitForReadyRead(100);
        }
        all += device.read(want - all.size());
    }
    return all;
}

TEST(DevsimCommands, UsageNamesEveryCommand) {
    QProcess bare;
    bare.start(QStringLiteral(KORVA_DEVSIM), {});
    ASSERT_TRUE(bare.waitForFinished(10000));
    // Exit code 2 marks a usage error, both with no command and with an unknown one.
    EXPECT_EQ(bare.exitCode(), 2);
    const QByteArray usage = bare.readAllStandardError();
    for (const char* command :
         {"scale", "reader", "tcp-scale", "plc", "packer", "conveyor", "printer"}) {
        // Two spaces before and one after match each command as an entry of the usage list, for
        // example "  plc ", not as a word inside some other text.
        EXPECT_TRUE(usage.contains(QByteArray("  ") + command + ' ')) << command;
    }
    QProcess unknown;
    unknown.start(QStringLiteral(KORVA_DEVSIM), {QStringLiteral("robot")});
    ASSERT_TRUE(unknown.waitForFinished(10000));
    EXPECT_EQ(unknown.exitCode(), 2);
    EXPECT_TRUE(unknown.readAllStandardError().contains("unknown command \"robot\""));
}

struct RefusalCase {
    QStringList args;
    const char* message;
};

TEST(DevsimCommands, RefusesNonsenseValuesWithAClearMessage) {
    const RefusalCase cases[] = {
        {{"scale", "--field-width", "0"}, "--field-width must be a whole number from 1 to 18"},
        {{"scale", "--decimals", "three"}, "--decimals must be a whole number"},
        {{"scale", "--weights", "1000", "--field-width", "3"}, "does not fit a field of 3"},
        {{"scale", "--stable-char", "O"}, "two different characters"},
        {{"tcp-scale", "--port", "70000"}, "--port must be a whole number from 0 to 65535"},
        {{"reader", "--interval-ms", "0"}, "--interval-ms must be a whole number from 1"},
        {{"reader", "--pre-labels", "12a"}, "a pre-label id must be a whole number"},
        {{"reader", "--stop", ""}, "--stop must not be empty"},
        {{"plc", "--data-tags", "0"}, "--data-tags must be a whole number from 1 to 1000"},
        {{"packer", "--gap-ms", "-1"}, "--gap-ms must be a whole number from 0"},
        {{"conveyor", "--port", "0"}, "--port must be a whole number from 1 to 65535"},
        {{"printer", "--idle-ms", "0"}, "--idle-ms must be a whole number from 1"},
    };
    // Each case starts a fresh process; its message only needs to appear somewhere in standard
    // error.
    for (const RefusalCase& c : cases) {
        QProcess p;
        p.start(QStringLiteral(KORVA_DEVSIM), c.args);
        ASSERT_TRUE(p.waitForFinished(10000)) << c.args.join(u' ').toStdString();
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(u' ').toStdString();
        const QByteArray error = p.readAllStandardError();
        EXPECT_TRUE(error.contains(c.message))
            << c.args.join(u' ').toStdString() << ": " << error.toStdString();
    }
}

TEST(DevsimCommands, ReaderKeepsItsPortOpenAfterItsList) {
    Devsim reader({QStringLiteral("reader"), QStringLiteral("--codes"), QStringLiteral("A1"),
                   QStringLiteral("--interval-ms"), QStringLiteral("5")});
    // The reader's first output line is the path of the terminal it writes to.
    const QString path = reader.line();
    ASSERT_TRUE(path.startsWith(QStringLiteral("/dev/"))) << path.toStdString();
    QSerialPort port;
    port.setPortName(path);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    // One code is framed as STX, the code and ETX: 1 + 2 + 1 = 4 bytes.
    EXPECT_EQ(readBytes(port, 4), QByteArray("\x02"
                                             "A1\x03"));
    // The wait fails because the process is still running after its one-code list was sent.
    EXPECT_FALSE(reader.process().waitForFinished(300));
    EXPECT_EQ(reader.process().state(), QProcess::Running);
    port.close();
    // Opening the port again shows the reader still holds its side after the station closed and
    // reopened.
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    // A pre-label id typed by a person becomes a whole code.
    reader.input("987\n");
    // 987 is zero-padded to 19 digits, followed by "R1001%", which makes 25 characters; with STX
    // and ETX that is 27 bytes.
    EXPECT_EQ(readBytes(port, 27), QByteArray("\x02"
                                              "0000000000000000987R1001%\x03"));
}

TEST(DevsimCommands, PlcTakesBoxesFromInputAndPrintsTheHandshake) {
    Devsim plc({QStringLiteral("plc"), QStringLiteral("--port"), QStringLiteral("0")});
    const QString server = plc.line();
    ASSERT_TRUE(server.startsWith(QStringLiteral("modbus://127.0.0.1:"))) << server.toStdString();
    EXPECT_EQ(plc.lineStartingWith(QStringLiteral("tag map: Esteira.Dados")),
              QStringLiteral("tag map: Esteira.Dados[0..31] input 0"));
    plc.input("box 1234 987 12340 12\n");
    // Ends standard input; the PLC must keep serving after that, as checked below.
    plc.process().closeWriteChannel();
    const QString reading = QStringLiteral("0000012340000000987R1012%12340g");
    EXPECT_EQ(plc.lineStartingWith(QStringLiteral("queued")), QStringLiteral("queued ") + reading);

    // The station's handshake over Modbus TCP: ready, read, take.
    modbus_t* station = modbus_new_tcp("127.0.0.1", server.section(u':', 2).toInt());
    ASSERT_NE(station, nullptr);
    ASSERT_EQ(modbus_connect(station), 0);
    // Register 1 set to 1 is the station's ready signal; the PLC then prints "presented".
    EXPECT_EQ(modbus_write_register(station, 1, 1), 1);
    EXPECT_EQ(plc.lineStartingWith(QStringLiteral("presented")),
              QStringLiteral("presented ") + reading);
    uint16_t data[32] = {};
    // The reading holds one character per input register: its 31 characters fill registers 0 to 30
    // ('g' last), and register 31 stays 0.
    EXPECT_EQ(modbus_read_input_registers(station, 0, 32, data), 32);
    EXPECT_EQ(data[0], '0');
    EXPECT_EQ(data[30], 'g');
    EXPECT_EQ(data[31], 0);
    // Writing 0 to register 0 is the station taking the box, which the PLC reports as "taken".
    EXPECT_EQ(modbus_write_register(station, 0, 0), 1);
    modbus_close(station);
    modbus_free(station);
    EXPECT_EQ(plc.lineStartingWith(QStringLiteral("taken")), QStringLiteral("taken ") + reading);
    // The input ended long ago; the PLC still serves until it is stopped.
    EXPECT_EQ(plc.process().state(), QProcess::Running);
    plc.process().terminate();
    ASSERT_TRUE(plc.process().waitForFinished(5000));
    EXPECT_EQ(plc.process().exitCode(), 0);
}

TEST(DevsimCommands, PackerTakesBoxesFromInputAndItsControlPort) {
    Devsim packer({QStringLiteral("packer"), QStringLiteral("--port"), QStringLiteral("0"),
                   QStringLiteral("--gap-ms"), QStringLiteral("1"),
                   QStringLiteral("--control-port"), QStringLiteral("0")});
    // The first line is the station port; the second is the control address.
    const quint16 port = packer.line().toUShort();
    ASSERT_GT(port, 0);
    const QString control = packer.line();
    ASSERT_TRUE(control.startsWith(QStringLiteral("control 127.0.0.1:"))) << control.toStdString();
    packer.input("AB12345 1234 12 12.34\n");
    QTcpSocket station;
    station.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(station.waitForConnected(3000));
    // 25 characters plus CRLF: product 1234 becomes "001234" and quantity 12 becomes "012", joined
    // after the code with ';'.
    EXPECT_EQ(readBytes(station, 27), QByteArray("01AB12345;001234012;12.34\r\n"));
    EXPECT_EQ(packer.lineStartingWith(QStringLiteral("sent")),
              QStringLiteral("sent 01AB12345;001234012;12.34"));

    QTcpSocket person;
    person.connectToHost(QStringLiteral("127.0.0.1"), control.section(u':', 1).toUShort());
    ASSERT_TRUE(person.waitForConnected(3000));
    send(person, "noread\nAB12345 x 12 1\n");
    // "ok\n" is 3 bytes; 60 more leave room for the error line for the bad product code.
    const QByteArray answers = readBytes(person, 3 + 60);
    EXPECT_TRUE(answers.startsWith("ok\nerror: the product code must be a whole number"))
        << answers.toStdString();
    // "noread" sends "01NO LEIDO" padded with spaces to 25 characters, then CRLF.
    EXPECT_EQ(readBytes(station, 27), QByteArray("01NO LEIDO").leftJustified(25, ' ') + "\r\n");
}

TEST(DevsimCommands, ConveyorSendsInputAndPrintsAnswers) {
    QTcpServer station;
    ASSERT_TRUE(station.listen(QHostAddress::LocalHost));
    Devsim conveyor({QStringLiteral("conveyor"), QStringLiteral("--port"),
                     QString::number(station.serverPort())});
    ASSERT_TRUE(station.waitForNewConnection(10000));
    // The unique_ptr owns the accepted socket, so it is freed when the test ends.
    std::unique_ptr<QTcpSocket> client(station.nextPendingConnection());
    EXPECT_TRUE(conveyor.line().startsWith(QStringLiteral("connected")));
    conveyor.input("ERRO2\n");
    EXPECT_EQ(readBytes(*client, 5), QByteArray("ERRO2"));
    // The conveyor prints the station's reply prefixed with "answer".
    send(*client, QStringLiteral("400: Erro da esteira").toLatin1());
    EXPECT_EQ(conveyor.lineStartingWith(QStringLiteral("answer")),
              QStringLiteral("answer 400: Erro da esteira"));
}

TEST(DevsimCommands, PrinterPrintsALinePerStoredJob) {
    QTemporaryDir folder;
    Devsim printer({QStringLiteral("printer"), QStringLiteral("--port"), QStringLiteral("0"),
                    QStringLiteral("--folder"), folder.path()});
    const quint16 port = printer.line().toUShort();
    ASSERT_GT(port, 0);
    QTcpSocket job;
    job.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(job.waitForConnected(3000));
    // The job is 17 bytes, which is the count the printer reports for the first file,
    // job-0001.prn.
    send(job, "^XA^FDhello^FS^XZ");
    job.disconnectFromHost();
    EXPECT_EQ(printer.line(), QStringLiteral("job 1: 17 bytes from tcp -> %1")
                                  .arg(folder.filePath(QStringLiteral("job-0001.prn"))));
}

}  // namespace
