/*
 * Keeps the books of a run. open numbers each launch of a domain, and count tallies its answers
 * until the row holds perDomain of them; it then takes the launch off, folds its answers into the
 * summary through countRow and notes the earliest batch place left with searches not asked.
 * notAsked and giveUp rewrite one answer of a launch that is still open, so they only take effect
 * before its last count. restart clears the run's state but not nextLaunch, so launch numbers keep
 * growing from one run to the next.
 */
#include "RunLedger.h"

#include "PageReader.h"
#include "Wording.h"

#include <algorithm>

// Every answer of the row, Baidu's and each engine's figures alike, adds `by` to figures, and to
// obtained when obtained. Any answer that is Blocked, Failed, Unrecognised or NotAsked adds to its
// own count and marks the row incomplete. With `by` -1 the same walk subtracts, and one copy of
// the domain leaves incompleteDomains instead of joining it.
void RunLedger::countRow(Summary &summary, const QString &domain, const AnswerRecords &answers,
                         const EngineFigureList &engines, int by)
{
    summary.stored += by;
    bool complete = true;
    // Baidu's answers first, then each engine's figures in the run's order, so one loop covers
    // them all.
    QList<AnswerRecord> all(answers.begin(), answers.end());
    for (const EngineFigures &e : engines) {
        for (const EngineFigures::Figure &f : e.figures)
            all << f.answer;
    }
    for (const AnswerRecord &a : std::as_const(all)) {
        summary.figures += by;
        if (outcome::obtained(a.outcome))
            summary.obtained += by;
        switch (a.outcome) {
        case AnswerOutcome::Blocked:
            summary.blocked += by;
            complete = false;
            break;
        case AnswerOutcome::Failed:
            summary.failed += by;
            complete = false;
            break;
        case AnswerOutcome::Unrecognised:
            summary.unrecognised += by;
            complete = false;
            break;
        case AnswerOutcome::NotAsked:
            summary.notAsked += by;
            complete = false;
            break;
        default:
            break;
        }
    }
    // Example: one Blocked answer with `by` 1 adds 1 to blocked and lists the domain; the same row
    // with `by` -1 takes 1 off blocked and removes one copy of the domain.
    if (complete)
        summary.complete += by;
    else if (by > 0)
        summary.incompleteDomains << domain;
    else
        summary.incompleteDomains.removeOne(domain);
}

// A negative `rows` is shown as 0.
QString RunLedger::waitingNotice(int rows)
{
    // In the run's language: the command line follows the locale.
    return wording::say("有 %1 条查询结果尚未存入数据库，将在下次存入时重试。",
                        "%1 query results are not in the store yet; they are tried again at "
                        "the next write.")
        .arg(qMax(rows, 0));
}

void RunLedger::restart(int answersPerRow)
{
    perDomain = answersPerRow;
    Run.answers = 0;
    Run.domainAnswers = 0;
    launchedRequests = 0;
    launches.clear();
    doneBy = {};
    firstUnfinished = -1;
    summary = Summary{};
}

int RunLedger::open(const QString &domain, int position)
{
    // nextLaunch only grows, so a number is not handed out twice; counted starts at 0 until count
    // is called.
    const int launch = nextLaunch++;
    Launch &state = launches[launch];
    state.domain = domain;
    state.position = position;
    return launch;
}

std::optional<RunLedger::Launch> RunLedger::count(int launch)
{
    Launch &state = launches[launch];
    ++state.counted;
    // The current row's answers modulo perDomain: with perDomain 5, a third answer shows 3 and the
    // fifth shows 0 as the row completes.
    Run.domainAnswers = state.counted % perDomain;
    if (state.counted < perDomain)
        return std::nullopt;
    Launch done = launches.take(launch);
    Run.result = done.result;
    countRow(summary, done.domain, done.answers, done.engines);
    // Only Baidu's answers are looked at here, not the engines' figures; a position of -1 (not in
    // a batch) never moves firstUnfinished.
    const bool unfinished =
        std::any_of(done.answers.begin(), done.answers.end(),
                    [](const AnswerRecord &a) { return a.outcome == AnswerOutcome::NotAsked; });
    if (unfinished && done.position >= 0 &&
        (firstUnfinished < 0 || done.position < firstUnfinished))
        firstUnfinished = done.position;
    return done;
}

// Unknown launches, and slot and kind pairs outside both cases, change nothing.
void RunLedger::notAsked(int launch, int slot, int kind)
{
    const auto it = launches.find(launch);
    if (it == launches.end())
        return;
    if (slot < 0 && isQueryKind(kind)) {
        it->answers[std::size_t(kind)] = AnswerRecord{AnswerOutcome::NotAsked};
        // The launch's result also records the failure for that kind.
        pagereader::readFailure(kind, it->result);
    } else if (slot >= 0 && slot < it->engines.size() && kind >= 0 && kind < IndexWindows) {
        it->engines[slot].figures[std::size_t(kind)] = {};
        it->engines[slot].figures[std::size_t(kind)].answer = AnswerRecord{AnswerOutcome::NotAsked};
    }
}

void RunLedger::giveUp(int launch, int slot, int kind, bool broken)
{
    const auto it = launches.find(launch);
    if (it == launches.end() || slot >= it->engines.size() || kind < 0 || kind >= IndexWindows)
        return;
    EngineFigures::Figure &figure = it->engines[slot].figures[std::size_t(kind)];
    // Cleared first, so no figure from an earlier answer survives beside the new outcome.
    figure = {};
    figure.answer =
        AnswerRecord{broken ? AnswerOutcome::Failed : AnswerOutcome::Blocked, 0,
                     broken ? wording::say("该引擎的线路都无法连接，未再等待",
                                           "every lane to this engine is broken; not waited for")
                            : wording::say("该引擎要求验证，线路休息中，未再等待",
                                           "the engine asked for verification; its lanes rest, "
                                           "not waited for")};
}
