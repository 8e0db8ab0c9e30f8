/*
 * Tests ExibeMensagemPadrao and the TF_MensagemPadrao box by inspecting the box while its modal
 * loop runs. pressOkAndRecord arms whenModalOpens to copy what the box shows into a Seen and then
 * press Ok, and each test checks those fields after the call returns. RecordedSound replaces the
 * sound output with a recorder, so played files and beeps can be counted. setErrorSoundFile points
 * the error sound at a file in a temporary folder, which may or may not exist. pressOkAndRecord
 * must run before ExibeMensagemPadrao, because that call blocks until the box closes.
 */
#include "dialogs/TF_MensagemPadrao.h"
#include "tests/dialogs/QtTestApp.h"
#include "tests/dialogs/SoundRecorder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using testing_support::RecordedSound;
using testing_support::whenModalOpens;

namespace {

// Defaults are the opposite of the expected Ok-only box (ok false, yes and no true, empty text,
// size 0), so passing checks prove that the inspection really ran.
struct Seen {
    QString text;
    int pointSize = 0;
    QString title;
    bool ok = false;
    bool yes = true;
    bool no = true;
    bool onTop = false;
    QThread* thread = nullptr;
};

// Records what the next message box shows and presses its Ok button.
void pressOkAndRecord(Seen& seen) {
    whenModalOpens([&seen](QWidget* modal) {
        auto* box = qobject_cast<TF_MensagemPadrao*>(modal);
        ASSERT_NE(box, nullptr);
        seen.text = box->lblMsg->text();
        seen.pointSize = box->lblMsg->font().pointSize();
        seen.title = box->windowTitle();
        seen.ok = box->btnOk->isVisible();
        seen.yes = box->btnSim->isVisible();
        seen.no = box->btnNao->isVisible();
        seen.onTop = (box->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
        // The thread that runs the inspection; the worker-thread test compares it with the
        // application's thread.
        seen.thread = QThread::currentThread();
        // Clicking Ok ends the box's exec, so ExibeMensagemPadrao returns; the poller closes the
        // box only if it is still visible afterwards.
        box->btnOk->click();
    });
}

}  // namespace

TEST(MensagemPadrao, ShowsTheTrimmedTextWithOnlyOkAndBeepsWithoutSoundFile) {
    RecordedSound sound;
    QTemporaryDir dir;
    // The folder is empty, so Erro.wav does not exist: nothing is played and exactly one beep is
    // expected instead.
    platform::system::setErrorSoundFile(dir.filePath(QStringLiteral("Erro.wav")));
    Seen seen;
    pressOkAndRecord(seen);

    // Leading spaces and a tab, plus trailing spaces and a newline, are expected to be trimmed off
    // the label.
    const int result =
        ExibeMensagemPadrao(QStringLiteral("  \tImpressora desligada.  \n"), 20, true);

    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(seen.text, QStringLiteral("Impressora desligada."));
    EXPECT_EQ(seen.pointSize, 20);
    EXPECT_EQ(seen.title, QStringLiteral("Mensagem"));
    EXPECT_TRUE(seen.ok);
    EXPECT_FALSE(seen.yes);
    EXPECT_FALSE(seen.no);
    EXPECT_TRUE(seen.onTop);
    EXPECT_TRUE(sound.recorder->files.isEmpty());
    EXPECT_EQ(sound.recorder->beeps, 1);
}

TEST(MensagemPadrao, PlaysTheSoundFileWhenItExists) {
    RecordedSound sound;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Erro.wav"));
    QFile wav(file);
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    // Writes a few bytes only so that the file exists; the recorder never reads it.
    wav.write("RIFF");
    wav.close();
    platform::system::setErrorSoundFile(file);
    Seen seen;
    pressOkAndRecord(seen);

    ExibeMensagemPadrao(QStringLiteral("Etiqueta não impressa"), 9, true);

    EXPECT_EQ(sound.recorder->files, QStringList{file});
    EXPECT_EQ(sound.recorder->beeps, 0);
    EXPECT_EQ(seen.pointSize, 9);
}

TEST(MensagemPadrao, AnUnplayableSoundFileStillBeeps) {
    RecordedSound sound;
    // playFile returns false, so the file counts as unplayable and a beep is still expected after
    // the attempt.
    sound.recorder->playable = false;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Erro.wav"));
    QFile wav(file);
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    platform::system::setErrorSoundFile(file);
    Seen seen;
    pressOkAndRecord(seen);

    ExibeMensagemPadrao(QStringLiteral("x"), 9, true);

    EXPECT_EQ(sound.recorder->files.size(), 1);
    EXPECT_EQ(sound.recorder->beeps, 1);
}

TEST(MensagemPadrao, StaysSilentWithoutTheSoundFlag) {
    RecordedSound sound;
    Seen seen;
    pressOkAndRecord(seen);

    // The sound flag is false, so neither a file nor a beep is expected.
    ExibeMensagemPadrao(QStringLiteral("Aviso"), 12, false);

    EXPECT_EQ(seen.text, QStringLiteral("Aviso"));
    EXPECT_TRUE(sound.recorder->files.isEmpty());
    EXPECT_EQ(sound.recorder->beeps, 0);
}

TEST(MensagemPadrao, AWorkerThreadWaitsWhileTheBoxIsShownOnTheScreenThread) {
    RecordedSound sound;
    Seen seen;
    pressOkAndRecord(seen);

    int result = -1;
    // The worker's call is expected to show the box on the screen thread, so this thread runs an
    // event loop until the worker's finished signal quits it.
    QEventLoop loop;
    QThread* worker = QThread::create(
        [&result] { result = ExibeMensagemPadrao(QStringLiteral("Da etiqueta"), 20, false); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // finished can be emitted slightly before the thread stops, so wait() ensures it has stopped
    // before it is deleted.
    worker->wait();
    delete worker;

    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(seen.text, QStringLiteral("Da etiqueta"));
    EXPECT_EQ(seen.thread, QCoreApplication::instance()->thread());
}

TEST(MensagemPadrao, YesAndNoButtonsGiveTheirResults) {
    TF_MensagemPadrao box;
    // One whenModalOpens inspects only one modal window, so each exec needs its own.
    whenModalOpens([&box](QWidget*) { box.btnSim->click(); });
    EXPECT_EQ(box.exec(), TF_MensagemPadrao::Sim);
    whenModalOpens([&box](QWidget*) { box.btnNao->click(); });
    EXPECT_EQ(box.exec(), TF_MensagemPadrao::Nao);
    EXPECT_EQ(box.btnSim->text(), QStringLiteral("&Sim"));
    EXPECT_EQ(box.btnNao->text(), QStringLiteral("&Não"));
    // The box is expected to open at a fixed size of 710 by 295.
    EXPECT_EQ(box.size(), QSize(710, 295));
}
