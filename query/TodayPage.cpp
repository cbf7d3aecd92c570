/*
 * Splits a results page into one block per result: each block runs from one `<div class="result`
 * start to the next, or to the page's end. From each block it takes the host and path of the `mu`
 * address, or of the address shown in the link text when `mu` gives no host, and the block's text
 * with tags removed. The first date form in that text is read relative to the moment asked,
 * `askedAt`. siteDate and homePageFirst both parse the page again through results(); they keep no
 * state between calls.
 */
#include "TodayPage.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

namespace todaypage {
namespace {

const QString ResultStart = QStringLiteral("<div class=\"result");

// The leading space stops a longer attribute such as `data-mu="` from matching `mu`. The value
// runs to the next double quote, with no entities decoded; a key that is missing or never closed
// gives an empty string.
QString attribute(QStringView tag, QStringView name)
{
    const QString key = u' ' + name.toString() + QStringLiteral("=\"");
    const qsizetype at = tag.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype begin = at + key.size();
    const qsizetype end = tag.indexOf(u'"', begin);
    return end < 0 ? QString() : tag.sliced(begin, end - begin).toString();
}

// Tags that emphasise part of a text rather than end it: a word the
// engine bolds stays one word.
bool emphasis(QStringView tag)
{
    static const QStringList names = {QStringLiteral("b"),      QStringLiteral("big"),
                                      QStringLiteral("em"),     QStringLiteral("font"),
                                      QStringLiteral("i"),      QStringLiteral("mark"),
                                      QStringLiteral("s"),      QStringLiteral("small"),
                                      QStringLiteral("strong"), QStringLiteral("u")};
    // A closing slash is skipped, so `</b>` counts like `<b>`. The name stops at the first
    // character that is not a letter or digit, so `font color="red"` reads as "font".
    qsizetype at = tag.startsWith(u'/') ? 1 : 0;
    const qsizetype begin = at;
    while (at < tag.size() && tag[at].isLetterOrNumber())
        ++at;
    const QStringView name = tag.sliced(begin, at - begin);
    return std::any_of(names.cbegin(), names.cend(), [name](const QString &n) {
        return name.compare(n, Qt::CaseInsensitive) == 0;
    });
}

enum class Boundaries
{
    Kept,   // each element's text apart from the next
    Dropped // the texts joined as they are
};

// The text without its tags. With boundaries kept, a space stands where
// one element's text ends and another's begins: a title that ends in a
// digit is no part of the date shown after it.
QString withoutTags(QStringView html, Boundaries boundaries = Boundaries::Kept)
{
    QString out;
    out.reserve(html.size());
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype open = html.indexOf(u'<', at);
        out.append(html.sliced(at, (open < 0 ? html.size() : open) - at));
        if (open < 0)
            break;
        // A '<' with no '>' after it ends the text, and everything from it on is dropped.
        const qsizetype close = html.indexOf(u'>', open + 1);
        if (close < 0)
            break;
        // No space is added at the start or after existing whitespace, so spaces never pile up.
        // For example, "第2</a><span>2026-11-3" becomes "第2 2026-11-3".
        if (boundaries == Boundaries::Kept && !out.isEmpty() && !out.back().isSpace() &&
            !emphasis(html.sliced(open + 1, close - open - 1)))
            out.append(u' ');
        at = close + 1;
    }
    // Only &nbsp; is decoded, and only after tags are gone; other entities stay as written.
    return out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
}

// The address a result's link text names ("www.example.com/news/…",
// "https://example.com"): in the element whose class says it shows the
// address.
QString shownText(QStringView block)
{
    // Takes the first element whose class contains c-showurl or ends in c-color-gray. The lazy
    // capture stops at the first closing tag after it.
    static const QRegularExpression shown(
        QStringLiteral("class=\"[^\"]*(?:c-showurl|c-color-gray\")[^>]*>(.*?)</"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = shown.match(block);
    return m.hasMatch() ? withoutTags(m.captured(1), Boundaries::Dropped).trimmed() : QString();
}

QUrl shownAddress(const QString &shown)
{
    if (shown.isEmpty())
        return {};
    QString text = shown;
    text.remove(QStringLiteral("..."));
    text.remove(u'…');
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("http://"));
    return QUrl(text);
}

QString canonicalHost(const QString &host)
{
    // Unicode form, small letters, no trailing dot.
    QString h = QUrl::fromAce(host.toLatin1()).toLower();
    // When fromAce gives nothing, the host is lower-cased as given instead.
    if (h.isEmpty())
        h = host.toLower();
    while (h.endsWith(u'.'))
        h.chop(1);
    return h;
}

} // namespace

QList<Result> results(QStringView page)
{
    QList<Result> out;
    qsizetype at = page.indexOf(ResultStart);
    while (at >= 0) {
        const qsizetype next = page.indexOf(ResultStart, at + ResultStart.size());
        const QStringView block = page.sliced(at, (next < 0 ? page.size() : next) - at);
        const qsizetype tagEnd = block.indexOf(u'>');
        const QStringView tag = tagEnd < 0 ? block : block.first(tagEnd);
        // &amp; is decoded so that an address with several query parameters parses as one URL.
        QString given = attribute(tag, u"mu").replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QUrl address(given);
        // When `mu` is absent or has no host, `given` becomes the shown link text, and that text
        // is what Result::address keeps.
        if (address.host().isEmpty()) {
            given = shownText(block);
            address = shownAddress(given);
        }
        out.append({address.host(), address.path(), withoutTags(block), given});
        at = next;
    }
    return out;
}

bool belongsTo(const QString &host, const QString &site)
{
    if (host.isEmpty() || site.isEmpty())
        return false;
    const QString h = canonicalHost(host);
    const QString s = canonicalHost(site);
    // The dot in front means "news.example.com" belongs to "example.com" but "badexample.com" does
    // not.
    return h == s || h.endsWith(u'.' + s);
}

namespace {

// Digits are never taken from the middle of a longer number: "999999天前"
// is not "9999天前".
const QRegularExpression &dateForms()
{
    // Groups 1–3 hold the 年月日 form, 4–6 the dashed form, 7–8 a count with its unit, and 9 昨天 or
    // 前天.
    static const QRegularExpression forms(QStringLiteral(
        "(?<!\\d)(\\d{4})年(\\d{1,2})月(\\d{1,2})日|(?<!\\d)(\\d{4})-(\\d{1,2})-(\\d{1,2})(?!\\d)|"
        "(?<!\\d)(\\d+)(分钟|小时|天)前|(昨天|前天)"));
    return forms;
}

} // namespace

QDate latestDate(qint64 askedAt)
{
    // The Beijing day uses a fixed UTC+8 offset; the local day is taken when it is later.
    return qMax(QDateTime::fromSecsSinceEpoch(askedAt, QTimeZone(8 * 3600)).date(),
                QDateTime::fromSecsSinceEpoch(askedAt).date());
}

bool hasDateForm(QStringView text)
{
    return dateForms().match(text).hasMatch();
}

QDate dateIn(QStringView text, qint64 askedAt)
{
    const QRegularExpressionMatch m = dateForms().match(text);
    if (!m.hasMatch())
        return {};
    QDate date;
    if (m.capturedLength(1) > 0) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else if (m.capturedLength(4) > 0) {
        date = QDate(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    } else if (m.capturedLength(9) > 0) {
        const QDate asked = QDateTime::fromSecsSinceEpoch(askedAt).date();
        // 昨天 and 前天 count back from the local date of askedAt, not from the Beijing date.
        date = asked.addDays(m.captured(9) == u"昨天" ? -1 : -2);
    } else {
        // More than five digits gives no date before any conversion. So 999999天前 is rejected, and
        // n * 86400 stays small.
        if (m.capturedLength(7) > 5)
            return {};
        const qint64 n = m.captured(7).toLongLong();
        const QString unit = m.captured(8);
        // For example, 3小时前 goes back 10800 seconds, and the date is the local date of askedAt −
        // 10800.
        const qint64 back = n * (unit == u"分钟" ? 60 : unit == u"小时" ? 3600 : 86400);
        date = QDateTime::fromSecsSinceEpoch(askedAt - back).date();
    }
    if (!date.isValid() || date < QDate(1990, 1, 1) || date > latestDate(askedAt))
        return {};
    return date;
}

SiteDate siteDate(QStringView page, const QString &site, qint64 askedAt)
{
    const QList<Result> shown = results(page);
    // With no results, the default SiteDate, NoResults, is returned.
    if (shown.isEmpty())
        return {};
    for (const Result &r : shown) {
        if (!belongsTo(r.host, site))
            continue;
        // Only the site's first result decides; later results of the same site are never looked
        // at.
        const QDate date = dateIn(r.text, askedAt);
        if (date.isValid())
            return {SiteDate::Dated, date};
        // Unreadable means a date form matched but dateIn rejected it, for example a day after
        // latestDate.
        return {hasDateForm(r.text) ? SiteDate::Unreadable : SiteDate::Undated, {}};
    }
    return {SiteDate::NotShown, {}};
}

bool homePageFirst(QStringView page, const QString &site)
{
    const QList<Result> shown = results(page);
    if (shown.isEmpty())
        return false;
    const Result &first = shown.first();
    // The hosts must be equal after canonicalHost, so a subdomain's home page does not count. The
    // path must be empty or "/".
    return canonicalHost(first.host) == canonicalHost(site) &&
           (first.path.isEmpty() || first.path == u"/");
}

} // namespace todaypage
