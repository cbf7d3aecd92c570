#pragma once

#include "PageCheck.h"
#include "PageSource.h"
#include "QueryRequest.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

// The page checks of one batch. Each domain launched has its pages found
// by the PageSource; they are asked a few pages a launch on Baidu's lanes,
// after the counts, and what each check found goes back to the source.
class PageChecks
{
public:
    // Pages a launch asks: enough to keep one lane busy for a while, few
    // enough that the last pages spread over every lane.
    static constexpr int PerLaunch = 7;
    // A page search's request kind: this plus the page's place in its launch.
    static constexpr int FirstKind = 1000;

    // `newLaunch` numbers a launch (the runner's numbering, so that page
    // launches and domains never share one); `ready` is told whenever a
    // domain's pages are known.
    PageChecks(PageSource &source, int maxPages, int daily, std::function<int()> newLaunch,
               std::function<void()> ready);
    ~PageChecks();
    PageChecks(const PageChecks &) = delete;
    PageChecks &operator=(const PageChecks &) = delete;

    // Asks the source for the domain's pages to check today.
    void find(const QString &domain);
    // A launch of pages for a free lane: its number, NotNow (-1) while
    // pages are still being found, 0 when every page has been given.
    int next();
    bool owns(int launch) const { return m_launches.contains(launch); }
    int searchesOf(int launch) const;
    // The search for the launch's `index`-th page (kind FirstKind + index).
    QueryRequest request(int launch, int index) const;
    QString address(int launch, int index) const;
    // A page's search answered for good (`reading` from `answer`), or
    // never asked (the batch stopped).
    void answered(int launch, int index, const pagecheck::Reading &reading,
                  const QueryAnswer &answer);
    void notAsked(int launch);
    // No more: finds under way are dropped and pages not given never asked.
    void stop();
    // Finds or searches still under way.
    bool pending() const;

    // Pages given to lanes or waiting for them.
    int total() const { return m_total; }
    int done() const { return m_done; }
    // Searches of launches no lane took yet.
    int queued() const { return m_queuedSearches; }

    struct Counts
    {
        int checked = 0; // answered for good
        int indexed = 0;
        int notIndexed = 0;
        int unknown = 0; // refused, failed, not read
        int notAsked = 0;
        QStringList noSitemap; // domains without any
        QStringList problems;  // "domain：why"
    };
    const Counts &counts() const { return m_counts; }

private:
    struct Launch
    {
        QString domain;
        QStringList addresses;
        int left = 0; // searches not answered for good
    };
    void finish(int launch);

    PageSource &m_source;
    std::function<int()> m_newLaunch;
    std::function<void()> m_ready;
    // Cleared when the checks end: a late find finds nothing to tell.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QHash<int, Launch> m_launches;
    std::deque<int> m_queue; // launches no lane took yet
    int m_finding = 0;
    int m_total = 0;
    int m_done = 0;
    int m_queuedSearches = 0;
    bool m_stopped = false;
    Counts m_counts;
};
