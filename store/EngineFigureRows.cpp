/*
 * Puts the other engines' figures onto history rows. read and takeCount turn a stored record into
 * a Stored, and attach groups the records onto their rows by id. carryWithinDays, carryWithinDay
 * and carryNewest fill in figures a row did not obtain from earlier rows, all through take.
 * previousWithinDays and takePrevious set each engine's previous total. idList and previousIds
 * make the comma-separated id lists that the statements read.
 */
#include "EngineFigureRows.h"

#include "query/Wording.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace enginefigurerows {

namespace {

// Linear search of the row's engines. It returns null when the row lists no such engine, so a
// carry never adds an engine the row lacks.
EngineFigures *figuresOf(HistoryRow &row, Engine engine)
{
    for (EngineFigures &e : row.engines) {
        if (e.engine == engine)
            return &e;
    }
    return nullptr;
}

// Takes `from` where the row's own figure was not obtained and no earlier
// one has been taken yet.
void take(EngineFigures::Figure &figure, const Stored &from)
{
    // A valid `carried` marks a figure already taken. Since callers walk sources newest first, the
    // first obtained source wins and older ones are ignored.
    if (outcome::obtained(figure.answer.outcome) || figure.carried.isValid() ||
        !outcome::obtained(from.figure.answer.outcome))
        return;
    figure.answer = from.figure.answer;
    figure.count = from.figure.count;
    figure.carried = from.time;
}

// Walks the figures newest row first, as a carry takes the latest.
std::vector<const Stored *> newestFirst(const std::vector<Stored> &figures)
{
    std::vector<const Stored *> sorted;
    sorted.reserve(figures.size());
    for (const Stored &s : figures)
        sorted.push_back(&s);
    // Sorted by descending row id. The stable sort keeps one row's records in their original
    // order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Stored *a, const Stored *b) { return a->rowId > b->rowId; });
    return sorted;
}

} // namespace

bool read(Stored &into, QByteArrayView engine, std::int64_t window, QByteArrayView outcomeName)
{
    // The engines' stored names, compared without making text of them.
    static const std::array<std::pair<QByteArray, Engine>, 2> names = {
        std::pair{engine::name(Engine::So360).toUtf8(), Engine::So360},
        std::pair{engine::name(Engine::Sogou).toUtf8(), Engine::Sogou},
    };
    const auto named = std::find_if(names.cbegin(), names.cend(),
                                    [engine](const auto &n) { return n.first == engine; });
    const std::optional<AnswerOutcome> o = outcome::fromName(outcomeName);
    // Any failed check returns false, leaving `into` as it was. A window must lie in 0 to
    // IndexWindows - 1, so it can later index `figures` directly.
    if (named == names.cend() || !o || window < 0 || window >= IndexWindows)
        return false;
    into.engine = named->second;
    into.window = int(window);
    into.figure.answer.outcome = *o;
    return true;
}

void takeCount(Stored &into, std::int64_t count)
{
    into.figure.count = count;
    // What another program wrote outside what a count can be is no figure
    // (as for Baidu's): never shown or exported as one.
    if (outcome::obtained(into.figure.answer.outcome) &&
        (count < 0 || count > std::numeric_limits<std::int32_t>::max())) {
        into.figure.answer.outcome = AnswerOutcome::Unrecognised;
        into.figure.answer.detail =
            wording::say("数据库中的数字不可能是收录量：%1", "not a count in the store: %1")
                .arg(count);
    }
}

std::string idList(const QList<HistoryRow> &rows, std::int64_t from)
{
    std::string ids;
    ids.reserve(std::size_t(rows.size()) * 8);
    for (const HistoryRow &row : rows) {
        // Rows below `from` are skipped. For example, ids 5, 9 and 12 with `from` 9 give "9,12",
        // and no row at or above it gives an empty text.
        if (row.id < from)
            continue;
        if (!ids.empty())
            ids += ',';
        ids += std::to_string(row.id);
    }
    return ids;
}

// `figures` is taken by value so it can be sorted and its figures moved out.
void attach(QList<HistoryRow> &rows, std::vector<Stored> figures)
{
    if (figures.empty())
        return;
    // By row, then engine, so that every row lists its engines alike (as
    // the stores' key gives them, as a rule).
    const auto byRow = [](const Stored &a, const Stored &b) {
        return a.rowId != b.rowId ? a.rowId < b.rowId : a.engine < b.engine;
    };
    if (!std::is_sorted(figures.begin(), figures.end(), byRow))
        std::sort(figures.begin(), figures.end(), byRow);
    QHash<std::int64_t, qsizetype> at;
    at.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        at.insert(rows[i].id, i);
    HistoryRow *row = nullptr;
    std::int64_t rowId = 0;
    for (Stored &s : figures) {
        // The row is looked up once per run of records sharing a row id. Records whose id is not
        // among `rows` are skipped.
        if (!row || s.rowId != rowId) {
            rowId = s.rowId;
            const auto found = at.constFind(rowId);
            row = found == at.cend() ? nullptr : &rows[*found];
            if (!row)
                continue;
        }
        // This relies on the sort by engine: a new engine entry starts only when the engine
        // differs from the row's last one.
        if (row->engines.isEmpty() || row->engines.last().engine != s.engine)
            row->engines.append(EngineFigures{s.engine, {}});
        row->engines.last().figures[std::size_t(s.window)] = std::move(s.figure);
    }
}

void carryWithinDays(QList<HistoryRow> &days, const std::vector<Stored> &figures)
{
    attach(days, figures);
    QHash<int, qsizetype> byDay;
    for (qsizetype i = 0; i < days.size(); ++i) {
        // The key is yyyy * 10000 + mm * 100 + dd, the same form as Stored::day. Only days with a
        // figure missing are keyed.
        if (lacksAny(days[i]))
            byDay.insert(days[i].yyyy * 10000 + days[i].mm * 100 + days[i].dd, i);
    }
    if (byDay.isEmpty())
        return;
    for (const Stored *s : newestFirst(figures)) {
        const auto found = byDay.constFind(s->day);
        if (found == byDay.cend())
            continue;
        HistoryRow &day = days[*found];
        // Only records of rows older than the day's row feed it. For example, with the day's row
        // at id 40, row 37 can feed it, while row 40's own records are skipped.
        if (s->rowId >= day.id)
            continue;
        if (EngineFigures *e = figuresOf(day, s->engine))
            take(e->figures[std::size_t(s->window)], *s);
    }
}

// Each of the earlier row's figures is passed as a source dated with that row's searchtime. take
// ignores those the earlier row did not obtain.
void carryWithinDay(HistoryRow &day, const HistoryRow &earlier)
{
    for (const EngineFigures &e : earlier.engines) {
        EngineFigures *into = figuresOf(day, e.engine);
        if (!into)
            continue;
        for (int window = 0; window < IndexWindows; ++window) {
            Stored from;
            from.time = earlier.searchtime;
            from.figure = e.figures[std::size_t(window)];
            take(into->figures[std::size_t(window)], from);
        }
    }
}

void previousWithinDays(QList<HistoryRow> &newestFirst)
{
    // Walked oldest first, keeping each engine's last total and its day.
    QHash<Engine, std::pair<std::int64_t, QDate>> older;
    // The list runs newest first, so the reverse walk goes oldest first. Each row's previous
    // values are set before its own total is recorded, so a row is never its own previous.
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        for (EngineFigures &e : it->engines) {
            const auto before = older.constFind(e.engine);
            // An engine with no older total gets no value and an invalid day.
            e.previousTotal = before == older.cend() ? std::nullopt : std::optional(before->first);
            e.previousDay = before == older.cend() ? QDate() : before->second;
        }
        for (const EngineFigures &e : std::as_const(it->engines)) {
            const EngineFigures::Figure &total = e.figures[std::size_t(IndexWindow::All)];
            // Only the All window counts. A carried total counts too, since take copied its
            // obtained outcome.
            if (outcome::obtained(total.answer.outcome))
                older.insert(e.engine, {total.count, it->searchtime.date()});
        }
    }
}

void takeFigures(QList<HistoryRow> &days, const QList<HistoryRow> &withFigures)
{
    QHash<std::int64_t, const HistoryRow *> byId;
    for (const HistoryRow &row : withFigures) {
        if (!row.engines.isEmpty())
            byId.insert(row.id, &row);
    }
    if (byId.isEmpty())
        return;
    for (HistoryRow &day : days) {
        // A missing id yields null, so such days keep the engines they had.
        if (const HistoryRow *from = byId.value(day.id))
            day.engines = from->engines;
    }
    previousWithinDays(days);
}

std::string previousIds(const QList<HistoryRow> &rows)
{
    std::string ids;
    for (const HistoryRow &row : rows) {
        const bool shown =
            std::any_of(row.engines.cbegin(), row.engines.cend(), [](const EngineFigures &e) {
                return outcome::obtained(e.figures[std::size_t(IndexWindow::All)].answer.outcome);
            });
        // Only rows where some engine's All total has an obtained outcome are listed, including
        // totals carried in.
        if (!shown)
            continue;
        if (!ids.empty())
            ids += ',';
        ids += std::to_string(row.id);
    }
    return ids;
}

void takePrevious(QList<HistoryRow> &rows, const std::vector<Stored> &totals)
{
    if (totals.empty())
        return;
    QHash<std::int64_t, qsizetype> at;
    at.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        at.insert(rows[i].id, i);
    for (const Stored &s : totals) {
        const auto found = at.constFind(s.rowId);
        if (found == at.cend())
            continue;
        // A later record for the same row and engine overwrites an earlier one. A record whose row
        // or engine is absent is dropped.
        if (EngineFigures *e = figuresOf(rows[*found], s.engine)) {
            e->previousTotal = s.figure.count;
            e->previousDay = s.time.date();
        }
    }
}

bool lacksAny(const HistoryRow &row)
{
    return std::any_of(row.engines.cbegin(), row.engines.cend(), [](const EngineFigures &e) {
        return std::any_of(e.figures.cbegin(), e.figures.cend(), [](const auto &f) {
            // A carried figure counts as present here.
            return !outcome::obtained(f.answer.outcome) && !f.carried.isValid();
        });
    });
}

void carryNewest(HistoryRow &row, const std::vector<Stored> &obtained)
{
    for (const Stored *s : newestFirst(obtained)) {
        // Only rows older than this one can feed it.
        if (s->rowId >= row.id)
            continue;
        if (EngineFigures *e = figuresOf(row, s->engine))
            take(e->figures[std::size_t(s->window)], *s);
    }
}

int oldestDay(const QList<HistoryRow> &days)
{
    // An empty list gives the int maximum. The yyyymmdd number orders the same way as the days it
    // stands for.
    int oldest = std::numeric_limits<int>::max();
    for (const HistoryRow &day : days)
        oldest = std::min(oldest, day.yyyy * 10000 + day.mm * 100 + day.dd);
    return oldest;
}

} // namespace enginefigurerows
