/*
 * Turns page records into what the page list and its exports show. `captions` and `cells` give the
 * heading and one row per page in `Column` order. `arranged` puts the listed pages before the
 * rest. `counts` tallies what the list says of the domain's pages. `csvFile` joins the captions
 * with every page's cells through `csv::record`, and each page cell first passes through
 * `resultcells::forSheet`.
 */
#include "PageCells.h"

#include "CsvWriter.h"
#include "ResultCells.h"

#include "query/ShownUrl.h"

#include <algorithm>

namespace pagecells {
namespace {

QString day(const QDate &date)
{
    // An invalid date gives an empty cell, so a page never checked, indexed or pushed shows
    // nothing in those columns.
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace

QStringList captions()
{
    return {QStringLiteral("网址"),        QStringLiteral("状态"),     QStringLiteral("发现日期"),
            QStringLiteral("检查日期"),    QStringLiteral("收录日期"), QStringLiteral("推送日期"),
            QStringLiteral("在网站地图中")};
}

QString stateWord(PageState state)
{
    switch (state) {
    case PageState::Indexed:
        return QStringLiteral("已收录");
    case PageState::NotIndexed:
        return QStringLiteral("未收录");
    case PageState::Failed:
        return QStringLiteral("未能查询");
    case PageState::Unchecked:
        // Unchecked breaks out to the return after the switch, and so does any stored number the
        // cases do not name, so every state yields a word.
        break;
    }
    return QStringLiteral("未检查");
}

QString goneWord()
{
    return QStringLiteral("已从网站地图移除");
}

// Whenever `inSitemap` is false, the state column takes `goneWord()` in place of `stateWord`, so a
// removed page's last check result is not shown. Check and push times are cut to their date.
QStringList cells(const PageRecord &page)
{
    // A time of day kept invalid is no check or push at all. The address
    // as a person reads it; the encoded form is only for requests.
    return {shownurl::shownAddress(page.address),
            page.inSitemap ? stateWord(page.state) : goneWord(),
            day(page.found),
            day(page.checkedAt.isValid() ? page.checkedAt.date() : QDate()),
            day(page.firstIndexed),
            day(page.pushedAt.isValid() ? page.pushedAt.date() : QDate()),
            page.inSitemap ? QStringLiteral("是") : QStringLiteral("否")};
}

bool unindexed(const PageRecord &page)
{
    return page.inSitemap && page.state != PageState::Indexed;
}

bool droppedOut(const PageRecord &page)
{
    // `recordCheck` moves `lastIndexed` only on an indexed check. A page indexed once and later
    // found not indexed counts here, while one whose later check failed does not.
    return page.state == PageState::NotIndexed && page.lastIndexed.isValid();
}

QList<PageRecord> arranged(QList<PageRecord> pages)
{
    // A stable partition keeps each group's own order, so pages in `ord` order stay in it. For
    // example, [A gone, B listed, C listed] becomes [B, C, A].
    std::stable_partition(pages.begin(), pages.end(),
                          [](const PageRecord &page) { return page.inSitemap; });
    return pages;
}

Counts counts(const QList<PageRecord> &pages)
{
    Counts counted;
    for (const PageRecord &page : pages) {
        // Pages no longer listed are counted only in `gone`, never among the indexed, not indexed
        // or dropped out.
        if (!page.inSitemap) {
            ++counted.gone;
            continue;
        }
        ++counted.listed;
        counted.indexed += page.state == PageState::Indexed ? 1 : 0;
        counted.notIndexed += page.state == PageState::NotIndexed ? 1 : 0;
        // `droppedOut` requires NotIndexed, so `droppedOut` is always a part of `notIndexed`.
        counted.droppedOut += droppedOut(page) ? 1 : 0;
    }
    return counted;
}

QByteArray csvFile(const QList<PageRecord> &pages)
{
    // Only the captions follow the mark unchanged. The data cells below are passed through
    // `forSheet` because their text comes from outside.
    QByteArray out = "\xEF\xBB\xBF" + csv::record(captions());
    for (const PageRecord &page : pages) {
        QStringList fields = cells(page);
        // Addresses come from the site's sitemaps, whoever wrote them.
        for (QString &field : fields)
            field = resultcells::forSheet(field);
        out += csv::record(fields);
    }
    return out;
}

} // namespace pagecells
