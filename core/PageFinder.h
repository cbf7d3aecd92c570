#pragma once

#include "fetch/SitemapFetcher.h"
#include "query/PageSource.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <deque>
#include <memory>
#include <vector>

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
};

} // namespace core
