#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include "peripherals/Avisos.h"

// Every test of the peripheral routines runs with a temporary folder of its own (so the work
// folder and its "PORT.INI" are private to it), no COM port mappings from outside, and the
// operator's warnings captured instead of shown.
class PerifericosFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("TMPDIR", dir_.path().toLocal8Bit());
        qputenv("KORVA_SETTINGS", dir_.filePath(QStringLiteral("korva.ini")).toLocal8Bit());
        for (int n = 1; n <= 20; ++n) {
            qunsetenv(QStringLiteral("KORVA_SERIAL_COM%1").arg(n).toLatin1().constData());
        }
        anterior_ = peripherals::definirExibidorAvisos(
            [this](peripherals::TipoAviso tipo, const QString& texto) {
                avisos_.emplace_back(tipo, texto);
            });
    }

    void TearDown() override {
        peripherals::definirExibidorAvisos(std::move(anterior_));
        qunsetenv("TMPDIR");
        qunsetenv("KORVA_SETTINGS");
    }

    // Maps "COMn" to a device path for this test.
    static void mapearCom(int n, const QString& caminho) {
        qputenv(QStringLiteral("KORVA_SERIAL_COM%1").arg(n).toLatin1().constData(),
                caminho.toLocal8Bit());
    }

    QStringList textosAvisos() const {
        QStringList textos;
        for (const auto& a : avisos_) {
            textos << a.second;
        }
        return textos;
    }

    QTemporaryDir dir_;
    std::vector<std::pair<peripherals::TipoAviso, QString>> avisos_;
    peripherals::ExibidorAvisos anterior_;
};
