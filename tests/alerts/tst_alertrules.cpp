// The alert rules over short histories: what each day says against the
// days before it, with carried figures, refused days, the first day, and
// streaks that are told once; and a stored row weighed by its newest days
// alone as by its whole history.
#include "alerts/AlertLog.h"
#include "alerts/AlertRules.h"
#include "store/CarriedFigures.h"
#include "store/file/FileStore.h"

#include "query/DateTime.h"
#include "query/Engine.h"
#include "support/StoreFixture.h"

#include <QTest>

namespace {

// One day's row: "5000" a total read; "5000h" with the home page first;
// "x" the total refused; "d0" a day count of 0; "dx" the day count refused;
// "old" kept before outcomes were (a figure not obtained is -1); "360:N" or
// "sogou:N" that engine asked, its total N (its other windows 10), "360:x"
// its total refused, "360:dx" its day's figure failed. Words apart by
// spaces, e.g. "5000h d0 360:4000".
HistoryRow day(int n, const QString &spec)
{
    // Builds one row of a.com from the spec words. Every count starts at 10 and every answer as
    // read, so a word changes only what it names.
    HistoryRow r;
    r.domain = QStringLiteral("a.com");
    // Day n counts from 2026-11-01, so day(6, ...) falls on 2026-11-07; this is why the expected
    // details compare with 2026-11-01.
    const QDate date = QDate(2026, 11, 1).addDays(n);
    r.searchtime = datetime::make(date, QTime(9, 0));
    r.yyyy = date.year();
    r.mm = date.month();
    r.dd = date.day();
    AnswerRecords answers{};
    answers.fill(AnswerRecord{AnswerOutcome::Read, 200});
    for (int kind = 0; kind < QueryResult::CountKinds; ++kind)
        r.result.setCount(kind, 10);
    r.result.snapshotDate = datetime::make(date.addDays(-1));
    for (const QString &word : spec.split(u' ', Qt::SkipEmptyParts)) {
        // A word whose part before ':' names an engine edits that engine's figures. Any other word
        // is one of Baidu's.
        if (const std::optional<Engine> e = engine::fromName(word.section(u':', 0, 0))) {
            // A new entry is added only when the last one is another engine, so repeated words of
            // one engine edit one entry while "360:… sogou:…" adds two.
            if (r.engines.isEmpty() || r.engines.last().engine != *e) {
                EngineFigures figures{*e, {}};
                for (EngineFigures::Figure &f : figures.figures)
                    f = {AnswerRecord{AnswerOutcome::Read, 200}, 10, {}};
                r.engines << figures;
            }
            const QString figure = word.section(u':', 1);
            // Window 0 is the total and window 1 the day's figure. "x" blocks the total with 403,
            // "dx" fails the day's figure, and a number sets the total.
            if (figure == u"x")
                r.engines.last().figures[0] = {AnswerRecord{AnswerOutcome::Blocked, 403}, 0, {}};
            else if (figure == u"dx")
                r.engines.last().figures[1] = {AnswerRecord{AnswerOutcome::Failed, 0}, 0, {}};
            else
                r.engines.last().figures[0].count = figure.toLongLong();
        } else if (word == u"x") {
            // A refused total has answer 403 and count 0.
            answers[0] = {AnswerOutcome::Blocked, 403};
            r.result.setCount(0, 0);
        } else if (word == u"d0") {
            r.result.setCount(1, 0);
        } else if (word == u"dx") {
            // "dx" and "d?" both leave the day count at -1, but one is a failed answer and the
            // other a search never sent, which the streak rules tell apart.
            answers[1] = {AnswerOutcome::Failed, 0};
            r.result.setCount(1, -1);
        } else if (word == u"d?") {
            answers[1] = {AnswerOutcome::NotAsked, 0};
            r.result.setCount(1, -1);
        } else if (word == u"old") {
            // Nothing is set here, because "old" is handled after the loop.
            continue;
        } else {
            // Any other word is Baidu's total, and a trailing 'h' marks the home page first:
            // "5000h" gives 5000 with the home page first.
            r.result.homePageFirst = word.endsWith(u'h');
            r.result.setCount(0, QString(word).remove(u'h').toInt());
        }
    }
    // A current row keeps the outcomes built above. An "old" row is not given them, and each count
    // whose outcome outcome::obtained rejects becomes -1.
    if (!spec.contains(QLatin1String("old"))) {
        r.answers = answers;
        return r;
    }
    for (int kind = 0; kind < QueryResult::CountKinds; ++kind) {
        if (!outcome::obtained(answers[std::size_t(kind)].outcome))
            r.result.setCount(kind, -1);
    }
    return r;
}

// Each finding becomes "rule:detail", so whole findings can be compared in one QCOMPARE.
QStringList told(const QList<alertrules::Found> &found)
{
    QStringList all;
    for (const alertrules::Found &f : found)
        all << f.rule + u':' + f.detail;
    return all;
}

// Each "name=value" is split at the first '='; a later repeat of a name replaces the earlier one
// in the hash.
QHash<QString, QString> settingValues(const QStringList &settings)
{
    QHash<QString, QString> values;
    for (const QString &s : settings)
        values.insert(s.section(u'=', 0, 0), s.section(u'=', 1));
    return values;
}

} // namespace

class TestAlertRules : public QObject
{
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void storedRowsWeighedByTheirNewestDays_data();
    void storedRowsWeighedByTheirNewestDays();
    void ruleCaptions_data();
    void ruleCaptions();
    void pagesDroppedListsAFew_data();
    void pagesDroppedListsAFew();
};

void TestAlertRules::rules_data()
{
    QTest::addColumn<QStringList>("history");  // oldest first, one day each; "-" no row that day
    QTest::addColumn<QStringList>("settings"); // name=value
    QTest::addColumn<QStringList>("expected"); // rule: detail start

    const QStringList none;
    // One row has no day before it, so nothing is told, even for a total of 0.
    QTest::newRow("first day") << QStringList{"0"} << none << none;
    // 5000 to 4000 is (5000 - 4000) / 5000 = 20%, told as a drop with both figures and the day
    // compared with.
    QTest::newRow("a fifth fewer") << QStringList{"5000", "4000"} << none
                                   << QStringList{"drop:20%，5,000 → 4,000（与 2026-11-01 比）"};
    // 4100 is an 18% fall, which is not told by default; alert.drop=10 in the next row brings it
    // in.
    QTest::newRow("less than a fifth") << QStringList{"5000", "4100"} << none << none;
    QTest::newRow("threshold set lower")
        << QStringList{"5000", "4100"} << QStringList{"alert.drop=10"} << QStringList{"drop:18%，"};
    // A threshold of 0 turns the drop rule off, even for a 98% fall.
    QTest::newRow("drop off") << QStringList{"5000", "100"} << QStringList{"alert.drop=0"} << none;
    // The refused day has no total, so today's 4000 is weighed against the 5000 of 11-01.
    QTest::newRow("a refused day is skipped")
        << QStringList{"5000", "x", "4000"} << none
        << QStringList{"drop:20%，5,000 → 4,000（与 2026-11-01 比）"};
    QTest::newRow("refused today: nothing to say") << QStringList{"5000", "x"} << none << none;
    // A total read as 0 is told as gone, not as a 100% drop. Only with gone turned off does it
    // fall back to drop.
    QTest::newRow("read as 0") << QStringList{"5000", "0"} << none << QStringList{"gone:5,000 → 0"};
    QTest::newRow("read as 0, gone off")
        << QStringList{"5000", "0"} << QStringList{"alert.gone=no"} << QStringList{"drop:100%，"};
    QTest::newRow("home page lost")
        << QStringList{"5000h", "5000"} << none << QStringList{"home:site 查询的第一条不再是首页"};
    QTest::newRow("home page kept") << QStringList{"5000h", "5000h"} << none << none;
    QTest::newRow("rise off by default") << QStringList{"4000", "5000"} << none << none;
    QTest::newRow("rise set") << QStringList{"4000", "5000"} << QStringList{"alert.rise=20"}
                              << QStringList{"rise:25%，"};
    // After five days without rows, the last day with a total is still the one compared with.
    QTest::newRow("relisted after months")
        << QStringList{"5000", "-", "-", "-", "-", "-", "2000"} << none
        << QStringList{"drop:60%，5,000 → 2,000（与 2026-11-01 比）"};
    // The first day's count is nonzero, so the streak of 0 starts on day 1, reaches seven on day 7
    // and is told then.
    QTest::newRow("idle, told on the 7th day")
        << QStringList{"10", "10 d0", "10 d0", "10 d0", "10 d0", "10 d0", "10 d0", "10 d0"} << none
        << QStringList{"idle:昨日收录已连续 7 天为 0"};
    // With eight days of 0, the streak reached seven a day earlier and was told then, so the 8th
    // day says nothing.
    QTest::newRow("idle, not again on the 8th")
        << QStringList{"10 d0", "10 d0", "10 d0", "10 d0", "10 d0", "10 d0", "10 d0", "10 d0"}
        << none << none;
    // A day without a row ends the streak, and neither side of the gap reaches seven.
    QTest::newRow("idle broken by a day off")
        << QStringList{"10 d0", "10 d0", "10 d0", "-", "10 d0", "10 d0", "10 d0", "10 d0"} << none
        << none;
    QTest::newRow("missing three days running")
        << QStringList{"10", "10 dx", "10 dx", "10 dx"} << none
        << QStringList{"missing:昨日收录（已连续 3 天）"};
    // A stopped run's search never sent is no day the engine failed.
    QTest::newRow("not asked is not missing")
        << QStringList{"10", "10 dx", "10 d?", "10 dx"} << none << none;
    // With no total for three days there is nothing to weigh a drop against, so only the streak of
    // missing totals is told.
    QTest::newRow("missing total three days running: drop not told")
        << QStringList{"10", "x", "x", "x"} << none << QStringList{"missing:总收录（已连续 3 天）"};

    // Another engine's figures, weighed when the engine is asked.
    const QStringList with360{"engines=baidu 360"};
    const QStringList withSogou{"engines=sogou baidu"};
    QTest::newRow("360 a fifth fewer")
        << QStringList{"5000 360:5000", "5000 360:4000"} << with360
        << QStringList{"drop.360:20%，5,000 → 4,000（与 2026-11-01 比）"};
    // Both engines fall on the same day: Baidu's alert is listed first, and 360's fall to 0 is
    // told as gone.
    QTest::newRow("Baidu's and 360's, Baidu's first")
        << QStringList{"5000 360:50000", "4000 360:0"} << with360
        << QStringList{"drop:20%，5,000 → 4,000（与 2026-11-01 比）",
                       "gone.360:50,000 → 0（与 2026-11-01 比）"};
    QTest::newRow("sogou read as 0") << QStringList{"5000 sogou:300", "5000 sogou:0"} << withSogou
                                     << QStringList{"gone.sogou:300 → 0"};
    QTest::newRow("sogou rise set")
        << QStringList{"5000 sogou:4000", "5000 sogou:5000"}
        << withSogou + QStringList{"alert.rise=20"} << QStringList{"rise.sogou:25%，4,000 → 5,000"};
    QTest::newRow("360 below the threshold")
        << QStringList{"5000 360:5000", "5000 360:4100"} << with360 << none;
    // With 360 left out of the engines, neither its fall to 0 nor its streak of refusals is told.
    QTest::newRow("360 not among the engines")
        << QStringList{"5000 360:5000", "5000 360:0", "5000 360:x", "5000 360:x", "5000 360:x"}
        << QStringList{"engines=baidu sogou"} << none;
    // With the classic client only Baidu is weighed, whatever the engines setting says.
    QTest::newRow("the classic client asks Baidu alone")
        << QStringList{"5000 360:5000", "5000 360:0"} << with360 + QStringList{"client=classic"}
        << none;
    // A refused 360 total is not a 0, so nothing is told until a figure is read.
    QTest::newRow("360 refused today: no drop to 0")
        << QStringList{"5000 360:5000", "5000 360:x"} << with360 << none;
    QTest::newRow("360's refused day is skipped")
        << QStringList{"5000 360:5000", "5000 360:x", "5000 360:4000"} << with360
        << QStringList{"drop.360:20%，5,000 → 4,000（与 2026-11-01 比）"};
    QTest::newRow("360's total missing three days running")
        << QStringList{"10 360:10", "10 360:x", "10 360:x", "10 360:x"} << with360
        << QStringList{"missing.360:总收录（已连续 3 天）"};
    // Day 0 asks no other engine. Sogou's day figure fails on days 1 to 3, three in a row, while
    // 360's is read.
    QTest::newRow("sogou's day missing while 360's is read")
        << QStringList{"10", "10 360:10 sogou:dx", "10 360:10 sogou:dx", "10 360:10 sogou:dx"}
        << QStringList{"engines=baidu 360 sogou"}
        << QStringList{"missing.sogou:昨日收录（已连续 3 天）"};
    // A run that did not ask the engine is no day it failed.
    QTest::newRow("360 not asked one day: no streak")
        << QStringList{"10 360:x", "10 360:x", "10", "10 360:x"} << with360 << none;
}

void TestAlertRules::rules()
{
    QFETCH(QStringList, history);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, expected);
    QList<HistoryRow> rows;
    // "-" leaves out that day's row, but n still advances, so later rows keep their own dates.
    for (int n = 0; n < history.size(); ++n) {
        if (history[n] != u"-")
            rows << day(n, history[n]);
    }
    // byDay reduces the rows to one entry per day before the rules weigh them.
    const QList<alertrules::Found> found = alertrules::evaluate(
        carriedfigures::byDay(rows), alertsettings::fromValues(settingValues(settings)));
    QCOMPARE(found.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // The rule must match exactly; the detail only needs to start with what is expected.
        QCOMPARE(found[i].rule, expected[i].section(u':', 0, 0));
        QVERIFY2(found[i].detail.startsWith(expected[i].section(u':', 1)),
                 qPrintable(found[i].detail));
    }
}

// A stored row is weighed by the days the rules reach, read alone: after
// every row, what they tell is what the domain's whole history tells.
void TestAlertRules::storedRowsWeighedByTheirNewestDays_data()
{
    // Oldest first, one day each: its rows apart by "|", oldest first; "-"
    // no row that day; "@N " first moves the day to N (a clock set back).
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("expected"); // rules told after the last row

    // Nine refused days in a row, used to push the last read total back past many days.
    const QStringList refused(9, QStringLiteral("x"));
    QTest::newRow("a domain with one row") << QStringList{"5000"} << QStringList{} << QStringList{};
    QTest::newRow("gaps") << QStringList{"5000", "-", "-", "-", "-",   "-",
                                         "-",    "-", "-", "-", "4000"}
                          << QStringList{} << QStringList{"drop"};
    // Day 1's 5000 is carried past its later refused row, and day 2's 4000 past its own two; the
    // fall between them is told.
    QTest::newRow("a figure carried within the day")
        << QStringList{"6000", "5000|x", "x|4000|x dx"} << QStringList{} << QStringList{"drop"};
    // The last read total and the home page flag lie ten days back, behind nine refused days, yet
    // both drop and home must still be told.
    QTest::newRow("total refused beyond the streaks' reach")
        << QStringList{"5000h"} + refused + QStringList{"4000"} << QStringList{}
        << QStringList{"drop", "home"};
    QTest::newRow("that day's total from an earlier row of it")
        << QStringList{"6000", "5000|x"} + refused + QStringList{"4000"} << QStringList{}
        << QStringList{"drop"};
    // Refused totals in old rows are -1 rather than answers. With idle off and the missing streak
    // at 2, only the drop is told.
    QTest::newRow("rows kept before outcomes")
        << QStringList{"5000 old", "x old", "x old", "x old", "4000 old"}
        << QStringList{"alert.idle=0", "alert.missing=2"} << QStringList{"drop"};
    // Thirty-two days of a 0 day count, then a day whose earlier row reads 0 and later row fails.
    // With idle at 33 the carried 0 completes 33 days, and one failure is far short of 30.
    QTest::newRow("streaks of a month")
        << QStringList(32, QStringLiteral("10 d0")) + QStringList{"10 d0|10 dx"}
        << QStringList{"alert.idle=33", "alert.missing=30"} << QStringList{"idle"};
    // With both streaks off, the drop still reaches past the two refused days to 5000.
    QTest::newRow("streaks off: the day before alone")
        << QStringList{"5000", "x", "x", "4000"} << QStringList{"alert.idle=0", "alert.missing=0"}
        << QStringList{"drop"};
    // Row three goes back to day 0 and row four to day 3, so rows are stored out of date order.
    // Weighing the newest days must still agree with the whole history.
    QTest::newRow("a clock set back")
        << QStringList{"5000", "6000", "@0 x", "@3 4000"} << QStringList{} << QStringList{"drop"};
    const QStringList with360{"engines=baidu 360"};
    QTest::newRow("360's figure carried within the day")
        << QStringList{"10 360:6000", "10 360:5000|10 360:x", "10 360:x|10 360:4000|10 360:x"}
        << with360 << QStringList{"drop.360"};
    QTest::newRow("360's total refused beyond the streaks' reach")
        << QStringList{"10 360:5000"} + QStringList(9, QStringLiteral("10 360:x")) +
               QStringList{"10 360:4000"}
        << with360 << QStringList{"drop.360"};
    // 360's first figure has nothing before it, so nothing is told of 360.
    QTest::newRow("360 first asked today")
        << QStringList(9, QStringLiteral("10")) + QStringList{"10 360:4000"} << with360
        << QStringList{};
}

void TestAlertRules::storedRowsWeighedByTheirNewestDays()
{
    QFETCH(QStringList, history);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, expected);
    StoreFixture f;
    const QString domain = QStringLiteral("a.com");
    f.store->addDomain(domain);
    const AlertSettings alerts = alertsettings::fromValues(settingValues(settings));
    QStringList last;
    for (int n = 0; n < history.size(); ++n) {
        QString spec = history[n];
        int dayNumber = n;
        // In "@N rest", the number between '@' and the first space is the day, and the rest is the
        // spec.
        if (spec.startsWith(u'@')) {
            dayNumber = spec.section(u' ', 0, 0).mid(1).toInt();
            spec = spec.section(u' ', 1);
        }
        if (spec == u"-")
            continue;
        // Rows of one day are stored 600 s times their index apart, so the third is stored at
        // 9:20.
        const QStringList rows = spec.split(u'|');
        for (int i = 0; i < rows.size(); ++i) {
            const HistoryRow r = day(dayNumber, rows[i]);
            f.store->appendRow(domain, r.searchtime.addSecs(qint64(600) * i), r.result, r.answers,
                               r.engines);
            // After every row, the rules over what daysToWeigh reads must tell exactly what they
            // tell over the whole history reduced by byDay, not only at the end.
            last =
                told(alertrules::evaluate(AlertLog::daysToWeigh(*f.store, domain, alerts), alerts));
            QCOMPARE(last, told(alertrules::evaluate(carriedfigures::byDay(f.store->rowsOf(domain)),
                                                     alerts)));
        }
    }
    // Only the rule names of the last evaluation are checked, in order.
    QStringList rules;
    for (const QString &t : last)
        rules << t.section(u':', 0, 0);
    QCOMPARE(rules, expected);
}

// What the log, the channels and the listing show before the detail.
void TestAlertRules::ruleCaptions_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Baidu's drop") << "drop"
                                  << "总收录下降";
    QTest::newRow("Baidu's missing") << "missing"
                                     << "连续未取得";
    QTest::newRow("pages") << "pages"
                           << "网页不再收录";
    QTest::newRow("360's drop") << "drop.360"
                                << "360收录下降";
    QTest::newRow("360's rise") << "rise.360"
                                << "360收录上升";
    QTest::newRow("sogou's gone") << "gone.sogou"
                                  << "搜狗收录变为 0";
    QTest::newRow("sogou's missing") << "missing.sogou"
                                     << "搜狗连续未取得";
    // Written by a newer program: shown as stored.
    QTest::newRow("an engine not known") << "drop.bing"
                                         << "drop.bing";
    // A rule with no caption for that engine also comes back as stored.
    QTest::newRow("a rule not known for an engine") << "idle.360"
                                                    << "idle.360";
}

void TestAlertRules::ruleCaptions()
{
    QFETCH(QString, rule);
    QFETCH(QString, caption);
    QCOMPARE(alertsettings::ruleCaption(rule), caption);
}

// One alert a domain, however many pages: the first few named, then how
// many in all.
void TestAlertRules::pagesDroppedListsAFew_data()
{
    QTest::addColumn<QString>("address"); // of the n-th page, %1
    QTest::addColumn<int>("dropped");
    QTest::addColumn<QString>("detail");
    // The %1 in each address is the page's number.
    const QString plain = QStringLiteral("https://a.com/%1");
    QTest::newRow("one") << plain << 1 << "https://a.com/1";
    QTest::newRow("five, all named")
        << plain << 5
        << "https://a.com/1、https://a.com/2、https://a.com/3、https://a.com/4、https://a.com/5";
    // Past five pages, the first five are named and the count of all follows.
    QTest::newRow("seven") << plain << 7
                           << "https://a.com/1、https://a.com/2、https://a.com/3、https://a.com/4、"
                              "https://a.com/5 等 7 个";
    // Named as a person reads them, not as they are sent.
    QTest::newRow("international host and path")
        << QStringLiteral("https://xn--fiq06l2rdsvs.example/%E6%96%B0%E9%97%BB/%1.html") << 2
        << "https://中文域名.example/新闻/1.html、https://中文域名.example/新闻/2.html";
}

void TestAlertRules::pagesDroppedListsAFew()
{
    QFETCH(QString, address);
    QFETCH(int, dropped);
    QFETCH(QString, detail);
    QList<PageRecord> pages;
    // Only the address is set, and page numbers run from 1.
    for (int i = 1; i <= dropped; ++i) {
        PageRecord page;
        page.address = address.arg(i);
        pages << page;
    }
    const alertrules::Found found = alertrules::pagesDropped(pages);
    QCOMPARE(found.rule, QStringLiteral("pages"));
    QCOMPARE(found.detail, detail);
}

// No application object is created, because nothing here waits on an event loop.
QTEST_APPLESS_MAIN(TestAlertRules)
#include "tst_alertrules.moc"
