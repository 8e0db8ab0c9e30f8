/*
 * Checks that SET ROLE enables the one known role only with the role password the server was
 * opened with, and that each refusal is a fixed ORA- message that never repeats the password tried
 * or the configured one. The tests send statements through the fixture's errorOf helper or a
 * Query, then read the outcome from the server connection's session activeRole.
 */
#include "ServerFixture.h"

namespace {

// Built from the server's own constant, so these tests use the password the server accepts without
// spelling it out.
const QString kDelivered = QString::fromLatin1(server::kDeliveredRolePassword);

}  // namespace

TEST_F(ServerFixture, RoleIsEnabledOnlyWithTheConfiguredPassword) {
    EXPECT_TRUE(
        errorOf(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY ") + kDelivered).isEmpty());
    EXPECT_EQ(server_->connection().session().activeRole, QStringLiteral("KORVA_USER"));

    const QString wrong = errorOf(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY WRONG1234"));
    EXPECT_EQ(wrong,
              QStringLiteral("ORA-01979: missing or invalid password for role 'KORVA_USER'"));
    // Neither the attempted text nor the configured password may appear in the refusal.
    EXPECT_FALSE(wrong.contains(QStringLiteral("WRONG1234")));
    EXPECT_FALSE(wrong.contains(kDelivered));
    // A near miss (one character short) fails the same way.
    EXPECT_EQ(errorOf(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY ") + kDelivered.chopped(1)),
              wrong);
}

TEST_F(ServerFixture, SetRoleAnswersWithoutColumnsThatCouldShowThePassword) {
    platform::db::Query q(*connection_);
    q.setSql(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY ") + kDelivered);
    q.open();
    EXPECT_EQ(q.fieldCount(), 0);
    EXPECT_EQ(server_->connection().session().activeRole, QStringLiteral("KORVA_USER"));
}

TEST_F(ServerFixture, RolePasswordIsAServerSetting) {
    close();
    // Reopening with another password makes the constant fail and the new text succeed, so the
    // accepted password comes from the open options rather than being fixed.
    open(false, QStringLiteral("OUTRASENHA2024"));
    const QString delivered =
        errorOf(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY ") + kDelivered);
    EXPECT_TRUE(delivered.startsWith(QStringLiteral("ORA-01979"))) << delivered.toStdString();
    EXPECT_FALSE(delivered.contains(QStringLiteral("OUTRASENHA2024")));
    EXPECT_TRUE(
        errorOf(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY OUTRASENHA2024")).isEmpty());
}

TEST_F(ServerFixture, UnknownRolesDoNotExist) {
    EXPECT_EQ(errorOf(QStringLiteral("SET ROLE DBA IDENTIFIED BY X")),
              QStringLiteral("ORA-01919: role 'DBA' does not exist"));
    // A one-letter password is not masked inside the message's own words.
    EXPECT_EQ(errorOf(QStringLiteral("SET ROLE DBA IDENTIFIED BY A")),
              QStringLiteral("ORA-01919: role 'DBA' does not exist"));
    // A refused role leaves no active role behind.
    EXPECT_TRUE(server_->connection().session().activeRole.isEmpty());
}
