#pragma once

#include "fetch/SitemapFetcher.h"
#include "query/PageSource.h"
#include "store/PageRecord.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <deque>
#include <memory>
#include <vector>

class Store;
class StoreWriter;

namespace core {

// A batch's pages: each domain's sitemaps read (a few sites at a time,
// over the machine's own connection), their pages kept in the store and
// the day's share to check picked there; each check's finding kept. Every
// store access goes through the writer, behind the rows before it.
class PageFinder : public QObject, public PageSource
{
    Q_OBJECT
public:
    // Sites read at once.
    static constexpr int Readers = 4;

    explicit PageFinder(StoreWriter &writer, QObject *parent = nullptr);
    ~PageFinder() override;

    void begin(int maxPages, int daily) override;
    void find(const QString &domain, Ready ready) override;
    void keep(const QString &domain, const QString &address, const QDateTime &at,
              const pagecheck::Reading &reading, const QueryAnswer &answer) override;
    void cancel() override;

    // A check the store refused goes back ahead of those that came since,
    // to be tried with them; it is given up (the failure told) after this
    // many tries.
    static constexpr int KeepTries = 3;
    // Checks kept in one transaction at most: one commit for many, and
    // no transaction so long that its own updates slow it down.
    static constexpr int GroupSize = 50;
    // Checks refused before go to the writer now, with any waiting: at a
    // run's end, before what is read after it.
    void keepWaitingChecks();

    // However slowly a site answers, its sitemaps are given up after this
    // (what was read of them too): the batch waits for no site longer.
    void setReadingLimit(std::chrono::milliseconds limit) { m_readingLimit = limit; }

    // Tests: sites asked over plain http (a stand-in as http_proxy).
    void setPlainHttpForTests(bool plain) { m_plainHttp = plain; }

signals:
    // A page's finding could not be kept (the store's own words).
    void failed(const QString &text);

private:
    struct Waiting
    {
        QString domain;
        Ready ready;
    };
    struct Reader
    {
        std::unique_ptr<SitemapFetcher> fetcher;
        QTimer deadline;
        QMetaObject::Connection onDeadline;
    };
    // A page's check, as it goes into the store.
    struct Check
    {
        QString domain;
        QString address;
        QDateTime at;
        PageState state = PageState::Unchecked;
        QString detail;
        int tries = 0;
    };
    // The checks not in the store yet: those the writer has not taken, and
    // those it gave back. Shared with the writer's thread.
    struct Checks;
    // Asks the writer to take the waiting checks, unless it is asked already.
    void drain();
    // On the writer's thread: the waiting checks into the store, a
    // transaction for each GroupSize of them; those refused go back to
    // wait, with those behind them.
    static void keepGroup(Store &store, Checks &checks);
    static void keepTogether(Store &store, Checks &checks, std::deque<Check> &group);
    void startNext();
    // A site's reading is over (or given up): its pages kept, today's
    // share picked, `ready` told.
    void take(const QString &domain, const SitemapFetcher::Outcome &read, const Ready &ready);

    StoreWriter &m_writer;
    int m_maxPages = 1000;
    int m_daily = 100;
    bool m_plainHttp = false;
    std::chrono::milliseconds m_readingLimit = std::chrono::minutes(5);
    std::vector<std::unique_ptr<Reader>> m_readers;
    std::deque<Waiting> m_waiting;
    // Cleared by cancel(): what is under way then tells nobody.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_keepFailed = false; // told once a batch
    std::shared_ptr<Checks> m_checks;
};

} // namespace core
