#pragma once

#include "query/PageSource.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

class SitemapFetcher;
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
    void startNext();

    StoreWriter &m_writer;
    int m_maxPages = 1000;
    int m_daily = 100;
    bool m_plainHttp = false;
    std::vector<std::unique_ptr<SitemapFetcher>> m_readers;
    std::deque<Waiting> m_waiting;
    // Cleared by cancel(): what is under way then tells nobody.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_keepFailed = false; // told once a batch
};

} // namespace core
