/*
 * Drives one unattended run of a station's production line. It opens the ERP data, puts back
 * settings a killed run left changed, and starts simulators for the printer and for the line's
 * controller, or its reader and scale; then it points the station's settings at them through
 * Overrides. Next it loads the station module and starts the screen with F10, feeds the stream's
 * boxes one at a time, and waits for each box's outcome row, checking and timing it. At the end it
 * waits for labels and answers, stops the station and returns the summary. All waits go through
 * line::waitFor, so the module's timers and sockets keep working on this thread.
 */
#include "host/HandOver.h"
#include "host/LineCommand.h"
#include "host/LineCommandOverrides.h"
#include "host/LineCommandParts.h"
#include "host/ServerSession.h"
#include "host/StationModule.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/system/Workstation.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "sim/ConveyorSimulator.h"
#include "sim/ErpLink.h"
#include "sim/LineFeeder.h"
#include "sim/PackerSimulator.h"
#include "sim/PlcSimulator.h"
#include "sim/PrinterSimulator.h"
#include "sim/Simulators.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTcpServer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

namespace host {

namespace {

using platform::db::Value;
using Clock = std::chrono::steady_clock;
using R = platform::Result<LineRunSummary>;

// CPU time used by the whole process, in seconds, which the idle measurement divides by wall time.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Port 0 lets the system choose; the probe closes when it leaves scope, leaving the port number
// for the caller.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool portFree(quint16 port) {
    QTcpServer probe;
    // Listening on every address means a program bound on any interface makes the port count as
    // taken.
    return probe.listen(QHostAddress::Any, port);
}

// The number of a stored outcome message: 0 for a booked box, the digits of "ERROR_NNNN",
// -1 for anything else.
int outcomeNumber(const QString& message, bool booked) {
    if (booked) {
        return 0;
    }
    static const QRegularExpression code(QStringLiteral("^\\s*ERROR_(\\d{4})"));
    // "ERROR_0006: ..." gives 6; exactly four digits must follow, and leading spaces are allowed.
    const auto match = code.match(message);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The key under which a rejected outcome is counted: the ERROR_ word, such as ERROR_0006, or else
// the message's first 40 characters.
QString codeOf(const QString& message) {
    static const QRegularExpression code(QStringLiteral("^\\s*(ERROR_\\w+)"));
    const auto match = code.match(message);
    return match.hasMatch() ? match.captured(1) : message.left(40);
}

// Whether a failure says the server cannot be reached or the session with it was lost (the
// texts the client gives those), rather than something about the data.
bool serverAway(const QString& error) {
    static const QRegularExpression codes(QStringLiteral("^ORA-(03113|03114|12170|12541|12560):"));
    return codes.match(error).hasMatch();
}

// The station's error number of a box that found no production order.
constexpr int kNoOrder = 6;

// Whether the station comes to a box's order search: a controller's error text and a
// pre-label that is unknown, booked already or an uncollected sample are refused before it.
bool reachesOrderSearch(const sim::StreamBox& box) {
    return box.kind == sim::BoxKind::Good || box.kind == sim::BoxKind::WeightOutOfRange;
}

// Answers the station sent the conveyor controller: each starts with "200: " or "400: ", and
// two that came close together may share one piece of what was received.
QStringList splitAnswers(const QByteArray& received) {
    // Each answer runs from one marker to the next, so "200: ok400: no" gives "200: ok" and "400:
    // no". Text before the first marker is dropped.
    const QString text = QString::fromLatin1(received);
    static const QRegularExpression start(QStringLiteral("(200|400): "));
    QStringList answers;
    qsizetype from = -1;
    for (auto it = start.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (from >= 0) {
            answers << text.mid(from, m.capturedStart() - from);
        }
        from = m.capturedStart();
    }
    if (from >= 0) {
        answers << text.mid(from);
    }
    return answers;
}

// The peripheral parameters of the station that the run needs to place its simulators.
struct Station {
    double parameterId = 0;
    QString printerPort;
    QString scalePort;
    QString scaleKind;
    QString readerPort;
    QString readerStart;
    QString readerStop;
    line::ScaleLayout layout;
    sim::PlcOptions plc;
};

// Uses the station's first PARAMETRO_BALANCA row by id. Tag columns that are empty keep
// PlcOptions' own values, and a stability character column that is empty keeps ScaleLayout's 'E'.
// The scale port and kind come from the item row that sorts first by PADRAO, descending.
Station readStation(const sim::ErpLink& sql, const QString& station) {
    const auto rows = sql.query(
        QStringLiteral(
            "SELECT ID_PARAMETRO_BALANCA, PORTA_IMPRESSORA_1, PORTA_LEITOR, STRING_INICIO_LEITOR,"
            " STRING_FIM_LEITOR, POSICOES_ESTAB, POSICOES_PESO, TAMANHO_STRING, NUMERO_DECIMAIS,"
            " INICIO_STRING, FIM_STRING, CARACTER_ESTAB, PLC_TAG_IDENTIFICADOR,"
            " PLC_TAG_READ_ITEM1, PLC_TAG_WRITE_ITEM1 FROM KORVA_PCP.PARAMETRO_BALANCA"
            " WHERE ESTACAO = :estacao ORDER BY ID_PARAMETRO_BALANCA"),
        {{QStringLiteral("estacao"), Value::fromString(station)}});
    if (rows.empty()) {
        throw platform::db::DbError(
            QStringLiteral("the station %1 has no peripheral parameters%2")
                .arg(station, sql.onServer()
                                  ? QStringLiteral(" on the server (the demo plant of a "
                                                   "server is installed for one station: "
                                                   "run with --station NAME)")
                                  : QString()));
    }
    const auto& r = rows.front();
    Station s;
    s.parameterId = r[0].asFloat();
    s.printerPort = r[1].asString().trimmed();
    s.readerPort = r[2].asString().trimmed();
    s.readerStart = r[3].asString();
    s.readerStop = r[4].asString();
    s.layout.stablePosition = static_cast<int>(r[5].asInteger());
    s.layout.weightPosition = static_cast<int>(r[6].asInteger());
    s.layout.weightWidth = static_cast<int>(r[7].asInteger());
    s.layout.decimals = static_cast<int>(r[8].asInteger());
    s.layout.startCode = static_cast<int>(r[9].asInteger());
    s.layout.endCode = static_cast<int>(r[10].asInteger());
    if (!r[11].asString().isEmpty()) {
        s.layout.stableChar = r[11].asString().at(0);
    }
    if (!r[12].asString().isEmpty()) {
        s.plc.identifierTag = r[12].asString();
    }
    if (!r[13].asString().isEmpty()) {
        s.plc.readTag = r[13].asString();
    }
    if (!r[14].asString().isEmpty()) {
        s.plc.writeTag = r[14].asString();
    }
    const auto scale =
        sql.query(QStringLiteral("SELECT COMUNICACAO, PORTA FROM KORVA_PCP.PARAMETRO_BALANCA_ITEM "
                                 "WHERE ID_PARAMETRO_BALANCA = :id ORDER BY PADRAO DESC"),
                  {{QStringLiteral("id"), Value::fromFloat(s.parameterId)}});
    if (!scale.empty()) {
        s.scaleKind = scale.front()[0].asString();
        s.scalePort = scale.front()[1].asString().trimmed();
    }
    return s;
}

// The simulators of the run, all in this process.
struct Simulators {
    std::unique_ptr<sim::PrinterSimulator> printer;
    std::unique_ptr<sim::PlcSimulator> plc;
    std::unique_ptr<sim::PackerSimulator> packer;
    std::unique_ptr<sim::ConveyorSimulator> conveyor;
    std::unique_ptr<sim::SerialReaderSimulator> reader;
    std::unique_ptr<line::ParameterScale> scale;
    quint16 conveyorPort = 0;

    // The view holds plain pointers and a lambda capturing the scale pointer, so it must not
    // outlive this struct; scaleWeight is set only when a scale was started.
    sim::LineSimulators view() {
        sim::LineSimulators v;
        v.plc = plc.get();
        v.packer = packer.get();
        v.conveyor = conveyor.get();
        v.reader = reader.get();
        if (scale) {
            line::ParameterScale* s = scale.get();
            v.scaleWeight = [s](double kg) { return s->setWeight(kg); };
        }
        return v;
    }
};

// The module's screen is found by object name among the top-level widgets; null when it did not
// open.
QWidget* findScreen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("F_ProducaoAutomatizada")) {
            return w;
        }
    }
    return nullptr;
}

void pressF10(QWidget& screen) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    // Press and release are both sent at once, without the event queue, to the screen itself.
    QApplication::sendEvent(&screen, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier);
    QApplication::sendEvent(&screen, &release);
}

QString statusOf(QWidget& screen) {
    // The station's status field; an empty text when the field is missing.
    auto* status = screen.findChild<QLineEdit*>(QStringLiteral("edtprogresso"));
    return status != nullptr ? status->text() : QString();
}

double maxOutcomeId(const sim::ErpLink& sql) {
    // The highest outcome id before the run, or 0 on an empty table thanks to coalesce; only rows
    // above it can belong to the run's boxes.
    return sql
        .scalar(QStringLiteral("SELECT coalesce(max(ID_PRODUCAO_AUTOMATICA), 0) FROM "
                               "KORVA_PCP.PRODUCAO_AUTOMATICA"))
        .asFloat();
}

// The pause the station's label jobs take after printing when the run sets none: the
// station's default unless the environment names another, read as the station reads it.
int stationLabelPauseMs() {
    bool isNumber = false;
    const int ms = qEnvironmentVariableIntValue("KORVA_LABEL_PAUSE_MS", &isNumber);
    // A missing, non-numeric or negative value gives 800 ms. runLine sets this variable when the
    // run names a pause, so both read the same value.
    return isNumber && ms >= 0 ? ms : 800;
}

struct Outcome {
    double id = 0;
    QString message;
    // True when the row has an ID_LOTE_ENTRADA, which outcomeNumber takes to mean a booked box.
    bool booked = false;
    QString reading;
};

// The outcome rows of the run's line written after row `id`: another run or station on the
// same folder writes rows of its own line, which are not this run's boxes.
std::vector<Outcome> outcomesAfter(const sim::ErpLink& sql, int line, double id) {
    std::vector<Outcome> found;
    for (const auto& r :
         sql.query(QStringLiteral("SELECT ID_PRODUCAO_AUTOMATICA, MENSAGEM_ERRO, ID_LOTE_ENTRADA, "
                                  "STRING_PLC FROM KORVA_PCP.PRODUCAO_AUTOMATICA WHERE "
                                  "ID_PRODUCAO_AUTOMATICA > :id AND ID_LINHA_PRODUCAO = :linha "
                                  "ORDER BY ID_PRODUCAO_AUTOMATICA"),
                   {{QStringLiteral("id"), Value::fromFloat(id)},
                    {QStringLiteral("linha"), Value::fromFloat(line)}})) {
        // Rows come in id order, so the caller takes rows.back() as the newest id to continue
        // from.
        found.push_back({r[0].asFloat(), r[1].asString(), !r[2].isNull(), r[3].asString()});
    }
    return found;
}

}  // namespace

platform::Result<LineRunSummary> runLine(const LineRunOptions& o, QTextStream& log,
                                         const LineRunHooks& hooks) {
    // The station module builds widgets, so a console-only application cannot host it.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return R::failure(QStringLiteral("the line runner needs a screen application"));
    }
    if (!o.station.isEmpty()) {
        if (const QString why = stationNameProblem(o.station); !why.isEmpty()) {
            return R::failure(why);
        }
    }
    // An explicit name and the workstation's name are both trimmed and upper-cased, so " st01 "
    // becomes ST01.
    const QString station =
        (o.station.isEmpty() ? platform::system::workstationName() : o.station).trimmed().toUpper();
    // The module finds its station by the remote-desktop client's name.
    qputenv("ClientName", station.toUtf8());
    // Set before the module loads, so the station reads the run's pause.
    if (o.labelPauseMs >= 0) {
        qputenv("KORVA_LABEL_PAUSE_MS", QByteArray::number(o.labelPauseMs));
    }
    const QString user = QString::fromLatin1(server::kDemoOperator);
    const sim::ErpPlace place{o.folder, o.serverUri};
    if (place.onServer() && o.create) {
        return R::failure(
            QStringLiteral("--create is for a data folder; a server's demo plant is "
                           "installed by erp-host demo --server"));
    }
    // The link is opened as the demo operator; --create was already refused for a server.
    auto opened = sim::ErpLink::open({place, user, o.create});
    if (!opened) {
        return R::failure(opened.error());
    }
    const std::unique_ptr<sim::ErpLink> link = std::move(opened).value();
    const sim::ErpLink& sql = *link;
    const QString journals = line::journalFolder(place);

    LineRunSummary summary;
    summary.line = o.line;
    Simulators sims;
    StationModule module;
    // QPointer becomes null if the module deletes the screen itself, so later code checks isNull
    // before using it.
    QPointer<QWidget> screen;
    // A run that ends early still closes the station before its module goes.
    struct CloseScreen {
        QPointer<QWidget>& screen;
        ~CloseScreen() {
            if (!screen.isNull()) {
                delete screen.data();
            }
        }
    } closeScreen{screen};
    std::unique_ptr<sim::BoxStream> stream;
    try {
        QString journalProblems;
        // Leftovers are put back before this run reads any setting, so the run reads the plant's
        // own values and journals those as its old values.
        if (const int back = line::restoreLeftOverrides(sql, journals, &journalProblems);
            back > 0) {
            log << "put back " << back << " settings a killed run had changed\n";
        }
        log << journalProblems;
        if (server::ErpServer* erp = link->embedded()) {
            // Only an embedded server gets the demo plant seeded here, for this station.
            server::seedDemoPlant(erp->connection(), station);
        }
        // Declared inside the try block, so on every return and every exception out of it, the
        // changed settings are put back before the function or handler goes on.
        line::Overrides restore(sql, journals);
        const auto lineRows = sql.query(
            QStringLiteral("SELECT DESCRICAO, FORNECEDOR_ESTEIRA_AUTOMAT, PORT_AUTOMATIZACAO, "
                           "TIMEOUT_PESAGEM, CODIGO_EMPRESA, TIPO_PROCESSO "
                           "FROM KORVA_PCP.LINHA_PRODUCAO "
                           "WHERE ID_LINHA_PRODUCAO = :linha"),
            {{QStringLiteral("linha"), Value::fromFloat(o.line)}});
        if (lineRows.empty()) {
            return R::failure(QStringLiteral("line %1 does not exist").arg(o.line));
        }
        summary.description = lineRows[0][0].asString();
        const QString company = QString::number(lineRows[0][4].asInteger());
        if (o.weighingMs >= 0) {
            // The line's weighing window is changed in the database before the station reads the
            // line.
            restore.set(line::Override::LineWeighingWindow, o.line, Value::fromFloat(o.weighingMs));
        }
        summary.weighingMs =
            o.weighingMs >= 0 ? o.weighingMs : static_cast<int>(lineRows[0][3].asInteger());
        summary.labelPauseMs = o.labelPauseMs >= 0 ? o.labelPauseMs : stationLabelPauseMs();
        // A reprocessing line books a box on the order that a box of another line found
        // before it; the stream holds only the line's own pre-labels, so every box that comes
        // to the order search finds none.
        const bool reprocessing = lineRows[0][5].asString() == QStringLiteral("RE");
        if (reprocessing) {
            log << "line " << o.line << " reprocesses: its boxes are booked on the order of a "
                << "box of another line read before them, and this stream has none, so each "
                << "box that comes to the order search is expected to be refused with "
                << "ERROR_0006\n";
        }

        // The stream is opened after seeding, so an embedded demo plant already holds its boxes.
        auto streamOpened = sim::BoxStream::open(place, o.line, o.stream);
        if (!streamOpened) {
            return R::failure(streamOpened.error());
        }
        stream = std::move(streamOpened).value();
        summary.kind = stream->kind();
        const Station params = readStation(sql, station);

        // The printer: the station's raw TCP port, or one chosen for the run.
        static const QRegularExpression socketPort(
            QStringLiteral("^socket://127\\.0\\.0\\.1:(\\d+)"));
        const auto stationPrinter = socketPort.match(params.printerPort);
        int printerPort = o.printerPort;
        if (printerPort < 0) {
            printerPort = stationPrinter.hasMatch() ? stationPrinter.captured(1).toInt() : 0;
        }
        sim::PrinterOptions printerOptions;
        printerOptions.folder = o.labelsFolder;
        // The run only counts the labels (a labels folder keeps them): thousands of boxes must
        // not pile the jobs up in memory.
        printerOptions.keepJobs = false;
        auto printer =
            sim::PrinterSimulator::start(printerOptions, static_cast<quint16>(printerPort));
        if (!printer) {
            return R::failure(QStringLiteral("printer simulator: %1 (--printer-port 0 takes a "
                                             "free port)")
                                  .arg(printer.error()));
        }
        sims.printer = std::move(printer).value();
        // The station's printer setting is rewritten only when it does not already point at the
        // simulator's port.
        if (!stationPrinter.hasMatch() ||
            stationPrinter.captured(1).toInt() != sims.printer->port()) {
            restore.set(line::Override::StationPrinterPort, params.parameterId,
                        Value::fromString(
                            QStringLiteral("socket://127.0.0.1:%1").arg(sims.printer->port())));
        }
        log << "printer simulator on 127.0.0.1:" << sims.printer->port() << '\n';

        // The line's own controller or reader and scale.
        const int linePort = static_cast<int>(lineRows[0][2].asInteger());
        switch (stream->kind()) {
            case sim::LineKind::Plc: {
                sim::PlcOptions plcOptions = params.plc;
                plcOptions.recordEvents = o.keepRecords;
                // The PLC simulator always takes a free port; the tag server setting below tells
                // the station where it is.
                auto plc = sim::PlcSimulator::start(plcOptions, 0);
                if (!plc) {
                    return R::failure(QStringLiteral("PLC simulator: ") + plc.error());
                }
                sims.plc = std::move(plc).value();
                // The station's tag server names the simulator for the run.
                restore.set(line::Override::StationTagServer, params.parameterId,
                            Value::fromString(sims.plc->serverName()));
                log << "PLC simulator on " << sims.plc->serverName() << '\n';
                break;
            }
            case sim::LineKind::Packer: {
                sim::PackerOptions packerOptions;
                packerOptions.gapMs = 0;  // boxes come one at a time anyway
                auto packer = sim::PackerSimulator::start(
                    packerOptions, o.freePorts ? 0 : static_cast<quint16>(linePort));
                if (!packer) {
                    return R::failure(
                        QStringLiteral("packer simulator: %1 (--free-ports takes free ports)")
                            .arg(packer.error()));
                }
                sims.packer = std::move(packer).value();
                if (sims.packer->port() != linePort) {
                    restore.set(line::Override::LineControllerPort, o.line,
                                Value::fromFloat(sims.packer->port()));
                }
                log << "packer simulator on 127.0.0.1:" << sims.packer->port() << '\n';
                break;
            }
            case sim::LineKind::Conveyor:
                // On a conveyor line the station listens and the controller connects, so here the
                // run only picks the port; the simulator connects once the station has started.
                sims.conveyorPort = o.freePorts ? freePort() : static_cast<quint16>(linePort);
                // The station listens there: a port taken by another program would take the
                // controller's connection instead.
                if (!o.freePorts && !portFree(sims.conveyorPort)) {
                    return R::failure(QStringLiteral("the line's port %1 is taken (another demo "
                                                     "or run?); --free-ports takes free ports")
                                          .arg(sims.conveyorPort));
                }
                if (sims.conveyorPort != linePort) {
                    restore.set(line::Override::LineControllerPort, o.line,
                                Value::fromFloat(sims.conveyorPort));
                }
                break;
            case sim::LineKind::Serial: {
                if (params.scaleKind == QStringLiteral("I")) {
                    return R::failure(QStringLiteral(
                        "the station's default scale is a network scale; the runner drives "
                        "serial scales"));
                }
                sim::ReaderOptions readerOptions;
                readerOptions.startText = params.readerStart;
                readerOptions.stopText = params.readerStop;
                auto reader = sim::SerialReaderSimulator::create(readerOptions);
                if (!reader) {
                    return R::failure(QStringLiteral("reader simulator: ") + reader.error());
                }
                sims.reader = std::move(reader).value();
                auto scale = line::ParameterScale::open(params.layout);
                if (!scale) {
                    return R::failure(QStringLiteral("scale simulator: ") + scale.error());
                }
                sims.scale = std::move(scale).value();
                // Each of the station's port names gets an environment variable, KORVA_SERIAL_
                // plus the name, holding the path of the pseudo-terminal that stands in for it.
                qputenv(QStringLiteral("KORVA_SERIAL_%1").arg(params.readerPort).toLatin1(),
                        sims.reader->devicePath().toLocal8Bit());
                qputenv(QStringLiteral("KORVA_SERIAL_%1").arg(params.scalePort).toLatin1(),
                        sims.scale->devicePath().toLocal8Bit());
                log << "reader " << params.readerPort << " = " << sims.reader->devicePath()
                    << ", scale " << params.scalePort << " = " << sims.scale->devicePath() << '\n';
                break;
            }
        }

        // The station, as the ERP opens it.
        handOver(link->connection(), place.name(), link->login(), company, QStringLiteral("1"));
        const QString modulePath = o.module.isEmpty() ? defaultModulePath() : o.module;
        if (auto loaded = module.load(modulePath); !loaded) {
            return R::failure(QStringLiteral("cannot load the station module: ") + loaded.error());
        }
        // Created before the module opens, so dialogs raised while it opens are closed and
        // recorded too.
        line::DialogCloser dialogs;
        module.open(link->handle(), false);
        screen = findScreen();
        if (screen.isNull()) {
            return R::failure(QStringLiteral("the station screen did not open"));
        }
        auto* lines = screen->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1"));
        // The combo's item data is the line id as a double; a missing combo gives -1, the same as
        // a line that is not listed.
        const int index = lines != nullptr ? lines->findData(static_cast<double>(o.line)) : -1;
        if (index < 0) {
            return R::failure(
                QStringLiteral("the station does not list line %1 for its operator").arg(o.line));
        }
        lines->setCurrentIndex(index);
        // A 50 ms pause lets the combo's change handlers run before F10 starts the station.
        line::waitFor([] { return false; }, 50);
        pressF10(*screen);
        // The station counts as started once its status begins with "ERP Disponível", within 10 s;
        // a failure message carries the status and any dialog texts.
        if (!line::waitFor(
                [&] {
                    return !screen.isNull() &&
                           statusOf(*screen).startsWith(QStringLiteral("ERP Disponível"));
                },
                10000)) {
            return R::failure(QStringLiteral("the station did not start: ") +
                              (screen.isNull() ? QString() : statusOf(*screen)) +
                              QStringLiteral(" ") + dialogs.texts().join(QStringLiteral(" | ")));
        }
        if (stream->kind() == sim::LineKind::Conveyor) {
            // The station's listening socket may open after its status changes. The controller
            // therefore tries up to 50 times, each connect waiting up to 1000 ms, with a 100 ms
            // pause after a failure.
            for (int attempt = 0; attempt < 50 && !sims.conveyor; ++attempt) {
                auto conveyor = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"),
                                                                sims.conveyorPort, 1000);
                if (conveyor) {
                    sims.conveyor = std::move(conveyor).value();
                } else {
                    line::waitFor([] { return false; }, 100);
                }
            }
            if (!sims.conveyor) {
                return R::failure(QStringLiteral("the conveyor controller could not connect to "
                                                 "the station on port %1")
                                      .arg(sims.conveyorPort));
            }
        }
        // The packer is the server here, so the run waits up to 10 s for the station to connect as
        // a client.
        if (stream->kind() == sim::LineKind::Packer &&
            !line::waitFor([&] { return sims.packer->clientCount() > 0; }, 10000)) {
            return R::failure(QStringLiteral("the station did not connect to the packer"));
        }
        log << "station started on line " << o.line << " (" << summary.description << ")\n";
        log.flush();

        if (o.idleMs > 0) {
            // A 200 ms settling pause comes first. The share is CPU seconds per wall second, so
            // 0.05 s of CPU over a 2000 ms idle gives 0.025.
            line::waitFor([] { return false; }, 200);
            const double cpu0 = cpuSeconds();
            const Clock::time_point wall0 = Clock::now();
            line::waitFor([] { return false; }, o.idleMs, 50);
            summary.idleCpuShare = (cpuSeconds() - cpu0) / (msSince(wall0) / 1000.0);
        }

        // The stream: each box put on the line as soon as the previous one's outcome is in.
        const sim::LineSimulators view = sims.view();
        double lastId = maxOutcomeId(sql);
        int labelsBefore = 0;  // labels the previous box caused (their pause falls in this box)
        Clock::time_point previous = Clock::now();  // the previous box's outcome
        for (int n = 0; n < o.boxes; ++n) {
            auto drawn = stream->next();
            // A server restarted under the run takes the stream's session with it: the stream
            // tries again (connecting anew) until the box's time is up.
            const Clock::time_point drawing = Clock::now();
            // Only failures that serverAway recognises are retried, every 200 ms, until the box's
            // timeout; any other failure ends the stream at once.
            while (!drawn && serverAway(drawn.error()) && msSince(drawing) < o.boxTimeoutMs) {
                line::waitFor([] { return false; }, 200);
                drawn = stream->next();
            }
            if (!drawn) {
                summary.stoppedEarly = drawn.error();
                // The hint is added only when the run did not print more pre-labels.
                if (!o.stream.printPreLabels) {
                    summary.stoppedEarly +=
                        QStringLiteral(" (--print-pre-labels prints more pre-labels)");
                }
                break;
            }
            BoxResult result;
            result.box = drawn.value();
            // On a reprocessing line every box that reaches the order search expects error 6 and
            // cannot be a lot sample.
            if (reprocessing && reachesOrderSearch(result.box)) {
                result.box.expectedError = kNoOrder;
                result.box.mayBeLotSample = false;
            }
            const Clock::time_point fed = Clock::now();
            if (auto put = sim::feedBox(stream->kind(), result.box, view); !put) {
                summary.stoppedEarly = QStringLiteral("feeding box %1: ").arg(n + 1) + put.error();
                break;
            }
            std::vector<Outcome> rows;
            // The server may be away for a while (restarted under the run): the run keeps
            // looking until the box's time is up, so that what the station did about it, its
            // dialogs and its stop, is what the run reports.
            QString serverProblem;
            // The outcome table is polled every 2 ms. serverProblem keeps only the last failed
            // look, and a successful look clears it, so it reports the server only if the wait
            // ended while the server was away.
            const bool came = line::waitFor(
                [&] {
                    try {
                        rows = outcomesAfter(sql, o.line, lastId);
                        serverProblem.clear();
                    } catch (const platform::db::DbError& e) {
                        serverProblem = e.text();
                        return false;
                    }
                    return !rows.empty();
                },
                o.boxTimeoutMs);
            const Clock::time_point done = Clock::now();
            // The calls the cycle queued before writing the row run before the next box comes:
            // a serial line empties its reader's buffers then, and would drop a packet that
            // arrived earlier.
            QCoreApplication::sendPostedEvents();
            // One box may leave several rows. The first row gives the box's message and number;
            // every row is counted as booked or rejected; lastId moves past all of them, so none
            // is counted twice.
            if (came) {
                lastId = rows.back().id;
                result.message = rows.front().message;
                result.errorNumber = outcomeNumber(result.message, rows.front().booked);
                for (const Outcome& row : rows) {
                    if (row.booked) {
                        ++summary.booked;
                    } else {
                        ++summary.rejected[codeOf(row.message)];
                    }
                }
            } else {
                result.message = QStringLiteral("no outcome within %1 ms").arg(o.boxTimeoutMs);
                if (!serverProblem.isEmpty()) {
                    result.message +=
                        QStringLiteral(" (the run's last look: %1)").arg(serverProblem);
                }
            }
            // A box whose outcome never came is always unexpected, whatever it expects.
            result.asExpected = came && result.box.accepts(result.errorNumber);
            if (!result.asExpected) {
                ++summary.unexpected;
                log << "box " << result.box.describe() << ", came out as: " << result.message;
                for (const Outcome& row : rows) {
                    log << " [row " << row.id << " reading " << row.reading << "]";
                }
                log << '\n';
                log.flush();
            }
            // The time from the box on the line to its outcome. The previous box's label pause
            // may still run when this box arrives: what of it was left is imposed on this box.
            result.wallMs = std::chrono::duration<double, std::milli>(done - fed).count();
            const double sincePrevious =
                std::chrono::duration<double, std::milli>(fed - previous).count();
            // With one label before, an 800 ms pause and 300 ms since the previous outcome, 500 ms
            // is imposed. A weighed serial box with a 1500 ms window adds that, giving 2000 ms,
            // and the overhead is the wall time minus 2000.
            double imposed = std::max(0.0, labelsBefore * summary.labelPauseMs - sincePrevious);
            // A serial line weighs every box whose pre-label it finds, for the whole window.
            const bool weighed = stream->kind() == sim::LineKind::Serial &&
                                 result.box.kind != sim::BoxKind::UnknownPreLabel;
            if (weighed) {
                imposed += summary.weighingMs;
            }
            result.overheadMs = result.wallMs - imposed;
            // A booked box always prints a label. A refused one prints one only when the stream
            // prints error labels, and an unrecognised outcome (-1) never does.
            const bool labelled =
                result.errorNumber == 0 || (result.errorNumber > 0 && stream->printsErrorLabels());
            labelsBefore = labelled ? 1 : 0;
            summary.expectedLabels += labelled ? 1 : 0;
            previous = done;
            ++summary.fed;
            if (hooks.afterBox) {
                hooks.afterBox(result);
            }
            if (o.keepRecords) {
                summary.boxes.push_back(std::move(result));
            }
            // With no outcome, the station may be stuck or stopped, so the stream ends after this
            // box is recorded.
            if (!came) {
                break;
            }
        }

        // The last labels and answers, then the station at rest.
        line::waitFor([&] { return sims.printer->jobCount() >= summary.expectedLabels; }, 5000, 10);
        if (sims.conveyor) {
            line::waitFor(
                [&] {
                    return splitAnswers(sims.conveyor->received()).size() >=
                           static_cast<qsizetype>(summary.fed);
                },
                5000, 10);
        }
        // Waits for the station to return to its ready status, then a 100 ms pause before
        // afterStream looks at the screen.
        line::waitFor(
            [&] { return statusOf(*screen).startsWith(QStringLiteral("ERP Disponível")); }, 5000);
        line::waitFor([] { return false; }, 100);
        if (hooks.afterStream) {
            hooks.afterStream(*screen);
        }
        // A station whose cycle ended on a failure has stopped already; F10 would start it.
        if (!screen.isNull() && statusOf(*screen) != QStringLiteral("Parado")) {
            pressF10(*screen);
        }
        // The station counts as stopped when its status is exactly "Parado" within 10 s; the
        // summary is still filled in before a failure is returned.
        const bool stopped = line::waitFor(
            [&] { return !screen.isNull() && statusOf(*screen) == QStringLiteral("Parado"); },
            10000);
        summary.labels = sims.printer->jobCount();
        if (sims.conveyor) {
            summary.answers = splitAnswers(sims.conveyor->received());
        }
        if (sims.plc) {
            for (const sim::PlcEvent& e : sims.plc->events()) {
                summary.handshake << e.describe();
            }
        }
        // Closing first gives the screen's close handling 50 ms to run before it is deleted;
        // QPointer then becomes null, so CloseScreen has nothing left to delete.
        if (!screen.isNull()) {
            screen->close();
            line::waitFor([] { return false; }, 50);
            delete screen.data();
        }
        // The module exits only after its screen is gone.
        module.exit();
        summary.dialogs = dialogs.texts();
        if (!stopped) {
            return R::failure(QStringLiteral("the station did not stop (dialogs: %1)")
                                  .arg(summary.dialogs.join(QStringLiteral(" | "))));
        }
    } catch (const std::exception& e) {
        return R::failure(QString::fromUtf8(e.what()));
    }
    return summary;
}

}  // namespace host
