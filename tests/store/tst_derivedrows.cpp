// The reading statements over the derived rows return what the history's
// own statements return: the literal statements (written as this engine
// takes them) are run beside them on generated stores, on rows written by
// the sqlcipher shell, on stores that never had the derived rows, and after
// a writer was killed mid-write.
#include "store/CarriedFigures.h"
#include "store/DerivedRows.h"
#include "store/file/FileStore.h"

#include "support/StoreFixture.h"
#include "support/StoreHolder.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the store's statements return, by the literal statements: max()
// stands for Last(), "limit 30" for "top 30"; ties of equal time, which
// they leave open, go to the newer row as in the store.
const QString LiteralLatest = QStringLiteral(
    "select * from [shoulu] where [domain]in(select [domain] from [domain]) and [id] "
    "in(select max(id) as ids from shoulu group by [domain]) order by searchtime desc, id desc");

QString literalHistory(const QString &d, bool chart)
{
    return QStringLiteral("select * from [shoulu] where [domain]in(select [domain] from [domain]) "
                          "and [id] in(SELECT max([ID]) AS [id1] FROM Shoulu where [DoMain]='") +
           d +
           QStringLiteral("'  GROUP BY [YYYY], [MM], [DD] ) order by searchtime desc, id desc") +
           (chart ? QStringLiteral(" limit 30") : QString());
}

std::optional<AnswerRecords> answersOfRow(SqlDatabase &db, std::int64_t id)
{
    SqlStatement find(db, "select kind, outcome, status from answer where shoulu_id = ?1");
    SqlCursor rows(find);
    rows.bind(1, id);
    AnswerRecords records{};
    int seen = 0;
    while (rows.step()) {
        const std::optional<AnswerOutcome> o = outcome::fromName(rows.columnText(1));
        const std::int64_t kind = rows.columnInt(0);
        if (!o || kind < 0 || kind > 6)
            return std::nullopt;
        records[std::size_t(kind)] = AnswerRecord{*o, int(rows.columnInt(2))};
        ++seen;
    }
    return seen == 7 ? std::optional(records) : std::nullopt;
}

QList<HistoryRow> literalRows(SqlDatabase &db, const QString &sql)
{
    SqlStatement statement(db, sql.toUtf8().constData());
    SqlCursor rows(statement);
    QList<HistoryRow> out;
    while (rows.step()) {
        HistoryRow row;
        row.id = rows.columnInt(0);
        row.domain = rows.columnText(1);
        row.result.total = std::int32_t(rows.columnInt(2));
        row.result.lastDay = std::int32_t(rows.columnInt(3));
        row.result.lastWeek = std::int32_t(rows.columnInt(4));
        row.result.lastMonth = std::int32_t(rows.columnInt(5));
        row.result.lastYear = std::int32_t(rows.columnInt(6));
        row.result.backlinks = std::int32_t(rows.columnInt(7));
        row.result.snapshotDate = datetime::fromText(rows.columnText(8));
        row.result.homePageFirst = rows.columnInt(9) != 0;
        row.yyyy = int(rows.columnInt(10));
        row.mm = int(rows.columnInt(11));
        row.dd = int(rows.columnInt(12));
        row.searchtime = datetime::fromText(rows.columnText(13));
        out.append(row);
    }
    for (HistoryRow &row : out)
        row.answers = answersOfRow(db, row.id);
    return out;
}

QString describe(const QList<HistoryRow> &rows)
{
    QStringList ids;
    for (const HistoryRow &row : rows)
        ids << QString::number(row.id);
    return ids.join(u',');
}

// Every statement, for every name asked, as the literal statements give it.
void compareWithLiteral(const QString &path, FileStore &store, const QStringList &names)
{
    SqlDatabase db(path);
    db.setKey(FileStore::password());
    const QList<HistoryRow> latest = store.latestRows();
    // As the overview shows them: the figures and the previous total the
    // copies name are those the history is searched for.
    QList<HistoryRow> expected = literalRows(db, LiteralLatest);
    carriedfigures::fillOverview(expected, [&store](const QString &domain, int kind, QDate before) {
        return store.latestObtained(domain, kind, before);
    });
    QVERIFY2(latest == expected, qPrintable(describe(latest) + " / " + describe(expected)));
    // Each alone, as after a stored row.
    for (const HistoryRow &row : latest)
        QVERIFY2(store.overviewRow(row.domain) == row, qPrintable(row.domain));
    for (const QString &name : names) {
        const QList<HistoryRow> history = store.dayHistory(name);
        const QList<HistoryRow> literal = literalRows(db, literalHistory(name, false));
        QVERIFY2(history == literal,
                 qPrintable(name + ": " + describe(history) + " / " + describe(literal)));
        QVERIFY2(store.chartRows(name) == literalRows(db, literalHistory(name, true)),
                 qPrintable(name));
    }
}

// The derived rows hold exactly what the history says now, for every
// domain, saved or not; and the file is sound.
void checkDerivedConsistent(const QString &path)
{
    SqlDatabase db(path);
    db.setKey(FileStore::password());
    auto column = [&db](const char *sql) {
        SqlStatement statement(db, sql);
        SqlCursor rows(statement);
        QStringList out;
        while (rows.step())
            out << rows.columnText(0);
        return out;
    };
    QCOMPARE(column("pragma integrity_check"), QStringList{"ok"});
    // A copy holds a row's outcomes once all seven are there.
    const char *answers =
        "ifnull((select case when count(*) >= 7 then group_concat(a.kind || ':' || a.outcome || "
        "':' || a.status) end from answer a where a.shoulu_id = s.id), '-')";
    const QByteArray latestOfHistory =
        QByteArray("select s.id || ' ' || s.domain || ' ' || s.baidu || ' ' || ") + answers +
        " || ' ' || exists(select 1 from domain k where k.domain = s.domain) from shoulu s"
        " where s.id in (select max(id) from shoulu group by domain) order by s.id";
    QCOMPARE(column("select id || ' ' || domain || ' ' || baidu || ' ' || ifnull(answers, '-') "
                    "|| ' ' || listed from latest_row order by id"),
             column(latestOfHistory.constData()));
    const QByteArray daysOfHistory =
        QByteArray("select s.id || ' ' || s.baidu || ' ' || ") + answers +
        " from shoulu s where s.id in (select max(id) from shoulu group by domain, yyyy, mm, dd)"
        " order by s.id";
    QCOMPARE(column("select id || ' ' || baidu || ' ' || ifnull(answers, '-') from day_row "
                    "order by id"),
             column(daysOfHistory.constData()));
}

// Every copy as it is, but for the numbers it is keyed by (given in the
// order domains and days are met), each value with its kind.
QStringList copiesOf(const QString &path)
{
    SqlDatabase db(path);
    db.setKey(FileStore::password());
    QStringList rows;
    for (const char *table : {"latest_row", "day_row"}) {
        SqlStatement columns(db, (std::string("pragma table_info(") + table + ")").c_str());
        QStringList quoted;
        for (SqlCursor c(columns); c.step();) {
            if (c.columnText(5) == QLatin1String("0"))
                quoted << QStringLiteral("quote(%1)").arg(c.columnText(1));
        }
        SqlStatement all(db,
                         QStringLiteral("select %1 from %2 order by id")
                             .arg(quoted.join(QLatin1String(" || ' ' || ")), QLatin1String(table))
                             .toUtf8()
                             .constData());
        for (SqlCursor c(all); c.step();)
            rows << QLatin1String(table) + u' ' + c.columnText(0);
    }
    return rows;
}

// Made anew from the history on first opening, the latest rows at once and
// each domain's days afterwards, the copies hold what the engine kept in
// them row by row; every domain of `names` (each with rows) reads the same
// before its days are copied as after.
void checkFirstBuildKeepsThem(const QString &path, const QStringList &names)
{
    const QStringList kept = copiesOf(path);
    QVERIFY(!kept.isEmpty());
    {
        SqlDatabase db(path);
        db.setKey(FileStore::password());
        derivedrows::drop(db);
    }
    {
        FileStore store(path);
        QVERIFY(store.readsDerivedRows());
        // A name as given, with a space before it, names no stored domain.
        for (const QString &name : names)
            QVERIFY2(store.daysPending(name) == (name.trimmed() == name), qPrintable(name));
        compareWithLiteral(path, store, names);
        while (store.upkeep()) {
        }
        for (const QString &name : names)
            QVERIFY2(!store.daysPending(name), qPrintable(name));
        compareWithLiteral(path, store, names);
    }
    QCOMPARE(copiesOf(path), kept);
}

// A store made by another program, its tables declared as given.
void makeStoreByHand(SqlDatabase &db, const QString &idType, const QString &timeType)
{
    db.setKey(FileStore::password());
    db.execute(
        QStringLiteral("create table domain(id %1, domain TEXT COLLATE NOCASE);"
                       "create table shoulu(id %1, domain TEXT COLLATE NOCASE, baidu "
                       "INTEGER, baidu1 INTEGER, baidu7 INTEGER, baidu30 INTEGER, baidu360 "
                       "INTEGER, baidudomain INTEGER, baiduindex TEXT, baiduisfirst INTEGER, "
                       "yyyy INTEGER, mm INTEGER, dd INTEGER, searchtime %2)")
            .arg(idType, timeType)
            .toUtf8()
            .constData());
}

AnswerRecords someAnswers(quint32 seed)
{
    AnswerRecords records{};
    for (int kind = 0; kind < 7; ++kind)
        records[std::size_t(kind)] =
            AnswerRecord{AnswerOutcome((seed >> kind) % 6), seed % 3 ? 200 : 403};
    return records;
}

// Runs a script in the sqlcipher shell on the store; what it printed.
QByteArray shell(const QString &path, const QByteArray &script)
{
    QProcess process;
    process.start(QStringLiteral("sqlcipher"), {path});
    if (!process.waitForStarted())
        return "no sqlcipher shell";
    process.write("pragma key = '" + FileStore::password() + "';\n" + script + "\n.quit\n");
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return process.readAllStandardOutput() + process.readAllStandardError();
}

} // namespace

class TestDerivedRows : public QObject
{
    Q_OBJECT
private slots:
    void generatedStores_data();
    void generatedStores();
    void rowsWrittenByTheShell();
    void storeWithoutDerivedRowsGetsThem();
    void copiesOfAnEarlierShapeSetAsideAndEmptied();
    void daysCopiedOnlyWhenNoOneWaits();
    void rowsAppendedToStoresOfOtherPrograms_data();
    void rowsAppendedToStoresOfOtherPrograms();
    void outcomesOfOtherProgramsReadOnlyWhenWhole_data();
    void outcomesOfOtherProgramsReadOnlyWhenWhole();
    void timesOfEveryKindOrderAsTheEngineOrdersThem_data();
    void timesOfEveryKindOrderAsTheEngineOrdersThem();
    void readOnlyStoreWithoutThemReadsTheHistory();
    void killedWriterLeavesThemConsistent();
};

// Histories as daily use makes them: saved and no longer saved domains,
// one domain in several letter cases, several rows a day, batches across
// midnight, outcomes or none, a list rewritten and emptied between days.
void TestDerivedRows::generatedStores_data()
{
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 2u, 3u, 4u, 5u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestDerivedRows::generatedStores()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    StoreFixture f;
    FileStore &store = *f.store;
    QVERIFY(store.readsDerivedRows());

    QStringList names;
    for (int i = 0; i < 8; ++i)
        names << QStringLiteral("s%1.example.com").arg(i);
    auto spelling = [&random](const QString &name) {
        switch (random.bounded(4)) {
        case 0:
            return name.toUpper();
        case 1:
            return QStringLiteral(" ") + name; // stored trimmed, found as given
        default:
            return name;
        }
    };
    auto relist = [&] {
        QStringList lines;
        for (const QString &name : names) {
            if (random.bounded(3) != 0)
                lines << spelling(name);
        }
        if (random.bounded(2))
            lines << lines.value(0); // a line twice
        store.replaceDomains(lines);
    };
    relist();
    for (int day = 0; day < 45; ++day) {
        if (day % 9 == 4 || day == 33)
            relist();
        if (day == 30)
            store.clearDomains();
        if (day % 9 == 4 || day == 30 || day == 33) {
            // The overview follows the list at once, before any new row.
            compareWithLiteral(f.path(), store, {});
            if (QTest::currentTestFailed())
                return;
        }
        // A batch started just before midnight stores every row under its
        // start; some days see a second or third batch.
        const int batches = 1 + int(random.bounded(3));
        for (int b = 0; b < batches; ++b) {
            const QDateTime start = datetime::make(QDate(2024, 1, 1).addDays(day),
                                                   b == batches - 1 && random.bounded(4) == 0
                                                       ? QTime(23, 59, 58)
                                                       : QTime(8 + 3 * b, int(random.bounded(60))));
            for (const QString &name : names) {
                if (random.bounded(4) == 0)
                    continue;
                QueryResult r;
                r.total = int(random.bounded(100000));
                r.lastDay = day;
                r.snapshotDate = datetime::make(QDate(2023, 12, 1).addDays(day));
                r.homePageFirst = random.bounded(2);
                const QString domain = random.bounded(5) == 0 ? name.toUpper() : name;
                if (random.bounded(3) == 0)
                    store.appendRow(domain, start, r);
                else
                    store.appendRow(domain, start, r, someAnswers(random.generate()));
            }
        }
        if (day % 11 == 10) {
            QStringList asked = names;
            asked << names[0].toUpper() << QStringLiteral(" ") + names[1] << "unknown.example";
            compareWithLiteral(f.path(), store, asked);
            if (QTest::currentTestFailed())
                return;
        }
    }
    QStringList asked = names;
    asked << names[2].toUpper() << QStringLiteral(" ") + names[3];
    compareWithLiteral(f.path(), store, asked);
    f.store.reset();
    checkDerivedConsistent(f.path());
    checkFirstBuildKeepsThem(f.path(), asked);
}

// Another program writing with the store's key (here the sqlcipher shell):
// new rows and their outcomes, a row changed, the latest row of a domain
// deleted, rows without a day, the list changed. The shell reads the
// derived rows as plain tables.
void TestDerivedRows::rowsWrittenByTheShell()
{
    StoreFixture f;
    for (const char *d : {"a.com", "b.com", "c.com"})
        f.store->addDomain(d);
    for (int day = 1; day <= 5; ++day) {
        for (const char *d : {"a.com", "b.com", "c.com"}) {
            QueryResult r;
            r.total = day * 10;
            f.store->appendRow(d, datetime::make(QDate(2024, 3, day), QTime(9, 0)), r,
                               someAnswers(quint32(day)));
        }
    }
    f.store.reset();

    const QByteArray output = shell(f.path(), R"sql(
insert into shoulu(domain, baidu, baidu1, baidu7, baidu30, baidu360, baidudomain, baiduindex,
    baiduisfirst, yyyy, mm, dd, searchtime)
    values ('A.COM', 777, 0, 0, 0, 0, 0, '2024-03-01 00:00:00', 1, 2024, 3, 5, '2024-03-05 20:00:00');
insert into answer(shoulu_id, kind, outcome, status)
    with k(v) as (values (0), (1), (2), (3), (4), (5), (6))
    select last_insert_rowid(), v, 'blocked', 403 from k;
insert into shoulu(domain, baidu, yyyy, mm, dd, searchtime)
    values ('d.com', 5, 2024, 3, 6, '2024-03-06 10:00:00');
insert into shoulu(domain, baidu, searchtime) values ('d.com', 6, '2024-03-07 10:00:00');
insert into shoulu(domain, baidu, searchtime) values ('d.com', 7, '2024-03-08 10:00:00');
insert into shoulu(domain, baidu, yyyy, mm, dd, searchtime)
    values ('d.com', 8, '', '', '', '2024-03-07 11:00:00');
insert into domain(domain) values ('D.com');
update shoulu set baidu = 999 where domain = 'b.com' and dd = 4;
delete from shoulu where id = (select max(id) from shoulu where domain = 'c.com');
delete from answer where shoulu_id = (select max(id) from shoulu where domain = 'b.com');
delete from answer where kind = 2 and shoulu_id =
    (select max(id) from shoulu where domain = 'c.com' and dd = 4);
insert into answer(shoulu_id, kind, outcome, status)
    values ((select max(id) from shoulu where domain = 'b.com' and dd = 3), 7, 'read', 200);
delete from domain where domain = 'c.com';
select 'latest rows: ' || count(*) from latest_row where listed;
)sql");
    QVERIFY2(output.contains("latest rows: 3"), output.constData());

    FileStore store(f.path());
    QVERIFY(store.readsDerivedRows());
    compareWithLiteral(f.path(), store, {"a.com", "b.com", "c.com", "d.com", "A.com"});
    // Six outcomes, or eight, are not a row's outcomes.
    QVERIFY(store.dayHistory("b.com").value(1).answers.has_value());
    QVERIFY(!store.dayHistory("b.com").value(2).answers.has_value());
    QCOMPARE(store.latestRows().value(0).result.total, 8); // d.com, its greatest id
    QVERIFY(!store.overviewRow("c.com"));                  // rows, but no longer saved
    store.addDomain("c.com");                              // back in the list with its earlier rows
    compareWithLiteral(f.path(), store, {"c.com"});
    checkDerivedConsistent(f.path());
    checkFirstBuildKeepsThem(f.path(), {"a.com", "b.com", "C.com", "d.com"});
}

// Day copies of an earlier shape are set aside at opening, not dropped
// (dropping reads them whole), and emptied afterwards; the store reads
// its history meanwhile and its copies agree with it after.
void TestDerivedRows::copiesOfAnEarlierShapeSetAsideAndEmptied()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    for (int day = 1; day <= 12; ++day) {
        QueryResult r;
        r.total = day;
        f.store->appendRow("a.com", datetime::make(QDate(2024, 1, day), QTime(9, 0)), r);
    }
    f.store.reset();
    {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        derivedrows::drop(db);
        db.execute("create table day_row(k INTEGER PRIMARY KEY, id, domain, baidu);"
                   "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000)"
                   " insert into day_row(k, id, domain, baidu) select i, i, 'a.com', -1 from n");
    }
    FileStore store(f.path());
    QVERIFY(store.readsDerivedRows());
    auto retired = [&f] {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        SqlStatement find(db, "select 1 from sqlite_master where name = 'retired_day_row'");
        return SqlCursor(find).step();
    };
    QVERIFY(retired());
    compareWithLiteral(f.path(), store, {"a.com"});
    while (store.upkeep()) {
    }
    QVERIFY(!retired());
    compareWithLiteral(f.path(), store, {"a.com"});
    checkDerivedConsistent(f.path());
}

// Copying days is work for idle moments: while another program writes, a
// step gives up at once (the writer tries again after its next row)
// instead of waiting, and a store with nothing left to copy is not even
// locked for it.
void TestDerivedRows::daysCopiedOnlyWhenNoOneWaits()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    for (int day = 1; day <= 3; ++day)
        f.store->appendRow("a.com", datetime::make(QDate(2024, 1, day), QTime(9, 0)), {});
    f.store.reset();
    {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        derivedrows::drop(db);
    }
    FileStore store(f.path());
    QVERIFY(store.daysPending("a.com"));
    {
        // Shorter than the busy timeout: waiting would have succeeded.
        StoreHeldElsewhere holder(f.path(), std::chrono::milliseconds(1500));
        QVERIFY_THROWS_EXCEPTION(StoreError, store.upkeep());
    }
    QVERIFY(store.daysPending("a.com"));
    while (store.upkeep()) {
    }
    QVERIFY(!store.daysPending("a.com"));
    FileStore another(f.path());
    StoreHeldElsewhere holder(f.path(), std::chrono::milliseconds(300));
    QVERIFY(!another.upkeep());
}

// A store written before the derived rows existed (or where they were
// dropped) gets them when it is next opened, and they agree with its
// history; a later open keeps them.
void TestDerivedRows::storeWithoutDerivedRowsGetsThem()
{
    StoreFixture f;
    for (const char *d : {"a.com", "b.com"})
        f.store->addDomain(d);
    for (int day = 1; day <= 40; ++day) {
        QueryResult r;
        r.total = day;
        f.store->appendRow(day % 3 ? "a.com" : "B.com",
                           datetime::make(QDate(2024, 1, 1).addDays(day / 2), QTime(9, day)), r,
                           someAnswers(quint32(day)));
    }
    f.store.reset();
    {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        derivedrows::drop(db);
        // Written meanwhile by a program that knows nothing of them.
        db.execute("insert into shoulu(domain, baidu, yyyy, mm, dd, searchtime) values ('b.com', "
                   "4242, 2024, 2, 1, '2024-02-01 10:00:00')");
    }
    // Making them is long work for a long history; the caller hears of it
    // while it goes on, and not when there is nothing to make.
    int waited = 0;
    FileStore store(f.path(), [&waited] { ++waited; });
    QVERIFY(waited > 0);
    QVERIFY(store.readsDerivedRows());
    compareWithLiteral(f.path(), store, {"a.com", "b.com"});
    QCOMPARE(store.latestRows().value(0).result.total, 4242);
    // Each domain's days are copied afterwards, a few domains at a time;
    // a row stored meanwhile, on a day in the middle, is in them too.
    QVERIFY(store.daysPending("a.com"));
    QueryResult r;
    r.total = 5151;
    store.appendRow("a.com", datetime::make(QDate(2024, 1, 5), QTime(23, 0)), r, someAnswers(7));
    compareWithLiteral(f.path(), store, {"a.com", "b.com"});
    while (store.upkeep()) {
    }
    QVERIFY(!store.daysPending("a.com"));
    compareWithLiteral(f.path(), store, {"a.com", "b.com"});
    checkDerivedConsistent(f.path());
    waited = 0;
    FileStore again(f.path(), [&waited] { ++waited; });
    QCOMPARE(waited, 0);
}

// A row and its outcomes go in under the id the engine gives the row,
// however the other program declared the ids, even when the engine picks
// one at random because the greatest is taken.
void TestDerivedRows::rowsAppendedToStoresOfOtherPrograms_data()
{
    QTest::addColumn<QString>("idType");
    QTest::addColumn<QString>("firstId");
    QTest::newRow("counted ids") << "INTEGER PRIMARY KEY AUTOINCREMENT"
                                 << "1";
    QTest::newRow("plain key") << "INTEGER PRIMARY KEY"
                               << "1";
    QTest::newRow("greatest id taken") << "INTEGER PRIMARY KEY"
                                       << "9223372036854775807";
}

void TestDerivedRows::rowsAppendedToStoresOfOtherPrograms()
{
    QFETCH(QString, idType);
    QFETCH(QString, firstId);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.dat"));
    {
        SqlDatabase db(path, true);
        makeStoreByHand(db, idType, "TEXT");
        db.execute(QStringLiteral("insert into domain(domain) values ('a.com');"
                                  "insert into shoulu(id, domain, baidu, yyyy, mm, dd, searchtime)"
                                  " values (%1, 'a.com', 1, 2024, 3, 1, '2024-03-01 09:00:00')")
                       .arg(firstId)
                       .toUtf8()
                       .constData());
    }
    {
        FileStore store(path);
        QVERIFY(store.readsDerivedRows());
        for (int day = 2; day <= 4; ++day) {
            QueryResult r;
            r.total = day;
            store.appendRow("a.com", datetime::make(QDate(2024, 3, day), QTime(9, 0)), r,
                            someAnswers(quint32(day)));
        }
        const QList<HistoryRow> days = store.dayHistory("a.com");
        QCOMPARE(days.size(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(days[i].answers, std::optional(someAnswers(quint32(4 - i))));
        compareWithLiteral(path, store, {"a.com"});
        while (store.upkeep()) {
        }
    }
    checkDerivedConsistent(path);
}

// Outcomes another program wrote for a row: read when all seven are
// outcomes this program knows, with statuses in range; else the row has
// none, in the overview and the history alike.
void TestDerivedRows::outcomesOfOtherProgramsReadOnlyWhenWhole_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("read"); // the status read, or -1 for none
    QTest::newRow("as this program writes") << "'blocked'"
                                            << "403" << 403;
    QTest::newRow("negative status") << "'failed'"
                                     << "-7" << -7;
    QTest::newRow("greatest status") << "'read'"
                                     << "2147483647" << 2147483647;
    QTest::newRow("status beyond range") << "'read'"
                                         << "2147483648" << -1;
    QTest::newRow("status as text") << "'read'"
                                    << "'abc'" << -1;
    QTest::newRow("status with a fraction") << "'read'"
                                            << "2.5" << -1;
    QTest::newRow("name in capitals") << "'READ'"
                                      << "200" << -1;
    QTest::newRow("name with a separator") << "'re:ad'"
                                           << "200" << -1;
    QTest::newRow("unknown name") << "'fine'"
                                  << "200" << -1;
}

void TestDerivedRows::outcomesOfOtherProgramsReadOnlyWhenWhole()
{
    QFETCH(QString, outcome);
    QFETCH(QString, status);
    QFETCH(int, read);
    StoreFixture f;
    f.store->addDomain("a.com");
    f.store->appendRow("a.com", datetime::make(QDate(2024, 3, 1), QTime(9, 0)), QueryResult());
    {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        db.execute(QStringLiteral("insert into answer(shoulu_id, kind, outcome, status)"
                                  " with k(v) as (values (0), (1), (2), (3), (4), (5), (6))"
                                  " select (select max(id) from shoulu), v, %1, %2 from k")
                       .arg(outcome, status)
                       .toUtf8()
                       .constData());
    }
    for (const QList<HistoryRow> &rows : {f.store->latestRows(), f.store->dayHistory("a.com")}) {
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].answers.has_value(), read != -1);
        if (rows[0].answers)
            QCOMPARE(rows[0].answers->at(6).status, read);
    }
}

// The overview's order of times, whatever another program stored as a
// time: nothing, text that is no time, bytes, times longer than usual, and
// numbers (kept as numbers where the column was declared without text).
void TestDerivedRows::timesOfEveryKindOrderAsTheEngineOrdersThem_data()
{
    QTest::addColumn<QString>("timeType");
    QTest::addColumn<QStringList>("times");
    QTest::newRow("text, nothing, bytes") << "TEXT"
                                          << QStringList{"'2024-03-05 09:00:00'",
                                                         "null",
                                                         "'2024-03-05 09:00:00'",
                                                         "'2024-03-05 09:00:0'",
                                                         "x'01'",
                                                         "'2024-03-05 10:00:00'",
                                                         "''",
                                                         "'2024-03-05 09:00:00 '",
                                                         "x'0102'",
                                                         "null"};
    QTest::newRow("longer than usual")
        << "TEXT"
        << QStringList{"'2024-03-05 09:00:00.123456789'", "'2024-03-05 09:00:00.123456788'",
                       "'2024-03-05 09:00:00'"};
    QTest::newRow("numbers") << "DATETIME" << QStringList{"20240305", "'2024-03-05 09:00:00'",
                                                          "null",     "3.5",
                                                          "x'00'",    "20240305"};
}

void TestDerivedRows::timesOfEveryKindOrderAsTheEngineOrdersThem()
{
    QFETCH(QString, timeType);
    QFETCH(QStringList, times);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.dat"));
    {
        SqlDatabase db(path, true);
        makeStoreByHand(db, "INTEGER PRIMARY KEY AUTOINCREMENT", timeType);
        for (int i = 0; i < times.size(); ++i) {
            const QString domain = QStringLiteral("'d%1.com'").arg(i);
            db.execute(QStringLiteral("insert into domain(domain) values (%1); insert into "
                                      "shoulu(domain, baidu, searchtime) values (%1, %2, %3)")
                           .arg(domain)
                           .arg(i)
                           .arg(times[i])
                           .toUtf8()
                           .constData());
        }
    }
    FileStore store(path);
    QVERIFY(store.readsDerivedRows());
    compareWithLiteral(path, store, {});
}

// Opened read-only, a store without them cannot get them: the statements
// read the history itself, with the same results.
void TestDerivedRows::readOnlyStoreWithoutThemReadsTheHistory()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    for (int day = 1; day <= 35; ++day) {
        QueryResult r;
        r.total = day;
        f.store->appendRow("a.com", datetime::make(QDate(2024, 5, day % 28 + 1), QTime(9, day)), r);
    }
    f.store.reset();
    {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        derivedrows::drop(db);
    }
    std::unique_ptr<FileStore> opened;
    try {
        opened = std::make_unique<FileStore>(QStringLiteral("file:") + f.path() +
                                             QStringLiteral("?mode=ro"));
    } catch (const StoreOpenError &e) {
        QFAIL(e.what());
    }
    FileStore &store = *opened;
    QVERIFY(!store.readsDerivedRows());
    compareWithLiteral(f.path(), store, {"a.com"});
    QCOMPARE(store.dayHistory("a.com").size(), 28);
}

// A writer appending rows with their outcomes is killed at an arbitrary
// moment: the file is sound and the derived rows match what was committed.
void TestDerivedRows::killedWriterLeavesThemConsistent()
{
    StoreFixture f;
    f.store.reset();
    QProcess writer;
    writer.start(QCoreApplication::applicationDirPath() + "/store_writer", {f.path(), "answers"});
    QVERIFY(writer.waitForStarted());
    qint64 committed = 0;
    while (committed < 60 && writer.waitForReadyRead(10000)) {
        while (writer.canReadLine())
            committed = writer.readLine().trimmed().toLongLong();
    }
    QVERIFY(committed >= 60);
    writer.kill();
    QVERIFY(writer.waitForFinished());

    checkDerivedConsistent(f.path());
    FileStore store(f.path());
    compareWithLiteral(f.path(), store, {"kill.com"});
}

QTEST_GUILESS_MAIN(TestDerivedRows)
#include "tst_derivedrows.moc"
