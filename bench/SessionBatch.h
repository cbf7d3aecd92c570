#pragma once

#include "core/Session.h"
#include "query/PageSource.h"
#include "query/QueryRunner.h"

#include "support/StoreFixture.h"
#include "support/TodayEngine.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// A batch of today's client as talvexa-cli runs one: a core::Session on a
// store of its own, every row written by the session's writer thread,
// against the stand-in of today's engine as the machine's way out (its
// test authority trusted). What every runner benchmark shares; each sets
// the engine's budgets and the store's settings before run().
class SessionBatch
{
public:
    SessionBatch();
    ~SessionBatch();
    SessionBatch(const SessionBatch &) = delete;
    SessionBatch &operator=(const SessionBatch &) = delete;

    // `count` more ways out: each a proxy address of the engine's own.
    QStringList addProxies(int count);
    void setSetting(const QString &key, const QString &value);
    // The list of `count` domains, saved in the store.
    QStringList useDomains(int count);

    // The batch over the saved list with the delay box at `delay` and
    // today's pacing `scale` times its own (the engine's times scaled
    // alike); `pages`, when given, is where its page checks come from.
    // Waits until the session tells the run's end: every row in.
    struct Outcome
    {
        bool ended = false;
        // Wall time from the start: to the runner's last answer, and to the
        // session's end of the run (every row in, its alerts read).
        double seconds = 0;
        double storedSeconds = 0;
        QueryRunner::RunSummary summary{};
    };
    Outcome run(int delay, double scale, PageSource *pages = nullptr,
                std::chrono::minutes limit = std::chrono::minutes(20));

    TodayEngine engine;
    StoreFixture files;
    // The session of the last run, kept for what it counted.
    std::unique_ptr<core::Session> session;
};

// A benchmark's size from the environment, `fallback` when unset.
int benchSize(const char *name, int fallback);
