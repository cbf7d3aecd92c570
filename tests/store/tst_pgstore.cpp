#include "store/PgStore.h"

#include "alerts/AlertLog.h"

#include "support/PgFixture.h"
#include "support/StoreFixture.h"

#include "store/SqlDatabase.h"

#include "query/DateTime.h"

#include <QTest>

#include <thread>

namespace {

// A fresh PostgreSQL store in a schema of its own.
class PgStoreFixture
{
public:
    PgStoreFixture()
    {
        PgStore::create(schema.address());
        store = std::make_unique<PgStore>(schema.address());
    }

    PgSchema schema;
    std::unique_ptr<PgStore> store;
};

// The same rows written to a store file and to a PostgreSQL store, to
// compare what each reads back.
class BothStores
{
public:
    void addDomain(const QString &domain)
    {
        file.store->addDomain(domain);
        pg.store->addDomain(domain);
    }
    void appendRow(const QString &domain, const QDateTime &at, const QueryResult &result,
                   const std::optional<AnswerRecords> &answers)
    {
        file.store->appendRow(domain, at, result, answers);
        pg.store->appendRow(domain, at, result, answers);
    }

    StoreFixture file;
    PgStoreFixture pg;
};

QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return datetime::make(QDate(year, month, day), QTime(hour, minute, second));
}

// A row as "domain day hour total how": the day of January 2024, and how
// its answers went: "old" (kept before outcomes were), "read" (all
// obtained), "blocked" (the total refused, the rest read), "failed" (no
// answer came), "snapshot" (all read, with a snapshot date).
void appendDescribed(BothStores &both, const QString &described)
{
    const QStringList part = described.split(u' ');
    const QString &how = part[4];
    QueryResult r;
    r.baidu = part[3].toInt();
    r.baidu1 = r.baidu / 10;
    r.baidu7 = how == u"old" ? -1 : r.baidu / 7;
    r.baidu30 = 30;
    r.baidu360 = 360;
    r.baidudomain = r.baidu % 13;
    r.baiduindex = how == u"snapshot" ? datetime::make(QDate(2023, 12, part[3].toInt() % 28 + 1))
                                      : datetime::noSnapshot();
    r.baiduisfirst = r.baidu % 2 == 0;
    std::optional<AnswerRecords> answers;
    if (how != u"old") {
        answers.emplace();
        answers->fill(AnswerRecord{AnswerOutcome::Read, 200});
        if (how == u"blocked")
            (*answers)[0] = AnswerRecord{AnswerOutcome::Blocked, 403};
        if (how == u"failed")
            answers->fill(AnswerRecord{AnswerOutcome::Failed, 0, QStringLiteral("timed out")});
    }
    both.appendRow(part[0], at(2024, 1, part[1].toInt(), part[2].toInt()), r, answers);
}

const QStringList Queried = {"a.com", "A.COM", "b.com", "c.com", "gone.com", " a.com", "中文.com"};

// Every read of the two stores compared, for every domain asked.
void compareReads(BothStores &both)
{
    Store &file = *both.file.store;
    Store &pg = *both.pg.store;
    QCOMPARE(pg.domains(), file.domains());
    QCOMPARE(pg.newestRowId(), file.newestRowId());
    QCOMPARE(pg.latestRows(), file.latestRows());
    QCOMPARE(pg.storedNames(), file.storedNames());
    for (const QString &domain : Queried) {
        const QByteArray d = domain.toUtf8();
        QVERIFY2(pg.overviewRow(domain) == file.overviewRow(domain), d);
        QVERIFY2(pg.dayHistory(domain) == file.dayHistory(domain), d);
        QVERIFY2(pg.chartRows(domain) == file.chartRows(domain), d);
        QVERIFY2(pg.rowsOf(domain) == file.rowsOf(domain), d);
        for (int days = 0; days <= 3; ++days)
            QVERIFY2(pg.newestDays(domain, days) == file.newestDays(domain, days), d);
        for (std::int64_t id = 1; id <= file.newestRowId() + 1; ++id)
            QVERIFY2(pg.dayOfTotalBefore(domain, id) == file.dayOfTotalBefore(domain, id),
                     d + " before " + QByteArray::number(qlonglong(id)));
        for (int kind = 0; kind < 7; ++kind) {
            for (const QDate before : {QDate(), QDate(2024, 1, 2), QDate(2024, 1, 3)})
                QVERIFY2(pg.latestObtained(domain, kind, before) ==
                             file.latestObtained(domain, kind, before),
                         d + " kind " + QByteArray::number(kind));
        }
    }
}

// The shape of the schema's tables and the version row, as any tool sees
// them: what opening must leave as it was.
QString shapeOf(PgConnection &db)
{
    return db
        .run("select coalesce(string_agg(table_name || '.' || column_name || ' ' || data_type,"
             " ', ' order by table_name, column_name), '') from information_schema.columns"
             " where table_schema = current_schema()")
        .text(0, 0);
}

QStringList described(const QList<AlertRecord> &alerts)
{
    QStringList all;
    for (const AlertRecord &a : alerts)
        all << QStringList{QString::number(a.id),
                           QString::number(a.shouluId),
                           a.domain,
                           a.rule,
                           a.detail,
                           datetime::toText(a.created),
                           a.sent.isValid() ? datetime::toText(a.sent) : QStringLiteral("-")}
                   .join(u'|');
    return all;
}

} // namespace

class TestPgStore : public QObject
{
    Q_OBJECT
private slots:
    void createMakesTheTablesAndOpens();
    void createRefusesWhereANameIsTaken();
    void openRefusesWhatIsNotTheStore_data();
    void openRefusesWhatIsNotTheStore();
    void refusalShowsNoPassword();
    void domainsMatchAsTheFileStoreDoes_data();
    void domainsMatchAsTheFileStoreDoes();
    void quotingCharactersAreData_data();
    void quotingCharactersAreData();
    void refusedReplaceKeepsTheList();
    void transactionsCommitOrLeaveNothing();
    void settingsLast();
    void rowRoundTrip();
    void rowAndOutcomesStandOrFallTogether();
    void readsAsTheFileStoreReads_data();
    void readsAsTheFileStoreReads();
    void writesByOtherProgramsKeepTheOverview_data();
    void writesByOtherProgramsKeepTheOverview();
    void writersOfOneDomainTakeTurns();
    void storeMadeWithoutLatestRowsGetsThem();
    void chartKeepsThirtyNewestDays();
    void alertsAsTheFileStoreKeepsThem();
    void rowsKeptWithTheirAlertsRaiseTheSameAlerts();
    void readOnlyServerReadsAndRefusesWrites();
};

void TestPgStore::createMakesTheTablesAndOpens()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f;
    QVERIFY(f.store->domains().isEmpty());
    QVERIFY(f.store->settings().isEmpty());
    QCOMPARE(f.store->newestRowId(), 0);
    QCOMPARE(f.store->connection().run("select version from schema_version").integer(0, 0),
             PgStore::SchemaVersion);
    QCOMPARE(f.store->readOnly(), false);
    QCOMPARE(f.store->writeProblem(), QString());
    // The alerts' tables come when a writer prepares them, as in the file.
    QCOMPARE(f.store->keepsAlerts(), false);
    f.store->prepareAlerts();
    QCOMPARE(f.store->keepsAlerts(), true);
    QCOMPARE(f.store->newestAlertId(), 0);
    PgStore again(f.schema.address());
    QCOMPARE(again.keepsAlerts(), true);
    QVERIFY(PgStore::isAddress(QStringLiteral("postgres://h/db")));
    QVERIFY(PgStore::isAddress(QStringLiteral("PostgreSQL://h/db")));
    QVERIFY(!PgStore::isAddress(QStringLiteral("setting.dat")));
}

void TestPgStore::createRefusesWhereANameIsTaken()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgSchema schema;
    PgConnection db(schema.address());
    db.run("create table setting(name text, value text)");
    db.run("insert into setting values ('keep', 'me')");
    const QString before = shapeOf(db);
    try {
        PgStore::create(schema.address());
        QFAIL("created");
    } catch (const StoreError &e) {
        QVERIFY2(QByteArray(e.what()).contains("table setting already"), e.what());
    }
    QCOMPARE(shapeOf(db), before);
    QCOMPARE(db.run("select value from setting where name = 'keep'").text(0, 0),
             QStringLiteral("me"));
}

void TestPgStore::openRefusesWhatIsNotTheStore_data()
{
    QTest::addColumn<QString>("change"); // run on a new store; "" for none made
    QTest::addColumn<QString>("expected");
    QTest::newRow("no tables") << ""
                               << "no store here: the database has no table";
    QTest::newRow("a column missing") << "alter table shoulu drop column baidu7"
                                      << "table shoulu is not the store's";
    QTest::newRow("a column of another type") << "alter table shoulu alter column baidu type bigint"
                                              << "table shoulu is not the store's";
    QTest::newRow("a column more") << "alter table domain add column note text"
                                   << "table domain is not the store's";
    QTest::newRow("the alerts' table of another shape")
        << "create table alert(id integer, text text)"
        << "table alert is not the store's";
    QTest::newRow("no version") << "delete from schema_version"
                                << "holds no version";
    QTest::newRow("a newer version") << "update schema_version set version = version + 1"
                                     << "newer than this program's";
}

void TestPgStore::openRefusesWhatIsNotTheStore()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QString, change);
    QFETCH(QString, expected);
    PgSchema schema;
    PgConnection db(schema.address());
    if (!change.isEmpty()) {
        PgStore::create(schema.address());
        db.run(change.toStdString());
    }
    const QString before = shapeOf(db);
    try {
        PgStore store(schema.address());
        QFAIL("opened");
    } catch (const StoreOpenError &e) {
        QVERIFY2(QByteArray(e.what()).contains(expected.toUtf8()), e.what());
    }
    QCOMPARE(shapeOf(db), before);
}

void TestPgStore::refusalShowsNoPassword()
{
    TALVEXA_REQUIRE_POSTGRES();
    // The role pg-throwaway.sh makes for logins with a password, on a
    // database that holds no store.
    const QHash<QString, QString> server = PgConnection::parametersOf(pgTestAddress());
    const QString address = QStringLiteral("postgresql://talvexa_pw:talvexa-right-pw@/") +
                            server.value("dbname") + QStringLiteral("?host=") +
                            server.value("host") + QStringLiteral("&port=") +
                            server.value("port", "5432");
    try {
        PgStore store(address);
        QFAIL("opened");
    } catch (const StoreOpenError &e) {
        const QByteArray message(e.what());
        QVERIFY2(message.startsWith("postgresql://talvexa_pw@/"), e.what());
        QVERIFY2(message.contains("no store here"), e.what());
        QVERIFY2(!message.contains("right-pw"), e.what());
    }
}

void TestPgStore::domainsMatchAsTheFileStoreDoes_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("same text twice") << QStringList{"a.com", "a.com"} << QStringList{"a.com"};
    QTest::newRow("other letter case")
        << QStringList{"Example.com", "EXAMPLE.COM"} << QStringList{"Example.com"};
    QTest::newRow("letters beyond ASCII keep their case")
        << QStringList{"Ä.com", "ä.com"} << QStringList{"Ä.com", "ä.com"};
    QTest::newRow("leading blank stores again")
        << QStringList{"a.com", " a.com"} << QStringList{"a.com", "a.com"};
    QTest::newRow("trimmed on store") << QStringList{"\t b.com \r\n"} << QStringList{"b.com"};
    QTest::newRow("empty text") << QStringList{"", ""} << QStringList{""};
    QTest::newRow("non-ascii") << QStringList{"中文.com", "中文.com"} << QStringList{"中文.com"};
}

void TestPgStore::domainsMatchAsTheFileStoreDoes()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QStringList, added);
    QFETCH(QStringList, stored);
    BothStores both;
    for (const QString &domain : added)
        both.addDomain(domain);
    QCOMPARE(both.pg.store->domains(), stored);
    QCOMPARE(both.file.store->domains(), stored);
    both.pg.store->replaceDomains(added);
    QCOMPARE(both.pg.store->domains(), stored);
    both.pg.store->clearDomains();
    QVERIFY(both.pg.store->domains().isEmpty());
}

void TestPgStore::quotingCharactersAreData_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("lookalike");
    QTest::newRow("closing quote and or") << "x' or '1'='1"
                                          << "x";
    QTest::newRow("percent") << "a%.com"
                             << "ab.com";
    QTest::newRow("underscore") << "a_c.com"
                                << "abc.com";
    QTest::newRow("semicolon and drop") << "a.com'; drop table shoulu; --"
                                        << "a.com";
    QTest::newRow("placeholder") << "$1.com"
                                 << "a.com";
    QTest::newRow("backslash") << "a\\'.com"
                               << "a\\.com";
}

void TestPgStore::quotingCharactersAreData()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QString, domain);
    QFETCH(QString, lookalike);
    PgStoreFixture f;
    f.store->addDomain(lookalike);
    f.store->addDomain(domain);
    f.store->addDomain(domain);
    QueryResult r;
    r.baidu = 10;
    f.store->appendRow(domain, at(2020, 1, 1), r);
    r.baidu = 20;
    f.store->appendRow(lookalike, at(2020, 1, 1), r);
    QCOMPARE(f.store->domains(), (QStringList{lookalike, domain}));
    const QList<ShouluRow> history = f.store->dayHistory(domain);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history[0].domain, domain);
    QCOMPARE(history[0].result.baidu, 10);
    QCOMPARE(f.store->latestRows().size(), 2);
}

void TestPgStore::refusedReplaceKeepsTheList()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f;
    f.store->addDomain("a.com");
    f.store->addDomain("b.com");
    // Another program's trigger refuses one line part-way through.
    PgConnection other(f.schema.address());
    other.run("create function refuse() returns trigger language plpgsql as $$ begin"
              " if new.domain = 'bad.com' then raise exception 'refused'; end if;"
              " return new; end $$");
    other.run("create trigger refuse before insert on domain for each row"
              " execute function refuse()");
    try {
        f.store->replaceDomains({"c.com", "bad.com", "d.com"});
        QFAIL("no error");
    } catch (const StoreError &e) {
        QVERIFY2(QByteArray(e.what()).contains("refused"), e.what());
    }
    QCOMPARE(f.store->domains(), (QStringList{"a.com", "b.com"}));
    f.store->replaceDomains({"c.com", "C.COM", "", "d.com"});
    QCOMPARE(f.store->domains(), (QStringList{"c.com", "", "d.com"}));
}

void TestPgStore::transactionsCommitOrLeaveNothing()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f;
    {
        Store::Transaction left(*f.store);
        f.store->addDomain("left.com");
        // One at a time, as in the file.
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::Transaction(*f.store));
    }
    QVERIFY(f.store->domains().isEmpty());
    {
        Store::Transaction kept(*f.store);
        f.store->addDomain("kept.com");
        f.store->setSetting("client", "classic");
        kept.commit();
    }
    QCOMPARE(f.store->domains(), QStringList{"kept.com"});
    // A statement that failed inside undoes the whole: its commit says so
    // rather than report what was not kept.
    {
        Store::Transaction failed(*f.store);
        f.store->addDomain("lost.com");
        QVERIFY_THROWS_EXCEPTION(StoreError,
                                 f.store->connection().run("select * from no_such_table"));
        QVERIFY_THROWS_EXCEPTION(StoreError, failed.commit());
    }
    QCOMPARE(f.store->domains(), QStringList{"kept.com"});
    f.store->addDomain("after.com");
    QCOMPARE(f.store->domains(), (QStringList{"kept.com", "after.com"}));
}

void TestPgStore::settingsLast()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f;
    f.store->setSetting("client", "classic");
    f.store->setSetting("agent", "A/1");
    f.store->setSetting("agent", "A/2");
    f.store->setSetting("empty", "");
    f.store->unsetSetting("client");
    f.store->unsetSetting("never set");
    f.store.reset();
    const QHash<QString, QString> read = PgStore(f.schema.address()).settings();
    QCOMPARE(read, (QHash<QString, QString>{{"agent", "A/2"}, {"empty", ""}}));
    QVERIFY(!read.value("empty").isNull());
}

void TestPgStore::rowRoundTrip()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f;
    f.store->addDomain(QStringLiteral("中文.com"));
    QueryResult r;
    r.baidu = -1;
    r.baidu1 = 0;
    r.baidu7 = 2147483647;
    r.baidu30 = -2147483647 - 1;
    r.baidu360 = 360;
    r.baidudomain = -1;
    r.baiduindex = datetime::zero();
    r.baiduisfirst = true;
    const QDateTime time = at(2024, 2, 29, 23, 59, 58);
    AnswerRecords answers{};
    for (int k = 0; k < 7; ++k)
        answers[std::size_t(k)] = AnswerRecord{AnswerOutcome(k), 200 + k};
    f.store->appendRow(QStringLiteral(" 中文.com\t"), time, r, answers);
    const std::optional<ShouluRow> row = f.store->latestObtained(QStringLiteral("中文.com"), 0);
    QVERIFY(row);
    QCOMPARE(row->id, f.store->newestRowId());
    QCOMPARE(row->domain, QStringLiteral("中文.com"));
    QCOMPARE(row->result, r);
    QCOMPARE(row->yyyy, 2024);
    QCOMPARE(row->mm, 2);
    QCOMPARE(row->dd, 29);
    QCOMPARE(row->searchtime, time);
    QCOMPARE(row->answers, std::optional(answers));
    // Any tool reads the outcomes as plain rows; a reason only where one
    // was given.
    answers[4].detail = QStringLiteral("Operation timed out");
    f.store->appendRow(QStringLiteral("中文.com"), time, r, answers);
    const PgResult details = f.store->connection().run(
        "select kind, outcome, coalesce(detail, '-') from answer where shoulu_id = $1"
        " order by kind",
        {f.store->newestRowId()});
    QStringList seen;
    for (int i = 0; i < details.rows(); ++i)
        seen << details.text(i, 0) + u' ' + details.text(i, 1) + u' ' + details.text(i, 2);
    QCOMPARE(seen,
             (QStringList{"0 read -", "1 current -", "2 none -", "3 blocked -",
                          "4 failed Operation timed out", "5 unrecognised -", "6 not asked -"}));
}

void TestPgStore::rowAndOutcomesStandOrFallTogether()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f;
    f.store->addDomain("a.com");
    PgConnection other(f.schema.address());
    other.run("create function refuse() returns trigger language plpgsql as $$ begin"
              " if new.kind = 4 then raise exception 'refused'; end if; return new; end $$");
    other.run("create trigger refuse before insert on answer for each row"
              " execute function refuse()");
    QVERIFY_THROWS_EXCEPTION(
        StoreError, f.store->appendRow("a.com", at(2020, 1, 1), QueryResult{}, AnswerRecords{}));
    QVERIFY(f.store->rowsOf("a.com").isEmpty());
    other.run("drop trigger refuse on answer");
    AnswerRecords blocked{};
    blocked.fill(AnswerRecord{AnswerOutcome::Blocked, 403});
    f.store->appendRow("a.com", at(2020, 1, 2), QueryResult{}, blocked);
    QCOMPARE(f.store->rowsOf("a.com").value(0).answers, std::optional(blocked));
    QCOMPARE(other.run("select count(*) from answer").integer(0, 0), 7);
}

void TestPgStore::readsAsTheFileStoreReads_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("days of several rows") << QStringList{
        "a.com 1 9 100 read", "a.com 1 18 110 blocked", "a.com 2 8 120 failed",
        "a.com 2 9 130 read", "a.com 3 7 140 blocked",  "a.com 3 8 150 failed",
        "a.com 1 7 160 read", // appended last, dated earlier
    };
    QTest::newRow("saved, unsaved and letter case") << QStringList{
        "a.com 1 9 100 read", "A.COM 2 9 200 read",  "b.com 1 9 7 blocked",  "gone.com 3 9 9 read",
        "b.com 2 9 8 failed", "中文.com 1 9 5 read", "Gone.com 4 9 10 read",
    };
    QTest::newRow("rows kept before outcomes") << QStringList{
        "a.com 1 9 5000 old", "a.com 2 9 0 blocked", "a.com 3 9 -1 old",
        "b.com 1 9 -1 old",   "b.com 2 9 70 old",    "b.com 3 9 0 failed",
    };
    QTest::newRow("a batch at one time") << QStringList{
        "c.com 2 23 1 read",
        "b.com 2 23 2 read",
        "a.com 2 23 3 blocked",
        "a.com 2 23 4 snapshot",
    };
    QTest::newRow("snapshots carried") << QStringList{
        "a.com 1 9 11 snapshot",
        "a.com 2 9 12 failed",
        "a.com 3 9 13 blocked",
        "b.com 3 9 14 failed",
    };
    QTest::newRow("nothing stored") << QStringList{};
}

void TestPgStore::readsAsTheFileStoreReads()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QStringList, rows);
    BothStores both;
    for (const char *d : {"a.com", "b.com", "c.com", "中文.com"})
        both.addDomain(QString::fromUtf8(d));
    for (const QString &row : std::as_const(rows))
        appendDescribed(both, row);
    compareReads(both);
    // The same after the list changes under the history.
    both.file.store->replaceDomains({"B.COM", "gone.com"});
    both.pg.store->replaceDomains({"B.COM", "gone.com"});
    compareReads(both);
    // And after a rename, inside a transaction as its callers do.
    for (Store *store :
         {static_cast<Store *>(both.file.store.get()), static_cast<Store *>(both.pg.store.get())}) {
        Store::Transaction rename(*store);
        store->renameStored("gone.com", "b.com");
        rename.commit();
    }
    compareReads(both);
}

void TestPgStore::writesByOtherProgramsKeepTheOverview_data()
{
    // Statements another program runs on both stores, as written.
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("the latest row deleted")
        << QStringList{"delete from answer where shoulu_id = 3", "delete from shoulu where id = 3"};
    QTest::newRow("the row a total is carried from deleted")
        << QStringList{"delete from answer where shoulu_id = 2", "delete from shoulu where id = 2"};
    QTest::newRow("a domain's history deleted")
        << QStringList{"delete from answer where shoulu_id in (select id from shoulu where domain"
                       " = 'b.com')",
                       "delete from shoulu where domain = 'b.com'"};
    QTest::newRow("a row without outcomes inserted")
        << QStringList{"insert into shoulu(domain, baidu, baidu1, baidu7, baidu30, baidu360,"
                       " baidudomain, baiduindex, baiduisfirst, yyyy, mm, dd, searchtime) values"
                       " ('B.com', 77, 1, -1, 3, 4, 5, '1900-01-01 00:00:00', '0', 2024, 1, 4,"
                       " '2024-01-04 09:00:00')"};
    QTest::newRow("an outcome changed")
        << QStringList{"update answer set outcome = 'blocked', status = 403 where shoulu_id = 2"
                       " and kind = 0"};
    QTest::newRow("the latest row's outcomes deleted")
        << QStringList{"delete from answer where shoulu_id = 3"};
    QTest::newRow("a row moved to another domain")
        << QStringList{"update shoulu set domain = 'c.com' where id = 3"};
}

// The overview the server keeps follows every write, whoever makes it.
void TestPgStore::writesByOtherProgramsKeepTheOverview()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QStringList, statements);
    BothStores both;
    for (const char *d : {"a.com", "b.com", "c.com"})
        both.addDomain(QString::fromUtf8(d));
    for (const char *row : {"a.com 1 9 100 read", "a.com 2 9 110 read", "a.com 3 9 120 blocked",
                            "b.com 1 9 7 read", "b.com 2 9 8 failed", "c.com 2 9 5 read"})
        appendDescribed(both, QString::fromUtf8(row));
    SqlDatabase file(both.file.path(), false);
    file.setKey(FileStore::password());
    PgConnection pg(both.pg.schema.address());
    for (const QString &statement : std::as_const(statements)) {
        file.execute(statement.toUtf8().constData());
        pg.run(statement.toStdString());
    }
    compareReads(both);
}

// Two connections append rows of one domain at once: the second one's
// overview waits for the first to commit, and reads its row then. Here the
// second row lacks the total, which is taken from the first.
void TestPgStore::writersOfOneDomainTakeTurns()
{
    TALVEXA_REQUIRE_POSTGRES();
    BothStores both;
    both.addDomain("a.com");
    appendDescribed(both, "a.com 1 9 100 read");
    QueryResult first;
    first.baidu = 200;
    AnswerRecords read{};
    read.fill(AnswerRecord{AnswerOutcome::Read, 200});
    QueryResult second;
    second.baidu = -1;
    AnswerRecords blocked = read;
    blocked[0] = AnswerRecord{AnswerOutcome::Blocked, 403};
    both.file.store->appendRow("a.com", at(2024, 1, 2, 9), first, read);
    both.file.store->appendRow("a.com", at(2024, 1, 2, 10), second, blocked);

    PgStore other(both.pg.schema.address());
    PgConnection watch(both.pg.schema.address());
    // Joined after the first writer's transaction ends, however the test
    // ends.
    std::optional<std::jthread> two;
    Store::Transaction one(*both.pg.store);
    both.pg.store->appendRow("a.com", at(2024, 1, 2, 9), first, read);
    two.emplace([&] { other.appendRow("a.com", at(2024, 1, 2, 10), second, blocked); });
    // The second writer waits on the domain's latest row.
    QTRY_VERIFY_WITH_TIMEOUT(watch.run("select count(*) from pg_stat_activity where"
                                       " wait_event_type = 'Lock' and datname ="
                                       " current_database()")
                                     .integer(0, 0) == 1,
                             5000);
    one.commit();
    two.reset();
    const std::optional<ShouluRow> row = both.pg.store->overviewRow("a.com");
    QCOMPARE(row, both.file.store->overviewRow("a.com"));
    QCOMPARE(row.value().result.baidu, 200);
    QCOMPARE(row.value().previousTotal, std::optional<std::int32_t>(100));
    QCOMPARE(both.pg.store->latestRows(), both.file.store->latestRows());
}

// A store made before the server kept the latest rows is read from the
// history where nothing can be written, and gets them from a writer.
void TestPgStore::storeMadeWithoutLatestRowsGetsThem()
{
    TALVEXA_REQUIRE_POSTGRES();
    BothStores both;
    for (const char *d : {"a.com", "b.com"})
        both.addDomain(QString::fromUtf8(d));
    for (const char *row :
         {"a.com 1 9 100 read", "a.com 2 9 110 blocked", "b.com 1 9 7 old", "b.com 2 9 8 snapshot"})
        appendDescribed(both, QString::fromUtf8(row));
    PgConnection db(both.pg.schema.address());
    db.run("drop table latest_row");
    for (const char *table : {"shoulu", "answer", "domain"}) {
        for (const char *event : {"insert", "update", "delete"})
            db.run(std::string("drop trigger latest_row_") + table + '_' + event + " on " + table);
    }
    const QList<ShouluRow> latest = both.file.store->latestRows();
    PgStore reading(both.pg.schema.address(QStringLiteral("-c default_transaction_read_only=on")));
    QCOMPARE(reading.latestRows(), latest);
    QCOMPARE(reading.overviewRow("a.com"), both.file.store->overviewRow("a.com"));
    QCOMPARE(db.run("select to_regclass('latest_row') is null").boolean(0, 0), true);
    both.pg.store = std::make_unique<PgStore>(both.pg.schema.address());
    QCOMPARE(db.run("select count(*) from latest_row").integer(0, 0), 2);
    compareReads(both);
}

void TestPgStore::chartKeepsThirtyNewestDays()
{
    TALVEXA_REQUIRE_POSTGRES();
    BothStores both;
    both.addDomain("a.com");
    const QDate first(2020, 1, 30);
    for (int i = 0; i < 35; ++i) {
        QueryResult r;
        r.baidu = i;
        both.appendRow("a.com", datetime::make(first.addDays(i), QTime(10, 0)), r, std::nullopt);
    }
    const QList<ShouluRow> chart = both.pg.store->chartRows("a.com");
    QCOMPARE(chart.size(), 30);
    QCOMPARE(chart.first().result.baidu, 34);
    QCOMPARE(chart, both.file.store->chartRows("a.com"));
    QCOMPARE(both.pg.store->dayHistory("a.com").size(), 35);
    QCOMPARE(both.pg.store->newestDays("a.com", 3), both.file.store->newestDays("a.com", 3));
}

void TestPgStore::alertsAsTheFileStoreKeepsThem()
{
    TALVEXA_REQUIRE_POSTGRES();
    BothStores both;
    for (Store *store :
         {static_cast<Store *>(both.file.store.get()), static_cast<Store *>(both.pg.store.get())}) {
        store->prepareAlerts();
        store->prepareAlerts(); // made once
        auto alert = [](const char *domain, const char *rule, const QDateTime &created) {
            AlertRecord a;
            a.shouluId = 7;
            a.domain = QString::fromUtf8(domain);
            a.rule = QString::fromUtf8(rule);
            a.detail = QStringLiteral("总数下降 50%");
            a.created = created;
            return a;
        };
        QCOMPARE(store->addAlert(alert("a.com", "drop", at(2024, 1, 1, 9))), true);
        // One a domain, rule and day, letter case ignored.
        QCOMPARE(store->addAlert(alert("A.com", "drop", at(2024, 1, 1, 18))), false);
        QCOMPARE(store->addAlert(alert("a.com", "rise", at(2024, 1, 1, 18))), true);
        QCOMPARE(store->addAlert(alert("a.com", "drop", at(2024, 1, 2, 9))), true);
        QCOMPARE(store->newestAlertId(), 3);
        store->markAlertDelivered(1, "mail", at(2024, 1, 1, 10));
        store->markAlertDelivered(1, "mail", at(2024, 1, 1, 11)); // the first stays
        store->markAlertDelivered(1, "Robot", at(2024, 1, 1, 10));
        store->markAlertSent(1, at(2024, 1, 1, 12));
        QCOMPARE(store->alertChannels(1), (QStringList{"Robot", "mail"}));
        QCOMPARE(store->alerts(0, {}, true).size(), 2);
        QCOMPARE(store->alerts(0, QDate(2024, 1, 2), false).size(), 1);
        QCOMPARE(store->alerts(2, {}, false).size(), 1);
        QCOMPARE(store->alerts(0, {}, false).value(0).sent, at(2024, 1, 1, 12));
    }
    QCOMPARE(described(both.pg.store->alerts(0, {}, false)),
             described(both.file.store->alerts(0, {}, false)));
    QCOMPARE(both.pg.store->alertChannels(1), both.file.store->alertChannels(1));
}

// Days of rows kept as a run keeps them (the row and its alerts in one
// transaction, the rules at their defaults) raise the same alerts in both.
void TestPgStore::rowsKeptWithTheirAlertsRaiseTheSameAlerts()
{
    TALVEXA_REQUIRE_POSTGRES();
    BothStores both;
    both.addDomain("a.com");
    both.addDomain("b.com");
    // By day: a.com's total and how it went, b.com's likewise.
    const QStringList days = {"1000 read 500 read",   "1000 read 0 read",    "500 read 0 failed",
                              "500 blocked 0 failed", "500 failed 0 failed", "0 read 400 read",
                              "900 read 400 blocked", "100 read 400 read"};
    for (Store *store :
         {static_cast<Store *>(both.file.store.get()), static_cast<Store *>(both.pg.store.get())}) {
        int raised = 0;
        for (int day = 0; day < days.size(); ++day) {
            const QStringList part = days[day].split(u' ');
            for (qsizetype d = 0; d < 2; ++d) {
                QueryResult r;
                r.baidu = part[2 * d].toInt();
                r.baiduisfirst = d == 0;
                AnswerRecords answers{};
                answers.fill(AnswerRecord{AnswerOutcome::Read, 200});
                if (part[2 * d + 1] == u"blocked")
                    answers[0] = AnswerRecord{AnswerOutcome::Blocked, 403};
                else if (part[2 * d + 1] == u"failed")
                    answers.fill(AnswerRecord{AnswerOutcome::Failed, 0});
                raised += AlertLog::storeRow(*store, d == 0 ? "a.com" : "b.com",
                                             at(2024, 3, day + 1, 9), r, answers);
            }
        }
        QVERIFY(raised > 0);
    }
    QCOMPARE(described(both.pg.store->alerts(0, {}, false)),
             described(both.file.store->alerts(0, {}, false)));
}

void TestPgStore::readOnlyServerReadsAndRefusesWrites()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f;
    f.store->addDomain("a.com");
    QueryResult r;
    r.baidu = 7;
    f.store->appendRow("a.com", at(2020, 1, 1), r);
    PgStore store(f.schema.address(QStringLiteral("-c default_transaction_read_only=on")));
    QVERIFY(store.readOnly());
    QVERIFY2(store.writeProblem().contains("read-only transaction"),
             qPrintable(store.writeProblem()));
    QCOMPARE(store.latestRows().value(0).result.baidu, 7);
    QVERIFY_THROWS_EXCEPTION(StoreError, store.appendRow("a.com", at(2020, 1, 2), r));
    store.prepareAlerts(); // nothing to make where nothing can be written
    QCOMPARE(store.keepsAlerts(), false);
    QCOMPARE(f.store->rowsOf("a.com").size(), 1);
}

QTEST_GUILESS_MAIN(TestPgStore)
#include "tst_pgstore.moc"
