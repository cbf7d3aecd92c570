#include "store/team/PgStore.h"

#include "alerts/AlertLog.h"

#include "support/PgFixture.h"
#include "support/StoreFixture.h"
#include "support/StoreRows.h"

#include "store/StoreCopy.h"
#include "store/file/SqlDatabase.h"
#include "store/team/PgBatch.h"
#include "store/team/PgListener.h"

#include "query/DateTime.h"

#include <QScopeGuard>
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

// A row as "domain day hour total how": the day of January 2024, and how
// its answers went: "old" (kept before outcomes were), "read" (all
// obtained), "blocked" (the total refused, the rest read), "failed" (no
// answer came), "snapshot" (all read, with a snapshot date).
void appendDescribed(BothStores &both, const QString &described)
{
    const QStringList part = described.split(u' ');
    const QString &how = part[4];
    QueryResult r;
    r.total = part[3].toInt();
    r.lastDay = r.total / 10;
    r.lastWeek = how == u"old" ? -1 : r.total / 7;
    r.lastMonth = 30;
    r.lastYear = 360;
    r.backlinks = r.total % 13;
    r.snapshotDate = how == u"snapshot" ? datetime::make(QDate(2023, 12, part[3].toInt() % 28 + 1))
                                        : datetime::noSnapshot();
    r.homePageFirst = r.total % 2 == 0;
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

// Every latest row the server keeps, column for column, by key.
QString latestRowsOf(PgConnection &db)
{
    return db.run("select coalesce(string_agg(l::text, E'\\n' order by key), '') from latest_row l")
        .text(0, 0);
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
    void failedStatementUndoesTheTransaction();
    void readsAsTheFileStoreReads_data();
    void readsAsTheFileStoreReads();
    void writesByOtherProgramsKeepTheOverview_data();
    void writesByOtherProgramsKeepTheOverview();
    void writersOfOneDomainTakeTurns();
    void copyMakesTheLatestRowsTheTriggersMake_data() { readsAsTheFileStoreReads_data(); }
    void copyMakesTheLatestRowsTheTriggersMake();
    void copyByARoleThatOwnsNoTable();
    void storeMadeWithoutLatestRowsGetsThem();
    void rowsKeptWithTheirAlertsRaiseTheSameAlerts();
    void readOnlyServerReadsAndRefusesWrites();
    void sharedBatchTablesOfAnEarlierVersionAreTaken();
    void rowsAreToldByIdWhateverTheirName();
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
    // Made by the first worker that needs them: of another shape, a run
    // would wait on them for ever.
    QTest::newRow("the shared batch's table of another shape")
        << "create table batch(id bigint primary key, began timestamptz)"
        << "table batch is not the store's";
    QTest::newRow("the shared batch's domains of another shape")
        << "create table batch_domain(batch_id bigint, position integer, domain text)"
        << "table batch_domain is not the store's";
    QTest::newRow("the shared proxies' table of another shape")
        << "create table lane(proxy text primary key, worker text, lease text)"
        << "table lane is not the store's";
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

// A statement that failed inside a transaction undoes the whole: its
// commit says so rather than report what was not kept.
void TestPgStore::failedStatementUndoesTheTransaction()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f;
    f.store->addDomain("kept.com");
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
    first.total = 200;
    AnswerRecords read{};
    read.fill(AnswerRecord{AnswerOutcome::Read, 200});
    QueryResult second;
    second.total = -1;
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
    const std::optional<HistoryRow> row = both.pg.store->overviewRow("a.com");
    QCOMPARE(row, both.file.store->overviewRow("a.com"));
    QCOMPARE(row.value().result.total, 200);
    QCOMPARE(row.value().previousTotal, std::optional<std::int32_t>(100));
    QCOMPARE(both.pg.store->latestRows(), both.file.store->latestRows());
}

// A copy makes every latest row once, at its end, rather than through the
// triggers at each row: the rows it makes are those the triggers made as
// the same history was written row by row, from a file or from another
// team store, and everything reads as from the file it came from.
void TestPgStore::copyMakesTheLatestRowsTheTriggersMake()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(QStringList, rows);
    BothStores both;
    for (const char *d : {"a.com", "b.com", "c.com", "中文.com"})
        both.addDomain(QString::fromUtf8(d));
    for (const QString &row : std::as_const(rows))
        appendDescribed(both, row);
    PgConnection rowByRow(both.pg.schema.address());

    BothStores copied;
    storecopy::copy(*both.file.store, *copied.file.store);
    storecopy::copy(*both.pg.store, *copied.pg.store);
    PgConnection fromPg(copied.pg.schema.address());
    QCOMPARE(latestRowsOf(fromPg), latestRowsOf(rowByRow));
    compareReads(copied);

    PgStoreFixture fromFile;
    storecopy::copy(*both.file.store, *fromFile.store);
    PgConnection fromFileDb(fromFile.schema.address());
    QCOMPARE(latestRowsOf(fromFileDb), latestRowsOf(rowByRow));

    // The references of outcomes and figures to their rows are back, and
    // the triggers: rows written after the copy keep the latest rows as
    // before.
    const std::string references =
        "select string_agg(conrelid::regclass || ' ' || pg_get_constraintdef(oid), '; ' order by"
        " conrelid::regclass::text) from pg_constraint where contype = 'f' and connamespace ="
        " current_schema()::regnamespace";
    QCOMPARE(fromPg.run(references).text(0, 0), rowByRow.run(references).text(0, 0));
    QVERIFY(rowByRow.run(references).text(0, 0).contains("on delete cascade", Qt::CaseInsensitive));
    appendDescribed(copied, "b.com 5 9 300 blocked");
    appendDescribed(copied, "new.com 5 9 1 read");
    appendDescribed(both, "b.com 5 9 300 blocked");
    appendDescribed(both, "new.com 5 9 1 read");
    QCOMPARE(latestRowsOf(fromPg), latestRowsOf(rowByRow));
    compareReads(copied);
}

// A role that may write the tables but does not own them cannot set their
// triggers aside: its copy goes in with them, and the latest rows are the
// same.
void TestPgStore::copyByARoleThatOwnsNoTable()
{
    TALVEXA_REQUIRE_POSTGRES();
    BothStores both;
    for (const char *d : {"a.com", "b.com"})
        both.addDomain(QString::fromUtf8(d));
    for (const char *row : {"a.com 1 9 100 read", "a.com 2 9 110 blocked", "b.com 1 9 7 old",
                            "b.com 2 9 8 snapshot", "gone.com 2 9 3 failed"})
        appendDescribed(both, QString::fromUtf8(row));

    PgStoreFixture target;
    target.store->prepareAlerts();
    const QString role = QStringLiteral("copier_") + target.schema.name();
    PgConnection admin(target.schema.address());
    admin.run("create role " + role.toStdString() + " login");
    const auto dropRole = qScopeGuard([&admin, &role] {
        try {
            admin.run("drop owned by " + role.toStdString());
            admin.run("drop role " + role.toStdString());
        } catch (const StoreError &) {
            // Left to the throwaway server.
        }
    });
    const std::string schema = target.schema.name().toStdString();
    admin.run("grant usage on schema " + schema + " to " + role.toStdString());
    admin.run("grant select, insert, update, delete on all tables in schema " + schema + " to " +
              role.toStdString());
    admin.run("grant usage, select, update on all sequences in schema " + schema + " to " +
              role.toStdString());
    {
        PgStore asRole(pgWithParameter(target.schema.address(), "user=" + role));
        storecopy::copy(*both.file.store, asRole);
    }
    QCOMPARE(latestRowsOf(admin), latestRowsOf(both.pg.store->connection()));
    QCOMPARE(target.store->latestRows(), both.file.store->latestRows());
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
    const QList<HistoryRow> latest = both.file.store->latestRows();
    PgStore reading(both.pg.schema.address(QStringLiteral("-c default_transaction_read_only=on")));
    QCOMPARE(reading.latestRows(), latest);
    QCOMPARE(reading.overviewRow("a.com"), both.file.store->overviewRow("a.com"));
    QCOMPARE(db.run("select to_regclass('latest_row') is null").boolean(0, 0), true);
    both.pg.store = std::make_unique<PgStore>(both.pg.schema.address());
    QCOMPARE(db.run("select count(*) from latest_row").integer(0, 0), 2);
    compareReads(both);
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
                r.total = part[2 * d].toInt();
                r.homePageFirst = d == 0;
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
    r.total = 7;
    f.store->appendRow("a.com", at(2020, 1, 1), r);
    PgStore store(f.schema.address(QStringLiteral("-c default_transaction_read_only=on")));
    QVERIFY(store.readOnly());
    QVERIFY2(store.writeProblem().contains("read-only transaction"),
             qPrintable(store.writeProblem()));
    QCOMPARE(store.latestRows().value(0).result.total, 7);
    QVERIFY_THROWS_EXCEPTION(StoreError, store.appendRow("a.com", at(2020, 1, 2), r));
    store.prepareAlerts(); // nothing to make where nothing can be written
    QCOMPARE(store.keepsAlerts(), false);
    QCOMPARE(f.store->rowsOf("a.com").size(), 1);
}

// The shared batch's tables as a version before the batch's alerts were
// counted made them: the store opens, and the next join adds the column.
void TestPgStore::sharedBatchTablesOfAnEarlierVersionAreTaken()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f;
    f.store->prepareAlerts();
    f.store->addDomain(QStringLiteral("a.com"));
    PgConnection db(f.schema.address());
    db.run("create table batch(id bigint generated by default as identity primary key, began"
           " timestamptz not null default now(), ended timestamptz)");
    db.run(PgBatch::BatchDomainTable);
    PgStore opened(f.schema.address());
    PgBatch batch(db, QStringLiteral("w"), std::chrono::seconds(60));
    QVERIFY(batch.join() > 0);
    QCOMPARE(batch.alerts(), std::optional<int>(0));
    PgStore again(f.schema.address());
}

// A row is told on the rows channel by its schema's and its own ids: a
// name as long as anyone writes into the list fits, and a row of another
// store of the database (another schema) is not taken for one of this.
void TestPgStore::rowsAreToldByIdWhateverTheirName()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgStoreFixture f, other;
    PgListener listener(f.schema.address(), QString::fromLatin1(PgStore::RowsChannel));
    QStringList payloads;
    connect(&listener, &PgListener::notified, this,
            [&payloads](const QString &payload) { payloads << payload; });
    const QString longName = QString(9000, u'a') + QStringLiteral(".com");
    QueryResult r;
    r.total = 5;
    f.store->appendRow(longName, datetime::make(QDate(2026, 12, 14)), r);
    other.store->appendRow(QStringLiteral("elsewhere.com"), datetime::make(QDate(2026, 12, 14)), r);
    QStringList told;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            told.clear();
            for (const QString &payload : std::as_const(payloads)) {
                if (const std::optional<QString> domain = f.store->rowTold(payload))
                    told << *domain;
            }
            return !told.isEmpty() && payloads.size() >= 2;
        }(),
        5000);
    QCOMPARE(told, QStringList{longName});
    QVERIFY(!f.store->rowTold(QStringLiteral("a.com")));
    QCOMPARE(f.store->connection()
                 .run("select count(*) from shoulu where domain = $1", {longName})
                 .integer(0, 0),
             1);
}

QTEST_GUILESS_MAIN(TestPgStore)
#include "tst_pgstore.moc"
