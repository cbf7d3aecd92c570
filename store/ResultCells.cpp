/*
 * Turns a HistoryRow into the texts that the results list, the command line and the exports show.
 * Baidu's figures fill the fixed columns, by Column number; each other engine listed then adds
 * five columns, one per window. Whether a figure was obtained decides what a cell holds: an export
 * leaves it empty, while an engine column on screen shows NoFigure. notObtained gives the reasons
 * in words, and forSheet quotes cells bound for a spreadsheet.
 */
#include "ResultCells.h"

#include "CarriedFigures.h"
#include "query/QueryKind.h"

#include <QRegularExpression>

namespace resultcells {
namespace {

// Indexed by Column, so it must keep the enum's order.
const char *const Captions[ColumnCount] = {
    "序号",     "域名",     "查询日期", "总收录",   "昨日收录",      "一周收录",
    "一月收录", "一年收录", "百度外链", "快照日期", "Site首页第一?",
};

// After the engine's caption, by IndexWindow.
const char16_t *const WindowCaptions[IndexWindows] = {u"收录", u"昨日", u"一周", u"一月", u"一年"};

} // namespace

QString caption(int column)
{
    // A column out of range has an empty caption.
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(Captions[column]) : QString();
}

QString dateText(const QDateTime &value)
{
    return value.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString cellText(const HistoryRow &row, int number, int column)
{
    switch (column) {
    case Number:
        return QString::number(number);
    case Domain:
        return row.domain;
    case QueryDate:
        return dateText(row.searchtime);
    case Total:
    case Day:
    case Week:
    case Month:
    case Year:
    case Backlinks:
        // The counts are indexed by kind from 0, counted from Total. Example: Day is 4, so it
        // shows count(1).
        return QString::number(row.result.count(column - Total));
    case Snapshot: {
        // The time only when it is not midnight.
        const QTime t = row.result.snapshotDate.time();
        // Example: a snapshot taken at 08:30:00 shows its date and "08:30:00"; one taken at
        // midnight shows the date alone.
        if (t == QTime(0, 0))
            return dateText(row.result.snapshotDate);
        return dateText(row.result.snapshotDate) + u' ' + t.toString(QStringLiteral("HH:mm:ss"));
    }
    case HomeFirst:
        return row.result.homePageFirst ? QStringLiteral("是") : QStringLiteral("否");
    default:
        return {};
    }
}

bool obtained(const HistoryRow &row, int column)
{
    // The home-page flag counts as obtained when the total was.
    if (column == HomeFirst)
        return carriedfigures::obtained(row, int(QueryKind::TotalIndexed));
    // Number, Domain, QueryDate and any column past HomeFirst always count as obtained. Snapshot
    // maps to kind 6.
    if (column < Total || column > Snapshot)
        return true;
    return carriedfigures::obtained(row, column - Total);
}

QString exportText(const HistoryRow &row, int number, int column)
{
    return obtained(row, column) ? cellText(row, number, column) : QString();
}

QList<EngineColumn> engineColumns(const QList<Engine> &engines)
{
    QList<EngineColumn> columns;
    for (const Engine e : engines) {
        // Baidu's figures are in the fixed columns, so Baidu gets no engine columns even when it
        // is listed.
        if (e == Engine::Baidu)
            continue;
        // Example: two engines besides Baidu give ten columns, the first engine's five windows and
        // then the second's.
        for (int w = 0; w < IndexWindows; ++w)
            columns.append({e, IndexWindow(w)});
    }
    return columns;
}

QString caption(const EngineColumn &column)
{
    return engine::caption(column.engine) + QString::fromUtf16(WindowCaptions[int(column.window)]);
}

QStringList captions(const QList<Engine> &engines)
{
    QStringList all;
    for (int c = 0; c < ColumnCount; ++c)
        all << caption(c);
    for (const EngineColumn &column : engineColumns(engines))
        all << caption(column);
    return all;
}

const EngineFigures::Figure *figureOf(const HistoryRow &row, const EngineColumn &column)
{
    // The row's first entry for the engine is used; none when the row has no entry for it.
    for (const EngineFigures &e : row.engines) {
        if (e.engine == column.engine)
            return &e.figures[std::size_t(column.window)];
    }
    return nullptr;
}

bool obtained(const HistoryRow &row, const EngineColumn &column)
{
    const EngineFigures::Figure *f = figureOf(row, column);
    // A row without the figure counts as not obtained.
    return f && outcome::obtained(f->answer.outcome);
}

QString cellText(const HistoryRow &row, const EngineColumn &column)
{
    // figureOf is called again only once obtained has found the figure, so it is not null here.
    return obtained(row, column) ? QString::number(figureOf(row, column)->count)
                                 : NoFigure.toString();
}

QString exportText(const HistoryRow &row, const EngineColumn &column)
{
    return obtained(row, column) ? QString::number(figureOf(row, column)->count) : QString();
}

QString notObtained(const HistoryRow &row, const QList<Engine> &engines)
{
    QStringList missing;
    // Baidu's reasons come first, then the engines' in column order, joined by a full-width
    // semicolon.
    if (const QString baidu = notObtained(row); !baidu.isEmpty())
        missing << baidu;
    for (const EngineColumn &column : engineColumns(engines)) {
        const EngineFigures::Figure *f = figureOf(row, column);
        // A figure the row lacks adds nothing; only a figure that is present but not obtained is
        // listed.
        if (f && !outcome::obtained(f->answer.outcome))
            missing << caption(column) + u'：' + outcome::words(f->answer.outcome);
    }
    return missing.join(u'；');
}

QString notObtained(const HistoryRow &row)
{
    if (!row.answers)
        return {};
    QStringList missing;
    // An answer's kind is its place from Total, so kind 0 carries the total's caption.
    for (int kind = 0; kind < int(row.answers->size()); ++kind) {
        const AnswerRecord &a = (*row.answers)[std::size_t(kind)];
        if (!outcome::obtained(a.outcome))
            missing << caption(Total + kind) + u'：' + outcome::words(a.outcome);
    }
    return missing.join(u'；');
}

QString forSheet(const QString &cell)
{
    if (cell.isEmpty())
        return cell;
    const QChar first = cell.front();
    // Any other first character leaves the cell as it is.
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' &&
        first != u'\r')
        return cell;
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    // Numbers such as "-1" or "+2.5" stay unquoted, so a sheet keeps them as numbers; "-1e3" or a
    // lone "-" gets the quote.
    if (number.match(cell).hasMatch())
        return cell;
    // Example: "=SUM(A1)" becomes "'=SUM(A1)".
    return u'\'' + cell;
}

} // namespace resultcells
