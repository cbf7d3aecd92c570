/*
 * Tests the behaviour every Store kind must share. Each test opens a fresh store of the kind named
 * in its data row, writes domains and rows through Store methods and the fixture's addRow, and
 * reads them back through latestRows, dayHistory, chartRows, overviewRow, rowsOf, eachRow or plain
 * SQL sent through the fixture. The results are compared with values worked out by hand. The
 * helpers in the anonymous namespace build engine figures and answer records, and flatten rows
 * into lists that are easy to compare. The last tests copy whole stores between kinds and check
 * that the target reads exactly like the source.
 */
#include "support/StoreFixture.h"
#include "support/StoreKinds.h"
#include "support/StoreRows.h"

#include "query/Codec.h"
#include "query/DateTime.h"
#include "query/DomainList.h"
#include "store/CarriedFigures.h"
#include "store/CsvWriter.h"
#include "store/EngineFigureRows.h"
#include "store/ResultCells.h"
#include "store/RowKeeper.h"
#include "store/StoreCopy.h"

#include <QTest>

#include <limits>

// What every kind of store promises through Store, each test run on a file
// and on a PostgreSQL store alike.

namespace {

// Keeps the rows' order, so a comparison checks both which rows came back and the order the store
// returned them in.
QList<int> totalsOf(const QList<HistoryRow> &rows)
{
    QList<int> totals;
    for (const HistoryRow &row : rows)
        totals.append(row.result.total);
    return totals;
}

// One engine's five figures, counts from `first` on, each read unless its
// window is in `missed` (blocked there).
EngineFigures figuresOf(Engine engine, std::int64_t first, const QList<int> &missed = {})
{
    // Example: figuresOf(Engine::Sogou, 7, {1, 4}) gives counts 7 to 11 for windows 0 to 4, with
    // windows 1 and 4 marked Blocked 403 and the rest Read 200. The SQL check in
    // engineFiguresKeptWithTheRow reads these back as "sogou 1 8 blocked 403".
    EngineFigures e;
    e.engine = engine;
    for (int window = 0; window < IndexWindows; ++window) {
        EngineFigures::Figure &f = e.figures[std::size_t(window)];
        f.count = first + window;
        f.answer = missed.contains(window) ? AnswerRecord{AnswerOutcome::Blocked, 403}
                                           : AnswerRecord{AnswerOutcome::Read, 200};
    }
    return e;
}

// Every slot is Read 200, so that Baidu's outcomes never decide what a test about other figures
// sees.
AnswerRecords allRead()
{
    AnswerRecords records{};
    records.fill(AnswerRecord{AnswerOutcome::Read, 200});
    return records;
}

// The figures as shown: the count where obtained ("-" where not), with the
// hour of the row it was taken from.
QStringList shown(const EngineFigures &e)
{
    QStringList all;
    for (const EngineFigures::Figure &f : e.figures) {
        QString text = outcome::obtained(f.answer.outcome) ? QString::number(f.count) : "-";
        if (f.carried.isValid())
            text += f.carried.toString(QStringLiteral("@dd.HH"));
        all << text;
    }
    return all;
}

// Returns a default HistoryRow when no row has that domain, so a missing domain fails the
// comparison instead of indexing out of range. The match is exact and case-sensitive.
HistoryRow rowOf(const QList<HistoryRow> &rows, const QString &domain)
{
    for (const HistoryRow &row : rows) {
        if (row.domain == domain)
            return row;
    }
    return {};
}

// Collects rows in the order eachRow visits them. The tests expect that order to be the order in
// which the rows were appended.
QList<HistoryRow> everyRow(Store &store)
{
    QList<HistoryRow> rows;
    store.eachRow([&rows](const HistoryRow &row) { rows << row; });
    return rows;
}

} // namespace

// QtTest runs the private slots in the order they are declared. Each X_data slot supplies the rows
// that X runs once for; most of them take only the store kinds through storeKindTable.
class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void addDomainLooksUpAsGivenAndStoresTrimmed_data();
    void addDomainLooksUpAsGivenAndStoresTrimmed();
    void loadDomainOrderAndText_data() { storeKindTable(); }
    void loadDomainOrderAndText();
    void loadDomainOnEmptyListKeepsText_data() { storeKindTable(); }
    void loadDomainOnEmptyListKeepsText();
    void quotingCharactersAreData_data();
    void quotingCharactersAreData();
    void rolledBackSaveKeepsList_data() { storeKindTable(); }
    void rolledBackSaveKeepsList();
    void saveOverAnotherProgramsSaveChangesNothing_data() { storeKindTable(); }
    void saveOverAnotherProgramsSaveChangesNothing();
    void transactionsCommitOrLeaveNothing_data() { storeKindTable(); }
    void transactionsCommitOrLeaveNothing();
    void settingsLast_data() { storeKindTable(); }
    void settingsLast();
    void rowRoundTrip_data() { storeKindTable(); }
    void rowRoundTrip();
    void answersKeptBesideTheRow_data() { storeKindTable(); }
    void answersKeptBesideTheRow();
    void rowAndOutcomesStandOrFallTogether_data() { storeKindTable(); }
    void rowAndOutcomesStandOrFallTogether();
    void latestRowPerSavedDomain_data() { storeKindTable(); }
    void latestRowPerSavedDomain();
    void latestOrderBreaksTiesByNewerId_data() { storeKindTable(); }
    void latestOrderBreaksTiesByNewerId();
    void deleteHidesHistoryUntilReadded_data() { storeKindTable(); }
    void deleteHidesHistoryUntilReadded();
    void dayHistoryKeepsLastRowOfEachDay_data() { storeKindTable(); }
    void dayHistoryKeepsLastRowOfEachDay();
    void queryTimeDecidesTheDay_data() { storeKindTable(); }
    void queryTimeDecidesTheDay();
    void chartKeepsThirtyNewestDays_data();
    void chartKeepsThirtyNewestDays();
    void lettercaseIsIgnoredEverywhere_data() { storeKindTable(); }
    void lettercaseIsIgnoredEverywhere();
    void latestObtainedCountsRowsKeptBeforeOutcomes_data();
    void latestObtainedCountsRowsKeptBeforeOutcomes();
    void overviewCarriesRowsKeptBeforeOutcomes_data();
    void overviewCarriesRowsKeptBeforeOutcomes();
    void alertsKeptOnceADomainRuleAndDay_data() { storeKindTable(); }
    void alertsKeptOnceADomainRuleAndDay();
    void engineFiguresKeptWithTheRow_data() { storeKindTable(); }
    void engineFiguresOutsideACountAreNone_data() { storeKindTable(); }
    void engineFiguresOutsideACountAreNone();
    void engineFiguresKeptWithTheRow();
    void rowAndEngineFiguresStandOrFallTogether_data();
    void rowAndEngineFiguresStandOrFallTogether();
    void storeWithoutEngineFiguresGetsThem_data() { storeKindTable(); }
    void storeWithoutEngineFiguresGetsThem();
    void engineFiguresCarriedLikeBaidus_data() { storeKindTable(); }
    void engineFiguresCarriedLikeBaidus();
    void overviewTakesEachFigureFromItsOwnRow_data() { storeKindTable(); }
    void overviewTakesEachFigureFromItsOwnRow();
    void enginesPreviousTotals_data() { storeKindTable(); }
    void enginesPreviousTotals();
    void copyKeepsEngineFigures_data();
    void copyKeepsEngineFigures();
    void copyFailingMidwayLeavesTheTargetEmpty_data();
    void copyFailingMidwayLeavesTheTargetEmpty();
};

// Each data row lists the texts added one by one and the list expected back. Example:
// "Example.com" then "EXAMPLE.COM" stores only the first, because lookup ignores ASCII case.
// "Ä.com" and "ä.com" are both kept, because the case folding covers only ASCII. " a.com" is
// looked up as given, so it does not match "a.com", yet it is trimmed when stored, which leaves
// two equal entries.
void TestStore::addDomainLooksUpAsGivenAndStoresTrimmed_data()
{
    addStoreKindColumn();
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("stored");
    storeKindRows([](auto newRow) {
        newRow("same text twice") << QStringList{"a.com", "a.com"} << QStringList{"a.com"};
        newRow("other letter case")
            << QStringList{"Example.com", "EXAMPLE.COM"} << QStringList{"Example.com"};
        newRow("letters beyond ASCII keep their case")
            << QStringList{"Ä.com", "ä.com"} << QStringList{"Ä.com", "ä.com"};
        newRow("leading blank stores again")
            << QStringList{"a.com", " a.com"} << QStringList{"a.com", "a.com"};
        newRow("trimmed on store") << QStringList{"\t b.com \r\n"} << QStringList{"b.com"};
        newRow("empty text") << QStringList{"", ""} << QStringList{""};
        newRow("non-ascii") << QStringList{"中文.com", "中文.com"} << QStringList{"中文.com"};
    });
}

void TestStore::addDomainLooksUpAsGivenAndStoresTrimmed()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(QStringList, added);
    QFETCH(QStringList, stored);
    // First adds one text at a time, then replaces the whole list with the same texts. Both ways
    // must give the same stored list, so addDomain and replaceDomains follow the same duplicate
    // and trimming rules.
    for (const QString &domain : added)
        s->addDomain(domain);
    QCOMPARE(s->domains(), stored);
    s->replaceDomains(added);
    QCOMPARE(s->domains(), stored);
    s->clearDomains();
    QVERIFY(s->domains().isEmpty());
}

void TestStore::loadDomainOrderAndText()
{
    TALVEXA_STORE_OF_KIND(s);
    for (const char *d : {"c.com", "a.com", "b.com"})
        s->addDomain(QString::fromLatin1(d));
    // The box starts with a stale item, which load must drop. The loaded items keep the store's
    // order, c, a, b, and the text ends up as "b.com", the last item loaded.
    PlainDomainList box({"stale"});
    box.load(s->domains());
    QCOMPARE(box.items(), (QStringList{"c.com", "a.com", "b.com"}));
    QCOMPARE(box.text(), QStringLiteral("b.com"));
}

void TestStore::loadDomainOnEmptyListKeepsText()
{
    TALVEXA_STORE_OF_KIND(s);
    // Loading an empty list clears the items but leaves the typed text untouched.
    PlainDomainList box({"stale"}, QStringLiteral("typed.com"));
    box.load(s->domains());
    QVERIFY(box.items().isEmpty());
    QCOMPARE(box.text(), QStringLiteral("typed.com"));
}

void TestStore::quotingCharactersAreData_data()
{
    addStoreKindColumn();
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("lookalike");
    // Each domain is paired with a lookalike that a LIKE pattern or broken quoting would confuse
    // it with. Example: "a%.com" against "ab.com", and "a_c.com" against "abc.com", since % and _
    // are wildcards in SQL LIKE patterns. The other rows carry quotes, semicolons, comment dashes,
    // a placeholder and a backslash, and each must stay plain text.
    storeKindRows([](auto newRow) {
        newRow("single quote") << "it's.com"
                               << "its.com";
        newRow("closing quote and or") << "x' or '1'='1"
                                       << "x";
        newRow("double quote") << "a\"b.com"
                               << "ab.com";
        newRow("percent") << "a%.com"
                          << "ab.com";
        newRow("underscore") << "a_c.com"
                             << "abc.com";
        newRow("semicolon and delete") << "a.com'; delete from shoulu; --"
                                       << "a.com";
        newRow("semicolon and drop") << "a.com'; drop table shoulu; --"
                                     << "a.com";
        newRow("comment") << "a.com--"
                          << "a.com";
        newRow("placeholder") << "$1.com"
                              << "a.com";
        newRow("backslash") << "a\\'.com"
                            << "a\\.com";
    });
}

void TestStore::quotingCharactersAreData()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(QString, domain);
    QFETCH(QString, lookalike);
    // The lookalike is added first, so it is also listed first. Both rows fall on the same day
    // with totals 10 and 20, so a history for the domain that held 20, or held two rows, would
    // show the lookalike leaking in.
    s->addDomain(lookalike);
    s->addDomain(domain);
    s->addDomain(domain); // found, not stored twice
    addRow(s.store(), runFor(codec::toCp936(domain), at(2020, 1, 1), 10));
    addRow(s.store(), runFor(codec::toCp936(lookalike), at(2020, 1, 1), 20));

    QCOMPARE(s->domains(), (QStringList{lookalike, domain}));
    const QList<HistoryRow> history = s->dayHistory(domain);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history[0].domain, domain);
    QCOMPARE(history[0].result.total, 10);
    QCOMPARE(s->chartRows(domain).size(), 1);
    // Both domains are saved and each has one row, so the overview holds exactly two rows.
    QCOMPARE(s->latestRows().size(), 2);
}

void TestStore::rolledBackSaveKeepsList()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    s->addDomain("b.com");
    // The refusal makes the insert of "bad.com" fail halfway through the new list. The StoreError
    // has to name the refusal, and the list must read exactly as it did before the call.
    s.refuseInserts("domain", "new.domain = 'bad.com'");
    try {
        s->replaceDomains({"c.com", "bad.com", "d.com"});
        QFAIL("no error");
    } catch (const StoreError &e) {
        QVERIFY2(QByteArray(e.what()).contains("refused"), e.what());
    }
    QCOMPARE(s->domains(), (QStringList{"a.com", "b.com"}));

    // "C.COM" is dropped as a case duplicate of "c.com", while the empty text is kept as an entry
    // of its own.
    s->replaceDomains({"c.com", "C.COM", "", "d.com"});
    QCOMPARE(s->domains(), (QStringList{"c.com", "", "d.com"}));
}

// A list saved over the one it was read as: another program's save in
// between wins, and this one changes nothing.
void TestStore::saveOverAnotherProgramsSaveChangesNothing()
{
    // replaceDomainsIf writes only when the stored list still equals the one passed as read, and
    // returns whether it wrote. "other", opened on the same place, saves first, so the second save
    // sees a changed list and returns false. The third call starts from the current list and
    // succeeds: "MINE.COM" is dropped as a duplicate and " b.com" is trimmed, all visible through
    // the other connection.
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    const QStringList read = s->domains();
    const std::unique_ptr<Store> other = s.open();
    QVERIFY(other->replaceDomainsIf(read, {"other.com"}));
    QVERIFY(!s->replaceDomainsIf(read, {"mine.com", "a.com"}));
    QCOMPARE(s->domains(), QStringList{"other.com"});
    QVERIFY(s->replaceDomainsIf({"other.com"}, {"mine.com", "MINE.COM", " b.com"}));
    QCOMPARE(other->domains(), (QStringList{"mine.com", "b.com"}));
}

void TestStore::transactionsCommitOrLeaveNothing()
{
    TALVEXA_STORE_OF_KIND(s);
    {
        // A Transaction left without commit is rolled back when it goes out of scope, so
        // "left.com" never lands. While it is open, starting a second one throws.
        Store::Transaction left(s.store());
        s->addDomain("left.com");
        // One at a time.
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::Transaction(s.store()));
    }
    QVERIFY(s->domains().isEmpty());
    {
        // After commit, both the domain and the setting are there, and the setting is read through
        // a freshly opened store. Calls made outside any transaction keep working afterwards.
        Store::Transaction kept(s.store());
        s->addDomain("kept.com");
        s->setSetting("client", "classic");
        kept.commit();
    }
    QCOMPARE(s->domains(), QStringList{"kept.com"});
    QCOMPARE(s.open()->settings().value("client"), QStringLiteral("classic"));
    s->addDomain("after.com");
    QCOMPARE(s->domains(), (QStringList{"kept.com", "after.com"}));
}

// Settings outlive the connection.
void TestStore::settingsLast()
{
    TALVEXA_STORE_OF_KIND(s);
    QVERIFY(s->settings().isEmpty());
    // The second setSetting for "agent" overwrites the first. Unsetting a key that was never set
    // raises no error. Reopening the store shows that only what was stored comes back.
    s->setSetting("client", "classic");
    s->setSetting("agent", "A/1");
    s->setSetting("agent", "A/2");
    s->setSetting("empty", "");
    s->unsetSetting("client");
    s->unsetSetting("never set");
    s.reopen();
    const QHash<QString, QString> read = s->settings();
    QCOMPARE(read, (QHash<QString, QString>{{"agent", "A/2"}, {"empty", ""}}));
    // An empty value reads back as an empty string, not a null one.
    QVERIFY(!read.value("empty").isNull());
}

void TestStore::rowRoundTrip()
{
    TALVEXA_STORE_OF_KIND(s);
    // The domain is saved plainly, while the run carries it Cp936-encoded with blanks around it;
    // the stored row must read back trimmed as "中文.com". The leap day at 23:59:58 must give yyyy
    // 2024, mm 2, dd 29 from the query time. The counts -1, 0 and int32 max test the edges of the
    // range.
    s->addDomain(QStringLiteral("中文.com"));
    QueryRun run;
    run.currentDomain = codec::toCp936(u" 中文.com\t");
    run.queryTime = at(2024, 2, 29, 23, 59, 58);
    run.result.total = -1;
    run.result.lastDay = 0;
    run.result.lastWeek = std::numeric_limits<std::int32_t>::max();
    run.result.lastMonth = 30;
    run.result.lastYear = 360;
    run.result.backlinks = -1;
    run.result.snapshotDate = datetime::noSnapshot();
    run.result.homePageFirst = true;
    addRow(s.store(), run);

    const QList<HistoryRow> rows = s->latestRows();
    QCOMPARE(rows.size(), 1);
    const HistoryRow &row = rows[0];
    QCOMPARE(row.domain, QStringLiteral("中文.com"));
    QCOMPARE(row.result, run.result);
    QCOMPARE(row.yyyy, 2024);
    QCOMPARE(row.mm, 2);
    QCOMPARE(row.dd, 29);
    QCOMPARE(row.searchtime, run.queryTime);

    // The zero date-time of a slot that never got an answer reads back too.
    QueryRun fresh;
    // A default QueryRun stores a snapshot date that reads back as datetime::zero(). The domain is
    // saved only after its row is added, and the history still finds the row.
    fresh.currentDomain = codec::toCp936(u"中");
    fresh.queryTime = at(2024, 3, 1);
    addRow(s.store(), fresh);
    s->addDomain(QStringLiteral("中"));
    QCOMPARE(s->dayHistory(QStringLiteral("中")).value(0).result.snapshotDate, datetime::zero());

    // A row with its outcomes, the smallest count among its figures.
    QueryResult r = run.result;
    // The lowest int32 value and the zero snapshot date must also round-trip. Each of the seven
    // answer slots gets a different outcome, AnswerOutcome(0) to (6), with status 200 to 206, so
    // every outcome value is written once.
    r.lastMonth = std::numeric_limits<std::int32_t>::min();
    r.snapshotDate = datetime::zero();
    AnswerRecords answers{};
    for (int k = 0; k < 7; ++k)
        answers[std::size_t(k)] = AnswerRecord{AnswerOutcome(k), 200 + k};
    s->appendRow(QStringLiteral(" 中文.com\t"), run.queryTime, r, answers);
    // With kind 0, latestObtained must return this newest row, whose id equals newestRowId, with
    // the trimmed domain and all answers intact.
    const std::optional<HistoryRow> obtained = s->latestObtained(QStringLiteral("中文.com"), 0);
    QVERIFY(obtained);
    QCOMPARE(obtained->id, s->newestRowId());
    QCOMPARE(obtained->domain, QStringLiteral("中文.com"));
    QCOMPARE(obtained->result, r);
    QCOMPARE(obtained->yyyy, 2024);
    QCOMPARE(obtained->mm, 2);
    QCOMPARE(obtained->dd, 29);
    QCOMPARE(obtained->searchtime, run.queryTime);
    QCOMPARE(obtained->answers, std::optional(answers));
    // Any tool reads the outcomes as plain rows; a reason only where one
    // was given.
    answers[4].detail = QStringLiteral("Operation timed out");
    s->appendRow(QStringLiteral("中文.com"), run.queryTime, r, answers);
    // The outcomes are stored as words 0 to 6: read, current, none, blocked, failed, unrecognised,
    // not asked. coalesce turns a detail that was never given into "-", so only slot 4 shows its
    // reason.
    QCOMPARE(s.query(QStringLiteral("select kind || ' ' || outcome || ' ' || coalesce(detail, '-')"
                                    " from answer where shoulu_id = %1 order by kind")
                         .arg(s->newestRowId())),
             (QStringList{"0 read -", "1 current -", "2 none -", "3 blocked -",
                          "4 failed Operation timed out", "5 unrecognised -", "6 not asked -"}));
}

void TestStore::answersKeptBesideTheRow()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    AnswerRecords records{};
    for (int k = 0; k < 7; ++k)
        records[std::size_t(k)] = AnswerRecord{AnswerOutcome(k % 6), 200 + k};
    records[4] = AnswerRecord{AnswerOutcome::Blocked, 429};
    s->appendRow("a.com", at(2020, 1, 1), QueryResult{}, records);
    addRow(s.store(), runFor("a.com", at(2020, 1, 2), 3)); // stored without outcomes
    // The history comes newest day first. history[0] is the 2 January row, stored without
    // outcomes, so its answers are nullopt rather than an empty set; history[1] is the row with
    // the records.
    const QList<HistoryRow> history = s->dayHistory("a.com");
    QCOMPARE(history.size(), 2);
    QVERIFY(!history[0].answers.has_value());
    QCOMPARE(history[1].answers, std::optional(records));
    QCOMPARE(s->chartRows("a.com").value(1).answers, std::optional(records));

    // Any tool reads them as plain rows beside the row's id.
    QCOMPARE(s.query("select kind || ' ' || outcome || ' ' || status from answer where shoulu_id"
                     " = (select min(id) from shoulu) order by kind"),
             (QStringList{"0 read 200", "1 current 201", "2 none 202", "3 blocked 203",
                          "4 blocked 429", "5 unrecognised 205", "6 read 206"}));
}

void TestStore::rowAndOutcomesStandOrFallTogether()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    // Refusing only kind 4 makes appendRow fail after the row and its earlier outcomes were
    // written. Nothing may remain afterwards, neither in the history nor among the raw rows.
    s.refuseInserts("answer", "new.kind = 4");
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             s->appendRow("a.com", at(2020, 1, 1), QueryResult{}, AnswerRecords{}));
    QVERIFY(s->dayHistory("a.com").isEmpty());
    QVERIFY(s->rowsOf("a.com").isEmpty());
    // The next row gets its own outcomes, nothing of the refused one.
    s.allowInserts("answer");
    AnswerRecords blocked{};
    blocked.fill(AnswerRecord{AnswerOutcome::Blocked, 403});
    s->appendRow("a.com", at(2020, 1, 2), QueryResult{}, blocked);
    QCOMPARE(s->dayHistory("a.com").value(0).answers, std::optional(blocked));
    QCOMPARE(s->rowsOf("a.com").value(0).answers, std::optional(blocked));
    // Seven answers in all: the blocked row's seven and none of the refused row's.
    QCOMPARE(s.query("select count(*) from answer"), QStringList{"7"});
}

void TestStore::latestRowPerSavedDomain()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    s->addDomain("b.com");
    addRow(s.store(), runFor("a.com", at(2020, 1, 1), 1));
    addRow(s.store(), runFor("b.com", at(2020, 1, 2), 2));
    addRow(s.store(), runFor("a.com", at(2020, 1, 3), 3));
    addRow(s.store(), runFor("gone.com", at(2020, 1, 4), 4)); // not saved
    // The latest row of a domain is its greatest id even when an older
    // query time was stored after it.
    addRow(s.store(), runFor("b.com", at(2019, 1, 1), 5));
    // latestRows gives one row per saved domain, taken from its greatest id. a.com gets total 3
    // and b.com gets 5 from the 2019 row. gone.com has rows but is not saved, so it is left out.
    // a.com comes first because its query time, 2020-01-03, is newer than b.com's 2019 time.
    QCOMPARE(totalsOf(s->latestRows()), (QList<int>{3, 5}));
}

void TestStore::latestOrderBreaksTiesByNewerId()
{
    TALVEXA_STORE_OF_KIND(s);
    const QDateTime batch = at(2021, 5, 6, 7, 8, 9);
    for (const char *d : {"a.com", "b.com", "c.com"}) {
        s->addDomain(d);
        // The total is the first letter's character code, which is why the expected list writes
        // 'c', 'b', 'a'. d.com's row is one second newer, so it comes first. The three rows that
        // share a time are ordered by id, newest first.
        addRow(s.store(), runFor(d, batch, int(d[0])));
    }
    s->addDomain("d.com");
    addRow(s.store(), runFor("d.com", at(2021, 5, 6, 7, 8, 10), 1));
    QCOMPARE(totalsOf(s->latestRows()), (QList<int>{1, 'c', 'b', 'a'}));
}

void TestStore::deleteHidesHistoryUntilReadded()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    addRow(s.store(), runFor("a.com", at(2020, 1, 1), 1));
    // clearDomains hides the rows without deleting them. Re-adding the domain as "A.COM" brings
    // them back, because matching ignores ASCII case.
    s->clearDomains();
    QVERIFY(s->latestRows().isEmpty());
    QVERIFY(s->dayHistory("a.com").isEmpty());
    QVERIFY(s->chartRows("a.com").isEmpty());
    s->addDomain("A.COM");
    QCOMPARE(s->latestRows().size(), 1);
    QCOMPARE(s->dayHistory("a.com").size(), 1);
    QCOMPARE(s->chartRows("a.com").size(), 1);
}

void TestStore::dayHistoryKeepsLastRowOfEachDay()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    addRow(s.store(), runFor("a.com", at(2020, 1, 1, 9), 1));
    addRow(s.store(), runFor("a.com", at(2020, 1, 1, 18), 2));
    addRow(s.store(), runFor("a.com", at(2020, 1, 2, 8), 3));
    // Appended last on the 1st, though its time is earlier.
    addRow(s.store(), runFor("a.com", at(2020, 1, 1, 7), 4));
    // On 1 January the rows with totals 1, 2 and 4 share the day, and the one appended last, total
    // 4, is kept even though its time of 07:00 is the earliest. Newest day first, this gives {3,
    // 4}. The overview takes the greatest id overall, which is again total 4.
    QCOMPARE(totalsOf(s->dayHistory("a.com")), (QList<int>{3, 4}));
    QCOMPARE(totalsOf(s->chartRows("a.com")), (QList<int>{3, 4}));
    QCOMPARE(totalsOf(s->latestRows()), (QList<int>{4}));
    // Trimmed on store, not on lookup.
    QVERIFY(s->dayHistory(" a.com").isEmpty());
}

void TestStore::queryTimeDecidesTheDay()
{
    // A batch started before midnight stores every row under its start day.
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    s->addDomain("b.com");
    // One second before the new year: every row of the batch must keep the day, month and year of
    // this start time.
    const QDateTime start = at(2020, 12, 31, 23, 59, 59);
    addRow(s.store(), runFor("a.com", start, 1));
    addRow(s.store(), runFor("b.com", start, 2));
    const QList<HistoryRow> rows = s->latestRows();
    QCOMPARE(rows.size(), 2);
    for (const HistoryRow &row : rows) {
        QCOMPARE(row.yyyy, 2020);
        QCOMPARE(row.mm, 12);
        QCOMPARE(row.dd, 31);
        QCOMPARE(row.searchtime, start);
    }
}

void TestStore::chartKeepsThirtyNewestDays_data()
{
    addStoreKindColumn();
    QTest::addColumn<int>("days");
    storeKindRows([](auto newRow) {
        // 31 and 35 days go past the chart's 30; 5 days stays under it.
        newRow("31 days") << 31;
        newRow("35 days") << 35;
        newRow("5 days") << 5;
    });
}

void TestStore::chartKeepsThirtyNewestDays()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(int, days);
    s->addDomain("a.com");
    const QDate first(2020, 1, 30);
    // Day i gets total i, starting on 30 January, so the totals also give each row's place in
    // time.
    for (int i = 0; i < days; ++i)
        addRow(s.store(), runFor("a.com", datetime::make(first.addDays(i), QTime(10, 0)), i));
    const QList<HistoryRow> history = s->dayHistory("a.com");
    const QList<HistoryRow> chart = s->chartRows("a.com");
    QCOMPARE(history.size(), days);
    // Example, days = 35: the chart keeps 30 rows, from total 34 down to 35 - 30 = 5, the same as
    // the first 30 rows of the history. newestDays(3) returns its rows oldest first, {32, 33, 34}.
    QCOMPARE(chart.size(), qMin(days, 30));
    QCOMPARE(chart.first().result.total, days - 1);
    QCOMPARE(chart.last().result.total, days - chart.size());
    QCOMPARE(chart, history.mid(0, chart.size()));
    QCOMPARE(totalsOf(s->newestDays("a.com", 3)), (QList<int>{days - 3, days - 2, days - 1}));
}

void TestStore::lettercaseIsIgnoredEverywhere()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("Mixed.com");
    addRow(s.store(), runFor("MIXED.COM", at(2020, 1, 1), 1));
    addRow(s.store(), runFor("mixed.com", at(2020, 1, 2), 2));
    QCOMPARE(totalsOf(s->latestRows()), (QList<int>{2}));
    // Rows written as "MIXED.COM" and "mixed.com" both belong to the saved "Mixed.com" and to a
    // lookup of "mIxEd.CoM", newest day first.
    QCOMPARE(totalsOf(s->dayHistory("mIxEd.CoM")), (QList<int>{2, 1}));
}

// Rows, oldest first: a total and how it was kept ("old": before outcomes
// were kept, "read" or "blocked": with its outcomes).
void TestStore::latestObtainedCountsRowsKeptBeforeOutcomes_data()
{
    addStoreKindColumn();
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("total"); // -2: none obtained
    storeKindRows([](auto newRow) {
        // Traced: in "5000 read, -1 old, 0 blocked", the blocked row blocks the total's slot and
        // the old row holds the failure value -1, so the read row's 5000 wins. In "6000 read, 5000
        // old, 0 blocked", the old row is newer and its 5000 is not the failure value, so it
        // counts as obtained.
        newRow("an old row, then a refused one") << QStringList{"5000 old", "0 blocked"} << 5000;
        newRow("an old row not read, then a refused one")
            << QStringList{"5000 read", "-1 old", "0 blocked"} << 5000;
        newRow("a read row after an old one")
            << QStringList{"5000 old", "6000 read", "0 blocked"} << 6000;
        newRow("an old row after a read one")
            << QStringList{"6000 read", "5000 old", "0 blocked"} << 5000;
        newRow("only refused") << QStringList{"0 blocked", "0 blocked"} << -2;
    });
}

void TestStore::latestObtainedCountsRowsKeptBeforeOutcomes()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(QStringList, rows);
    QFETCH(int, total);
    s->addDomain("a.com");
    int day = 1;
    for (const QString &r : std::as_const(rows)) {
        const QStringList parts = r.split(u' ');
        QueryResult result;
        result.total = parts[0].toInt();
        // Rows fall on 1, 2 and 3 December 2026 at 09:00, one day each, in list order.
        const QDateTime time = datetime::make(QDate(2026, 12, day++), QTime(9, 0));
        if (parts[1] == u"old") {
            s->appendRow("a.com", time, result);
            continue;
        }
        AnswerRecords answers{};
        answers.fill({AnswerOutcome::Read, 200});
        // Only slot 0, the total's, is blocked. The other slots stay Read, so what decides is the
        // total's own outcome.
        if (parts[1] == u"blocked")
            answers[0] = {AnswerOutcome::Blocked, 403};
        s->appendRow("a.com", time, result, answers);
    }
    // Kind 0 asks for the total. An empty result is turned into -2 to match the data column.
    const std::optional<HistoryRow> found = s->latestObtained("a.com", 0, {});
    QCOMPARE(found ? found->result.total : -2, total);
}

// Rows kept before outcomes were, then an attempt refused today: the
// overview shows what the old rows obtained (each figure from the latest
// one where it is not the failure value), whether the overview's copies
// were kept row by row or made from the history when the store was opened.
void TestStore::overviewCarriesRowsKeptBeforeOutcomes_data()
{
    addStoreKindColumn();
    QTest::addColumn<bool>("madeOnOpening");
    storeKindRows([](auto newRow) {
        newRow("kept row by row") << false;
        newRow("made on opening") << true;
    });
}

void TestStore::overviewCarriesRowsKeptBeforeOutcomes()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(bool, madeOnOpening);
    s->addDomain("a.com");
    const QDateTime first = datetime::make(QDate(2026, 12, 1), QTime(9, 0));
    const QDateTime second = datetime::make(QDate(2026, 12, 2), QTime(9, 0));
    QueryResult older;
    // Three rows follow. The first has every figure. The second lacks the week's count and the
    // snapshot. The third is refused outright: every count is -1, there is no snapshot, and every
    // outcome is Blocked. The expected overview takes each figure from the newest row that has it,
    // so only the week's count and the snapshot come from the first row.
    older.total = 4000;
    older.lastDay = 40;
    older.lastWeek = 400;
    older.lastMonth = 1400;
    older.lastYear = 3000;
    older.backlinks = 12;
    older.snapshotDate = datetime::make(QDate(2026, 11, 30));
    older.homePageFirst = false;
    s->appendRow("a.com", first, older);
    // The week's count and the snapshot were not had: kept as the failure
    // value and the zero day.
    QueryResult old = older;
    old.total = 5000;
    old.lastDay = 50;
    old.lastWeek = -1;
    old.lastMonth = 1500;
    old.lastYear = 3100;
    old.backlinks = 13;
    old.snapshotDate = datetime::zero();
    old.homePageFirst = true;
    s->appendRow("a.com", second, old);
    QueryResult refused;
    for (int k = 0; k < QueryResult::CountKinds; ++k)
        refused.setCount(k, -1);
    refused.snapshotDate = datetime::noSnapshot();
    AnswerRecords blocked{};
    blocked.fill(AnswerRecord{AnswerOutcome::Blocked, 403});
    s->appendRow("a.com", datetime::make(QDate(2026, 12, 3), QTime(9, 0)), refused, blocked);
    // Dropping latest_row and reopening makes the store build its overview copy again from the
    // history. The same values must come out as when the copy was kept row by row.
    if (madeOnOpening) {
        s.execute("drop table latest_row");
        s.reopen();
    }

    const QList<HistoryRow> latest = s->latestRows();
    QCOMPARE(latest.size(), 1);
    for (const HistoryRow &row : {latest.first(), s->overviewRow("a.com").value()}) {
        QCOMPARE(row.result.total, 5000);
        QCOMPARE(row.result.lastDay, 50);
        QCOMPARE(row.result.lastWeek, 400);
        QCOMPARE(row.result.lastMonth, 1500);
        QCOMPARE(row.result.lastYear, 3100);
        QCOMPARE(row.result.backlinks, 13);
        QCOMPARE(row.result.snapshotDate, older.snapshotDate);
        QCOMPARE(row.result.homePageFirst, true);
        for (int k = 0; k < AnswersPerDomain; ++k) {
            QVERIFY2(carriedfigures::obtained(row, k), qPrintable(QString::number(k)));
            const bool fromFirst =
                k == int(QueryKind::IndexedWeek) || k == int(QueryKind::Snapshot);
            // carried[k] holds the query time of the row that figure k was taken from. Here that
            // is the first row for the week's count and the snapshot, and the second row for
            // everything else.
            QCOMPARE(row.carried[std::size_t(k)], fromFirst ? first : second);
        }
        // The previous total is the first day's 4000, the latest earlier day that obtained one.
        QCOMPARE(row.previousTotal, std::optional<std::int32_t>(4000));
        QCOMPARE(row.previousDay, first.date());
    }
}

void TestStore::alertsKeptOnceADomainRuleAndDay()
{
    TALVEXA_STORE_OF_KIND(s);
    s->prepareAlerts();
    // A second prepareAlerts must leave things as they were. An empty alert table reports a newest
    // id of 0.
    s->prepareAlerts(); // made once
    QVERIFY(s->keepsAlerts());
    QCOMPARE(s->newestAlertId(), 0);
    auto alert = [](const char *domain, const char *rule, const QDateTime &created) {
        AlertRecord a;
        a.shouluId = 7;
        a.domain = QString::fromUtf8(domain);
        a.rule = QString::fromUtf8(rule);
        a.detail = QStringLiteral("总数下降 50%");
        a.created = created;
        return a;
    };
    QCOMPARE(s->addAlert(alert("a.com", "drop", at(2024, 1, 1, 9))), true);
    // One a domain, rule and day, letter case ignored.
    QCOMPARE(s->addAlert(alert("A.com", "drop", at(2024, 1, 1, 18))), false);
    QCOMPARE(s->addAlert(alert("a.com", "rise", at(2024, 1, 1, 18))), true);
    QCOMPARE(s->addAlert(alert("a.com", "drop", at(2024, 1, 2, 9))), true);
    QCOMPARE(s->newestAlertId(), 3);
    s->markAlertDelivered(1, "mail", at(2024, 1, 1, 10));
    // For each alert and channel only the first delivery time is kept, so "mail" keeps 10:00.
    s->markAlertDelivered(1, "mail", at(2024, 1, 1, 11)); // the first stays
    s->markAlertDelivered(1, "Robot", at(2024, 1, 1, 10));
    s->markAlertSent(1, at(2024, 1, 1, 12));
    QCOMPARE(s->alertChannels(1), (QStringList{"Robot", "mail"}));
    QVERIFY(s->alertDeliveries(1).contains(QPair<QString, QDateTime>{"mail", at(2024, 1, 1, 10)}));
    // From the counts: with the last argument true only the unsent alerts 2 and 3 come back. A
    // date gives only alert 3, created on 2 January. A first argument of 2 gives only the one
    // alert with a greater id.
    QCOMPARE(s->alerts(0, {}, true).size(), 2);
    QCOMPARE(s->alerts(0, QDate(2024, 1, 2), false).size(), 1);
    QCOMPARE(s->alerts(2, {}, false).size(), 1);
    // Each alert reads as id, row id, domain, rule, detail, created and sent, with "-" where it
    // was never sent. The domain stays as first written, "a.com".
    QCOMPARE(described(s->alerts(0, {}, false)),
             (QStringList{"1|7|a.com|drop|总数下降 50%|2024-01-01 09:00:00|2024-01-01 12:00:00",
                          "2|7|a.com|rise|总数下降 50%|2024-01-01 18:00:00|-",
                          "3|7|a.com|drop|总数下降 50%|2024-01-02 09:00:00|-"}));
}

void TestStore::engineFiguresKeptWithTheRow()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    s->addDomain("b.com");
    // The largest count a figure can be, 360's total.
    EngineFigureList engines{figuresOf(Engine::So360, 2'147'483'643),
                             figuresOf(Engine::Sogou, 7, {1, 4})};
    engines[1].figures[4].answer = AnswerRecord{AnswerOutcome::Failed, 0, "Operation timed out"};
    const QueryResult r = runFor("a.com", at(2024, 5, 6), 3).result;
    s->appendRow("a.com", at(2024, 5, 6), r, allRead(), engines);
    // b.com's row gets no engine list at all, and every read must give it an empty list rather
    // than defaults.
    s->appendRow("b.com", at(2024, 5, 6), r, allRead()); // a Baidu-only run

    const QList<HistoryRow> latest = s->latestRows();
    QCOMPARE(rowOf(latest, "a.com").engines, engines);
    QCOMPARE(rowOf(latest, "a.com").result, r);
    QVERIFY(rowOf(latest, "b.com").engines.isEmpty());
    QCOMPARE(s->overviewRow("a.com")->engines, engines);
    QVERIFY(s->overviewRow("b.com")->engines.isEmpty());
    QCOMPARE(s->dayHistory("a.com").value(0).engines, engines);
    QCOMPARE(s->chartRows("a.com").value(0).engines, engines);
    QVERIFY(s->dayHistory("b.com").value(0).engines.isEmpty());
    const QList<HistoryRow> all = everyRow(s.store());
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].engines, engines);
    QVERIFY(all[1].engines.isEmpty());

    // Any tool reads them as plain rows beside the row's id; the history's
    // columns are Baidu's alone.
    QCOMPARE(s.query("select engine || ' ' || win || ' ' || count || ' ' || outcome || ' ' ||"
                     " status || ' ' || coalesce(detail, '-') from engine_figure where row_id ="
                     " (select min(id) from shoulu) and (engine = '360' and win = 0 or"
                     " engine = 'sogou') order by engine, win"),
             (QStringList{"360 0 2147483643 read 200 -", "sogou 0 7 read 200 -",
                          "sogou 1 8 blocked 403 -", "sogou 2 9 read 200 -",
                          "sogou 3 10 read 200 -", "sogou 4 11 failed 0 Operation timed out"}));
    // Two engines of five windows each for a.com make 10 figures. b.com adds none.
    QCOMPARE(s.query("select count(*) from engine_figure"), QStringList{"10"});
}

// A figure another program wrote that no count can be (below 0, past
// 2^31 - 1) is not obtained, in every read, as Baidu's are.
void TestStore::engineFiguresOutsideACountAreNone()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    const QueryResult r = runFor("a.com", at(2024, 5, 6), 3).result;
    s->appendRow("a.com", at(2024, 5, 6), r, allRead(), {figuresOf(Engine::So360, 100)});
    // Window 0 is set below zero and window 1 past the int32 range, straight through SQL. Both
    // must read as Unrecognised, while window 2 keeps its 102.
    s.execute("update engine_figure set count = -7 where win = 0");
    s.execute("update engine_figure set count = 3000000000 where win = 1");
    const auto check = [](const HistoryRow &row) {
        QCOMPARE(row.engines.size(), 1);
        const EngineFigures &e = row.engines[0];
        QCOMPARE(e.figures[0].answer.outcome, AnswerOutcome::Unrecognised);
        QCOMPARE(e.figures[1].answer.outcome, AnswerOutcome::Unrecognised);
        QCOMPARE(e.figures[2].answer.outcome, AnswerOutcome::Read);
        QCOMPARE(e.figures[2].count, 102);
        const resultcells::EngineColumn total{Engine::So360, IndexWindow(0)};
        // For the total column, the export gives an empty text and the table cell shows NoFigure's
        // text.
        QCOMPARE(resultcells::exportText(row, total), QString());
        QCOMPARE(resultcells::cellText(row, total), resultcells::NoFigure.toString());
    };
    check(s->dayHistory("a.com").value(0));
    check(everyRow(s.store()).value(0));
}

void TestStore::rowAndEngineFiguresStandOrFallTogether_data()
{
    addStoreKindColumn();
    QTest::addColumn<bool>("twice");
    storeKindRows([](auto newRow) {
        newRow("a figure refused") << false;
        newRow("an engine given twice") << true;
    });
}

void TestStore::rowAndEngineFiguresStandOrFallTogether()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(bool, twice);
    s->addDomain("a.com");
    EngineFigureList engines{figuresOf(Engine::So360, 1)};
    // Either the same engine is given twice, or window 3's figure insert is refused. Both must
    // make the whole append fail.
    if (twice)
        engines.append(figuresOf(Engine::So360, 9));
    else
        s.refuseInserts("engine_figure", "new.win = 3");
    QVERIFY_THROWS_EXCEPTION(
        StoreError, s->appendRow("a.com", at(2020, 1, 1), QueryResult{}, allRead(), engines));
    // The keeper's way, in a transaction of its own.
    PendingRow pending{"a.com", at(2020, 1, 1), QueryResult{}, allRead()};
    pending.engines = engines;
    QVERIFY_THROWS_EXCEPTION(StoreError, RowKeeper{}.keep(s.store(), pending));
    QVERIFY(s->rowsOf("a.com").isEmpty());
    QVERIFY(s->latestRows().isEmpty());
    QCOMPARE(s.query("select count(*) from answer"), QStringList{"0"});
    QCOMPARE(s.query("select count(*) from engine_figure"), QStringList{"0"});

    if (!twice)
        s.allowInserts("engine_figure");
    // Rolled back with the row.
    {
        Store::Transaction undone(s.store());
        s->appendRow("a.com", at(2020, 1, 2), QueryResult{}, allRead(),
                     {figuresOf(Engine::Sogou, 1)});
    }
    pending.engines = {figuresOf(Engine::Sogou, 4)};
    RowKeeper{}.keep(s.store(), pending);
    QCOMPARE(s->latestRows().value(0).engines, pending.engines);
    // Only the kept row's Sogou figures remain: one engine of five windows.
    QCOMPARE(s.query("select count(*) from engine_figure"), QStringList{"5"});
}

void TestStore::storeWithoutEngineFiguresGetsThem()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    s->appendRow("a.com", at(2020, 1, 1), QueryResult{}, allRead());
    // As a store made before the figures were kept.
    s.execute("drop table engine_figure");
    if (kind != QLatin1String("file")) {
        s.execute("update schema_version set version = 1");
        // Shared, a team store is upgraded when asked; a file on opening.
        PgStore::upgrade(s.place());
    }
    s.reopen();
    // The old row reads with no engines, while the new row keeps its figures. dayHistory lists the
    // new row first.
    QVERIFY(s->latestRows().value(0).engines.isEmpty());
    const EngineFigureList engines{figuresOf(Engine::Sogou, 3, {0})};
    s->appendRow("a.com", at(2020, 1, 2), QueryResult{}, allRead(), engines);
    QCOMPARE(s->latestRows().value(0).engines, engines);
    QCOMPARE(s->dayHistory("a.com").size(), 2);
    QVERIFY(s->dayHistory("a.com").value(1).engines.isEmpty());
    if (kind != QLatin1String("file"))
        QCOMPARE(s.query("select max(version) from schema_version"),
                 QStringList{QString::number(PgStore::SchemaVersion)});
}

void TestStore::engineFiguresCarriedLikeBaidus()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    const QueryResult r = runFor("a.com", at(2020, 1, 1), 3).result;
    // Day 1 at 09:00 obtains everything: 360 counts 10 to 14 and Sogou 50 to 54. Day 1 at 18:00
    // lacks 360's windows 1 and 2 and Sogou's window 4. Day 2 at 09:00 has only 360, with window 1
    // missing.
    s->appendRow("a.com", at(2020, 1, 1, 9), r, allRead(),
                 {figuresOf(Engine::So360, 10), figuresOf(Engine::Sogou, 50)});
    s->appendRow("a.com", at(2020, 1, 1, 18), r, allRead(),
                 {figuresOf(Engine::So360, 20, {1, 2}), figuresOf(Engine::Sogou, 60, {4})});
    s->appendRow("a.com", at(2020, 1, 2, 9), r, allRead(), {figuresOf(Engine::So360, 30, {1})});

    // A day's last row shows what an earlier attempt that day obtained,
    // never what another day did.
    const QList<HistoryRow> days = s->dayHistory("a.com");
    QCOMPARE(days.size(), 2);
    QCOMPARE(days[0].engines.size(), 1);
    // Day 2's missing window 1 shows "-" rather than day 1's count. Day 1's last row fills 360's
    // windows 1 and 2 with 11 and 12, and Sogou's window 4 with 54, all from its 09:00 row.
    QCOMPARE(shown(days[0].engines[0]), (QStringList{"30", "-", "32", "33", "34"}));
    QCOMPARE(days[1].engines.size(), 2);
    QCOMPARE(shown(days[1].engines[0]), (QStringList{"20", "11@01.09", "12@01.09", "23", "24"}));
    QCOMPARE(shown(days[1].engines[1]), (QStringList{"60", "61", "62", "63", "54@01.09"}));
    QCOMPARE(s->chartRows("a.com"), days);

    // The overview shows the newest figure obtained, whatever its day.
    const HistoryRow latest = s->latestRows().value(0);
    QCOMPARE(latest.engines.size(), 1);
    QCOMPARE(shown(latest.engines[0]), (QStringList{"30", "11@01.09", "32", "33", "34"}));
    QCOMPARE(s->overviewRow("a.com")->engines, latest.engines);
    // The stored rows stay as they were.
    QCOMPARE(everyRow(s.store()).value(1).engines[0].figures[1].carried, QDateTime());

    // The rows the alerts weigh come with their own figures; by day they
    // show what the history shows.
    const auto enginesOf = [](const QList<HistoryRow> &rows) {
        QList<EngineFigureList> all;
        for (const HistoryRow &row : rows)
            all << row.engines;
        return all;
    };
    const QList<HistoryRow> rows = s->rowsOf("a.com");
    QCOMPARE(enginesOf(rows), enginesOf(everyRow(s.store())));
    QCOMPARE(enginesOf(carriedfigures::byDay(rows)), enginesOf(days));
    QCOMPARE(enginesOf(s->newestDays("a.com", 1)), enginesOf(rows.mid(2)));
    QCOMPARE(enginesOf(carriedfigures::byDay(s->newestDays("a.com", 2))), enginesOf(days));
    // dayOfTotalBefore for the day 2 row's id returns only the 18:00 row of day 1, rows[1].
    QCOMPARE(enginesOf(s->dayOfTotalBefore("a.com", rows[2].id)), enginesOf(rows.mid(1, 1)));
}

// Each figure the overview's row lacks comes from the newest earlier row of
// the domain (whatever letter case it was written in) that obtained that
// engine's figure of that window: several figures, each from its own row,
// never from another domain's.
void TestStore::overviewTakesEachFigureFromItsOwnRow()
{
    // Traced for 360: window 0 was blocked on day 2, so it falls back to day 1's 10. Window 1
    // comes from the "A.com" row of day 2, 21. For Sogou, window 0 comes from day 2's 60, and
    // window 1, blocked there, from day 1's 51. b.com's newer 90s are never taken.
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    s->addDomain("b.com");
    const QueryResult r = runFor("a.com", at(2020, 1, 1), 3).result;
    s->appendRow("a.com", at(2020, 1, 1, 9), r, allRead(),
                 {figuresOf(Engine::So360, 10), figuresOf(Engine::Sogou, 50)});
    s->appendRow("A.com", at(2020, 1, 2, 9), r, allRead(),
                 {figuresOf(Engine::So360, 20, {0}), figuresOf(Engine::Sogou, 60, {1})});
    s->appendRow("b.com", at(2020, 1, 2, 18), r, allRead(),
                 {figuresOf(Engine::So360, 90), figuresOf(Engine::Sogou, 90)});
    s->appendRow("a.com", at(2020, 1, 3, 9), r, allRead(),
                 {figuresOf(Engine::So360, 30, {0, 1}), figuresOf(Engine::Sogou, 70, {0, 1})});

    const HistoryRow a = rowOf(s->latestRows(), "a.com");
    QCOMPARE(a.engines.size(), 2);
    QCOMPARE(shown(a.engines[0]), (QStringList{"10@01.09", "21@02.09", "32", "33", "34"}));
    QCOMPARE(shown(a.engines[1]), (QStringList{"60@02.09", "51@01.09", "72", "73", "74"}));
    QCOMPARE(s->overviewRow("a.com")->engines, a.engines);
}

// What each engine's change is measured against: its total of the latest
// earlier day that obtained one, earlier than the day of the total shown.
void TestStore::enginesPreviousTotals()
{
    TALVEXA_STORE_OF_KIND(s);
    for (const char *d : {"a.com", "b.com", "c.com"})
        s->addDomain(d);
    const QueryResult r = runFor("a.com", at(2020, 1, 1), 3).result;
    // 360 obtains totals of 100, 120 and then 150 at 09:00 on day 3, but its 10:00 total is
    // blocked. Sogou obtains 50 on day 1, none on days 2 and 3 at 09:00, and then 70 at 10:00 on
    // day 3.
    s->appendRow("a.com", at(2020, 1, 1, 9), r, allRead(),
                 {figuresOf(Engine::So360, 100), figuresOf(Engine::Sogou, 50)});
    s->appendRow("a.com", at(2020, 1, 2, 9), r, allRead(),
                 {figuresOf(Engine::So360, 120), figuresOf(Engine::Sogou, 0, {0})});
    s->appendRow("a.com", at(2020, 1, 3, 9), r, allRead(),
                 {figuresOf(Engine::So360, 150), figuresOf(Engine::Sogou, 0, {0})});
    s->appendRow("a.com", at(2020, 1, 3, 10), r, allRead(),
                 {figuresOf(Engine::So360, 0, {0}), figuresOf(Engine::Sogou, 70)});
    s->appendRow("b.com", at(2020, 1, 3, 9), r, allRead(), {figuresOf(Engine::So360, 5)});
    s->appendRow("c.com", at(2020, 1, 3, 9), r, allRead());

    const QList<HistoryRow> latest = s->latestRows();
    const HistoryRow a = rowOf(latest, "a.com");
    QCOMPARE(a.engines.size(), 2);
    // 360's total shown is the morning's: against the day before. Sogou's
    // day before obtained none: against the first day.
    QCOMPARE(shown(a.engines[0]).value(0), QStringLiteral("150@03.09"));
    QCOMPARE(a.engines[0].previousTotal, std::optional<std::int64_t>(120));
    QCOMPARE(a.engines[0].previousDay, QDate(2020, 1, 2));
    QCOMPARE(a.engines[1].previousTotal, std::optional<std::int64_t>(50));
    QCOMPARE(a.engines[1].previousDay, QDate(2020, 1, 1));
    // b.com has only one day, so there is nothing earlier to compare against. c.com has no engines
    // at all.
    QCOMPARE(rowOf(latest, "b.com").engines.value(0).previousTotal, std::nullopt);
    QVERIFY(rowOf(latest, "c.com").engines.isEmpty());
    QCOMPARE(s->overviewRow("a.com")->engines, a.engines);

    // A history's days, each against the day before it that had one.
    QList<HistoryRow> days = carriedfigures::byDay(s->rowsOf("a.com"));
    enginefigurerows::takeFigures(days, s->dayHistory("a.com"));
    QCOMPARE(days.size(), 3);
    QCOMPARE(days[0].engines, a.engines);
    QCOMPARE(days[1].engines[0].previousTotal, std::optional<std::int64_t>(100));
    QCOMPARE(days[2].engines[0].previousTotal, std::nullopt);
}

void TestStore::copyKeepsEngineFigures_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Every ordered pair of store kinds, including a kind copied onto itself.
    for (const QString &from : storeKinds()) {
        for (const QString &to : storeKinds())
            QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
    }
}

void TestStore::copyKeepsEngineFigures()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // Only a file-to-file copy runs without PostgreSQL.
    if (from != QLatin1String("file") || to != QLatin1String("file"))
        TALVEXA_REQUIRE_POSTGRES();
    StoreOfKind source(from);
    source->addDomain("a.com");
    source->addDomain("b.com");
    const QueryResult r = runFor("a.com", at(2020, 1, 1), 3).result;
    // a.com gets two rows with different engine lists, and b.com gets one row without engines. The
    // copy has to keep both the figures and their absence.
    source->appendRow("a.com", at(2020, 1, 1, 9), r, allRead(), {figuresOf(Engine::Sogou, 1)});
    source->appendRow("a.com", at(2020, 1, 1, 10), r, allRead(),
                      {figuresOf(Engine::So360, 2, {3}), figuresOf(Engine::Sogou, 9, {0})});
    source->appendRow("b.com", at(2020, 1, 1, 10), r, allRead());
    StoreOfKind target(to);
    storecopy::copy(source.store(), target.store());
    QCOMPARE(everyRow(target.store()), everyRow(source.store()));
    QCOMPARE(target->latestRows(), source->latestRows());
    QCOMPARE(target->dayHistory("a.com"), source->dayHistory("a.com"));
    // What is exported of both is the same.
    QCOMPARE(csv::resultsFile(target->latestRows()), csv::resultsFile(source->latestRows()));
    QCOMPARE(csv::resultsFile(carriedfigures::byDay(target->rowsOf("a.com"))),
             csv::resultsFile(carriedfigures::byDay(source->rowsOf("a.com"))));
}

void TestStore::copyFailingMidwayLeavesTheTargetEmpty_data()
{
    // The target's table that refuses one thing the copy writes, and
    // which; the source's rows (a page of a copy is 5,000).
    addStoreKindColumn();
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("rows");
    storeKindRows([](auto newRow) {
        // 5,100 rows take the copy past its first page of 5,000, and the refusal sits in that
        // second page. The other cases refuse one thing of a 12-row store.
        newRow("a row of the second page") << "shoulu"
                                           << "new.id = 5050" << 5100;
        newRow("an outcome") << "answer"
                             << "new.shoulu_id = 9 and new.kind = 6" << 12;
        newRow("an engine's figure") << "engine_figure"
                                     << "new.engine = 'sogou'" << 12;
        newRow("an alert") << "alert"
                           << "new.rule = 'zero'" << 12;
        newRow("a page") << "page"
                         << "new.address = '/b'" << 12;
        newRow("the quota left") << "push_remain"
                                 << "new.remain = 7" << 12;
    });
}

// A copy is one transaction: whatever fails on the way, the target keeps
// nothing and goes on as an empty store; once nothing refuses, the same
// copy carries everything, text as written, and the overview is the
// source's.
void TestStore::copyFailingMidwayLeavesTheTargetEmpty()
{
    QFETCH(QString, table);
    QFETCH(QString, refused);
    QFETCH(int, rows);
    TALVEXA_STORE_OF_KIND(target);
    // The source is always a file store, while the target is the kind under test.
    StoreOfKind source(QStringLiteral("file"));
    // Text a copy's own format would read otherwise: tabs, line breaks,
    // backslashes, its null.
    const QStringList details = {
        "tab\there", "line\nbreak\r\n", "back\\slash", "\\N", "", QString::fromUtf8("中文 \\.")};
    {
        Store::Transaction fill(source.store());
        const QStringList saved = {"a.com", "B.com", "back\\slash.com"};
        for (const QString &d : saved)
            source->addDomain(d);
        for (int i = 0; i < rows; ++i) {
            // Every fourth row, i % 4 == 3, belongs to gone.com, which is never saved; the rest
            // cycle through the three saved domains. Example, i = 13: the domain is "B.com", all
            // outcomes are read, there are no engines, and the time is 1 January at 09:13.
            const QString domain = i % 4 == 3 ? QStringLiteral("gone.com") : saved.at(i % 3);
            QueryResult r = runFor(domain.toUtf8(), at(2024, 1, 1), 100 + i).result;
            std::optional<AnswerRecords> answers = allRead();
            // Every fifth row from i = 1 has its first outcome blocked with a detail; every fifth
            // row from i = 2 has all outcomes failed. Every seventh row from i = 4 has no outcomes
            // and a lastWeek of -1. Every third row, from i = 0, carries both engines with Sogou's
            // window 2 blocked.
            if (i % 5 == 1)
                (*answers)[0] = {AnswerOutcome::Blocked, 403, details.at(i % details.size())};
            if (i % 5 == 2)
                answers->fill({AnswerOutcome::Failed, 0, details.at(i % details.size())});
            if (i % 7 == 4) {
                // As kept before outcomes were.
                answers.reset();
                r.lastWeek = -1;
            }
            EngineFigureList engines;
            if (i % 3 == 0) {
                EngineFigures sogou = figuresOf(Engine::Sogou, i, {2});
                sogou.figures[2].answer.detail = details.at(i % details.size());
                engines = {figuresOf(Engine::So360, i), sogou};
            }
            // The day moves on every 200 rows, the hour runs from 08 to 19 and the minute is i %
            // 60, so a 5,100-row source runs to 26 January.
            source->appendRow(domain, at(2024, 1, 1 + i / 200, 8 + i % 12, i % 60), r, answers,
                              engines);
        }
        fill.commit();
    }
    // The source gets one of each kind of thing the refusals can target: a setting, two alerts
    // (the second with rule "zero", one with a webhook delivery), pages including "/b", a failed
    // check, a push, and a remaining quota of 7.
    source->setSetting("delay", "3");
    source->prepareAlerts();
    AlertRecord alert;
    alert.shouluId = 2;
    alert.domain = "a.com";
    alert.rule = "drop";
    alert.detail = details.at(1);
    alert.created = at(2024, 1, 1, 9);
    QVERIFY(source->addAlert(alert));
    source->markAlertDelivered(source->newestAlertId(), "webhook", at(2024, 1, 1, 10));
    alert.rule = "zero";
    QVERIFY(source->addAlert(alert));
    source->mergePages("a.com", {"/a", "/b"}, QDate(2024, 1, 1), 100);
    source->recordPageCheck("a.com", "/b", at(2024, 1, 2), PageState::Failed, details.at(0));
    source->recordPushes("a.com", {{"/a", at(2024, 1, 2), "accepted"}});
    source->setPushRemain("a.com", 7, at(2024, 1, 2));

    // The target gets its alert tables before the refusal is set on one of them.
    target->prepareAlerts();
    target.refuseInserts(table, refused);
    QVERIFY_THROWS_EXCEPTION(StoreError, storecopy::copy(source.store(), target.store()));
    // After the failed copy, both this connection and a new one see an empty store, and the row
    // ids start again from 0.
    QVERIFY(target->holdsNothing());
    QVERIFY(target.open()->holdsNothing());
    QVERIFY(target->latestRows().isEmpty());
    QCOMPARE(target->newestRowId(), std::int64_t(0));

    target.allowInserts(table);
    const storecopy::Copied copied = storecopy::copy(source.store(), target.store());
    // The count includes gone.com's rows, which are copied even though that domain is not saved.
    QCOMPARE(copied.rows, std::int64_t(rows));
    QCOMPARE(everyRow(target.store()), everyRow(source.store()));
    QCOMPARE(target->domains(), source->domains());
    QCOMPARE(target->latestRows(), source->latestRows());
    for (const QString &domain : source->domains())
        QCOMPARE(target->dayHistory(domain), source->dayHistory(domain));
    QCOMPARE(target->alerts(0, {}, false).size(), 2);
    QCOMPARE(target->pages("a.com"), source->pages("a.com"));
    QCOMPARE(target->pushRemain("a.com"), source->pushRemain("a.com"));
    // And it is written on as the source is, its overview kept as rows go
    // in.
    for (Store *store : {&source.store(), &target.store()})
        store->appendRow("B.com", at(2024, 2, 1), runFor("B.com", at(2024, 2, 1), 9).result,
                         allRead());
    QCOMPARE(target->latestRows(), source->latestRows());
    QCOMPARE(target->overviewRow("B.com")->result.total, 9);
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
