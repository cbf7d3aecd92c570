/*
 * Checks the byte-string helpers in text against tables of expected results. posOf and partOf use
 * 1-based positions and give 0 or an empty result when out of range. removeAll drops only matches
 * that begin on a character boundary, while posOf matches at any byte. trim, splitText and
 * isDigits are checked on edge cases, and find is compared with QByteArray::indexOf. Each *_data
 * slot builds named rows that the slot of the same name reads with QFETCH and checks with one
 * call.
 */
#include "query/TextModel.h"

#include <QTest>

// Qt Test runs each private slot as a test; a slot ending in _data runs first and supplies the
// rows, and its namesake runs once per row.
class TestTextModel : public QObject
{
    Q_OBJECT
private slots:
    void position_data();
    void position();
    void part_data();
    void part();
    void removeAll_data();
    void removeAll();
    void trim_data();
    void trim();
    void splitText_data();
    void splitText();
    void isDigits_data();
    void isDigits();
    void findAgreesWithPlainSearch();
};

// posOf gives the 1-based start of the first match of x in t, or 0 when there is none: "b" in
// "abcb" is found at 2, not 4, and "<end>" after 100 '<' bytes starts at 101.
void TestTextModel::position_data()
{
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QByteArray>("t");
    QTest::addColumn<qsizetype>("pos");
    QTest::newRow("at start") << QByteArray("ab") << QByteArray("abc") << qsizetype(1);
    QTest::newRow("first of two") << QByteArray("b") << QByteArray("abcb") << qsizetype(2);
    QTest::newRow("absent") << QByteArray("z") << QByteArray("abc") << qsizetype(0);
    QTest::newRow("case-sensitive") << QByteArray("ABC") << QByteArray("abc") << qsizetype(0);
    QTest::newRow("longer than text") << QByteArray("abcd") << QByteArray("abc") << qsizetype(0);
    // An empty x matches nowhere, so it gives 0 rather than 1.
    QTest::newRow("empty x") << QByteArray() << QByteArray("abc") << qsizetype(0);
    QTest::newRow("at the very end of a long text")
        << QByteArray("<end>") << (QByteArray(100, '<') + "<end>") << qsizetype(101);
    // Positions are byte-exact: an occurrence starting on a trail byte of
    // a double-byte character is found like any other.
    QTest::newRow("on a trail byte")
        << QByteArray("\xC6\xAA") << QByteArray("\x81\xC6\xAA") << qsizetype(2);
}

void TestTextModel::position()
{
    QFETCH(QByteArray, x);
    QFETCH(QByteArray, t);
    QFETCH(qsizetype, pos);
    QCOMPARE(text::posOf(x, t), pos);
}

// partOf takes n bytes of "abcdef" from 1-based p. A p below 1 counts as 1 without shortening n,
// so p -5 with n 2 gives "ab". An n of zero or less, or a p past 6, gives nothing. An n past the
// end is cut, so p 4 with n 100 gives "def".
void TestTextModel::part_data()
{
    QTest::addColumn<qsizetype>("p");
    QTest::addColumn<qsizetype>("n");
    QTest::addColumn<QByteArray>("part");
    QTest::newRow("middle") << qsizetype(2) << qsizetype(3) << QByteArray("bcd");
    QTest::newRow("p below 1") << qsizetype(-5) << qsizetype(2) << QByteArray("ab");
    QTest::newRow("p zero") << qsizetype(0) << qsizetype(1) << QByteArray("a");
    QTest::newRow("p at end") << qsizetype(6) << qsizetype(9) << QByteArray("f");
    QTest::newRow("p past end") << qsizetype(7) << qsizetype(1) << QByteArray();
    QTest::newRow("n zero") << qsizetype(1) << qsizetype(0) << QByteArray();
    QTest::newRow("n negative") << qsizetype(1) << qsizetype(-3) << QByteArray();
    QTest::newRow("n past end") << qsizetype(4) << qsizetype(100) << QByteArray("def");
}

void TestTextModel::part()
{
    QFETCH(qsizetype, p);
    QFETCH(qsizetype, n);
    QFETCH(QByteArray, part);
    QCOMPARE(text::partOf("abcdef", p, n).toByteArray(), part);
}

// removeAll drops each occurrence of x from t, but, unlike posOf, only one that starts on a
// character boundary found by walking from the first byte. Whether a match goes therefore depends
// on the bytes before it.
void TestTextModel::removeAll_data()
{
    QTest::addColumn<QByteArray>("t");
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("commas") << QByteArray("1,234,567") << QByteArray(",") << QByteArray("1234567");
    QTest::newRow("about") << QByteArray("\xD4\xBC"
                                         "12")
                           << QByteArray("\xD4\xBC") << QByteArray("12");
    QTest::newRow("none") << QByteArray("12") << QByteArray(",") << QByteArray("12");
    QTest::newRow("only x") << QByteArray(",,") << QByteArray(",") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray(",") << QByteArray();
    // B0 D4 is one character; D4 BC behind its lead byte is not "约".
    QTest::newRow("straddling a character") << QByteArray("\xB0\xD4\xBC"
                                                          "1")
                                            << QByteArray("\xD4\xBC")
                                            << QByteArray("\xB0\xD4\xBC"
                                                          "1");
    // Here B0 D4 is one whole character, so the D4 BC at index 2 starts a character and is
    // removed, leaving B0 D4 and then 1.
    QTest::newRow("after a whole character") << QByteArray("\xB0\xD4\xD4\xBC"
                                                           "1")
                                             << QByteArray("\xD4\xBC")
                                             << QByteArray("\xB0\xD4"
                                                           "1");
    // A lead byte with nothing after it is kept unchanged.
    QTest::newRow("lead byte at the end")
        << QByteArray("1\xB0") << QByteArray(",") << QByteArray("1\xB0");
}

void TestTextModel::removeAll()
{
    QFETCH(QByteArray, t);
    QFETCH(QByteArray, x);
    QFETCH(QByteArray, result);
    QCOMPARE(text::removeAll(t, x), result);
}

// trim cuts blanks and control bytes such as tab, CR, LF, 0x01 and 0x1F from both ends only. It
// keeps inner blanks and high bytes.
void TestTextModel::trim_data()
{
    QTest::addColumn<QByteArray>("t");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("blanks") << QByteArray("  a b  ") << QByteArray("a b");
    QTest::newRow("controls") << QByteArray("\t\r\n\x01x\x1F") << QByteArray("x");
    // A text made only of such bytes trims to empty.
    QTest::newRow("all blank") << QByteArray(" \t ") << QByteArray();
    QTest::newRow("high bytes kept") << QByteArray("\xA1\xA1") << QByteArray("\xA1\xA1");
}

void TestTextModel::trim()
{
    QFETCH(QByteArray, t);
    QFETCH(QByteArray, result);
    QCOMPARE(text::trim(t).toByteArray(), result);
}

// splitText cuts t at each separator, so k separators give k + 1 pieces, empty ones included; only
// an empty text gives no pieces at all.
void TestTextModel::splitText_data()
{
    QTest::addColumn<QByteArray>("t");
    QTest::addColumn<QByteArray>("sep");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::newRow("empty text") << QByteArray() << QByteArray("|") << QList<QByteArray>{};
    QTest::newRow("no separator") << QByteArray("abc") << QByteArray("|")
                                  << QList<QByteArray>{"abc"};
    QTest::newRow("two") << QByteArray("a|b") << QByteArray("|") << QList<QByteArray>{"a", "b"};
    QTest::newRow("at start and end")
        << QByteArray("|a|") << QByteArray("|") << QList<QByteArray>{"", "a", ""};
    QTest::newRow("in a row") << QByteArray("a||b") << QByteArray("|")
                              << QList<QByteArray>{"a", "", "b"};
    QTest::newRow("only separator")
        << QByteArray("<>") << QByteArray("<>") << QList<QByteArray>{"", ""};
    // Matches are taken from the left without overlap: "aa" matches at 0, the search resumes at 2,
    // and the remaining "a" is the last piece.
    QTest::newRow("overlapping candidates")
        << QByteArray("aaa") << QByteArray("aa") << QList<QByteArray>{"", "a"};
}

void TestTextModel::splitText()
{
    QFETCH(QByteArray, t);
    QFETCH(QByteArray, sep);
    QFETCH(QList<QByteArray>, pieces);
    QCOMPARE(text::splitText(t, sep), pieces);
}

// isDigits is true only when every byte is an ASCII digit. So the empty text is true, and blanks,
// signs, points and the full-width row are false.
void TestTextModel::isDigits_data()
{
    QTest::addColumn<QByteArray>("t");
    QTest::addColumn<bool>("digits");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("digits") << QByteArray("0123456789") << true;
    QTest::newRow("blank") << QByteArray("1 2") << false;
    QTest::newRow("minus") << QByteArray("-1") << false;
    QTest::newRow("point") << QByteArray("1.5") << false;
    QTest::newRow("full-width") << QByteArray("\xA3\xB1") << false;
}

void TestTextModel::isDigits()
{
    QFETCH(QByteArray, t);
    QFETCH(bool, digits);
    QCOMPARE(text::isDigits(t), digits);
}

// Because find is compared with QByteArray::indexOf, it takes a 0-based from and must give the
// 0-based index, or -1 when there is no match.
void TestTextModel::findAgreesWithPlainSearch()
{
    // The vectorised search against the obvious one, over texts where the
    // needle's first and last bytes are common, near every alignment.
    const QByteArray needle("<a>");
    for (int len = 0; len < 70; ++len) {
        // at runs over every start where the needle fits, so lengths 0 to 2 add no case.
        for (int at = 0; at + needle.size() <= len; ++at) {
            QByteArray hay(len, '<');
            // '>' at 1, 4, 7 and onward gives "<><<><<>…", where the window at 2, "<<>", shares
            // the needle's first and last bytes but not its middle.
            for (int i = 1; i < len; i += 3)
                hay[i] = '>';
            hay.replace(at, needle.size(), needle);
            // from steps by 7 up to len itself, so searches that start at the end, or past the
            // needle, are checked too.
            for (qsizetype from = 0; from <= len; from += 7)
                QCOMPARE(text::find(hay, needle, from), hay.indexOf(needle, from));
        }
    }
}

// No application object is made, since none of these tests needs an event loop.
QTEST_APPLESS_MAIN(TestTextModel)
#include "tst_textmodel.moc"
