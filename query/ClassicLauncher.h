#pragma once

#include "AnswerOutcome.h"
#include "RunLedger.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

class QueryRunner;
struct QueryRequest;

// The classic client's launches: a domain's seven requests at once, one
// domain every delay + 1 seconds on the pacing timer, and a batch paused
// when the engine asks for verification.
class ClassicLauncher
{
public:
    explicit ClassicLauncher(QueryRunner &runner) : m_runner(runner) {}

    // A new run: nothing paused.
    void restart();
    // Launches the seven requests of one domain: its row is stored under
    // `name`, the requests ask for `item` and read their pages for
    // `cleaned` (slashes removed); `position` is its place in a batch over
    // the list.
    void launchDomain(const QString &name, const QString &item, const QString &cleaned,
                      int position = -1, std::int64_t batch = 0, int batchPosition = 0);
    // Requests that could not be started count as failed answers, once the
    // launching handler has done its own steps.
    void countLaunchFailures();
    bool launchesUncounted() const { return !m_unstarted.isEmpty(); }

    // One tick of the pacing timer.
    void tick();
    void stop();
    void resume();
    // An answer read as `read`: a blocked one pauses the batch.
    void answered(const QueryRequest &request, AnswerOutcome read);
    // Until the last launch, one second a tick.
    int secondsLeft(const RunLedger::Progress &p) const;

    bool paused() const { return m_paused; }
    void setPauseOnVerification(bool on) { m_pauseOnVerification = on; }

private:
    QueryRunner &m_runner;
    bool m_paused = false;
    // Launches before it were asked before the user went on: their late
    // verification answers are the block already passed, not a new one.
    int m_pausingLaunch = 0;
    bool m_pauseOnVerification = true;
    QList<QPair<int, int>> m_unstarted; // launch, kind
};
