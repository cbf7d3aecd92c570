#include "store/FileStore.h"
#include "store/ResultCells.h"

#include "support/StoreFixture.h"
#include "support/TestFiles.h"

#include "query/Codec.h"
#include "query/DomainList.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

QueryRun runFor(const QByteArray &domain, const QDateTime &time, int total)
{
    QueryRun run;
    run.CurrentDomain = domain;
    run.QueryTime = time;
    run.Result.baidu = total;
    run.Result.baidu1 = total + 1;
    run.Result.baidu7 = total + 7;
    run.Result.baidu30 = total + 30;
    run.Result.baidu360 = total + 360;
    run.Result.baidudomain = total + 5;
    run.Result.baiduindex = datetime::make(QDate(2008, 9, 5));
    run.Result.baiduisfirst = total % 2 == 0;
    return run;
}

QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return datetime::make(QDate(year, month, day), QTime(hour, minute, second));
}

QList<int> totalsOf(const QList<ShouluRow> &rows)
{
    QList<int> totals;
    for (const ShouluRow &row : rows)
        totals.append(row.result.baidu);
    return totals;
}

} // namespace

class TestFileStore : public QObject
{
    Q_OBJECT
private slots:
    void latestObtainedCountsRowsKeptBeforeOutcomes_data();
    void latestObtainedCountsRowsKeptBeforeOutcomes();
    void addDomainLooksUpAsGivenAndStoresTrimmed_data();
    void addDomainLooksUpAsGivenAndStoresTrimmed();
    void loadDomainOrderAndText();
    void loadDomainOnEmptyListKeepsText();
    void quotingCharactersAreData_data();
    void quotingCharactersAreData();
    void rowRoundTrip();
    void latestRowPerSavedDomain();
    void latestOrderBreaksTiesByNewerId();
    void deleteHidesHistoryUntilReadded();
    void dayHistoryKeepsLastRowOfEachDay();
    void queryTimeDecidesTheDay();
    void chartKeepsThirtyNewestDays_data();
    void chartKeepsThirtyNewestDays();
    void lettercaseIsIgnoredEverywhere();
    void openFailuresLeaveFileAlone_data();
    void openFailuresLeaveFileAlone();
    void createRefusesExistingFile();
    void rolledBackSaveKeepsList();
    void statementsHoldOneStatementEach();
    void engineErrorsCarryTheEngineMessage();
    void shortLockIsWaitedFor();
    void filesOnlyTheUserCanRead();
    void readOnlyStoreOpensAndRefusesWrites();
    void answersKeptBesideTheRow();
    void failedTransferKeepsItsReason();
    void rowAndOutcomesStandOrFallTogether();
    void storeWithoutAnswerTableGetsIt();
    void settingsLastAndOlderStoresGetTheirTable();
    void cellsForSheets_data();
    void cellsForSheets();
    void committedRowSurvivesKill();
};

void TestFileStore::addDomainLooksUpAsGivenAndStoresTrimmed_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("same text twice") << QStringList{"a.com", "a.com"} << QStringList{"a.com"};
    QTest::newRow("other letter case")
        << QStringList{"Example.com", "EXAMPLE.COM"} << QStringList{"Example.com"};
    QTest::newRow("leading blank stores again")
        << QStringList{"a.com", " a.com"} << QStringList{"a.com", "a.com"};
    QTest::newRow("trimmed on store") << QStringList{"\t b.com \r\n"} << QStringList{"b.com"};
    QTest::newRow("empty text") << QStringList{"", ""} << QStringList{""};
    QTest::newRow("non-ascii") << QStringList{"中文.com", "中文.com"} << QStringList{"中文.com"};
}

void TestFileStore::addDomainLooksUpAsGivenAndStoresTrimmed()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, stored);
    StoreFixture f;
    for (const QString &domain : added)
        f.store->addDomain(domain);
    QCOMPARE(f.store->domains(), stored);
}

void TestFileStore::loadDomainOrderAndText()
{
    StoreFixture f;
    for (const char *d : {"c.com", "a.com", "b.com"})
        f.store->addDomain(QString::fromLatin1(d));
    PlainDomainList box({"stale"});
    box.load(f.store->domains());
    QCOMPARE(box.items(), (QStringList{"c.com", "a.com", "b.com"}));
    QCOMPARE(box.text(), QStringLiteral("b.com"));
}

void TestFileStore::loadDomainOnEmptyListKeepsText()
{
    StoreFixture f;
    PlainDomainList box({"stale"}, QStringLiteral("typed.com"));
    box.load(f.store->domains());
    QVERIFY(box.items().isEmpty());
    QCOMPARE(box.text(), QStringLiteral("typed.com"));
}

void TestFileStore::quotingCharactersAreData_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("lookalike");
    QTest::newRow("single quote") << "it's.com"
                                  << "its.com";
    QTest::newRow("closing quote and or") << "x' or '1'='1"
                                          << "x";
    QTest::newRow("double quote") << "a\"b.com"
                                  << "ab.com";
    QTest::newRow("percent") << "a%.com"
                             << "ab.com";
    QTest::newRow("underscore") << "a_c.com"
                                << "abc.com";
    QTest::newRow("semicolon and drop") << "a.com'; delete from shoulu; --"
                                        << "a.com";
    QTest::newRow("comment") << "a.com--"
                             << "a.com";
    QTest::newRow("backslash") << "a\\'.com"
                               << "a\\.com";
}

void TestFileStore::quotingCharactersAreData()
{
    QFETCH(QString, domain);
    QFETCH(QString, lookalike);
    StoreFixture f;
    f.store->addDomain(lookalike);
    f.store->addDomain(domain);
    f.store->addDomain(domain); // found, not stored twice
    addRow(*f.store, runFor(codec::toCp936(domain), at(2020, 1, 1), 10));
    addRow(*f.store, runFor(codec::toCp936(lookalike), at(2020, 1, 1), 20));

    QCOMPARE(f.store->domains(), (QStringList{lookalike, domain}));
    const QList<ShouluRow> history = f.store->dayHistory(domain);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history[0].domain, domain);
    QCOMPARE(history[0].result.baidu, 10);
    QCOMPARE(f.store->chartRows(domain).size(), 1);
    QCOMPARE(f.store->latestRows().size(), 2);
}

void TestFileStore::rowRoundTrip()
{
    StoreFixture f;
    f.store->addDomain(QStringLiteral("中文.com"));
    QueryRun run;
    run.CurrentDomain = codec::toCp936(u" 中文.com\t");
    run.QueryTime = at(2024, 2, 29, 23, 59, 58);
    run.Result.baidu = -1;
    run.Result.baidu1 = 0;
    run.Result.baidu7 = 2147483647;
    run.Result.baidu30 = 30;
    run.Result.baidu360 = 360;
    run.Result.baidudomain = -1;
    run.Result.baiduindex = datetime::noSnapshot();
    run.Result.baiduisfirst = true;
    addRow(*f.store, run);

    const QList<ShouluRow> rows = f.store->latestRows();
    QCOMPARE(rows.size(), 1);
    const ShouluRow &row = rows[0];
    QCOMPARE(row.domain, QStringLiteral("中文.com"));
    QCOMPARE(row.result.baidu, -1);
    QCOMPARE(row.result.baidu1, 0);
    QCOMPARE(row.result.baidu7, 2147483647);
    QCOMPARE(row.result.baidu30, 30);
    QCOMPARE(row.result.baidu360, 360);
    QCOMPARE(row.result.baidudomain, -1);
    QCOMPARE(row.result.baiduindex, datetime::noSnapshot());
    QCOMPARE(row.result.baiduisfirst, true);
    QCOMPARE(row.yyyy, 2024);
    QCOMPARE(row.mm, 2);
    QCOMPARE(row.dd, 29);
    QCOMPARE(row.searchtime, run.QueryTime);

    // The zero date-time of a slot that never got an answer reads back too.
    QueryRun fresh;
    fresh.CurrentDomain = codec::toCp936(u"中");
    fresh.QueryTime = at(2024, 3, 1);
    addRow(*f.store, fresh);
    f.store->addDomain(QStringLiteral("中"));
    QCOMPARE(f.store->dayHistory(QStringLiteral("中")).value(0).result.baiduindex,
             datetime::zero());
}

void TestFileStore::latestRowPerSavedDomain()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    f.store->addDomain("b.com");
    addRow(*f.store, runFor("a.com", at(2020, 1, 1), 1));
    addRow(*f.store, runFor("b.com", at(2020, 1, 2), 2));
    addRow(*f.store, runFor("a.com", at(2020, 1, 3), 3));
    addRow(*f.store, runFor("gone.com", at(2020, 1, 4), 4)); // not saved
    // The latest row of a domain is its greatest id even when an older
    // query time was stored after it.
    addRow(*f.store, runFor("b.com", at(2019, 1, 1), 5));
    const QList<ShouluRow> rows = f.store->latestRows();
    QCOMPARE(totalsOf(rows), (QList<int>{3, 5}));
}

void TestFileStore::latestOrderBreaksTiesByNewerId()
{
    StoreFixture f;
    const QDateTime batch = at(2021, 5, 6, 7, 8, 9);
    for (const char *d : {"a.com", "b.com", "c.com"}) {
        f.store->addDomain(d);
        addRow(*f.store, runFor(d, batch, int(d[0])));
    }
    f.store->addDomain("d.com");
    addRow(*f.store, runFor("d.com", at(2021, 5, 6, 7, 8, 10), 1));
    QCOMPARE(totalsOf(f.store->latestRows()), (QList<int>{1, 'c', 'b', 'a'}));
}

void TestFileStore::deleteHidesHistoryUntilReadded()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    addRow(*f.store, runFor("a.com", at(2020, 1, 1), 1));
    f.store->clearDomains();
    QVERIFY(f.store->latestRows().isEmpty());
    QVERIFY(f.store->dayHistory("a.com").isEmpty());
    QVERIFY(f.store->chartRows("a.com").isEmpty());
    f.store->addDomain("A.COM");
    QCOMPARE(f.store->latestRows().size(), 1);
    QCOMPARE(f.store->dayHistory("a.com").size(), 1);
    QCOMPARE(f.store->chartRows("a.com").size(), 1);
}

void TestFileStore::dayHistoryKeepsLastRowOfEachDay()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    addRow(*f.store, runFor("a.com", at(2020, 1, 1, 9), 1));
    addRow(*f.store, runFor("a.com", at(2020, 1, 1, 18), 2));
    addRow(*f.store, runFor("a.com", at(2020, 1, 2, 8), 3));
    // Appended last on the 1st, though its time is earlier.
    addRow(*f.store, runFor("a.com", at(2020, 1, 1, 7), 4));
    QCOMPARE(totalsOf(f.store->dayHistory("a.com")), (QList<int>{3, 4}));
    QCOMPARE(totalsOf(f.store->chartRows("a.com")), (QList<int>{3, 4}));
    QCOMPARE(totalsOf(f.store->latestRows()), (QList<int>{4}));
    // Trimmed on store, not on lookup.
    QVERIFY(f.store->dayHistory(" a.com").isEmpty());
}

void TestFileStore::queryTimeDecidesTheDay()
{
    // A batch started before midnight stores every row under its start day.
    StoreFixture f;
    f.store->addDomain("a.com");
    f.store->addDomain("b.com");
    const QDateTime start = at(2020, 12, 31, 23, 59, 59);
    addRow(*f.store, runFor("a.com", start, 1));
    addRow(*f.store, runFor("b.com", start, 2));
    for (const ShouluRow &row : f.store->latestRows()) {
        QCOMPARE(row.yyyy, 2020);
        QCOMPARE(row.mm, 12);
        QCOMPARE(row.dd, 31);
        QCOMPARE(row.searchtime, start);
    }
}

void TestFileStore::chartKeepsThirtyNewestDays_data()
{
    QTest::addColumn<int>("days");
    QTest::newRow("31 days") << 31;
    QTest::newRow("35 days") << 35;
    QTest::newRow("5 days") << 5;
}

void TestFileStore::chartKeepsThirtyNewestDays()
{
    QFETCH(int, days);
    StoreFixture f;
    f.store->addDomain("a.com");
    const QDate first(2020, 1, 30);
    for (int i = 0; i < days; ++i)
        addRow(*f.store, runFor("a.com", datetime::make(first.addDays(i), QTime(10, 0)), i));
    const QList<ShouluRow> history = f.store->dayHistory("a.com");
    const QList<ShouluRow> chart = f.store->chartRows("a.com");
    QCOMPARE(history.size(), days);
    QCOMPARE(chart.size(), qMin(days, 30));
    QCOMPARE(chart.first().result.baidu, days - 1);
    QCOMPARE(chart.last().result.baidu, days - chart.size());
    QCOMPARE(chart, history.mid(0, chart.size()));
}

void TestFileStore::lettercaseIsIgnoredEverywhere()
{
    StoreFixture f;
    f.store->addDomain("Mixed.com");
    addRow(*f.store, runFor("MIXED.COM", at(2020, 1, 1), 1));
    addRow(*f.store, runFor("mixed.com", at(2020, 1, 2), 2));
    QCOMPARE(totalsOf(f.store->latestRows()), (QList<int>{2}));
    QCOMPARE(totalsOf(f.store->dayHistory("mIxEd.CoM")), (QList<int>{2, 1}));
}

void TestFileStore::openFailuresLeaveFileAlone_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"missing", "wrong key", "random bytes", "truncated", "plain sqlite",
                             "no tables", "missing column", "empty file",
                             "answer table of another shape", "setting table of another shape"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestFileStore::openFailuresLeaveFileAlone()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("setting.dat");
    auto makeWith = [&](const QByteArray &key, const char *sql) {
        QFile(path).open(QIODevice::WriteOnly); // an empty file is a new database
        SqlDatabase db(path);
        if (!key.isEmpty())
            db.setKey(key);
        db.execute(sql);
    };
    if (kind == "wrong key") {
        makeWith("another key", "create table domain(id, domain); create table x(y)");
    } else if (kind == "random bytes") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(8192, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        file.write(bytes);
    } else if (kind == "truncated") {
        FileStore::create(path);
        {
            FileStore store(path);
            for (int i = 0; i < 200; ++i)
                store.addDomain(QString("domain%1.com").arg(i));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 2048);
        file.resize(1500);
    } else if (kind == "plain sqlite") {
        makeWith({}, "create table domain(id INTEGER PRIMARY KEY AUTOINCREMENT, domain TEXT);"
                     "create table shoulu(id, domain, baidu, baidu1, baidu7, baidu30, baidu360,"
                     " baidudomain, baiduindex, baiduisfirst, yyyy, mm, dd, searchtime)");
    } else if (kind == "no tables") {
        makeWith(FileStore::password(), "create table other(x)");
    } else if (kind == "missing column") {
        makeWith(FileStore::password(),
                 "create table domain(id, domain); create table shoulu(id, domain, baidu)");
    } else if (kind == "empty file") {
        QFile(path).open(QIODevice::WriteOnly);
    } else if (kind.endsWith("of another shape")) {
        // A store as this program makes it, but for one of the tables it
        // adds, which another program made otherwise.
        FileStore::create(path);
        SqlDatabase db(path);
        db.setKey(FileStore::password());
        db.execute(kind.startsWith("answer") ? "drop table answer; create table answer(x)"
                                             : "drop table setting; create table setting(x)");
    }
    const QByteArray before = digestOf(path);
    QVERIFY_THROWS_EXCEPTION(StoreOpenError, FileStore store(path));
    QCOMPARE(digestOf(path), before);
    QCOMPARE(QFile::exists(path), kind != "missing");
}

void TestFileStore::createRefusesExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("setting.dat");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    QVERIFY_THROWS_EXCEPTION(StoreError, FileStore::create(path));
    QCOMPARE(digestOf(path), QCryptographicHash::hash("keep me", QCryptographicHash::Sha256));
}

void TestFileStore::rolledBackSaveKeepsList()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    f.store->addDomain("b.com");
    {
        // Another program's trigger refuses one line part-way through.
        SqlDatabase other(f.path());
        other.setKey(FileStore::password());
        other.execute("create trigger refuse before insert on domain when new.domain = 'bad.com'"
                      " begin select raise(abort, 'refused'); end;");
    }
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

void TestFileStore::statementsHoldOneStatementEach()
{
    StoreFixture f;
    SqlDatabase db(f.path());
    db.setKey(FileStore::password());
    SqlStatement single(db, "select count(*) from domain;  \n");
    QCOMPARE(SqlCursor(single).step(), true);
    QVERIFY_THROWS_EXCEPTION(StoreError, SqlStatement(db, "select 1; delete from domain"));
    QVERIFY_THROWS_EXCEPTION(StoreError, SqlStatement(db, "select 1 -- fine\n; select 2"));
    QVERIFY_THROWS_EXCEPTION(StoreError, SqlStatement(db, "  "));

    // A run left part-way (a row still pending) does not hold the next one.
    SqlStatement list(db, "select domain from domain order by id");
    f.store->addDomain("a.com");
    f.store->addDomain("b.com");
    {
        SqlCursor first(list);
        QVERIFY(first.step());
        QCOMPARE(first.columnText(0), QStringLiteral("a.com"));
    }
    SqlCursor again(list);
    QVERIFY(again.step());
    QCOMPARE(again.columnText(0), QStringLiteral("a.com"));
}

void TestFileStore::engineErrorsCarryTheEngineMessage()
{
    StoreFixture f;
    // A second connection holding the write lock makes every write fail.
    SqlDatabase other(f.path());
    other.setKey(FileStore::password());
    other.execute("begin exclusive");
    try {
        f.store->addDomain("a.com");
        QFAIL("no error");
    } catch (const StoreError &e) {
        QVERIFY2(QByteArray(e.what()).contains("locked"), e.what());
    }
    other.execute("rollback");
    f.store->addDomain("a.com");
    QCOMPARE(f.store->dayHistory("a.com").size(), 0);
}

void TestFileStore::shortLockIsWaitedFor()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    SqlDatabase other(f.path());
    other.setKey(FileStore::password());
    other.execute("begin exclusive");
    QueryResult r;
    r.baidu = 42;
    QElapsedTimer clock;
    clock.start();
    // The wait happens inside the engine on this thread; the release comes
    // from a helper thread so that nothing needs the event loop meanwhile.
    std::thread releaser([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(SqlDatabase::BusyTimeoutMs / 5));
        other.execute("rollback");
    });
    f.store->appendRow("a.com", datetime::make(QDate(2026, 1, 1)), r);
    releaser.join();
    QVERIFY(clock.elapsed() >= SqlDatabase::BusyTimeoutMs / 5 - 50);
    QCOMPARE(f.store->dayHistory("a.com").value(0).result.baidu, 42);
}

void TestFileStore::filesOnlyTheUserCanRead()
{
    const mode_t old = ::umask(022);
    StoreFixture f;
    f.store->addDomain("a.com"); // the log and shared-memory files exist now
    ::umask(old);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(f.path() + suffix).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }
}

void TestFileStore::readOnlyStoreOpensAndRefusesWrites()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    addRow(*f.store, runFor("a.com", at(2020, 1, 1), 7));
    f.store.reset();
    const QByteArray digest = digestOf(f.path());
    FileStore store("file:" + f.path() + "?mode=ro");
    QVERIFY2(store.writeProblem().contains("readonly"), qPrintable(store.writeProblem()));
    QCOMPARE(store.latestRows().size(), 1);
    try {
        store.appendRow("a.com", at(2020, 1, 2), QueryResult{});
        QFAIL("no error");
    } catch (const StoreError &e) {
        QVERIFY2(QByteArray(e.what()).contains("readonly"), e.what());
    }
    QCOMPARE(store.latestRows().value(0).result.baidu, 7);
    QCOMPARE(digestOf(f.path()), digest);
    QCOMPARE(FileStore(f.path()).writeProblem(), QString());
}

void TestFileStore::answersKeptBesideTheRow()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    AnswerRecords records{};
    for (int k = 0; k < 7; ++k)
        records[std::size_t(k)] = AnswerRecord{AnswerOutcome(k % 6), 200 + k};
    records[4] = AnswerRecord{AnswerOutcome::Blocked, 429};
    f.store->appendRow("a.com", at(2020, 1, 1), QueryResult{}, records);
    addRow(*f.store, runFor("a.com", at(2020, 1, 2), 3)); // stored without outcomes
    const QList<ShouluRow> history = f.store->dayHistory("a.com");
    QCOMPARE(history.size(), 2);
    QVERIFY(!history[0].answers.has_value());
    QCOMPARE(history[1].answers, std::optional(records));
    QCOMPARE(f.store->chartRows("a.com").value(1).answers, std::optional(records));

    // Any tool reads them as plain rows beside the row's id.
    SqlDatabase other(f.path());
    other.setKey(FileStore::password());
    SqlStatement rows(other, "select kind, outcome, status from answer where shoulu_id = "
                             "(select min(id) from shoulu) order by kind");
    SqlCursor cursor(rows);
    QStringList seen;
    while (cursor.step())
        seen << QString("%1 %2 %3")
                    .arg(cursor.columnInt(0))
                    .arg(cursor.columnText(1))
                    .arg(cursor.columnInt(2));
    QCOMPARE(seen, (QStringList{"0 read 200", "1 current 201", "2 none 202", "3 blocked 203",
                                "4 blocked 429", "5 unrecognised 205", "6 read 206"}));
}

namespace {

// The answer table's kind and detail of the newest row, as any tool reads
// them; "-" for null.
QStringList detailsOfNewestRow(const QString &path)
{
    SqlDatabase other(path);
    other.setKey(FileStore::password());
    SqlStatement rows(other, "select kind, ifnull(detail, '-') from answer where shoulu_id = "
                             "(select max(id) from shoulu) order by kind");
    SqlCursor cursor(rows);
    QStringList seen;
    while (cursor.step())
        seen << QString::number(cursor.columnInt(0)) + u' ' + cursor.columnText(1);
    return seen;
}

} // namespace

// Why a transfer failed is kept beside its outcome; other answers keep
// nothing there. A store whose answer table is older gets the column when
// opened for writing, and opens read-only as it is.
void TestFileStore::failedTransferKeepsItsReason()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    f.store.reset();
    {
        SqlDatabase other(f.path());
        other.setKey(FileStore::password());
        other.execute("drop table answer; create table answer(shoulu_id INTEGER NOT NULL,"
                      " kind INTEGER NOT NULL, outcome TEXT NOT NULL, status INTEGER NOT NULL,"
                      " PRIMARY KEY(shoulu_id, kind));");
    }
    AnswerRecords records{};
    records.fill(AnswerRecord{AnswerOutcome::Read, 200});
    records[3] = AnswerRecord{AnswerOutcome::Failed, 200, "Operation timed out after 90000 ms"};
    {
        const QByteArray before = digestOf(f.path());
        FileStore readOnly("file:" + f.path() + "?mode=ro");
        QVERIFY(readOnly.dayHistory("a.com").isEmpty());
        QCOMPARE(digestOf(f.path()), before);
    }
    FileStore store(f.path());
    store.appendRow("a.com", at(2020, 1, 1), QueryResult{}, records);
    QCOMPARE(detailsOfNewestRow(f.path()),
             (QStringList{"0 -", "1 -", "2 -", "3 Operation timed out after 90000 ms", "4 -", "5 -",
                          "6 -"}));
    QCOMPARE(store.dayHistory("a.com").value(0).answers->at(3).outcome, AnswerOutcome::Failed);
}

void TestFileStore::rowAndOutcomesStandOrFallTogether()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    {
        // Another program's trigger refuses the fifth outcome.
        SqlDatabase other(f.path());
        other.setKey(FileStore::password());
        other.execute("create trigger refuse before insert on answer when new.kind = 4"
                      " begin select raise(abort, 'refused'); end;");
    }
    QVERIFY_THROWS_EXCEPTION(
        StoreError, f.store->appendRow("a.com", at(2020, 1, 1), QueryResult{}, AnswerRecords{}));
    QVERIFY(f.store->dayHistory("a.com").isEmpty());
    // The next row gets its own outcomes, nothing of the refused one.
    SqlDatabase other(f.path());
    other.setKey(FileStore::password());
    other.execute("drop trigger refuse");
    AnswerRecords blocked{};
    blocked.fill(AnswerRecord{AnswerOutcome::Blocked, 403});
    f.store->appendRow("a.com", at(2020, 1, 2), QueryResult{}, blocked);
    QCOMPARE(f.store->dayHistory("a.com").value(0).answers, std::optional(blocked));
    SqlStatement count(other, "select count(*) from answer");
    SqlCursor rows(count);
    QVERIFY(rows.step());
    QCOMPARE(rows.columnInt(0), 7);
}

void TestFileStore::storeWithoutAnswerTableGetsIt()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    addRow(*f.store, runFor("a.com", at(2020, 1, 1), 1));
    f.store.reset();
    {
        SqlDatabase other(f.path());
        other.setKey(FileStore::password());
        other.execute("drop table answer");
    }
    FileStore store(f.path());
    QVERIFY(!store.dayHistory("a.com").value(0).answers.has_value());
    store.appendRow("a.com", at(2020, 1, 2), QueryResult{}, AnswerRecords{});
    QVERIFY(store.dayHistory("a.com").value(0).answers.has_value());
}

// Settings outlive the connection; a store from before they were kept gets
// their table when opened for writing, and read-only it reads as defaults
// and is left byte for byte as it was.
void TestFileStore::settingsLastAndOlderStoresGetTheirTable()
{
    StoreFixture f;
    QVERIFY(f.store->settings().isEmpty());
    f.store->setSetting("client", "classic");
    f.store->setSetting("agent", "A/1");
    f.store->setSetting("agent", "A/2");
    f.store->unsetSetting("client");
    f.store.reset();
    QCOMPARE(FileStore(f.path()).settings(), (QHash<QString, QString>{{"agent", "A/2"}}));

    {
        SqlDatabase other(f.path());
        other.setKey(FileStore::password());
        other.execute("drop table setting");
    }
    const QByteArray digest = digestOf(f.path());
    {
        FileStore readOnly("file:" + f.path() + "?mode=ro");
        QVERIFY(readOnly.settings().isEmpty());
    }
    QCOMPARE(digestOf(f.path()), digest);
    FileStore store(f.path());
    QVERIFY(store.settings().isEmpty());
    store.setSetting("client", "classic");
    QCOMPARE(store.settings().value("client"), QStringLiteral("classic"));
}

void TestFileStore::cellsForSheets_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");
    QTest::newRow("formula") << "=1+1"
                             << "'=1+1";
    QTest::newRow("plus") << "+cmd|' /C calc'!A0"
                          << "'+cmd|' /C calc'!A0";
    QTest::newRow("minus, not a number") << "-2+3"
                                         << "'-2+3";
    QTest::newRow("at") << "@SUM(1+1)"
                        << "'@SUM(1+1)";
    QTest::newRow("tab") << "\t=1"
                         << "'\t=1";
    QTest::newRow("carriage return") << "\r=1"
                                     << "'\r=1";
    QTest::newRow("negative number") << "-1"
                                     << "-1";
    QTest::newRow("signed decimal") << "+2.5"
                                    << "+2.5";
    QTest::newRow("lone minus") << "-"
                                << "'-";
    QTest::newRow("plain domain") << "a.com"
                                  << "a.com";
    QTest::newRow("formula later in the text") << "a=1"
                                               << "a=1";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFileStore::cellsForSheets()
{
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    QCOMPARE(resultcells::forSheet(cell), shown);
}

void TestFileStore::committedRowSurvivesKill()
{
    // A writer appends rows and reports each commit; it is killed at an
    // arbitrary moment, and every reported row must be in the file.
    StoreFixture f;
    f.store.reset();
    QProcess writer;
    writer.start(QCoreApplication::applicationDirPath() + "/store_writer", {f.path()});
    QVERIFY(writer.waitForStarted());
    qint64 committed = 0;
    while (committed < 40 && writer.waitForReadyRead(10000)) {
        while (writer.canReadLine())
            committed = writer.readLine().trimmed().toLongLong();
    }
    QVERIFY(committed >= 40);
    writer.kill();
    QVERIFY(writer.waitForFinished());
    while (writer.canReadLine())
        committed = qMax(committed, writer.readLine().trimmed().toLongLong());

    FileStore store(f.path());
    QVERIFY(qint64(store.dayHistory("kill.com").size()) >= committed);
}

// Rows, oldest first: a total and how it was kept ("old": before outcomes
// were kept, "read" or "blocked": with its outcomes).
void TestFileStore::latestObtainedCountsRowsKeptBeforeOutcomes_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("total"); // -2: none obtained
    QTest::newRow("an old row, then a refused one") << QStringList{"5000 old", "0 blocked"} << 5000;
    QTest::newRow("an old row not read, then a refused one")
        << QStringList{"5000 read", "-1 old", "0 blocked"} << 5000;
    QTest::newRow("a read row after an old one")
        << QStringList{"5000 old", "6000 read", "0 blocked"} << 6000;
    QTest::newRow("an old row after a read one")
        << QStringList{"6000 read", "5000 old", "0 blocked"} << 5000;
    QTest::newRow("only refused") << QStringList{"0 blocked", "0 blocked"} << -2;
}

void TestFileStore::latestObtainedCountsRowsKeptBeforeOutcomes()
{
    QFETCH(QStringList, rows);
    QFETCH(int, total);
    StoreFixture f;
    f.store->addDomain("a.com");
    int day = 1;
    for (const QString &r : std::as_const(rows)) {
        const QStringList parts = r.split(u' ');
        QueryResult result;
        result.baidu = parts[0].toInt();
        const QDateTime at = datetime::make(QDate(2026, 12, day++), QTime(9, 0));
        if (parts[1] == u"old") {
            f.store->appendRow("a.com", at, result);
            continue;
        }
        AnswerRecords answers{};
        answers.fill({AnswerOutcome::Read, 200});
        if (parts[1] == u"blocked")
            answers[0] = {AnswerOutcome::Blocked, 403};
        f.store->appendRow("a.com", at, result, answers);
    }
    const std::optional<ShouluRow> found = f.store->latestObtained("a.com", 0, {});
    QCOMPARE(found ? found->result.baidu : -2, total);
}

QTEST_GUILESS_MAIN(TestFileStore)
#include "tst_filestore.moc"
