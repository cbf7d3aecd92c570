// Pages of both layouts read into the figures, and each answer into its
// outcome.
#include "query/PageReader.h"

#include "support/FakeEnginePages.h"
#include "support/Gbk.h"
#include "support/LiteralReader.h"

#include <QRandomGenerator>

#include <QTest>

// Registers both types with the meta-type system, which QTest::addColumn and QFETCH need before a
// data column can carry a QueryResult or an AnswerOutcome.
Q_DECLARE_METATYPE(QueryResult)
Q_DECLARE_METATYPE(AnswerOutcome)

namespace {

// The classic layout's count text lies between this marker and CountEnd. Both are built with
// gbk(), so they are code-page-936 bytes, and the reader finds them byte for byte.
const QByteArray CountMarker = gbk("<td align=\"right\" nowrap>百度一下，找到相关网页");
const QByteArray CountEnd = gbk("篇，用时");
// Opens each result block. The home-page probe and the snapshot date are looked for only in the
// bytes between the first and the second of these markers.
const QByteArray Table = "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" id=\"1\">";
// Opens the URL line inside a block. The home-page check splits the block at this marker and
// searches the pieces, so a probe running across it is not found.
const QByteArray UrlLine = "<font color=\"#008000\"";
// Ends the head of a snapshot block. The date is taken only from the bytes before it, never from
// the abstract that follows.
const QByteArray Paragraph = "<p style=\"margin:0 0 0 15px\">";
// Anywhere on a snapshot page, before or after the results, this text makes the date read as
// NoDate.
const QByteArray NoResult = gbk("抱歉，没有找到该URL");

// Every slot holds a value no answer gives, so that a slot written by
// mistake shows.
QueryResult sentinel()
{
    QueryResult r;
    r.total = 101;
    r.lastDay = 102;
    r.lastWeek = 103;
    r.lastMonth = 104;
    r.lastYear = 105;
    r.backlinks = 106;
    r.snapshotDate = datetime::make(QDate(2001, 2, 3));
    r.homePageFirst = true;
    return r;
}

// Kind indexes the six counts in the order total, lastDay, lastWeek, lastMonth, lastYear,
// backlinks. For example, withCount(2, 1234) sets lastWeek to 1234 and leaves the other slots at
// their sentinel values. Kind 6 is outside the array, so callers pass only 0 to 5.
QueryResult withCount(int kind, int value)
{
    QueryResult r = sentinel();
    // This order must match countOf and the kinds readPage and readAnswer take. A mismatch would
    // make every expectation point at the wrong slot.
    std::int32_t *counts[] = {&r.total,     &r.lastDay,  &r.lastWeek,
                              &r.lastMonth, &r.lastYear, &r.backlinks};
    *counts[kind] = value;
    return r;
}

// The expectation for kind 0, which writes both the total and the home-page flag.
QueryResult withFirst(int count, bool first)
{
    QueryResult r = withCount(0, count);
    r.homePageFirst = first;
    return r;
}

// The expectation for kind 6, which writes only the snapshot date.
QueryResult withDate(const QDate &date)
{
    QueryResult r = sentinel();
    r.snapshotDate = datetime::make(date);
    return r;
}

// The date every snapshot row expects when no valid date is read.
const QDate NoDate(1900, 1, 1);

// Puts the count text into a minimal classic page. Rest follows the count table, so result blocks
// always come after the count.
QByteArray countPage(const QByteArray &countText, const QByteArray &rest = {})
{
    return "<html><body><table><tr>" + CountMarker + countText + CountEnd +
           gbk("0.001秒</td></tr></table>") + rest + "</body></html>";
}

// A result block as the site query shows it: title, abstract, URL line.
QByteArray resultBlock(const QByteArray &urlText)
{
    return "<tr><td class=f><a href=\"http://x/\"><font size=\"3\">" + gbk("标题") +
           "</font></a><br><font size=-1>" + gbk("摘要文字") + "<br>" + UrlLine + ">" + urlText +
           " 12K 2008-9-5 </font></font></td></tr></table>";
}

// A snapshot page's first result: the head holds the URL line with the date.
QByteArray snapshotBlock(const QByteArray &head)
{
    // Head first, then Paragraph, so anything placed in head is where the date search looks.
    return Table + "<tr><td>" + head + Paragraph + gbk("摘要") + "</p></td></tr></table>";
}

// Turns a classic code-page-936 page into the UTF-8 form, so each rule can be checked in both
// encodings.
QByteArray toUtf8(const QByteArray &cp936)
{
    return codec::fromCp936(cp936).toUtf8();
}

// Compares field by field, so a failure names the slot that differs. A failing QCOMPARE returns
// only from this helper; the caller runs on, but the test is already marked failed.
void compareResults(const QueryResult &actual, const QueryResult &expected)
{
    QCOMPARE(actual.total, expected.total);
    QCOMPARE(actual.lastDay, expected.lastDay);
    QCOMPARE(actual.lastWeek, expected.lastWeek);
    QCOMPARE(actual.lastMonth, expected.lastMonth);
    QCOMPARE(actual.lastYear, expected.lastYear);
    QCOMPARE(actual.backlinks, expected.backlinks);
    QCOMPARE(actual.snapshotDate, expected.snapshotDate);
    QCOMPARE(actual.homePageFirst, expected.homePageFirst);
}

// Answers of either layout, as the outcome they are read as.
QueryAnswer page(const QByteArray &body, int status = 200, const QByteArray &contentType = {})
{
    // A successful answer with the given body, status and Content-Type, a fixed request URL and no
    // error text.
    return QueryAnswer{true, body, status, "http://www.baidu.com/s?wd=x", contentType, {}};
}

// Same slot order as withCount. Callers stay within kinds 0 to 5, because kind 6 has no count.
std::int32_t countOf(int kind, const QueryResult &r)
{
    const std::int32_t counts[] = {r.total,     r.lastDay,  r.lastWeek,
                                   r.lastMonth, r.lastYear, r.backlinks};
    return counts[kind];
}

// A UTF-8 page with one byte that is no UTF-8 at all.
QByteArray withStrayByte(QByteArray body)
{
    // Puts 0xFF right after the six bytes of "<body>". That byte never occurs in valid UTF-8, so
    // the page fails any UTF-8 check. The body must contain "<body>".
    return body.insert(body.indexOf("<body>") + 6, "\xFF");
}

} // namespace

// QTest runs the private slots in declaration order. Each slot ending in _data supplies the rows
// for the slot of the same name without the suffix.
class TestPageReader : public QObject
{
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void homePageFlag_data();
    void homePageFlag();
    void snapshotDate_data();
    void snapshotDate();
    void failure_data();
    void failure();
    void numberAndDateTexts_data();
    void numberAndDateTexts();
    // Kinds below 0 or above 6 must leave the result exactly as it was.
    void kindOutOfRangeWritesNothing();
    // Compares the reader with LiteralReader on random pages built from the markers.
    void agreesWithStepByStepReading();
    // What each answer is read as.
    void countsAndOutcomes_data();
    void countsAndOutcomes();
    void snapshotOutcomes_data();
    void snapshotOutcomes();
    void failedFetches_data();
    void failedFetches();
    void largeNumbers_data();
    void largeNumbers();
    void todaysDates_data();
    void todaysDates();
    void classicDates_data();
    void classicDates();
    void todaysHomePage_data();
    void todaysHomePage();
    // A today's-layout page that stops after its count but before its results.
    void todaysPageCutBeforeResults();
};

// Kinds 1 to 5 read one count each. A count text with any stray byte reads as -1; a page where the
// count text cannot be located reads as 0.
void TestPageReader::counts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QueryResult>("expected");

    // The leading 约 is skipped and the commas are dropped, giving 1234567.
    QTest::newRow("about with commas")
        << 1 << countPage(gbk("约1,234,567")) << withCount(1, 1234567);
    QTest::newRow("commas") << 2 << countPage("1,234") << withCount(2, 1234);
    // Zero and leading zeros are plain digits: "0" reads 0 and "007" reads 7.
    QTest::newRow("lone zero") << 3 << countPage("0") << withCount(3, 0);
    QTest::newRow("leading zeros") << 4 << countPage("007") << withCount(4, 7);
    // With 约 removed the text is empty, and empty text reads as 0, as readNumber does in
    // numberAndDateTexts.
    QTest::newRow("only about") << 5 << countPage(gbk("约")) << withCount(5, 0);
    // A tag, a blank, full-width digits or a decimal point each make the text no number, so the
    // slot gets -1 rather than the digits around them.
    QTest::newRow("tag") << 1 << countPage("1<b>2</b>") << withCount(1, -1);
    QTest::newRow("blank") << 1 << countPage(" 12") << withCount(1, -1);
    QTest::newRow("full-width digit") << 2 << countPage(gbk("１２")) << withCount(2, -1);
    QTest::newRow("decimal point") << 3 << countPage("1.5") << withCount(3, -1);
    // 2,147,483,647 is the largest int32. One more must give -1 instead of wrapping to a negative
    // figure.
    QTest::newRow("largest int") << 4 << countPage("2,147,483,647") << withCount(4, 2147483647);
    QTest::newRow("beyond int") << 4 << countPage("2,147,483,648") << withCount(4, -1);
    QTest::newRow("far beyond int")
        << 5 << countPage("99999999999999999999999") << withCount(5, -1);
    // Without the end marker there is no count text, so the slot reads 0.
    QTest::newRow("end absent") << 1 << ("x" + CountMarker + "123 results") << withCount(1, 0);
    // The first end marker lies before the count marker, and the expected 0 shows that the reader
    // takes that first one rather than searching on from the count marker.
    QTest::newRow("end before marker")
        << 2 << (CountEnd + "xx" + CountMarker + "123" + CountEnd) << withCount(2, 0);
    // Without the count marker the count text runs from byte 47 up to the
    // end marker.
    QTest::newRow("marker absent, digits at 47")
        << 3 << (QByteArray(46, 'x') + "123" + CountEnd) << withCount(3, 123);
    // The text at the fallback start begins with "a", so it is no number and reads -1.
    QTest::newRow("marker absent, text at 47")
        << 3 << (QByteArray(46, 'x') + "a123" + CountEnd) << withCount(3, -1);
    // The end marker sits exactly at the fallback start, so the text is empty and reads 0.
    QTest::newRow("marker absent, end at 47")
        << 4 << (QByteArray(46, 'x') + CountEnd) << withCount(4, 0);
    // An end marker before the fallback start gives no text, so the slot reads 0.
    QTest::newRow("marker absent, end early") << 4 << ("ab" + CountEnd) << withCount(4, 0);
    QTest::newRow("empty page") << 5 << QByteArray() << withCount(5, 0);
    QTest::newRow("no markers at all")
        << 1 << QByteArray("<html>blocked</html>") << withCount(1, 0);
    // A page that is valid UTF-8 is converted to code page 936 before the markers are searched, so
    // it reads like its classic form.
    QTest::newRow("utf8 page") << 1 << toUtf8(countPage(gbk("约12,345"))) << withCount(1, 12345);
    QTest::newRow("utf8 page with characters outside code page 936")
        << 2 << ("<p>\xED\x95\x9C\xF0\x9F\x98\x80</p>" + toUtf8(countPage("678")))
        << withCount(2, 678);
    // Code-page-936 Chinese bytes are not valid UTF-8, so this page is searched unconverted and
    // the count is found.
    QTest::newRow("gbk page that fails the utf8 check")
        << 3 << countPage("4,321", gbk("<p>中文摘要</p>")) << withCount(3, 4321);
    // One 0xC3 byte makes the whole page fail the UTF-8 check. The page is then searched as UTF-8
    // bytes, the code-page-936 markers are absent, and the slot reads 0.
    QTest::newRow("utf8 markers not converted")
        << 1 << ("\xC3" + toUtf8(countPage("55"))) << withCount(1, 0);
    // The end marker is found byte-exactly, also behind a lead byte.
    QTest::newRow("end marker on a trail byte")
        << 1 << (CountMarker + "12\x81" + CountEnd) << withCount(1, -1);
    // The snapshot page's count is never used.
    QTest::newRow("malformed count on snapshot page") << 6 << countPage("x,y") << withDate(NoDate);
}

void TestPageReader::counts()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    QFETCH(QueryResult, expected);
    // Starting from the sentinel makes a write to any slot other than the kind's own show in
    // compareResults.
    QueryResult result = sentinel();
    pagereader::readPage(kind, "example.com", body, result);
    compareResults(result, expected);
}

// Kind 0 reads the total and sets homePageFirst when the first result block contains ">" + domain
// + "/ ".
void TestPageReader::homePageFlag_data()
{
    QTest::addColumn<QByteArray>("domain");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QueryResult>("expected");

    const QByteArray home = resultBlock("www.example.com/ ");
    const QByteArray inner = resultBlock("www.example.com/news/1.html ");
    QTest::newRow("home page first")
        << QByteArray("www.example.com") << countPage("88", Table + home) << withFirst(88, true);
    // The home page may come anywhere in the first block, because the block runs until the next
    // table marker.
    QTest::newRow("home page later in the block")
        << QByteArray("www.example.com") << countPage("88", Table + inner + home)
        << withFirst(88, true);
    QTest::newRow("only inner pages")
        << QByteArray("www.example.com") << countPage("88", Table + inner) << withFirst(88, false);
    QTest::newRow("no table marker")
        << QByteArray("www.example.com") << countPage("88", home) << withFirst(88, false);
    // The home page is in the second block, which is never searched.
    QTest::newRow("probe in second result only")
        << QByteArray("www.example.com") << countPage("88", Table + inner + Table + home)
        << withFirst(88, false);
    // A block with no URL line is searched whole.
    QTest::newRow("block without url line")
        << QByteArray("a.com") << countPage("1", Table + "<td>>a.com/ </td>") << withFirst(1, true);
    // A probe in the piece before the first URL line still counts.
    QTest::newRow("probe before the first url line")
        << QByteArray("a.com") << countPage("1", Table + ">a.com/ " + UrlLine + ">b")
        << withFirst(1, true);
    // The match is byte-exact, so letter case must agree.
    QTest::newRow("capitals do not match")
        << QByteArray("WWW.Example.com") << countPage("88", Table + home) << withFirst(88, false);
    // The probe needs the blank after the slash, so "/<" does not match.
    QTest::newRow("slash without blank")
        << QByteArray("a.com") << countPage("1", Table + UrlLine + ">a.com/<")
        << withFirst(1, false);
    QTest::newRow("probe cut by a url line")
        << QByteArray("a.com") << countPage("1", Table + ">a.c" + UrlLine + "om/ ")
        << withFirst(1, false);
    // A probe holding the marker itself is cut apart by the split.
    QTest::newRow("probe holding a url line")
        << ("a" + UrlLine + "b") << countPage("1", Table + ">a" + UrlLine + "b/ ")
        << withFirst(1, false);
    // Two adjacent table markers leave the first block empty, so the probe after them is not seen.
    QTest::newRow("empty block") << QByteArray("a.com")
                                 << countPage("1", Table + Table + ">a.com/ ")
                                 << withFirst(1, false);
    // An empty page has no count text and no block: the total is 0 and the flag is cleared.
    QTest::newRow("empty page") << QByteArray("a.com") << QByteArray() << withFirst(0, false);
    // The domain is given in code page 936 and the UTF-8 page is converted to it, so the two bytes
    // match.
    QTest::newRow("utf8 page, domain in code page 936")
        << gbk("中文.com") << toUtf8(countPage("9", Table + resultBlock(gbk("中文.com/ "))))
        << withFirst(9, true);
}

void TestPageReader::homePageFlag()
{
    QFETCH(QByteArray, domain);
    QFETCH(QByteArray, body);
    QFETCH(QueryResult, expected);
    QueryResult result = sentinel();
    // The flag starts opposite to the expectation, so a flag the reader never writes fails the
    // comparison.
    result.homePageFirst = !expected.homePageFirst;
    pagereader::readPage(0, domain, body, result);
    compareResults(result, expected);
}

// Kind 6 takes the text between "</b>/" and "</font> -" in the head of the first block, drops
// blanks and commas, and reads it strictly as year-month-day.
void TestPageReader::snapshotDate_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QueryResult>("expected");

    const QByteArray head =
        "<a><b>example.com</b>/ 2008-9-5 </font> - <a>" + gbk("百度快照") + "</a>";
    // The blanks around the date are dropped, and one-digit months and days are accepted.
    QTest::newRow("one-digit month and day")
        << countPage("1", snapshotBlock(head)) << withDate(QDate(2008, 9, 5));
    QTest::newRow("two-digit month and day")
        << countPage("1", snapshotBlock("<b>a</b>/2012-11-23</font> -"))
        << withDate(QDate(2012, 11, 23));
    // Removing every blank, tab and comma turns "2012 - 1,1 - 2" into "2012-11-2".
    QTest::newRow("commas and blanks removed")
        << countPage("1", snapshotBlock("<b>a</b>/ 2012 - 1,1 - 2 \t</font> -"))
        << withDate(QDate(2012, 11, 2));
    QTest::newRow("no result text")
        << (NoResult + countPage("1", snapshotBlock(head))) << withDate(NoDate);
    QTest::newRow("no result text behind results")
        << countPage("1", snapshotBlock(head) + NoResult) << withDate(NoDate);
    // Without a table marker there is no block, so there is no date.
    QTest::newRow("no table marker") << countPage("1", head) << withDate(NoDate);
    // Without "</b>/" the date text starts at byte 5 of the head.
    QTest::newRow("head without date start")
        << (Table + "abcd2010-3-4</font> -" + Paragraph) << withDate(QDate(2010, 3, 4));
    // With no end marker after the start there is no date text.
    QTest::newRow("head without date end")
        << countPage("1", snapshotBlock("<b>a</b>/2008-9-5")) << withDate(NoDate);
    // The end marker before the start marker is not taken as the end, so no date is read.
    QTest::newRow("date end before date start")
        << countPage("1", snapshotBlock("</font> -<b>a</b>/2008-9-5")) << withDate(NoDate);
    // The date lies after Paragraph, in the abstract, so it is not looked at.
    QTest::newRow("date only in the abstract")
        << countPage("1", Table + "x" + Paragraph + "<b>a</b>/2008-9-5</font> -")
        << withDate(NoDate);
    // With no Paragraph, the whole block up to the page end counts as head.
    QTest::newRow("block without paragraph is all head")
        << (Table + "<b>a</b>/2008-9-5</font> -") << withDate(QDate(2008, 9, 5));
    // The first block is empty, so the date in the second block is ignored.
    QTest::newRow("empty block") << (Table + Table + "<b>a</b>/2008-9-5</font> -")
                                 << withDate(NoDate);
    // Month 13, February 30, a two-digit year, slashes and trailing text all fail the strict
    // year-month-day reading and give NoDate.
    QTest::newRow("month 13") << snapshotBlock("<b>a</b>/2008-13-5</font> -") << withDate(NoDate);
    QTest::newRow("february 30") << snapshotBlock("<b>a</b>/2008-2-30</font> -")
                                 << withDate(NoDate);
    QTest::newRow("two-digit year")
        << snapshotBlock("<b>a</b>/08-9-5</font> -") << withDate(NoDate);
    QTest::newRow("slashes") << snapshotBlock("<b>a</b>/2008/9/5</font> -") << withDate(NoDate);
    QTest::newRow("trailing text")
        << snapshotBlock("<b>a</b>/2008-9-5x</font> -") << withDate(NoDate);
    QTest::newRow("empty page") << QByteArray() << withDate(NoDate);
    // The UTF-8 page is converted first, so the code-page-936 markers and the date are found.
    QTest::newRow("utf8 page") << toUtf8(countPage(
                                      "1", snapshotBlock(gbk("<b>中文</b>/2009-1-2</font> -"))))
                               << withDate(QDate(2009, 1, 2));
}

void TestPageReader::snapshotDate()
{
    QFETCH(QByteArray, body);
    QFETCH(QueryResult, expected);
    QueryResult result = sentinel();
    pagereader::readPage(6, "example.com", body, result);
    compareResults(result, expected);
    // A stored date always carries midnight as its time.
    QCOMPARE(result.snapshotDate.time(), QTime(0, 0));
}

// readFailure writes only the kind's failure value: 0 for a count, a cleared flag as well for kind
// 0, and NoDate for kind 6.
void TestPageReader::failure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QueryResult>("expected");
    for (int kind = 1; kind <= 5; ++kind)
        QTest::addRow("kind %d", kind) << kind << withCount(kind, 0);
    QTest::newRow("kind 0 clears the flag") << 0 << withFirst(0, false);
    QTest::newRow("kind 6") << 6 << withDate(NoDate);
}

void TestPageReader::failure()
{
    QFETCH(int, kind);
    QFETCH(QueryResult, expected);
    QueryResult result = sentinel();
    pagereader::readFailure(kind, result);
    compareResults(result, expected);
}

// readNumber and readDate get the same text, so each row also shows what the other reader makes of
// it.
void TestPageReader::numberAndDateTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("number");
    QTest::addColumn<QDate>("date");
    // Empty text reads as 0 and as no date.
    QTest::newRow("empty") << QByteArray() << 0 << NoDate;
    QTest::newRow("digits") << QByteArray("2008") << 2008 << NoDate;
    // A date is no number (-1), and a plain number is no date.
    QTest::newRow("date") << QByteArray("2008-09-05") << -1 << QDate(2008, 9, 5);
    // Each date part has a fixed width, so a three-digit month is rejected even though its value
    // is 9.
    QTest::newRow("three-digit month") << QByteArray("2008-009-05") << -1 << NoDate;
    // Year 0 and a missing day are rejected.
    QTest::newRow("year zero") << QByteArray("0000-1-1") << -1 << NoDate;
    QTest::newRow("missing day") << QByteArray("2008-9-") << -1 << NoDate;
}

void TestPageReader::numberAndDateTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, number);
    QFETCH(QDate, date);
    QCOMPARE(pagereader::readNumber(text), number);
    QCOMPARE(pagereader::readDate(text), datetime::make(date));
}

void TestPageReader::kindOutOfRangeWritesNothing()
{
    // 7 and -1 lie just outside kinds 0 to 6. Both readPage and readFailure must leave all eight
    // fields unchanged.
    QueryResult result = sentinel();
    pagereader::readPage(7, "a.com", countPage("5"), result);
    pagereader::readPage(-1, "a.com", countPage("5"), result);
    pagereader::readFailure(7, result);
    compareResults(result, sentinel());
}

void TestPageReader::agreesWithStepByStepReading()
{
    // Pages stitched from the markers and the bits around them, in both
    // encodings, read by the reader and by the rules written out literally.
    const QList<QByteArray> fragments = {
        CountMarker, CountEnd, Table,       UrlLine,    Paragraph, NoResult,    gbk("约"),
        ",",         " ",      "12",        "2008-9-5", "</b>/",   "</font> -", ">a.com/ ",
        ">A.com/ ",  "a.com",  gbk("中文"), "\xB0",     "\xD4",    "<b>",       "\n",
    };
    // The fixed seed makes every round repeat the same way, so a failure can be reproduced.
    QRandomGenerator random(20081205);
    for (int round = 0; round < 3000; ++round) {
        QByteArray page;
        // Between 0 and 11 pieces, so the empty page comes up too.
        const int pieces = int(random.bounded(12));
        for (int i = 0; i < pieces; ++i)
            page += fragments[int(random.bounded(fragments.size()))];
        // About half the pages go through the UTF-8 conversion. Lone lead bytes among the
        // fragments make some pages fail the UTF-8 check.
        if (random.bounded(2))
            page = toUtf8(page);
        // bounded(7) gives kinds 0 to 6, so every kind is exercised.
        const int kind = int(random.bounded(7));
        QueryResult fast = sentinel();
        pagereader::readPage(kind, "a.com", page, fast);
        const QueryResult literal = literalRead(kind, "a.com", page, sentinel());
        // The failing page is printed in hex, so its exact bytes can be rebuilt into a fixed row.
        if (!(fast == literal))
            QFAIL(qPrintable("kind " + QString::number(kind) + ", page " + page.toHex()));
    }
}

// readAnswer gives each answer an outcome and writes only the kind's own count. Classic pages come
// out as Read and today's layout as Current.
void TestPageReader::countsAndOutcomes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<int>("count");
    QTest::addColumn<AnswerOutcome>("outcome");
    const QByteArray classic = enginePage(gbk("约1,234"));
    QTest::newRow("classic page") << 0 << page(classic) << 1234 << AnswerOutcome::Read;
    // When the classic markers are present, the page is read as classic and today's count text is
    // ignored.
    QTest::newRow("classic page wins over today's text")
        << 2 << page(enginePage("77", codec::toCp936(u"百度为您找到相关结果约9个"))) << 77
        << AnswerOutcome::Read;
    // A classic count is read even with status 500.
    QTest::newRow("classic page with status 500")
        << 1 << page(classic, 500) << 1234 << AnswerOutcome::Read;
    QTest::newRow("site box") << 0 << page(todayPage::siteTip("1,234")) << 1234
                              << AnswerOutcome::Current;
    // 1亿2345万 is 1 × 100,000,000 + 2345 × 10,000, which makes 123,450,000.
    QTest::newRow("site box, second form")
        << 3 << page(todayPage::siteTotal("1亿2345万")) << 123450000 << AnswerOutcome::Current;
    QTest::newRow("result count") << 5 << page(todayPage::resultCount("3万")) << 30000
                                  << AnswerOutcome::Current;
    // The count is read with or without the leading 约.
    QTest::newRow("result count without 约")
        << 4 << page(todayPage::resultCount("12,345", false)) << 12345 << AnswerOutcome::Current;
    // A count shown that is no number is kept as -1, and not obtained.
    QTest::newRow("result count not a number")
        << 1 << page(todayPage::resultCount("1.5万")) << -1 << AnswerOutcome::Unrecognised;
    // Forty digits overflow, and "-5" or stray bytes are no number. Each is stored as -1 and comes
    // out as Unrecognised.
    QTest::newRow("classic count of 40 digits")
        << 0 << page(enginePage(QByteArray(40, '7'))) << -1 << AnswerOutcome::Unrecognised;
    QTest::newRow("classic count below zero")
        << 1 << page(enginePage("-5")) << -1 << AnswerOutcome::Unrecognised;
    QTest::newRow("classic count with stray bytes") << 2
                                                    << page(enginePage("12\xFF"
                                                                       "3"))
                                                    << -1 << AnswerOutcome::Unrecognised;
    // A page that declares UTF-8 is read as UTF-8 despite the stray byte, unlike the undeclared
    // page below.
    QTest::newRow("stray byte in a declared UTF-8 page")
        << 0 << page(withStrayByte(todayPage::siteTip("88"))) << 88 << AnswerOutcome::Current;
    // The charset may be declared only in the Content-Type, and "Charset" with a capital letter
    // still counts.
    QTest::newRow("declared in the Content-Type only")
        << 0
        << page(withStrayByte(todayPage::resultCount("5")).replace("<meta charset=utf-8>", ""), 200,
                "text/html;Charset=UTF-8")
        << 5 << AnswerOutcome::Current;
    // Undeclared, the page is read unconverted as always: today's texts
    // (UTF-8 bytes) are not found in it.
    QTest::newRow("stray byte, nothing declared")
        << 0 << page(withStrayByte(todayPage::resultCount("5")).replace("<meta charset=utf-8>", ""))
        << 0 << AnswerOutcome::Unrecognised;
    QTest::newRow("verification page")
        << 0 << page(todayPage::verification()) << 0 << AnswerOutcome::Blocked;
    // Status 403 comes out as Blocked, yet the count on the page is still written.
    QTest::newRow("403 with a count") << 0 << page(classic, 403) << 1234 << AnswerOutcome::Blocked;
    // Status 429 comes out as Blocked, and the count is 0.
    QTest::newRow("429") << 2 << page("slow down", 429) << 0 << AnswerOutcome::Blocked;
    // Both layouts' no-result pages come out as None with a count of 0.
    QTest::newRow("no result") << 1 << page(todayPage::noResult()) << 0 << AnswerOutcome::None;
    QTest::newRow("classic no result")
        << 0 << page(gbk("<html>抱歉，没有找到该URL</html>")) << 0 << AnswerOutcome::None;
    // A page of neither layout comes out as Unrecognised with a count of 0.
    QTest::newRow("unknown layout")
        << 0 << page(todayPage::unknown()) << 0 << AnswerOutcome::Unrecognised;
}

void TestPageReader::countsAndOutcomes()
{
    QFETCH(int, kind);
    QFETCH(QueryAnswer, answer);
    QFETCH(int, count);
    QFETCH(AnswerOutcome, outcome);
    QueryResult result;
    // 999 in every slot lets the loop below prove that only the kind's slot changed.
    result.total = result.lastDay = result.lastWeek = result.lastMonth = result.lastYear =
        result.backlinks = 999;
    QCOMPARE(pagereader::readAnswer(kind, "x.example", answer, result), outcome);
    QCOMPARE(countOf(kind, result), count);
    // The other slots are untouched.
    for (int k = 0; k < 6; ++k) {
        if (k != kind)
            QCOMPARE(countOf(k, result), 999);
    }
}

// Only the classic layout shows a snapshot date. Today's page without one comes out as
// Unrecognised and stores the 1900-1-1 value.
void TestPageReader::snapshotOutcomes_data()
{
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<AnswerOutcome>("outcome");
    QTest::newRow("classic snapshot")
        << page(enginePage("1", snapshotResults("x.example", "2021-3-4"))) << QDate(2021, 3, 4)
        << AnswerOutcome::Read;
    QTest::newRow("today's page shows no date")
        << page(todayPage::resultCount("100")) << QDate(1900, 1, 1) << AnswerOutcome::Unrecognised;
    QTest::newRow("no result") << page(todayPage::noResult()) << QDate(1900, 1, 1)
                               << AnswerOutcome::None;
    QTest::newRow("verification") << page(todayPage::verification()) << QDate(1900, 1, 1)
                                  << AnswerOutcome::Blocked;
}

void TestPageReader::snapshotOutcomes()
{
    QFETCH(QueryAnswer, answer);
    QFETCH(QDate, date);
    QFETCH(AnswerOutcome, outcome);
    QueryResult result;
    QCOMPARE(pagereader::readAnswer(6, "x.example", answer, result), outcome);
    QCOMPARE(result.snapshotDate, datetime::make(date));
}

// A transfer that failed comes out as Failed, except for a redirect to the verification host or a
// captcha path, or status 403, which come out as Blocked.
void TestPageReader::failedFetches_data()
{
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<AnswerOutcome>("outcome");
    QTest::newRow("refused") << QueryAnswer{false, {}, 0, {}, {}, "Connection refused"}
                             << AnswerOutcome::Failed;
    QTest::newRow("timed out") << QueryAnswer{false, {}, 200, "http://www.baidu.com/s", {}, "t"}
                               << AnswerOutcome::Failed;
    QTest::newRow("redirect to the verification host")
        << QueryAnswer{false, {}, 302, "https://wappass.baidu.com/static/captcha/tuxing.html?x=1",
                       {},    {}}
        << AnswerOutcome::Blocked;
    QTest::newRow("redirect to a captcha path")
        << QueryAnswer{false, {}, 302, "https://www.baidu.com/static/captcha/x", {}, {}}
        << AnswerOutcome::Blocked;
    QTest::newRow("403 without a body")
        << QueryAnswer{false, {}, 403, {}, {}, {}} << AnswerOutcome::Blocked;
    // Part of a page came before the transfer failed: what it shows is no
    // figure, whatever it looks like.
    QTest::newRow("timed out part-way through a page")
        << QueryAnswer{true, enginePage(gbk("约1,234")).left(400),
                       200,  "http://www.baidu.com/s",
                       {},   "Operation timed out after 90000 milliseconds with 400 bytes received"}
        << AnswerOutcome::Failed;
    QTest::newRow("cut at the size limit")
        << QueryAnswer{true, enginePage(gbk("约1,234")),
                       200,  "http://www.baidu.com/s",
                       {},   QStringLiteral("Response body larger than 2097152 bytes, cut off")}
        << AnswerOutcome::Failed;
}

void TestPageReader::failedFetches()
{
    QFETCH(QueryAnswer, answer);
    QFETCH(AnswerOutcome, outcome);
    // Each kind from 0 to 6 gets the same answer. Nonzero counts and a set flag show whether the
    // failure values are written.
    for (int kind = 0; kind < 7; ++kind) {
        QueryResult result;
        result.total = result.backlinks = 5;
        result.homePageFirst = true;
        QCOMPARE(pagereader::readAnswer(kind, "x.example", answer, result), outcome);
        // The failure values, as for any failed fetch.
        if (kind < 6)
            QCOMPARE(countOf(kind, result), 0);
        else
            QCOMPARE(result.snapshotDate, datetime::noSnapshot());
    }
}

// Today's counts may use 万 (10,000) and 亿 (100,000,000). Whatever overflows an int32, or breaks
// the order 亿 then 万, gives -1.
void TestPageReader::largeNumbers_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QByteArray("42") << 42;
    QTest::newRow("separators") << QByteArray("2,147,483,647") << 2147483647;
    QTest::newRow("too large") << QByteArray("2,147,483,648") << -1;
    QTest::newRow("wan") << QByteArray("3万") << 30000;
    QTest::newRow("yi and wan") << QByteArray("1亿2345万") << 123450000;
    // 1亿2万3 is 100,000,000 + 20,000 + 3, which makes 100,020,003.
    QTest::newRow("yi, wan and ones") << QByteArray("1亿2万3") << 100020003;
    // 22亿 is 2,200,000,000, past the int32 limit of 2,147,483,647.
    QTest::newRow("22 yi is too large") << QByteArray("22亿") << -1;
    QTest::newRow("wan before yi") << QByteArray("3万2亿") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("decimal") << QByteArray("1.2万") << -1;
    QTest::newRow("a tag") << QByteArray("<em>5</em>") << -1;
    // 2,100,000,000 + 47,480,000 + 3,647 is exactly 2,147,483,647.
    QTest::newRow("the largest that fits") << QByteArray("21亿4748万3647") << 2147483647;
    QTest::newRow("one past it") << QByteArray("21亿4748万3648") << -1;
    // Twelve digits of 亿 pass 2^63: the product must not wrap into a figure.
    QTest::newRow("wraps 64 bits") << QByteArray("184467440738亿") << -1;
    // About 10^16 still fits in 64 bits but not in an int32, so this gives -1.
    QTest::newRow("twelve digits of wan") << QByteArray("999999999999万") << -1;
    QTest::newRow("twenty digits") << QByteArray("18446744073709551617") << -1;
}

void TestPageReader::largeNumbers()
{
    QFETCH(QByteArray, number);
    QFETCH(int, value);
    // Each number is set into the full count sentence and encoded in code page 936, as the page
    // shows it.
    const QByteArray text =
        codec::toCp936(QStringLiteral("百度为您找到相关结果约%1个").arg(QString::fromUtf8(number)));
    // An unreadable count is an optional holding -1, not an empty optional.
    QCOMPARE(pagereader::currentCount(text), std::optional<std::int32_t>(value));
}

namespace {

// 2026-12-12 10:30 local time, when the request was launched.
const qint64 Asked = QDateTime(QDate(2026, 12, 12), QTime(10, 30)).toSecsSinceEpoch();

// A request for today's client, with the site both as bytes and as text, stamped with the launch
// time from which relative dates are counted.
QueryRequest todayRequest(int kind, const QString &site)
{
    return QueryRequest{{}, site.toUtf8(), kind, 1, Client::Today, site, Asked};
}

QByteArray u8(const char16_t *text)
{
    return QString::fromUtf16(text).toUtf8();
}

} // namespace

// Today's client takes the date of the first result whose address belongs to the site. Relative
// dates are counted back from the request's launch time.
void TestPageReader::todaysDates_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<AnswerOutcome>("outcome");
    using todayPage::result;
    using todayPage::results;
    const QString site = QStringLiteral("example.com");
    // A result of another host always comes first, so the reader has to skip it to reach the
    // site's result.
    const QByteArray other = result("https://baike.example.org/item/x", u8(u"2019年5月6日"));
    // Builds a page with the other host's result followed by the site's result with the given
    // date, by default on the www host.
    auto of = [&](const QByteArray &date, const QByteArray &mu = "https://www.example.com/") {
        return page(results(other + result(mu, date)));
    };
    const QDate none(1900, 1, 1);
    QTest::newRow("年月日") << site << of(u8(u"2026年11月3日")) << QDate(2026, 11, 3)
                            << AnswerOutcome::Current;
    QTest::newRow("dashes") << site << of("2026-11-03") << QDate(2026, 11, 3)
                            << AnswerOutcome::Current;
    QTest::newRow("dashes, one digit")
        << site << of("2026-1-3") << QDate(2026, 1, 3) << AnswerOutcome::Current;
    // 25 minutes before 10:30 is the same day. 11 hours before 10:30 is 23:30 on the day before.
    QTest::newRow("minutes ago") << site << of(u8(u"25分钟前")) << QDate(2026, 12, 12)
                                 << AnswerOutcome::Current;
    QTest::newRow("hours ago, across midnight")
        << site << of(u8(u"11小时前")) << QDate(2026, 12, 11) << AnswerOutcome::Current;
    // 昨天 goes back one day, 前天 two, and 3天前 three.
    QTest::newRow("yesterday") << site << of(u8(u"昨天")) << QDate(2026, 12, 11)
                               << AnswerOutcome::Current;
    QTest::newRow("the day before")
        << site << of(u8(u"前天")) << QDate(2026, 12, 10) << AnswerOutcome::Current;
    QTest::newRow("days ago") << site << of(u8(u"3天前")) << QDate(2026, 12, 9)
                              << AnswerOutcome::Current;
    // The bare site name with a path belongs to the site.
    QTest::newRow("the site itself") << site << of("2025-2-3", "http://example.com/a.html")
                                     << QDate(2025, 2, 3) << AnswerOutcome::Current;
    // badexample.com ends in the site's name but is another host, so there is no result of the
    // site and the outcome is None.
    QTest::newRow("a look-alike is not the site")
        << site << of("2025-2-3", "https://badexample.com/") << none << AnswerOutcome::None;
    // With no link address, the address is taken from the link text.
    QTest::newRow("address from the link text")
        << site << page(results(other + result({}, "2024-6-7", "www.example.com/news/...")))
        << QDate(2024, 6, 7) << AnswerOutcome::Current;
    // The title and the date are texts of their own, whatever the title
    // ends in; emphasis inside one text does not split it.
    const struct
    {
        const char *name;
        const char16_t *title;
        const char16_t *date;
        QDate shown;
    } titled[] = {
        {"title ending in a digit", u"搜索结果 页面0", u"2026年11月20日", QDate(2026, 11, 20)},
        {"title ending in a digit, dashes", u"Release v12", u"2026-11-03", QDate(2026, 11, 3)},
        {"title ending in a year", u"年度报告 2025", u"2026-1-3", QDate(2026, 1, 3)},
        {"title ending in a digit, days ago", u"第7", u"3天前", QDate(2026, 12, 9)},
        {"title ending in a digit, yesterday", u"页面9", u"昨天", QDate(2026, 12, 11)},
        {"title ending in a Latin letter", u"Example News", u"2026年11月3日", QDate(2026, 11, 3)},
        {"title ending in punctuation", u"欢迎访问！", u"2026-11-03", QDate(2026, 11, 3)},
        {"title ending in full stops", u"新闻...", u"2026年11月3日", QDate(2026, 11, 3)},
        {"title ending in an entity", u"A &amp; B &#48;", u"2026年11月3日", QDate(2026, 11, 3)},
        {"title ending in an emphasised digit", u"页面<em>0</em>", u"2026年11月20日",
         QDate(2026, 11, 20)},
        {"title ending in a bold digit", u"<b>example</b> 第<strong>2</strong>", u"2026-11-03",
         QDate(2026, 11, 3)},
        {"emphasis inside the date", u"页面0", u"2026年<b>11</b>月<em>3</em>日",
         QDate(2026, 11, 3)},
        {"a font inside the date", u"页面0", u"2026-<font color=\"#666\">11-03</font>",
         QDate(2026, 11, 3)},
    };
    // Each title is followed by its date in the site's result, with the other host's result in
    // front.
    for (const auto &t : titled)
        QTest::newRow(t.name) << site
                              << page(results(other + result("https://www.example.com/", u8(t.date),
                                                             {}, u8(t.title))))
                              << t.shown << AnswerOutcome::Current;
    // The site's first result has no date, so the outcome is None.
    QTest::newRow("site result without a date") << site << of({}) << none << AnswerOutcome::None;
    QTest::newRow("no result of the site")
        << site << page(results(other)) << none << AnswerOutcome::None;
    // The first result of the site has no date. The dated one after it is not used.
    QTest::newRow("first of the site decides")
        << site
        << page(results(result("https://a.example.com/", {}) +
                        result("https://b.example.com/", "2020-1-1")))
        << none << AnswerOutcome::None;
    // The upper-case encoded host is expected to match the site name given in Unicode.
    QTest::newRow("letter case and punycode")
        << QStringLiteral("한국.kr")
        << page(results(result("https://WWW.XN--3E0B707E.KR/", "2026-10-9"))) << QDate(2026, 10, 9)
        << AnswerOutcome::Current;
    QTest::newRow("no results at all")
        << site << page(todayPage::noResult()) << none << AnswerOutcome::None;
    QTest::newRow("unknown layout")
        << site << page(todayPage::unknown()) << none << AnswerOutcome::Unrecognised;
    QTest::newRow("verification") << site << page(todayPage::verification()) << none
                                  << AnswerOutcome::Blocked;
    // Dates that no page of the engine can show, asked on 2026-12-12.
    QTest::newRow("more days back than it counts")
        << site << of(u8(u"999999天前")) << none << AnswerOutcome::Unrecognised;
    QTest::newRow("no such month")
        << site << of(u8(u"2026年13月5日")) << none << AnswerOutcome::Unrecognised;
    // Two days after the asked day is in the future and is refused.
    QTest::newRow("in the future")
        << site << of("2026-12-14") << none << AnswerOutcome::Unrecognised;
    QTest::newRow("before the web")
        << site << of("1985-1-1") << none << AnswerOutcome::Unrecognised;
    // 9,999 days back is still accepted and stored.
    QTest::newRow("a year past 9999 days")
        << site << of(u8(u"9999天前")) << QDate(1999, 7, 28) << AnswerOutcome::Current;
    // Part of a page, however it reads.
    QTest::newRow("cut at the size limit")
        << site
        << QueryAnswer{true, of("2026-11-03").page,
                       200,  "https://www.baidu.com/s",
                       {},   QStringLiteral("Response body larger than 2097152 bytes, cut off")}
        << none << AnswerOutcome::Failed;
    // Half a page, though the transfer itself succeeded, is Failed because the page ends too
    // early.
    QTest::newRow("connection closed before the end")
        << site << page(results(other).left(results(other).size() / 2)) << none
        << AnswerOutcome::Failed;
}

void TestPageReader::todaysDates()
{
    QFETCH(QString, site);
    QFETCH(QueryAnswer, answer);
    QFETCH(QDate, date);
    QFETCH(AnswerOutcome, outcome);
    QueryResult result;
    // The request overload also decides by client and launch time.
    QCOMPARE(pagereader::readAnswer(todayRequest(6, site), answer, result), outcome);
    QCOMPARE(result.snapshotDate, datetime::make(date));
    // The classic client reads the same page as before: no date there.
    QueryRequest classic = todayRequest(6, site);
    // The same answer read by the classic client always stores no snapshot date.
    classic.client = Client::Classic;
    QueryResult old;
    pagereader::readAnswer(classic, answer, old);
    QCOMPARE(old.snapshotDate, datetime::noSnapshot());
}

// Classic pages read through a request are checked against the launch day too: future dates and
// dates before the web are refused.
void TestPageReader::classicDates_data()
{
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QDate>("stored");
    QTest::addColumn<AnswerOutcome>("outcome");
    const QDate none(1900, 1, 1);
    QTest::newRow("a day before") << QByteArray("2026-12-11") << QDate(2026, 12, 11)
                                  << AnswerOutcome::Read;
    QTest::newRow("in the future")
        << QByteArray("2026-12-14") << none << AnswerOutcome::Unrecognised;
    QTest::newRow("before the web")
        << QByteArray("1985-1-1") << none << AnswerOutcome::Unrecognised;
    // The day a half-done row keeps: read as a date, it would be no date.
    QTest::newRow("the zero day") << QByteArray("1899-12-30") << none
                                  << AnswerOutcome::Unrecognised;
}

void TestPageReader::classicDates()
{
    QFETCH(QByteArray, date);
    QFETCH(QDate, stored);
    QFETCH(AnswerOutcome, outcome);
    QueryRequest request = todayRequest(6, QStringLiteral("x.example"));
    request.client = Client::Classic;
    QueryResult result;
    QCOMPARE(pagereader::readAnswer(
                 request, page(enginePage("1", snapshotResults("x.example", date))), result),
             outcome);
    QCOMPARE(result.snapshotDate, datetime::make(stored));
}

// The first result decides the flag. The second is always the home page, so the flag is set only
// when the first result is the home page.
void TestPageReader::todaysHomePage_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("home");
    QTest::newRow("home page") << QByteArray("https://www.example.com/") << true;
    // A missing final slash still counts as the home page, but a subdomain of the www host does
    // not.
    QTest::newRow("no slash") << QByteArray("http://www.example.com") << true;
    QTest::newRow("another page") << QByteArray("https://www.example.com/news/1.html") << false;
    QTest::newRow("a subdomain's home") << QByteArray("https://m.www.example.com/") << false;
}

// A page whose connection closed after its count and before its results
// (no length given, so the transfer itself succeeded).
void TestPageReader::todaysPageCutBeforeResults()
{
    const QByteArray whole = todayPage::siteTip("5");
    // Cutting before the results container keeps the count but drops every result.
    const QueryAnswer cut = page(whole.left(whole.indexOf("<div id=\"content_left\">")));
    QueryResult result;
    QCOMPARE(
        pagereader::readAnswer(todayRequest(0, QStringLiteral("www.example.com")), cut, result),
        AnswerOutcome::Failed);
    // Although the count was shown, the cut page comes out as Failed and the total is set to 0.
    QCOMPARE(result.total, 0);
    QueryResult fromWhole;
    // The same page whole gives Current and the count 5, so only the cut changes the outcome.
    QCOMPARE(pagereader::readAnswer(todayRequest(0, QStringLiteral("www.example.com")), page(whole),
                                    fromWhole),
             AnswerOutcome::Current);
    QCOMPARE(fromWhole.total, 5);
}

void TestPageReader::todaysHomePage()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, home);
    const QueryAnswer answer = page(todayPage::results(
        todayPage::result(first, {}) + todayPage::result("https://www.example.com/", {})));
    QueryResult result;
    // The flag starts opposite to the expectation, so the reader must write it.
    result.homePageFirst = !home;
    pagereader::readAnswer(todayRequest(0, QStringLiteral("www.example.com")), answer, result);
    QCOMPARE(result.homePageFirst, home);
}

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestPageReader)
#include "tst_pagereader.moc"
