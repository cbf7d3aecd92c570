#pragma once

#include "PageRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A domain's pages as the page list and its exports show them, window and
// command line alike: the address (in its own letters, as
// shownurl::shownAddress gives it), the state in words, the days of
// finding, checking, first indexing and pushing (yyyy-MM-dd, empty when
// none) and whether the sitemaps still list the page. The pages counted
// are those the sitemaps list, as the overview's coverage counts them;
// pages they no longer list are kept and shown after them, apart.
namespace pagecells {

enum Column
{
    Address,
    State,
    Found,
    Checked,
    FirstIndexed,
    Pushed,
    InSitemap,
    ColumnCount
};

// "网址", "状态", "发现日期", "检查日期", "收录日期", "推送日期", "在网站地图中"
// (the last added after the others, so that their places stay).
QStringList captions();
// "已收录", "未收录", "未检查", "未能查询".
QString stateWord(PageState state);
// The state shown of a page the sitemaps no longer list: "已从网站地图移除".
QString goneWord();
// The page's cells, in the columns' order: the state of a page the
// sitemaps no longer list is goneWord(), and its last column "否".
QStringList cells(const PageRecord &page);
// In the sitemaps and not known to be indexed: never checked, found not
// indexed, or the last check could not tell. What "only pages not
// indexed" keeps, and what is worth a push once checked.
bool unindexed(const PageRecord &page);
// Seen indexed before, not at the last check.
bool droppedOut(const PageRecord &page);
// The pages in the order shown: those the sitemaps list in the order
// found, then those they no longer list.
QList<PageRecord> arranged(QList<PageRecord> pages);

// What the page list says of a domain's pages: the pages the sitemaps
// list (as the overview's coverage counts them), indexed, not indexed and
// of those dropped out; apart, how many the sitemaps no longer list.
struct Counts
{
    int listed = 0;
    int indexed = 0;
    int notIndexed = 0;
    int droppedOut = 0;
    int gone = 0;

    bool operator==(const Counts &) const = default;
};
Counts counts(const QList<PageRecord> &pages);
// The pages as CSV, as the results' exports are: UTF-8 with a byte-order
// mark, CRLF, the captions first, cells a spreadsheet would run as
// formulas made harmless.
QByteArray csvFile(const QList<PageRecord> &pages);

} // namespace pagecells
