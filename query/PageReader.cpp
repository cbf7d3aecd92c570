// The classic page's reading rules, step by step in the order the
// engine's page lays them out, beside the outcome of each answer of either
// layout; the count of today's layout is read in PageReaderCount.cpp.
#include "PageReader.h"

#include "Clock.h"
#include "Codec.h"
#include "TextModel.h"
#include "TodayPage.h"

#include <QDate>

#include <optional>

namespace pagereader {
namespace {

// The search engine's fixed markers, as code page 936 bytes.
// <td align="right" nowrap>百度一下，找到相关网页
constexpr QByteArrayView CountMarker("<td align=\"right\" nowrap>"
                                     "\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2\xA3\xAC\xD5\xD2\xB5\xBD"
                                     "\xCF\xE0\xB9\xD8\xCD\xF8\xD2\xB3");
// 篇，用时
constexpr QByteArrayView CountEnd("\xC6\xAA\xA3\xAC\xD3\xC3\xCA\xB1");
// 约
constexpr QByteArrayView About("\xD4\xBC");
constexpr QByteArrayView
    FirstResultTable("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" id=\"1\">");
constexpr QByteArrayView UrlLine("<font color=\"#008000\"");
// 抱歉，没有找到该URL
constexpr QByteArrayView NoResult("\xB1\xA7\xC7\xB8\xA3\xAC\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD"
                                  "\xB8\xC3URL");
constexpr QByteArrayView AbstractParagraph("<p style=\"margin:0 0 0 15px\">");
constexpr QByteArrayView DateStart("</b>/");
constexpr QByteArrayView DateEnd("</font> -");

static_assert(CountMarker.size() == 47 && CountEnd.size() == 8 && About.size() == 2);
static_assert(FirstResultTable.size() == 57 && UrlLine.size() == 21);
static_assert(NoResult.size() == 19 && AbstractParagraph.size() == 29);
static_assert(DateStart.size() == 5 && DateEnd.size() == 9);

// The count text between the count marker and "篇，用时", with "," and "约"
// removed.
QByteArray countText(QByteArrayView page)
{
    const qsizetype a = text::posOf(CountMarker, page);
    const qsizetype b = text::posOf(CountEnd, page);
    const qsizetype start = a + CountMarker.size();
    const QByteArrayView raw = text::partOf(page, start, b - start);
    if (raw.isEmpty())
        return {};
    return text::removeAll(text::removeAll(raw, ","), About);
}

// The text between the first first-result table marker and the next one
// (or the end): piece 1 of splitting the page at that marker. Empty when
// the page has no such marker.
std::optional<QByteArrayView> firstResultBlock(QByteArrayView page)
{
    const qsizetype t = text::find(page, FirstResultTable);
    if (t < 0)
        return std::nullopt;
    const qsizetype begin = t + FirstResultTable.size();
    const qsizetype next = text::find(page, FirstResultTable, begin);
    return page.sliced(begin, (next < 0 ? page.size() : next) - begin);
}

// Whether some piece of the block split at the URL-line marker holds
// ">" + domain + "/ ": whether the probe occurs somewhere without
// overlapping one of the markers that the split (left to right) cuts at.
bool homePageShown(QByteArrayView page, QByteArrayView domain)
{
    const std::optional<QByteArrayView> block = firstResultBlock(page);
    if (!block || block->isEmpty())
        return false;
    QByteArray probe;
    probe.reserve(domain.size() + 3);
    probe.append('>').append(domain.data(), domain.size()).append("/ ");
    qsizetype marker = text::find(*block, UrlLine);
    for (qsizetype from = 0;;) {
        const qsizetype hit = text::find(*block, probe, from);
        if (hit < 0)
            return false;
        // The first cut that ends after the probe starts.
        while (marker >= 0 && marker + UrlLine.size() <= hit)
            marker = text::find(*block, UrlLine, marker + UrlLine.size());
        if (marker < 0 || marker >= hit + probe.size())
            return true;
        from = hit + 1; // this occurrence straddles a cut
    }
}

QDateTime snapshotDate(QByteArrayView page)
{
    if (text::find(page, NoResult) >= 0)
        return datetime::noSnapshot();
    const std::optional<QByteArrayView> block = firstResultBlock(page);
    // No table marker, or an empty block that yields no head.
    if (!block || block->isEmpty())
        return datetime::noSnapshot();
    const qsizetype paragraph = text::find(*block, AbstractParagraph);
    const QByteArrayView head = paragraph < 0 ? *block : block->first(paragraph);
    const qsizetype s = text::posOf(DateStart, head);
    const qsizetype e = text::posOf(DateEnd, head);
    const qsizetype start = s + DateStart.size();
    const QByteArrayView raw = text::partOf(head, start, e - start);
    const QByteArray cleaned = text::removeAll(text::removeAll(raw, ","), " ");
    return readDate(text::trim(cleaned));
}

// Reads `digits` (1 to 2 digit characters, or exactly `width`) as a number.
bool readField(QByteArrayView t, qsizetype &at, int minWidth, int maxWidth, int &value)
{
    int width = 0;
    value = 0;
    while (at < t.size() && width < maxWidth && t[at] >= '0' && t[at] <= '9') {
        value = value * 10 + (t[at] - '0');
        ++at;
        ++width;
    }
    return width >= minWidth;
}

} // namespace

std::int32_t readNumber(QByteArrayView numberText)
{
    if (numberText.isEmpty())
        return 0;
    if (!text::isDigits(numberText))
        return -1;
    std::int64_t value = 0;
    for (char c : numberText) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return -1;
    }
    return std::int32_t(value);
}

QDateTime readDate(QByteArrayView dateText)
{
    qsizetype at = 0;
    int year, month, day;
    const bool read = readField(dateText, at, 4, 4, year) && at < dateText.size() &&
                      dateText[at++] == '-' && readField(dateText, at, 1, 2, month) &&
                      at < dateText.size() && dateText[at++] == '-' &&
                      readField(dateText, at, 1, 2, day) && at == dateText.size();
    if (!read)
        return datetime::noSnapshot();
    const QDate date(year, month, day);
    if (!date.isValid())
        return datetime::noSnapshot();
    return datetime::make(date);
}

// Reads a page already in code page 936, by the classic rules.
static void readConverted(int kind, QByteArrayView domain, QByteArrayView page, QueryResult &result)
{
    if (kind == int(QueryKind::Snapshot)) {
        // The count of this page is never used: no need to cut it out.
        result.snapshotDate = snapshotDate(page);
        return;
    }
    if (kind == int(QueryKind::TotalIndexed))
        result.homePageFirst = homePageShown(page, domain);
    result.setCount(kind, readNumber(countText(page)));
}

void readPage(int kind, QByteArrayView domain, QByteArrayView body, QueryResult &result) noexcept
{
    if (!isQueryKind(kind))
        return;
    try {
        const std::optional<QByteArray> converted = codec::utf8ToCp936(body);
        readConverted(kind, domain, converted ? QByteArrayView(*converted) : body, result);
    } catch (...) {
        // Only memory exhaustion can land here; the slot keeps its value and
        // the answer is still counted by the caller.
    }
}

void readFailure(int kind, QueryResult &result) noexcept
{
    if (!isQueryKind(kind))
        return;
    if (kind == int(QueryKind::Snapshot)) {
        result.snapshotDate = datetime::noSnapshot();
        return;
    }
    if (kind == int(QueryKind::TotalIndexed))
        result.homePageFirst = false;
    result.setCount(kind, 0);
}

} // namespace pagereader

namespace pagereader {
namespace {

QByteArray gbk(const char16_t *text)
{
    return codec::toCp936(QStringView(text));
}

struct CurrentMarkers
{
    // The texts of today's pages, in code page 936 (those around its count
    // are currentCount's).
    QList<QByteArray> blocked = {gbk(u"百度安全验证"), "wappass.baidu.com/static/captcha",
                                 gbk(u"请输入验证码"), gbk(u"网络不给力，请稍后重试")};
    QList<QByteArray> none = {gbk(u"抱歉，没有找到该URL"), gbk(u"很抱歉，没有找到与"),
                              gbk(u"没有找到该URL"), gbk(u"未找到相关结果"), gbk(u"抱歉没有找到")};
};

const CurrentMarkers &markers()
{
    static const CurrentMarkers m;
    return m;
}

bool containsAny(QByteArrayView page, const QList<QByteArray> &texts)
{
    for (const QByteArray &t : texts) {
        if (text::find(page, t) >= 0)
            return true;
    }
    return false;
}

// Whether a page declares itself UTF-8.
bool declaresUtf8(QByteArrayView body, const QByteArray &contentType)
{
    auto declares = [](QByteArray text) {
        text = text.toLower();
        text.replace('"', "").replace('\'', "").replace(' ', "");
        return text.contains("charset=utf-8");
    };
    return declares(contentType) ||
           declares(body.first(qMin(body.size(), qsizetype(2048))).toByteArray());
}

} // namespace

namespace {

// The page in code page 936, or nullopt when it is so already.
std::optional<QByteArray> cp936Of(const QueryAnswer &answer)
{
    std::optional<QByteArray> converted = codec::utf8ToCp936(answer.page);
    if (!converted && declaresUtf8(answer.page, answer.contentType))
        converted = codec::utf8ToCp936Lossy(answer.page);
    return converted;
}

} // namespace

void decode(QueryAnswer &answer, bool asText) noexcept
{
    if (!answer.succeeded)
        return;
    try {
        DecodedPage page;
        std::optional<QByteArray> converted = cp936Of(answer);
        page.cp936 = converted ? std::move(*converted) : answer.page;
        if (asText)
            page.text = codec::pageText(answer.page, answer.contentType);
        answer.decoded = std::move(page);
    } catch (...) {
        // Memory exhausted: the readers convert the page themselves.
    }
}

AnswerOutcome readAnswer(int kind, QByteArrayView domain, const QueryAnswer &answer,
                         QueryResult &result) noexcept
{
    if (!isQueryKind(kind))
        return AnswerOutcome::Unrecognised;
    const bool refused = answer.status == 403 || answer.status == 429 ||
                         outcome::isVerificationAddress(answer.finalUrl);
    if (!answer.succeeded) {
        readFailure(kind, result);
        return refused ? AnswerOutcome::Blocked : AnswerOutcome::Failed;
    }
    // A transfer that ended on an error (time-out, reset, the size limit)
    // brought part of a page at most: nothing read from it is a figure.
    if (!answer.failure.isEmpty()) {
        readFailure(kind, result);
        return AnswerOutcome::Failed;
    }
    try {
        std::optional<QByteArray> converted;
        if (!answer.decoded)
            converted = cp936Of(answer);
        const QByteArrayView page = answer.decoded ? QByteArrayView(answer.decoded->cp936)
                                    : converted    ? QByteArrayView(*converted)
                                                   : QByteArrayView(answer.page);
        readConverted(kind, domain, page, result);
        const CurrentMarkers &m = markers();
        if (refused || containsAny(page, m.blocked))
            return AnswerOutcome::Blocked;
        if (kind == int(QueryKind::Snapshot)) {
            if (result.snapshotDate != datetime::noSnapshot())
                return AnswerOutcome::Read;
        } else {
            // A count the page shows that is no number (too long,
            // negative, stray bytes) reads as -1: a figure not obtained.
            if (text::find(page, CountMarker) >= 0)
                return result.count(kind) < 0 ? AnswerOutcome::Unrecognised : AnswerOutcome::Read;
            if (const std::optional<std::int32_t> count = currentCount(page)) {
                result.setCount(kind, *count);
                return *count < 0 ? AnswerOutcome::Unrecognised : AnswerOutcome::Current;
            }
        }
        return containsAny(page, m.none) ? AnswerOutcome::None : AnswerOutcome::Unrecognised;
    } catch (...) {
        // Memory exhausted: the slot keeps what it had.
        return AnswerOutcome::Unrecognised;
    }
}

} // namespace pagereader

namespace pagereader {

namespace {

// Today's pages end with their </html>.
bool complete(QByteArrayView page)
{
    const QByteArrayView tail = page.last(qMin(page.size(), qsizetype(4096)));
    return QByteArray(tail.data(), tail.size()).toLower().contains("</html>");
}

} // namespace

bool isVerification(const QueryAnswer &answer) noexcept
{
    if (answer.status == 403 || answer.status == 429 ||
        outcome::isVerificationAddress(answer.finalUrl))
        return true;
    try {
        if (answer.decoded)
            return containsAny(answer.decoded->cp936, markers().blocked);
        const std::optional<QByteArray> converted = codec::utf8ToCp936(answer.page);
        return containsAny(converted ? QByteArrayView(*converted) : QByteArrayView(answer.page),
                           markers().blocked);
    } catch (...) {
        return false;
    }
}

AnswerOutcome readAnswer(const QueryRequest &request, const QueryAnswer &answer,
                         QueryResult &result) noexcept
{
    AnswerOutcome read = readAnswer(request.kind, request.domain, answer, result);
    // The classic rules read any valid day; one no page can show (before
    // the engine, after the day asked, or the zero day rows keep for "not
    // obtained") is no date.
    if (request.kind == int(QueryKind::Snapshot) && read == AnswerOutcome::Read &&
        (result.snapshotDate.date() < QDate(1990, 1, 1) ||
         result.snapshotDate.date() >
             todaypage::latestDate(request.launchedAt > 0
                                       ? request.launchedAt
                                       : Clock::currentDateTime().toSecsSinceEpoch()))) {
        result.snapshotDate = datetime::noSnapshot();
        return AnswerOutcome::Unrecognised;
    }
    // A failed transfer (part of a page at most) is no answer of either
    // layout, whatever its first bytes show.
    if (request.client != Client::Today || read == AnswerOutcome::Blocked ||
        read == AnswerOutcome::Failed)
        return read;
    try {
        const QString page = answer.decoded && !answer.decoded->text.isNull()
                                 ? answer.decoded->text
                                 : codec::pageText(answer.page, answer.contentType);
        if (request.kind == int(QueryKind::TotalIndexed)) {
            result.homePageFirst = todaypage::homePageFirst(page, request.site);
            // A page that ended before its first result says nothing of
            // the home page: its count and flag are one answer, not had.
            if (!complete(answer.page) && todaypage::results(page).isEmpty()) {
                readFailure(request.kind, result);
                return AnswerOutcome::Failed;
            }
        } else if (request.kind == int(QueryKind::Snapshot)) {
            const todaypage::SiteDate shown =
                todaypage::siteDate(page, request.site, request.launchedAt);
            switch (shown.kind) {
            case todaypage::SiteDate::Dated:
                result.snapshotDate = datetime::make(shown.date);
                return AnswerOutcome::Current;
            case todaypage::SiteDate::Undated:
            case todaypage::SiteDate::NotShown:
                result.snapshotDate = datetime::noSnapshot();
                // "No date" is an answer only from a whole page: one whose
                // connection closed early (no length given) lacks its end.
                return complete(answer.page) ? AnswerOutcome::None : AnswerOutcome::Failed;
            case todaypage::SiteDate::Unreadable:
                result.snapshotDate = datetime::noSnapshot();
                return AnswerOutcome::Unrecognised;
            case todaypage::SiteDate::NoResults:
                result.snapshotDate = datetime::noSnapshot();
                return read == AnswerOutcome::None ? AnswerOutcome::None
                                                   : AnswerOutcome::Unrecognised;
            }
        }
    } catch (...) {
        return AnswerOutcome::Unrecognised;
    }
    return read;
}

} // namespace pagereader
