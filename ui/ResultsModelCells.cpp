// The results list's cells beyond the plain text: the change, the other
// engines' figures and the answers behind each figure, with their colours
// and tooltips.
#include "ResultsModel.h"

#include "AnswerNotes.h"
#include "query/QueryKind.h"
#include "store/CarriedFigures.h"
#include "store/ResultCells.h"

#include <QColor>
#include <QFont>

#include <optional>

namespace {

// A figure taken from an earlier query than the row's: grey, and the
// tooltip says from when (with its date when that is another day).
const QColor CarriedText(0x70, 0x70, 0x70);

// Shows only the time when the figure came from the row's own day, otherwise the date as well. For
// a row searched on a given day, a figure carried from 09:30 that day reads "09:30", and one
// carried from the day before reads "yyyy-MM-dd 09:30".
QString carriedNote(const QDateTime &from, const HistoryRow &row)
{
    return QStringLiteral("取自 %1 的查询；这一行的查询未能取得")
        .arg(from.date() == row.searchtime.date()
                 ? from.toString(QStringLiteral("HH:mm"))
                 : from.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// What the change measures: the total shown, that of the earlier day and
// that day; none without both.
struct ChangeBase
{
    qint64 now = 0;
    qint64 before = 0;
    QDate day;
};

// The base comes from a different place for each engine. For Baidu it is the row's own
// TotalIndexed count and its previousTotal. For any other engine it is the first entry in
// row.engines with that engine, using its All-window figure. A missing earlier total, a total not
// obtained, or an engine the row has no entry for all give none.
std::optional<ChangeBase> changeBase(const HistoryRow &row, Engine engine)
{
    if (engine == Engine::Baidu) {
        const int total = int(QueryKind::TotalIndexed);
        if (!row.previousTotal || !carriedfigures::obtained(row, total))
            return std::nullopt;
        return ChangeBase{row.result.count(total), *row.previousTotal, row.previousDay};
    }
    for (const EngineFigures &e : row.engines) {
        if (e.engine != engine)
            continue;
        const EngineFigures::Figure &total = e.figures[std::size_t(IndexWindow::All)];
        if (!e.previousTotal || !outcome::obtained(total.answer.outcome))
            return std::nullopt;
        return ChangeBase{total.count, *e.previousTotal, e.previousDay};
    }
    return std::nullopt;
}

} // namespace

// Chooses between a share and a count by size. With before 1000 and now 1250, the diff of 250
// gives 2500 >= 1000, so the text is "+25%". With now 1050, the diff of 50 gives 500 < 1000, so it
// is "+50". An earlier total of zero or less always gives the count. A fall uses the Unicode minus
// sign, and having no base gives the empty text that changeData reads as "no change".
QString ResultsModel::changeText(const HistoryRow &row, Engine engine)
{
    const std::optional<ChangeBase> base = changeBase(row, engine);
    if (!base)
        return {};
    const qint64 before = base->before;
    const qint64 diff = base->now - before;
    if (diff == 0)
        return QStringLiteral("0");
    const QChar sign = diff > 0 ? u'+' : u'\u2212';
    // Large moves read best as a share, small ones as pages.
    if (before > 0 && qAbs(diff) * 10 >= before)
        return sign + QString::number(qRound64(double(qAbs(diff)) * 100 / double(before))) + u'%';
    return sign + figureText(qAbs(diff));
}

// Every role uses the same base as changeText. Without a base, the default ChangeBase makes diff
// 0, and the empty text keeps every role except alignment and font empty.
QVariant ResultsModel::changeData(const HistoryRow &row, Engine engine, int role)
{
    const QString text = changeText(row, engine);
    const ChangeBase base = changeBase(row, engine).value_or(ChangeBase{});
    const qint64 before = base.before;
    const qint64 diff = base.now - before;
    switch (role) {
    case Qt::DisplayRole:
        return text;
    case SortRole:
        // By share of the day before; rows without a change below all.
        if (text.isEmpty())
            return std::numeric_limits<double>::lowest();
        // Before 1000 and now 1250 sort as 0.25. When the earlier total is zero or less, the raw
        // difference is the key.
        return before > 0 ? double(diff) / double(before) : double(diff);
    case Qt::ForegroundRole:
        if (text.isEmpty() || diff == 0)
            return {};
        return diff > 0 ? QColor(0x1B, 0x7F, 0x2A) : QColor(0xB0, 0x00, 0x20);
    case Qt::ToolTipRole:
        if (text.isEmpty())
            return {};
        // Other engines get their caption in front. The tooltip always gives the earlier day, the
        // earlier total and the signed absolute change. It adds the percentage to one decimal,
        // such as "（25.0%）", only when the earlier total is positive.
        return (engine == Engine::Baidu ? QString() : engine::caption(engine))
            .append(QStringLiteral("较 %1 的 %2：%3%4")
                        .arg(base.day.toString(QStringLiteral("yyyy-MM-dd")), figureText(before),
                             diff > 0   ? QStringLiteral("+")
                             : diff < 0 ? QStringLiteral("\u2212")
                                        : QString(),
                             figureText(qAbs(diff))))
            .append(before > 0 ? QStringLiteral("（%1%）").arg(
                                     QString::number(double(diff) * 100 / double(before), 'f', 1))
                               : QString());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
        return cellFont();
    default:
        return {};
    }
}

// Display and sort follow resultcells::obtained, while colours and tooltip follow whether a figure
// exists. A carried figure is grey with no ground, and one present but not obtained is red on
// light red. A column with no figure gets only the tooltip saying so, and an unobtained cell sorts
// as -1, below every count.
QVariant ResultsModel::engineData(const HistoryRow &row, const resultcells::EngineColumn &column,
                                  int role)
{
    static const QColor Text(0xB0, 0x00, 0x20), Ground(0xFD, 0xE7, 0xE9);
    const EngineFigures::Figure *figure = resultcells::figureOf(row, column);
    const bool obtained = resultcells::obtained(row, column);
    switch (role) {
    case Qt::DisplayRole:
        return obtained ? figureText(figure->count) : NotObtained.toString();
    case SortRole:
        return obtained ? qint64(figure->count) : qint64(-1);
    case Qt::ForegroundRole:
        if (figure && figure->carried.isValid())
            return CarriedText;
        return figure && !obtained ? QVariant(Text) : QVariant();
    case Qt::BackgroundRole:
        return figure && !obtained && !figure->carried.isValid() ? QVariant(Ground) : QVariant();
    case Qt::ToolTipRole: {
        if (!figure)
            return QStringLiteral("这一行的查询没有%1的结果").arg(engine::caption(column.engine));
        if (figure->carried.isValid())
            return carriedNote(figure->carried, row);
        // An empty note gives no tooltip rather than an empty one.
        const QString text = answernotes::note(figure->answer, column.engine);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
        return cellFont();
    default:
        return {};
    }
}

QVariant ResultsModel::answerData(const HistoryRow &row, int column, int role) const
{
    // A figure that is not real stands out: red on light red.
    static const QColor Text(0xB0, 0x00, 0x20), Ground(0xFD, 0xE7, 0xE9);
    // The Domain cell lists, as caption and note, each column from Total through Snapshot whose
    // answer was not obtained, but only when the row has answers. It also lists each engine column
    // whose figure exists but was not obtained. Its tooltip always starts with the domain, and its
    // ground turns light red when the list is not empty.
    if (column == Domain) {
        // The row as a whole: which of its answers were not obtained. The
        // tooltip starts with the name, which a narrow column elides.
        QStringList missing;
        for (int c = Total; row.answers && c <= Snapshot; ++c) {
            const AnswerRecord a = *answerOf(row, c);
            if (!outcome::obtained(a.outcome))
                missing << resultcells::caption(c) + QStringLiteral("：") + answernotes::note(a);
        }
        for (const resultcells::EngineColumn &e : m_engineColumns) {
            const EngineFigures::Figure *f = resultcells::figureOf(row, e);
            if (f && !outcome::obtained(f->answer.outcome))
                missing << resultcells::caption(e) + QStringLiteral("：") +
                               answernotes::note(f->answer, e.engine);
        }
        if (role == Qt::ToolTipRole)
            return missing.isEmpty()
                       ? row.domain
                       : row.domain + QStringLiteral("\n有未取得的结果\n") + missing.join(u'\n');
        if (role == Qt::BackgroundRole && !missing.isEmpty())
            return Ground;
        return {};
    }
    const std::optional<AnswerRecord> a = answerOf(row, column);
    if (!a)
        return {};
    // A figure taken from an earlier query than the row's: grey, and the
    // tooltip says from when (with its date when that is another day).
    if (const QDateTime &from = row.carried[std::size_t(kindOfColumn(column))]; from.isValid()) {
        if (role == Qt::ForegroundRole)
            return CarriedText;
        if (role == Qt::ToolTipRole)
            return carriedNote(from, row);
        return {};
    }
    if (role == Qt::ToolTipRole) {
        const QString text = answernotes::note(*a);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    // An obtained answer has no colour. One not obtained gets red text for the foreground role and
    // the light red ground for any other role that reaches this point.
    if (outcome::obtained(a->outcome))
        return {};
    return role == Qt::ForegroundRole ? Text : Ground;
}

// Only horizontal sections inside columnCount answer. Engine columns are checked first, then the
// coverage column, then Change, and the rest take resultcells captions. Number is left aligned and
// every other header is centred.
QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole) {
        if (const std::optional<resultcells::EngineColumn> e = engineColumn(section))
            return resultcells::caption(*e);
        if (section == coverageColumn())
            return CoverageCaption.toString();
        return section == Change ? ChangeCaption.toString() : resultcells::caption(section);
    }
    if (role == Qt::TextAlignmentRole)
        return int((section == Number ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    return {};
}

// Inserts commas every three digits from the right. For 1234567, the commas go in at positions 4
// and then 1, giving "1,234,567". A negative value is grouped on its magnitude and then prefixed
// with '-'.
QString ResultsModel::figureText(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return value < 0 ? u'-' + digits : digits;
}
