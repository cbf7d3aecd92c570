#pragma once

#include "PageRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A domain's pages as the page list and its exports show them, window and
// command line alike: the address, the state in words and the days of
// finding, checking, first indexing and pushing (yyyy-MM-dd, empty when
// none).
namespace pagecells {

enum Column
{
    Address,
    State,
    Found,
    Checked,
    FirstIndexed,
    Pushed,
    ColumnCount
};

// "网址", "状态", "发现日期", "检查日期", "收录日期", "推送日期".
QStringList captions();
// "已收录", "未收录", "未检查", "未能查询".
QString stateWord(PageState state);
// The page's cells, in the columns' order.
QStringList cells(const PageRecord &page);
// Not known to be indexed: never checked, found not indexed, or the last
// check could not tell. What "only pages not indexed" keeps, and what is
// worth a push once checked.
bool unindexed(const PageRecord &page);
// The pages as CSV, as the results' exports are: UTF-8 with a byte-order
// mark, CRLF, the captions first, cells a spreadsheet would run as
// formulas made harmless.
QByteArray csvFile(const QList<PageRecord> &pages);

} // namespace pagecells
