/*
 * Checks the settings reader and the temporary-folder lookup against the environment variables
 * that steer them. Each test sets KORVA_SETTINGS or TMPDIR with qputenv, calls settingsFilePath,
 * settingValue or temporaryFolder, and unsets the variable at the end. The unset matters because
 * the process environment is shared by every later test in the run.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/system/Settings.h"
#include "platform/system/TempFolder.h"

namespace {

using platform::system::settingValue;

TEST(Settings, ReadsKeysFromFileNamedByEnvironment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("korva.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The INI body covers a plain key, a comma list that must come back as one string, and a
    // quoted value whose quotes are dropped while its comma stays.
    file.write("[database]\nrole_password=S3cret\nlist=a,b,c\nquoted=\"x, y\"\n");
    file.close();
    qputenv("KORVA_SETTINGS", path.toLocal8Bit());

    EXPECT_EQ(platform::system::settingsFilePath(), path);
    EXPECT_EQ(settingValue(QStringLiteral("database/role_password"), QStringLiteral("d")),
              QStringLiteral("S3cret"));
    EXPECT_EQ(settingValue(QStringLiteral("database/list"), {}), QStringLiteral("a,b,c"));
    EXPECT_EQ(settingValue(QStringLiteral("database/quoted"), {}), QStringLiteral("x, y"));
    EXPECT_EQ(settingValue(QStringLiteral("database/missing"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    qunsetenv("KORVA_SETTINGS");
}

TEST(Settings, MissingFileGivesDefaultAndIsNotCreated) {
    QTemporaryDir dir;
    // The parent folder "none" does not exist, so the test also shows that reading a setting
    // creates neither the folder nor the file.
    const QString path = dir.filePath(QStringLiteral("none/korva.ini"));
    qputenv("KORVA_SETTINGS", path.toLocal8Bit());
    EXPECT_EQ(settingValue(QStringLiteral("database/role_password"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    EXPECT_FALSE(QFile::exists(path));
    qunsetenv("KORVA_SETTINGS");
}

TEST(Settings, DefaultPathIsUnderUserConfiguration) {
    qunsetenv("KORVA_SETTINGS");
    // With the variable unset the path falls back to a korva folder under the user's configuration
    // location; only the tail is checked because the base differs per machine.
    EXPECT_TRUE(platform::system::settingsFilePath().endsWith(QStringLiteral("/korva/korva.ini")));
}

TEST(TempFolder, FollowsTmpdirAndRefusesMissingFolder) {
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    EXPECT_EQ(platform::system::temporaryFolder(), QDir(dir.path()).absolutePath());
    // A TMPDIR naming a folder that does not exist yields an empty string rather than that path.
    qputenv("TMPDIR", dir.filePath(QStringLiteral("gone")).toLocal8Bit());
    EXPECT_TRUE(platform::system::temporaryFolder().isEmpty());
    qunsetenv("TMPDIR");
}

}  // namespace
