#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>

#include <unistd.h>

#include <cerrno>

#include "platform/serial/SerialPort.h"
#include "sim/PseudoTerminal.h"

namespace {

void serveEvents(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A scale sends a frame; the station drops what its port holds from a queued call, which can
// run just after the event loop saw the port readable. Whatever the moment, the port must go
// on reading: a deaf port leaves every following box without a weight.
TEST(DiscardPending, PortKeepsReadingWhenDroppedBetweenReadinessAndRead) {
    auto terminal = sim::PseudoTerminal::open();
    ASSERT_TRUE(terminal.ok()) << terminal.error().toStdString();
    sim::PseudoTerminal& scale = *terminal.value();
    QSerialPort port;
    port.setPortName(scale.slavePath());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    qsizetype received = 0;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { received += port.readAll().size(); });

    const QByteArray frame(
        "\x02"
        "010350 E\r");
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(scale.write(frame));
        // A failed non-blocking read leaves EAGAIN behind, as any other descriptor served by
        // the same thread does.
        char byte = 0;
        EXPECT_LT(::read(scale.masterDescriptor(), &byte, 1), 0);
        QMetaObject::invokeMethod(
            &port, [&port] { platform::serial::discardPending(port); }, Qt::QueuedConnection);
        serveEvents(20);
    }

    const qsizetype before = received;
    ASSERT_TRUE(scale.write(frame));
    QElapsedTimer clock;
    clock.start();
    while (received < before + frame.size() && clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(received - before, frame.size());
    EXPECT_TRUE(port.isOpen());
}

// What the port has received and not yet handed out is dropped.
TEST(DiscardPending, DropsWhatThePortHolds) {
    auto terminal = sim::PseudoTerminal::open();
    ASSERT_TRUE(terminal.ok()) << terminal.error().toStdString();
    QSerialPort port;
    port.setPortName(terminal.value()->slavePath());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    ASSERT_TRUE(terminal.value()->write("stale"));
    ASSERT_TRUE(port.waitForReadyRead(3000));
    ASSERT_GT(port.bytesAvailable(), 0);
    platform::serial::discardPending(port);
    EXPECT_EQ(port.bytesAvailable(), 0);
    ASSERT_TRUE(terminal.value()->write("fresh"));
    ASSERT_TRUE(port.waitForReadyRead(3000));
    EXPECT_EQ(port.readAll(), QByteArray("fresh"));

    port.close();
    platform::serial::discardPending(port);  // a closed port is left alone
}

}  // namespace
