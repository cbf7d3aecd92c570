#pragma once

#include "AlertDay.h"
#include "store/HistoryRow.h"
#include "store/PageRecord.h"
#include "store/Store.h"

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

namespace core {

// The overview: the latest row of every saved domain, its newest page
// coverage, and the day's alerts, whoever raised them.
struct Overview
{
    QList<HistoryRow> rows;
    alertnotes::Day alerts;
    QHash<QString, PageCoverage> coverage; // by domain in lower case
};

// A domain's days as the history shows them, and its page coverage by day.
struct DomainDays
{
    QList<HistoryRow> rows;
    QList<PageCoverage> coverage;
};

// A domain's pages, and whether a push token is set to push them with.
struct PageRead
{
    QList<PageRecord> pages;
    bool hasToken = false;
    QString failure; // the store's words when it could not be read
};

// Every read a window makes, on one thread of its own over a connection
// of its own: a store another program holds, or a list of thousands of
// domains, never holds up the window. Requests are done in the order
// asked; answers come back on the thread that made the reader, by signal
// or by the callback given. A connection the store dropped (a server
// restarted, the network cut) is opened anew for the next request.
class StoreReader : public QObject
{
    Q_OBJECT
public:
    explicit StoreReader(StoreOpener open, QObject *parent = nullptr);
    ~StoreReader() override;

    // Runs `work` on the reader's connection; `done` gets the store's text
    // when it threw, else an empty text.
    void ask(std::function<void(Store &)> work, std::function<void(const QString &)> done);
    // ask(), waiting for the outcome in a local event loop, so that the
    // thread that asks keeps handling its events meanwhile.
    QString perform(std::function<void(Store &)> work);

    // A fresh overview, with the alerts of `today`: overviewRead, or
    // overviewFailed. Only the newest request's answer is told.
    void requestOverview(const QDate &today);
    bool overviewPending() const { return m_overviewAsked != m_overviewAnswered; }
    // The overviews asked so far are told to nobody (the list shows
    // something newer).
    void discardOverview() { m_overviewDiscarded = m_overviewAsked.load(); }

    // The alerts of `today` alone: alertsRead; a store that cannot be read
    // now is tried again at the next request. With `unlessNewest` (a Day's
    // `newest`), only the store's newest alert is looked at while it is
    // still that one, and nothing is read: what a watch asks every few
    // seconds costs one look then. alertsAnswered follows, whatever was
    // read.
    void requestAlerts(const QDate &today, std::optional<std::int64_t> unlessNewest = std::nullopt);
    bool alertsPending() const { return m_alertsAsked != m_alertsAnswered; }
    // The store's newest alert as last read, for the watch's look.
    std::optional<std::int64_t> newestAlert(const QDate &today) const;

    // `domain`'s days (with the other engines' figures and the page
    // coverage when asked): historyRead, or historyFailed. Every request
    // is answered, in the order asked.
    void requestHistory(const QString &domain, bool engines, bool coverage);
    bool historyPending() const { return m_historyAsked != m_historyAnswered; }

    // `domain`'s pages, for `done`.
    void readPages(const QString &domain, std::function<void(PageRead)> done);
    // Pushes `domain`'s pages not indexed with the token as it is now;
    // `done` gets the report in words. A push waits on the engine's
    // interface: reads asked meanwhile wait behind it.
    void pushPages(const QString &domain, std::function<void(const QString &)> done);

signals:
    void overviewRead(const core::Overview &overview);
    void overviewFailed(const QString &text);
    void alertsRead(const alertnotes::Day &alerts);
    void alertsAnswered();
    void historyRead(const QString &domain, const core::DomainDays &days);
    void historyFailed(const QString &domain, const QString &text);

private:
    class Worker;
    // Runs `work` on the reader's thread, then `answer` on this one.
    void post(std::function<std::function<void()>(Worker &)> work);

    QThread m_thread;
    Worker *m_worker = nullptr; // lives in m_thread, deleted when it ends
    std::atomic<int> m_overviewAsked{0};
    int m_overviewAnswered = 0;
    int m_overviewDiscarded = 0;
    int m_alertsAsked = 0;
    int m_alertsAnswered = 0;
    int m_historyAsked = 0;
    int m_historyAnswered = 0;
    QDate m_alertsDay;         // the day of the alerts read last
    std::int64_t m_newest = 0; // the store's newest alert then
};

} // namespace core

Q_DECLARE_METATYPE(core::Overview)
Q_DECLARE_METATYPE(core::DomainDays)
