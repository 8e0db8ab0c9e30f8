#include "host/LineCommandOverrides.h"
#include "sim/ErpLink.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The undo journals of line runs on a server live in this user's state folder, one folder per
// server and database, whichever way the server is written; a data folder keeps its own.
TEST(LineJournalFolder, OneFolderPerServerAndDatabaseWhateverTheFormOfItsName) {
    qputenv("XDG_STATE_HOME", "/var/tmp/estado");
    const QString base = QStringLiteral("/var/tmp/estado/korva/line-runner/");
    struct Case {
        const char* uri;
        const char* folder;
    };
    const Case cases[] = {
        {"postgresql://korva@10.0.0.5:5433/erp", "10.0.0.5_5433_erp"},
        {"host=10.0.0.5 port=5433 dbname=erp user=outro", "10.0.0.5_5433_erp"},
        {"postgresql://10.0.0.5/erp", "10.0.0.5_5432_erp"},
        {"postgresql://10.0.0.5:5433/erp2", "10.0.0.5_5433_erp2"},
        {"postgresql:///erp?host=/run/postgresql", "_run_postgresql_5432_erp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::line::journalFolder({QString(), QString::fromLatin1(c.uri)}),
                  base + QString::fromLatin1(c.folder))
            << c.uri;
    }
    EXPECT_EQ(host::line::journalFolder({QStringLiteral("/srv/dados"), QString()}),
              QStringLiteral("/srv/dados"));
    qunsetenv("XDG_STATE_HOME");
}

}  // namespace
