#include "OtherEngines.h"

#include "Clock.h"
#include "Codec.h"
#include "PageReader.h"
#include "QueryKind.h"
#include "QueryUrls.h"
#include "SafeText.h"
#include "Wording.h"

#include <QList>
#include <QRegularExpression>
#include <QUrl>
#include <QtNumeric>

#include <algorithm>
#include <limits>

using wording::say;

namespace otherengines {
namespace {

// How the transfer tells an answer that ended whole without a body.
constexpr QLatin1StringView EmptyResponse("empty response");

// A count as the page shows it: between `start` (and an optional 约) and
// `end`, in the text of an element whose class or id is one of
// `elements`. Nowhere else: scripts and advertisements carry texts of
// the same form.
struct CountForm
{
    QString start;
    QString end;
    QStringList elements;
};

struct Markers
{
    QList<CountForm> counts; // in the order they are looked for
    QString none;            // the page of a real 0
    QStringList layout;      // a results page, whatever it shows
};

const Markers &markers(Engine engine)
{
    // The site card first: where it is shown, it is the site's own count.
    static const Markers so360{{{QStringLiteral("该网站约"),
                                 QStringLiteral("个网页被360搜索收录"),
                                 {QStringLiteral("info")}},
                                {QStringLiteral("找到相关结果"),
                                 QStringLiteral("个"),
                                 {QStringLiteral("nums"), QStringLiteral("ws-total")}}},
                               QStringLiteral("抱歉，未找到和"),
                               {QStringLiteral("id=\"main\""), QStringLiteral("class=\"result\""),
                                QStringLiteral("class=\"res-list\"")}};
    static const Markers sogou{
        {{QStringLiteral("搜狗已为您找到"),
          QStringLiteral("条相关结果"),
          {QStringLiteral("num-tips")}},
         {QStringLiteral("找到约"), QStringLiteral("条结果"), {QStringLiteral("sr-num")}}},
        QStringLiteral("抱歉，没有找到与"),
        {QStringLiteral("id=\"main\""), QStringLiteral("class=\"results\""),
         QStringLiteral("class=\"vrwrap\"")}};
    return engine == Engine::Sogou ? sogou : so360;
}

// What both engines' verification pages ask, whatever else they carry.
const QStringList &refusals()
{
    static const QStringList texts = {QStringLiteral("请输入验证码"),
                                      QStringLiteral("网络中存在异常访问请求")};
    return texts;
}

QString pageText(const QueryAnswer &answer)
{
    if (answer.decoded && !answer.decoded->text.isNull())
        return answer.decoded->text;
    return codec::pageText(answer.page, answer.contentType);
}

// The page without its scripts, styles and comments: what it shows.
QString shownPart(const QString &page)
{
    static const QRegularExpression hidden(
        QStringLiteral("<(script|style|textarea)\\b.*?(?:</\\1\\s*>|$)|<!--.*?(?:-->|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString shown = page;
    return shown.remove(hidden);
}

QString withoutTags(QString html)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    return html.remove(tags).remove(QStringLiteral("&nbsp;"));
}

// The text between a count form's start (and an optional 约) and its end,
// in an element's text; nullopt when the form is not there.
std::optional<QString> countText(const QString &element, const CountForm &form)
{
    const qsizetype at = element.indexOf(form.start);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + form.start.size();
    const qsizetype to = element.indexOf(form.end, from);
    if (to < 0)
        return std::nullopt;
    QString text = element.mid(from, to - from).trimmed();
    if (text.startsWith(u'约'))
        text = text.mid(1).trimmed();
    return text;
}

// The count text of the first element that shows the form: one whose class
// (one of its words) or id is one of the form's, its text holding the form.
std::optional<QString> shownCount(const QString &shown, const CountForm &form)
{
    static const QRegularExpression openTag(QStringLiteral("<([A-Za-z][A-Za-z0-9]*)(\\s[^>]*)?>"));
    static const QRegularExpression attribute(
        QStringLiteral("(?:^|\\s)(?:class|id)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator tags = openTag.globalMatch(shown);
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        bool named = false;
        QRegularExpressionMatchIterator attributes = attribute.globalMatch(tag.captured(2));
        while (attributes.hasNext() && !named) {
            const QRegularExpressionMatch a = attributes.next();
            const QString value = a.captured(1) + a.captured(2) + a.captured(3);
            const QStringList words = value.simplified().split(u' ', Qt::SkipEmptyParts);
            named = std::any_of(words.cbegin(), words.cend(),
                                [&form](const QString &w) { return form.elements.contains(w); });
        }
        if (!named)
            continue;
        // Up to the tag that closes it, elements of the same name inside
        // counted.
        const QString name = tag.captured(1);
        const QRegularExpression sameName(QStringLiteral("<(/?)%1\\b[^>]*>").arg(name),
                                          QRegularExpression::CaseInsensitiveOption);
        const qsizetype from = tag.capturedEnd(0);
        qsizetype to = shown.size();
        int depth = 1;
        QRegularExpressionMatchIterator inner = sameName.globalMatch(shown, from);
        while (inner.hasNext()) {
            const QRegularExpressionMatch m = inner.next();
            depth += m.capturedLength(1) > 0 ? -1 : 1;
            if (depth == 0) {
                to = m.capturedStart(0);
                break;
            }
        }
        if (std::optional<QString> text = countText(withoutTags(shown.mid(from, to - from)), form))
            return text;
    }
    return std::nullopt;
}

bool containsAny(const QString &page, const QStringList &texts)
{
    for (const QString &t : texts) {
        if (page.contains(t))
            return true;
    }
    return false;
}

EngineReading blocked(QString why)
{
    return {AnswerOutcome::Blocked, std::nullopt, std::move(why)};
}

EngineReading readBaidu(const QueryAnswer &answer)
{
    QueryResult result;
    const AnswerOutcome read =
        pagereader::readAnswer(int(QueryKind::TotalIndexed), {}, answer, result);
    if (outcome::obtained(read))
        return {read, result.total, {}};
    return {read, std::nullopt, read == AnswerOutcome::Failed ? answer.failure : QString()};
}

} // namespace

QByteArray searchUrl(Engine engine, const QString &domain, IndexWindow window)
{
    const QByteArray site = "site%3A" + QUrl::toPercentEncoding(domain);
    const int w = int(window);
    switch (engine) {
    case Engine::Baidu:
        break;
    case Engine::So360: {
        static constexpr const char *Windows[] = {"", "&adv_t=d", "&adv_t=w", "&adv_t=m",
                                                  "&adv_t=y"};
        return "https://www.so.com/s?q=" + site + Windows[w];
    }
    case Engine::Sogou: {
        static constexpr const char *Windows[] = {
            "", "&s_from=inttime_day&tsn=1", "&s_from=inttime_week&tsn=1",
            "&s_from=inttime_month&tsn=1", "&s_from=inttime_year&tsn=1"};
        return "https://www.sogou.com/web?query=" + site + Windows[w];
    }
    }
    return QueryUrls::todayUrl(QueryKind(w), domain, Clock::currentDateTime().toSecsSinceEpoch());
}

QByteArray homeUrl(Engine engine)
{
    switch (engine) {
    case Engine::Baidu:
        break;
    case Engine::So360:
        return "https://www.so.com/";
    case Engine::Sogou:
        return "https://www.sogou.com/";
    }
    return QueryUrls::TodayHome;
}

bool isAntispider(const QByteArray &url)
{
    return QUrl::fromEncoded(url).path().startsWith(u"/antispider");
}

std::optional<std::int64_t> readCount(QStringView text)
{
    QString t = text.trimmed().toString();
    t.remove(u',').remove(u'，');
    if (t.isEmpty())
        return std::nullopt;
    const auto digit = [&t](qsizetype i) { return i < t.size() && t[i].isDigit(); };
    std::int64_t total = 0;
    std::int64_t lastUnit = std::numeric_limits<std::int64_t>::max();
    qsizetype at = 0;
    while (at < t.size()) {
        std::int64_t whole = 0;
        const qsizetype wholeStart = at;
        for (; digit(at); ++at) {
            if (qMulOverflow(whole, std::int64_t(10), &whole) ||
                qAddOverflow(whole, std::int64_t(t[at].digitValue()), &whole))
                return std::nullopt;
        }
        if (at == wholeStart)
            return std::nullopt;
        QString fraction;
        if (at < t.size() && t[at] == u'.') {
            for (++at; digit(at); ++at)
                fraction += t[at];
            if (fraction.isEmpty())
                return std::nullopt;
        }
        std::int64_t unit = 1;
        int unitDigits = 0;
        if (at < t.size() && t[at] == u'亿') {
            unit = 100000000;
            unitDigits = 8;
            ++at;
        } else if (at < t.size() && t[at] == u'万') {
            unit = 10000;
            unitDigits = 4;
            ++at;
        } else if (at < t.size()) {
            return std::nullopt;
        }
        // Units go down: 亿 before 万 before ones.
        if (unit >= lastUnit)
            return std::nullopt;
        lastUnit = unit;
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        if (fraction.size() > unitDigits)
            return std::nullopt; // no whole number of pages
        std::int64_t part = 0;
        if (qMulOverflow(whole, unit, &part))
            return std::nullopt;
        if (!fraction.isEmpty()) {
            std::int64_t scale = 1;
            for (qsizetype i = fraction.size(); i < unitDigits; ++i)
                scale *= 10;
            if (qAddOverflow(part, std::int64_t(fraction.toLongLong()) * scale, &part))
                return std::nullopt;
        }
        if (qAddOverflow(total, part, &total))
            return std::nullopt;
    }
    return total;
}

EngineReading read(Engine engine, const QueryAnswer &answer) noexcept
{
    try {
        if (engine == Engine::Baidu)
            return readBaidu(answer);
        if (isAntispider(answer.finalUrl))
            return blocked(say("被转到验证页面", "sent to the verification page"));
        if (answer.status == 403 || answer.status == 429)
            return blocked(QStringLiteral("HTTP %1").arg(answer.status));
        // 360's refusal: its answer, whole, with nothing in it.
        const bool answered2xx = answer.status >= 200 && answer.status <= 299;
        if (answered2xx && answer.page.trimmed().isEmpty() &&
            (answer.succeeded ? answer.failure.isEmpty() : answer.failure == EmptyResponse))
            return blocked(say("空白页面", "an empty page"));
        // A transfer that ended on an error brought part of a page at most.
        if (!answer.succeeded || !answer.failure.isEmpty())
            return {AnswerOutcome::Failed, std::nullopt,
                    answer.failure.isEmpty() ? say("没有收到回答", "no answer came")
                                             : answer.failure};
        if (!answered2xx)
            return {AnswerOutcome::Unrecognised, std::nullopt,
                    QStringLiteral("HTTP %1").arg(answer.status)};
        const QString page = shownPart(pageText(answer));
        // A verification page is a refusal whatever else it carries, a
        // count's text in its scripts too.
        if (containsAny(page, refusals()))
            return blocked(say("验证页面", "a verification page"));
        const Markers &m = markers(engine);
        for (const CountForm &form : m.counts) {
            const std::optional<QString> text = shownCount(page, form);
            if (!text)
                continue;
            // Beyond what a figure holds (as Baidu's): not obtained.
            const std::optional<std::int64_t> count = readCount(*text);
            if (count && *count <= std::numeric_limits<std::int32_t>::max())
                return {AnswerOutcome::Current, *count, {}};
            return {
                AnswerOutcome::Unrecognised, std::nullopt,
                safetext::printable(
                    say("无法识别的数字：%1", "a count not understood: %1").arg(text->left(40)))};
        }
        if (page.contains(m.none))
            return {AnswerOutcome::None, 0, {}};
        if (containsAny(page, m.layout))
            return {AnswerOutcome::Unrecognised, std::nullopt, {}};
        // 360 refuses with a page that holds no results at all; Sogou's
        // refusals are its verification pages.
        if (engine == Engine::So360 || page.contains(QStringLiteral("/antispider/")))
            return blocked(say("没有搜索结果的页面", "a page without results"));
        return {AnswerOutcome::Unrecognised, std::nullopt, {}};
    } catch (...) {
        // Memory exhausted: nothing read.
        return {AnswerOutcome::Unrecognised, std::nullopt, {}};
    }
}

} // namespace otherengines
