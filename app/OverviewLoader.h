#pragma once

#include "store/HistoryRow.h"
#include "store/PageRecord.h"
#include "store/Store.h"
#include "ui/AlertNotes.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// Reads the overview (the latest row of every saved domain, its newest
// page coverage, and the day's alerts, whoever raised them) on a thread of its own, over a second
// connection to the store, so that refreshing a list of thousands of
// domains while a batch runs never holds up the window. Results come back
// on the main thread; only the newest request's answer is delivered.
class OverviewLoader : public QObject
{
    Q_OBJECT
public:
    struct Overview
    {
        QList<HistoryRow> rows;
        alertnotes::Day alerts;
        QHash<QString, PageCoverage> coverage; // by domain in lower case
    };
    using Loaded = std::function<void(Overview overview)>;
    using Failed = std::function<void(const QString &text)>;
    using AlertsRead = std::function<void(alertnotes::Day alerts)>;

    OverviewLoader(StoreOpener open, Loaded loaded, Failed failed, QObject *parent = nullptr);
    ~OverviewLoader() override;

    // Main thread: asks for a fresh overview, with the alerts of `today`.
    void request(const QDate &today);
    // Main thread: reads the alerts of `today` alone, for `read`; a store
    // that cannot be read now is tried again at the next request. With
    // `unlessNewest` (a Day's `newest`), only the store's newest alert is
    // looked at while it is still that one, and `read` is not called: what
    // a watch asks every few seconds costs one look then.
    void requestAlerts(const QDate &today, AlertsRead read,
                       std::optional<std::int64_t> unlessNewest = std::nullopt);
    // Main thread: alert reads asked and not answered yet.
    bool alertsPending() const { return m_alertsAsked != m_alertsAnswered; }

    // Main thread: requests not answered yet.
    bool busy() const { return m_requested != m_answered; }
    // Main thread: the requests made so far are answered to nobody (the
    // list shows something newer).
    void discardPending() { m_discardUpTo = m_requested.load(); }

signals:
    // Main thread: an alert read is answered, whatever it found.
    void alertsAnswered();

private:
    class Reader;
    QThread m_thread;
    Reader *m_reader = nullptr; // lives in m_thread, deleted when it ends
    Loaded m_loaded;
    Failed m_failed;
    std::atomic<int> m_requested{0};
    int m_alertsAsked = 0;
    int m_alertsAnswered = 0;
    int m_answered = 0;
    int m_discardUpTo = 0;
};
