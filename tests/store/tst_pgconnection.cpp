#include "store/team/PgConnection.h"

#include "store/team/PgPassFile.h"

#include "support/PgFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The test server's address with another user, password and database.
QString addressAs(const QString &user, const QString &password, const QString &database)
{
    const QHash<QString, QString> server = PgConnection::parametersOf(pgTestAddress());
    QString address = QStringLiteral("postgresql://") + user;
    if (!password.isEmpty())
        address += u':' + QString::fromUtf8(QUrl::toPercentEncoding(password));
    address += QStringLiteral("@/") + database + QStringLiteral("?host=") +
               server.value(QStringLiteral("host"));
    if (server.contains(QStringLiteral("port")))
        address += QStringLiteral("&port=") + server.value(QStringLiteral("port"));
    return address;
}

// The role pg-throwaway.sh makes for refused logins, and its password.
const QString PasswordRole = QStringLiteral("talvexa_pw");
const QString RightPassword = QStringLiteral("talvexa-right-pw");

// Sets an environment variable for the scope, as libpq reads it.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name)
    {
        if (!value.isNull())
            qputenv(name, value);
    }
    ~ScopedEnv() { qunsetenv(m_name); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
};

} // namespace

class TestPgConnection : public QObject
{
    Q_OBJECT
private slots:
    void addressWithoutPassword_data();
    void addressWithoutPassword();
    void refusedConnectionsHideThePassword_data();
    void refusedConnectionsHideThePassword();
    void noServerSaysSoWithoutThePassword();
    void passwordFromEnvironmentOrAddressLogsIn_data();
    void passwordFromEnvironmentOrAddressLogsIn();
    void passwordKeptInThePasswordFileLogsIn();
    void addressWinsOverDefaults_data();
    void addressWinsOverDefaults();
    void textTravelsAsDataAndNullIsNotEmpty_data();
    void textTravelsAsDataAndNullIsNotEmpty();
    void serverErrorsCarryTheServersMessage_data();
    void serverErrorsCarryTheServersMessage();
    void aLostSessionIsMadeAgain();
};

void TestPgConnection::addressWithoutPassword_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "postgresql://u:secret@h/db"
                                       << "postgresql://u@h/db";
    QTest::newRow("short scheme, port") << "postgres://u:secret@h:5433/db"
                                        << "postgres://u@h:5433/db";
    QTest::newRow("scheme in capitals") << "POSTGRESQL://u:secret@h"
                                        << "POSTGRESQL://u@h";
    QTest::newRow("password without user") << "postgresql://:secret@h/db"
                                           << "postgresql://h/db";
    QTest::newRow("encoded at sign") << "postgresql://u:se%40cret@h/db"
                                     << "postgresql://u@h/db";
    QTest::newRow("password parameter first")
        << "postgresql://u@h/db?password=secret&sslmode=require"
        << "postgresql://u@h/db?sslmode=require";
    QTest::newRow("password parameter last") << "postgresql://h/db?sslmode=require&password=secret"
                                             << "postgresql://h/db?sslmode=require";
    QTest::newRow("password parameter alone") << "postgresql://h/db?password=secret"
                                              << "postgresql://h/db";
    QTest::newRow("encoded parameter name") << "postgresql://h/db?pass%77ord=secret"
                                            << "postgresql://h/db";
    QTest::newRow("both kinds") << "postgresql://u:secret@h/db?password=secret2&port=1"
                                << "postgresql://u@h/db?port=1";
    QTest::newRow("socket folder") << "postgresql:///db?host=/tmp/pg&password=secret"
                                   << "postgresql:///db?host=/tmp/pg";
    QTest::newRow("several hosts") << "postgresql://u:secret@h1:1,h2:2/db?target_session_attrs=any"
                                   << "postgresql://u@h1:1,h2:2/db?target_session_attrs=any";
    QTest::newRow("no password") << "postgresql://u@h/db?sslmode=verify-full"
                                 << "postgresql://u@h/db?sslmode=verify-full";
    QTest::newRow("key=value") << "host=h password=secret dbname=db"
                               << "host=h dbname=db";
    QTest::newRow("key=value, quoted") << "host=h password = 'se cr\\'et' dbname=db"
                                       << "host=h dbname=db";
    // Cut as libpq cuts it: a ':' or an encoded '/' stays in the password.
    QTest::newRow("colon in the password") << "postgresql://u:se:cret@h/db"
                                           << "postgresql://u@h/db";
    QTest::newRow("encoded slash") << "postgresql://u:se%2Fcret@h/db"
                                   << "postgresql://u@h/db";
    // libpq would read the password as a host, a port or a database:
    // nothing of it is shown.
    QTest::newRow("unencoded slash") << "postgresql://u:WRONG/secret3@/db?host=/tmp/x"
                                     << "postgresql://…";
    QTest::newRow("unencoded at sign") << "postgresql://u:se@cret@h/db"
                                       << "postgresql://…";
    QTest::newRow("unencoded at sign, no user") << "postgresql://h/db?password=se@cret"
                                                << "postgresql://…";
    QTest::newRow("password as the user") << "postgresql://u password=secret@h/db"
                                          << "postgresql://…";
    QTest::newRow("key password") << "postgresql://u@h/db?sslpassword=secret&sslmode=require"
                                  << "postgresql://u@h/db?sslmode=require";
    QTest::newRow("password file kept") << "postgresql://u:secret@h/db?passfile=/home/u/pw"
                                        << "postgresql://u@h/db?passfile=/home/u/pw";
    QTest::newRow("key=value, slash and at sign") << "host=h password=se/c@ret dbname=db"
                                                  << "host=h dbname=db";
    QTest::newRow("key=value, password file") << "host=h passfile=/p sslpassword=secret"
                                              << "host=h passfile=/p";
    QTest::newRow("key=value, repeated") << "password=secret host=h password=secret2"
                                         << "host=h";
    // What does not read shows no part of itself.
    QTest::newRow("unknown parameter") << "postgresql://u:secret@h/db?nosuch=1"
                                       << "postgresql://…";
    QTest::newRow("bad escape") << "postgresql://u:secret%zz@h/db"
                                << "postgresql://…";
    QTest::newRow("unended quote") << "host=h password='secret"
                                   << "…";
    QTest::newRow("space in a bare value") << "host=h password=sec ret"
                                           << "…";
    QTest::newRow("database named by an address") << "dbname='postgresql://u:secret@h/db'"
                                                  << "…";
}

void TestPgConnection::addressWithoutPassword()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    const QString redacted = PgConnection::withoutPassword(address);
    QCOMPARE(redacted, shown);
    for (const char *part : {"secret", "se%40", "cret", "WRONG"})
        QVERIFY2(!redacted.contains(QLatin1String(part)), part);
    // What is shown reads again as itself: it is what the window keeps
    // and passes on.
    QCOMPARE(PgConnection::reads(address), !shown.endsWith(u'…'));
    if (PgConnection::reads(address))
        QCOMPARE(PgConnection::withoutPassword(redacted), redacted);
}

void TestPgConnection::refusedConnectionsHideThePassword_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("where"); // of the password: "address", "query", "environment"
    QTest::addColumn<QString>("expected");
    QTest::newRow("wrong password in the address") << PasswordRole << "talvexa_test"
                                                   << "address"
                                                   << "password authentication failed";
    QTest::newRow("wrong password as a parameter") << PasswordRole << "talvexa_test"
                                                   << "query"
                                                   << "password authentication failed";
    QTest::newRow("wrong password in PGPASSWORD") << PasswordRole << "talvexa_test"
                                                  << "environment"
                                                  << "password authentication failed";
    QTest::newRow("no such database") << "talvexa"
                                      << "no_such_db"
                                      << "address"
                                      << "does not exist";
    QTest::newRow("no such user") << "nobody_here"
                                  << "talvexa_test"
                                  << "address"
                                  << "does not exist";
}

void TestPgConnection::refusedConnectionsHideThePassword()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QString, user);
    QFETCH(QString, database);
    QFETCH(QString, where);
    QFETCH(QString, expected);
    const QString password = QStringLiteral("Wr0ng-p@ss");
    QString address = addressAs(user, where == u"address" ? password : QString(), database);
    if (where == u"query")
        address += QStringLiteral("&password=") + QUrl::toPercentEncoding(password);
    const ScopedEnv env("PGPASSWORD", where == u"environment" ? password.toUtf8() : QByteArray());
    try {
        PgConnection connection(address);
        QFAIL("connected");
    } catch (const StoreOpenError &e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(expected), e.what());
        QVERIFY2(message.contains(QStringLiteral("postgresql://") + user + u'@'), e.what());
        QVERIFY2(!message.contains(QLatin1String("Wr0ng")), e.what());
    }
}

void TestPgConnection::noServerSaysSoWithoutThePassword()
{
    // Needs no server: a folder without one, a loopback port nobody
    // listens on, and addresses libpq cannot read (its message quotes the
    // part it could not decode) or reads otherwise than meant (a password
    // with an unencoded '/' read as a port and a database).
    QTemporaryDir empty;
    const QString folder = empty.path();
    for (const auto &[address, shown] : std::initializer_list<std::pair<QString, QString>>{
             {"postgresql://u:Wr0ng-pass@/db?host=" + folder, "postgresql://u@"},
             {"postgresql://u:Wr0ng-pass@127.0.0.1:1/db?connect_timeout=5", "postgresql://u@"},
             {"postgresql://u:Wr0ng%zz@127.0.0.1:1/db", "postgresql://…"},
             {"postgresql://u:Wr0ng/pass@/db?host=" + folder, "postgresql://…"},
             {"postgresql://u:Wr0ng@pass@/db?host=" + folder, "postgresql://…"},
             {"postgresql://u@/db?host=" + folder + "&password=Wr0ng-pass", "postgresql://u@"},
             {"host=" + folder + " password=Wr0ng-pass", "host="},
             {"postgresql://u@/db?host=" + folder + "&sslpassword=Wr0ng-pass",
              "postgresql://u@"}}) {
        try {
            PgConnection connection(address);
            QFAIL("connected");
        } catch (const StoreOpenError &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(QStringLiteral("无法连接团队数据库 ") + shown), e.what());
            QVERIFY2(!message.contains(QLatin1String("Wr0ng")), e.what());
            QVERIFY2(!message.contains(QLatin1String("pass@")), e.what());
        }
    }
}

void TestPgConnection::passwordFromEnvironmentOrAddressLogsIn_data()
{
    QTest::addColumn<bool>("inAddress");
    QTest::newRow("PGPASSWORD") << false;
    QTest::newRow("the address") << true;
}

void TestPgConnection::passwordFromEnvironmentOrAddressLogsIn()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(bool, inAddress);
    const ScopedEnv env("PGPASSWORD", inAddress ? QByteArray() : RightPassword.toUtf8());
    PgConnection connection(
        addressAs(PasswordRole, inAddress ? RightPassword : QString(), "talvexa_test"));
    QCOMPARE(connection.run("select current_user").text(0, 0), PasswordRole);
}

// The window keeps the address without its password and the password in
// libpq's password file: the address alone then logs in.
void TestPgConnection::passwordKeptInThePasswordFileLogsIn()
{
    TALVEXA_REQUIRE_POSTGRES();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pgpass"));
    {
        QFile other(file);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("elsewhere:5432:db:someone:theirs\n");
    }
    const ScopedEnv env("PGPASSFILE", file.toUtf8());
    const QString address = addressAs(PasswordRole, RightPassword, "talvexa_test");
    const QString shown = PgConnection::withoutPassword(address);
    QVERIFY(!shown.contains(RightPassword));
    // Kept twice: the same line, not two.
    QCOMPARE(pgpassfile::keep(addressAs(PasswordRole, "an-older-one", "talvexa_test")), QString());
    QCOMPARE(pgpassfile::keep(address), QString());
    QCOMPARE(pgpassfile::pathFor(address), file);
    QCOMPARE(QFile::permissions(file) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray text = kept.readAll();
    QCOMPARE(text.count(RightPassword.toUtf8()), text.count("\n") - 1);
    QVERIFY(!text.contains("an-older-one"));
    QVERIFY(text.contains("elsewhere:5432:db:someone:theirs\n"));
    PgConnection connection(shown);
    QCOMPARE(connection.run("select current_user").text(0, 0), PasswordRole);
}

void TestPgConnection::addressWinsOverDefaults_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");
    QTest::newRow("program's name") << ""
                                    << "application_name"
                                    << "talvexa";
    QTest::newRow("name in the address") << "application_name=team"
                                         << "application_name"
                                         << "team";
    // Text is UTF-8 whatever the address asks for.
    QTest::newRow("encoding in the address") << "client_encoding=LATIN1"
                                             << "client_encoding"
                                             << "UTF8";
}

void TestPgConnection::addressWinsOverDefaults()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QString, parameter);
    QFETCH(QString, setting);
    QFETCH(QString, value);
    const QString address =
        parameter.isEmpty() ? pgTestAddress() : pgWithParameter(pgTestAddress(), parameter);
    PgConnection connection(address);
    QCOMPARE(connection.run("select current_setting($1)", {setting}).text(0, 0), value);
}

void TestPgConnection::textTravelsAsDataAndNullIsNotEmpty_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote and statement") << "x'; drop table t; --";
    QTest::newRow("placeholder") << "$1 $2";
    QTest::newRow("backslash") << "a\\'b";
    QTest::newRow("non-ascii") << "中文.com ✓";
    QTest::newRow("empty") << "";
}

void TestPgConnection::textTravelsAsDataAndNullIsNotEmpty()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QString, text);
    PgConnection connection(pgTestAddress());
    const PgResult result = connection.run(
        "select $1::text, $2::text, $3::text, length($1::text)",
        {PgValue(text), PgValue(std::nullopt), PgValue(std::optional<QString>(text))});
    QCOMPARE(result.text(0, 0), text);
    QVERIFY(!result.text(0, 0).isNull());
    QVERIFY(!result.isNull(0, 0));
    QVERIFY(result.isNull(0, 1));
    QVERIFY(result.text(0, 1).isNull());
    QCOMPARE(result.value(0, 1), std::nullopt);
    QCOMPARE(result.value(0, 2), std::optional<QString>(text));
    QCOMPARE(result.integer(0, 3), text.size());
}

void TestPgConnection::serverErrorsCarryTheServersMessage_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no such table") << "select * from no_such_table"
                                   << "relation \"no_such_table\" does not exist";
    QTest::newRow("two statements") << "select 1; select 2"
                                    << "cannot insert multiple commands";
    QTest::newRow("not a number") << "select 'x'::integer"
                                  << "invalid input syntax for type integer";
}

void TestPgConnection::serverErrorsCarryTheServersMessage()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    PgConnection connection(pgTestAddress());
    try {
        connection.run(sql.toStdString());
        QFAIL("no error");
    } catch (const StoreError &e) {
        // In the user's words first, the server's own after.
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("团队数据库出错：")),
                 e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(expected), e.what());
    }
    // The connection goes on.
    QCOMPARE(connection.run("select 41 + $1::int", {1}).integer(0, 0), 42);
}

// The server ends the session (a restart, the network cut): the statement
// under way fails, and the connection is made again before the next
// transaction, as the store's writer tries its waiting rows again.
void TestPgConnection::aLostSessionIsMadeAgain()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgConnection worker(pgTestAddress());
    const std::int64_t pid = worker.run("select pg_backend_pid()").integer(0, 0);
    PgConnection(pgTestAddress()).run("select pg_terminate_backend($1::integer)", {pid});
    QVERIFY_THROWS_EXCEPTION(StoreError, worker.run("select 1"));
    // Outside a transaction, the next statement finds a new session.
    QCOMPARE(worker.run("select 1").integer(0, 0), 1);
    // Inside one, what it had done is gone: its statements fail until it
    // ends, and the next transaction begins on a new session.
    worker.run("begin");
    PgConnection(pgTestAddress())
        .run("select pg_terminate_backend($1::integer)",
             {worker.run("select pg_backend_pid()").integer(0, 0)});
    QVERIFY_THROWS_EXCEPTION(StoreError, worker.run("select 1"));
    QVERIFY_THROWS_EXCEPTION(StoreError, worker.run("select 1"));
    worker.reconnectIfLost();
    QVERIFY(worker.run("select pg_backend_pid()").integer(0, 0) != pid);
    worker.reconnectIfLost(); // nothing to do on a live session
    QCOMPARE(worker.run("select 2").integer(0, 0), 2);
}

QTEST_GUILESS_MAIN(TestPgConnection)
#include "tst_pgconnection.moc"
