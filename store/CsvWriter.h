#pragma once

#include "HistoryRow.h"

#include "query/Engine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Rows of the results list as a spreadsheet reads them: UTF-8 with a
// byte-order mark, CRLF line ends, fields quoted as RFC 4180 says, a header
// of the list's eleven captions, five for each engine listed beside Baidu
// and "未取得", cells as the list shows them
// but a figure not obtained left empty, and "未取得" saying why in words.
namespace csv {

// One record: fields joined by ",", each quoted when it holds a comma, a
// quote or a line break (quotes doubled), ended by CRLF.
QByteArray record(const QStringList &fields);
// The whole file for these rows, in their order, with the columns of these
// engines (the `engines` setting).
QByteArray resultsFile(const QList<HistoryRow> &rows, const QList<Engine> &engines = {});

} // namespace csv
