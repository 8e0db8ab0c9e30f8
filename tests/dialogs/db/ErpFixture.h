#pragma once

#include "dialogs/RotinasDialogos.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

// A real embedded ERP server on a data folder of its own, with the module's connection
// "Data_Base" attached to the server's connection as the host lends it, and the company of the
// session set to a company with a name.
class ErpFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one statement or block on "Data_Base".
    static void run(const QString& sql);
    // The first column of the first row of `sql`, as text.
    static QString scalar(const QString& sql);
    static int countInconsistencies();
    // Notes an inconsistency in the session, as an accounting posting does.
    static void registerInconsistency(int company, const QString& date, const QString& key,
                                      const QString& kind, const QString& document,
                                      const QString& description);
    // The routines as the data module wires them.
    static RotinasDialogos routines();

    QTemporaryDir dir_;
    std::unique_ptr<server::ErpServer> server_;
    std::unique_ptr<platform::db::Connection> connection_;
};

}  // namespace testing_support
