/*
 * Drives the module the way a host does: it loads the shared library with dlopen, looks up three C
 * entry points and calls them through plain function pointers. Each test gets a fresh embedded
 * server in a temporary folder, whose clock the test can replace. A separate host connection
 * writes hand-over rows into korva.korva_session for DBSync to read. The tests cover the language
 * hand-over, the order in which the entry points may be called, and the clock check that only a
 * modal opening makes. TearDown calls LibExit and unloads the library, tolerating a LibExit the
 * test has already made.
 */
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <mutex>
#include <stdexcept>

namespace {

using DBSyncFn = void (*)(void*, void*, void*);
using AbrirFn = void (*)(void*, bool);
using LibExitFn = void (*)();

// The host's side: its own application object, its embedded server, and the module loaded
// at run time.
class Host : public ::testing::Test {
protected:
    // A process can hold only one QApplication, so it is created once for the suite and left alive
    // for later suites to reuse.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "host";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) {
            new QApplication(argc, argv);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        server::ErpServerOptions options;
        options.dataFolder = dir_.path();
        options.user = QStringLiteral("OPERADOR");
        // The server calls this lambda for its time; it reads clock_ under the mutex so
        // setServerClock can swap the clock while the server holds the lambda, and with no clock
        // set it gives the local time.
        options.clock = [this] {
            std::lock_guard lock(clockMutex_);
            return clock_ ? clock_() : QDateTime::currentDateTime();
        };
        auto opened = server::ErpServer::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        server_ = std::move(opened).value();
        hostConnection_ = std::make_unique<platform::db::Connection>(QStringLiteral("HOST"));
        hostConnection_->attach(server_->handle());

        // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather
        // than mid-test. RTLD_LOCAL keeps the module's symbols out of the global namespace, so
        // they are reached only through dlsym.
        library_ = dlopen(KORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        // Only the second DBSync argument, the server handle, is given a non-null value in these
        // tests.
        dbSync_ = reinterpret_cast<DBSyncFn>(dlsym(library_, "DBSync"));
        abrir_ = reinterpret_cast<AbrirFn>(dlsym(library_, "Ex_F_ProducaoAutomatizada"));
        libExit_ = reinterpret_cast<LibExitFn>(dlsym(library_, "LibExit"));
        // A failed assertion in SetUp skips the test body, so no test runs with a null entry
        // point.
        ASSERT_TRUE(dbSync_ && abrir_ && libExit_);
    }

    void TearDown() override {
        if (library_) {
            try {
                // LibExit throws when called a second time, which happens when the test already
                // released the module.
                libExit_();
            } catch (const std::exception&) {
                // Already released by the test.
            }
            dlclose(library_);
        }
        // The host connection is attached to the server's handle, so it goes first.
        hostConnection_.reset();
        server_.reset();
    }

    // Writes one hand-over row: the name is the key prefixed with "*BDE*", the value goes in as
    // text and the order goes in as a number.
    void handOver(const QString& key, const QString& value, int order) {
        platform::db::Query q(*hostConnection_);
        q.setSql(QStringLiteral(
            "insert into korva.korva_session (name, c_value, n_value) values (:n, :c, :o)"));
        q.setString(QStringLiteral("n"), QStringLiteral("*BDE*") + key);
        q.setString(QStringLiteral("c"), value);
        q.setFloat(QStringLiteral("o"), order);
        q.execute();
    }

    // Zero rows after DBSync shows the module consumed the hand-over.
    int handOverRows() {
        platform::db::Query q(*hostConnection_);
        q.setSql(QStringLiteral("select count(*) from korva.korva_session"));
        q.open();
        return static_cast<int>(q.field(0).asInteger());
    }

    // An empty function restores the local clock.
    void setServerClock(std::function<QDateTime()> clock) {
        std::lock_guard lock(clockMutex_);
        clock_ = std::move(clock);
    }

    // Closes whatever the module shows next, the station screen or a message box, and
    // records in `shown_` which one it was.
    void closeWhatShows() {
        // Cleared on each call so an earlier result cannot pass for this one; the timer only fires
        // while an event loop runs, which lets it act while the module's modal call is blocking.
        shown_.clear();
        watcher_ = std::make_unique<QTimer>();
        watcher_->setInterval(20);
        QObject::connect(watcher_.get(), &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) {
                    continue;
                }
                // The timer is stopped before the box is accepted, so a later window cannot
                // overwrite the recorded result.
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    shown_ = QStringLiteral("warning: ") + box->text();
                    watcher_->stop();
                    box->accept();
                    return;
                }
                // The screen is matched by its meta-object class name because the test has no
                // declaration of the screen's type.
                if (QString::fromLatin1(w->metaObject()->className()) ==
                    QStringLiteral("TF_ProducaoAutomatizada")) {
                    shown_ = QStringLiteral("station");
                    watcher_->stop();
                    w->close();
                    return;
                }
            }
        });
        watcher_->start();
    }

    QTemporaryDir dir_;
    std::unique_ptr<server::ErpServer> server_;
    std::unique_ptr<platform::db::Connection> hostConnection_;
    void* library_ = nullptr;
    DBSyncFn dbSync_ = nullptr;
    AbrirFn abrir_ = nullptr;
    LibExitFn libExit_ = nullptr;
    std::mutex clockMutex_;
    std::function<QDateTime()> clock_;
    std::unique_ptr<QTimer> watcher_;
    QString shown_;
};

// The server clock `offset` seconds away from the local clock, in whole seconds as the
// server keeps them, and never in the last tenth of a second so that the module's own read
// of the local clock right after falls in the same second.
QDateTime shifted(qint64 offset) {
    // Example: at 10:00:00.950 it sleeps 51 ms to 10:00:01.001, drops the milliseconds to 10:00:01
    // and then adds the offset.
    QDateTime now = QDateTime::currentDateTime();
    if (now.time().msec() > 900) {
        QThread::msleep(static_cast<unsigned long>(1001 - now.time().msec()));
        now = QDateTime::currentDateTime();
    }
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now.addSecs(offset);
}

// Language 3 makes the module translate into English, and both rows are deleted on reading. The
// second DBSync finds no rows, so the language returns to Portuguese.
TEST_F(Host, HandOverIsConsumedAndSetsTheLanguage) {
    handOver(QStringLiteral("LANGUAGE"), QStringLiteral("3"), 1);
    handOver(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"), 2);
    dbSync_(nullptr, server_->handle(), nullptr);
    EXPECT_EQ(handOverRows(), 0);
    EXPECT_EQ(QCoreApplication::translate("Modulo", "Aviso"), QStringLiteral("Warning"));

    // A second hand-over finds no rows: the list is empty and the language Portuguese.
    dbSync_(nullptr, server_->handle(), nullptr);
    EXPECT_EQ(QCoreApplication::translate("Modulo", "Aviso"), QStringLiteral("Aviso"));
}

// A language value that is not a number leaves the Portuguese text untranslated.
TEST_F(Host, ANonNumericLanguageCountsAsPortuguese) {
    handOver(QStringLiteral("LANGUAGE"), QStringLiteral("inglês"), 1);
    dbSync_(nullptr, server_->handle(), nullptr);
    EXPECT_EQ(QCoreApplication::translate("Modulo", "Aviso"), QStringLiteral("Aviso"));
}

// A failed DBSync leaves the module unsynchronised, so opening still throws. After LibExit the
// message names LibExit, and DBSync and LibExit both refuse. TearDown's own LibExit throws as well
// and is caught there.
TEST_F(Host, BadHandlesAndWrongOrderGiveClearErrors) {
    EXPECT_THROW(abrir_(nullptr, false), std::exception);  // before DBSync
    int notAConnection = 0;
    EXPECT_THROW(dbSync_(nullptr, &notAConnection, nullptr), std::exception);
    EXPECT_THROW(dbSync_(nullptr, nullptr, nullptr), std::exception);
    EXPECT_THROW(abrir_(nullptr, false), std::exception);
    dbSync_(nullptr, server_->handle(), nullptr);
    libExit_();
    try {
        abrir_(nullptr, false);
        ADD_FAILURE() << "opened after LibExit";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("LibExit")));
    }
    EXPECT_THROW(dbSync_(nullptr, server_->handle(), nullptr), std::exception);
    EXPECT_THROW(libExit_(), std::exception);
}

// The limit is three hours inclusive: an offset of ±10800 s opens the station and ±10801 s shows
// the warning. shifted keeps the offset exact to the second.
TEST_F(Host, ModalOpeningChecksTheClocksToTheSecond) {
    dbSync_(nullptr, server_->handle(), nullptr);
    const struct {
        qint64 offset;
        const char* expected;
    } cases[] = {
        {3 * 3600, "station"},
        {-3 * 3600, "station"},
        {3 * 3600 + 1, "warning: Data/hora do servidor é muito diferente do computador local."},
        {-3 * 3600 - 1, "warning: Data/hora do servidor é muito diferente do computador local."},
    };
    for (const auto& c : cases) {
        // Captures the offset by value and reads the time afresh on every call, so the server
        // clock keeps moving with the local one.
        setServerClock([offset = c.offset] { return shifted(offset); });
        closeWhatShows();
        // A modal opening returns only after the watcher has closed the window or box.
        abrir_(nullptr, true);
        EXPECT_EQ(shown_, QString::fromUtf8(c.expected)) << c.offset;
    }
}

// A non-modal opening returns with the screen shown and checks no clock, even with a skew of 24
// hours.
TEST_F(Host, NonModalOpeningIgnoresTheClocks) {
    dbSync_(nullptr, server_->handle(), nullptr);
    setServerClock([] { return shifted(24 * 3600); });
    abrir_(nullptr, false);
    QWidget* station = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && QString::fromLatin1(w->metaObject()->className()) ==
                                  QStringLiteral("TF_ProducaoAutomatizada")) {
            station = w;
        }
    }
    ASSERT_NE(station, nullptr);
    station->close();
    // Runs any deletion the close posted before TearDown calls LibExit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
