#pragma once

#include "store/HistoryRow.h"
#include "store/team/PgConnection.h"

#include "query/EngineFigures.h"
#include "query/QueryResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// What the parts of PgStore share: the history's rows as statements read
// and write them, and the words those are made of.
namespace pgrows {

// Domains match as the file store matches them: letter case ignored for
// ASCII letters only, whatever the database's locale ("C" folds no other).
std::string folded(const std::string &text);

// Whether the store's schema has the table.
bool hasTable(PgConnection &db, const char *table);

// The figures' values, appended to `values`, as a list of rows of
// (engine, win, count, outcome, status, detail) for a values clause.
std::string figureValues(const EngineFigureList &engines, std::vector<PgValue> &values);

// The history's columns, then the row's outcomes as rowreading::answers
// reads them ("kind:outcome:status,…", null when it has none).
// `from` is the table or a query of its columns, named shoulu.
std::string selectRowsFrom(const std::string &from, const std::string &rest);
std::string selectRows(const std::string &rest);

// Whether the domain $1 is in the saved list; whether a row's domain is $1.
extern const std::string Saved;
extern const std::string OfDomain;

// The last time read and its text: rows of one batch share their query
// time and snapshot date, read once.
class TimeReader
{
public:
    QDateTime read(QByteArrayView text)
    {
        if (!m_value || text != m_text) {
            m_text = text.toByteArray();
            m_value = datetime::fromText(text);
        }
        return *m_value;
    }

private:
    QByteArray m_text;
    std::optional<QDateTime> m_value;
};

struct RowTimes
{
    TimeReader snapshot, query;
};

// A row of the history as selectRows reads it, its times read through
// `times` (rows of a batch share them).
HistoryRow rowAt(const PgResult &result, int row, RowTimes &times);
HistoryRow rowAt(const PgResult &result, int row);
QList<HistoryRow> rowsIn(const PgResult &result);

// A date-time as the server reads it; nothing for an invalid one.
PgValue timeValue(const QDateTime &at);
QDateTime timeAt(const PgResult &result, int row, int column);

// A history row's values in the order of its columns, from domain to
// searchtime.
std::vector<PgValue> rowValues(const QString &domain, const QueryResult &r, int yyyy, int mm,
                               int dd, const QDateTime &time);

} // namespace pgrows
