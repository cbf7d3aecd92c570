#pragma once

#include "PageCheck.h"
#include "QueryRequest.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Where a batch finds each domain's pages to check on the engine, and
// keeps what the checks find. The runner asks it for every domain it
// launches and sends the checks over Baidu's lanes with the counts.
class PageSource
{
public:
    // What was found for one domain.
    struct Found
    {
        QStringList toCheck;    // today's share of its pages, in the order to ask
        bool noSitemap = false; // the site has none: not a failure
        QString problem;        // why its sitemaps could not all be read
    };
    using Ready = std::function<void(const Found &found)>;

    virtual ~PageSource() = default;
    // A batch begins: each domain keeps at most `maxPages` pages and has
    // at most `daily` of them checked a day.
    virtual void begin(int maxPages, int daily) = 0;
    // Reads the domain's sitemaps, keeps their pages and picks those to
    // check today; `ready` is told once, later, on the caller's thread.
    virtual void find(const QString &domain, Ready ready) = 0;
    // What the check of one page found: the reading and the answer it was
    // read from (its status, why it failed).
    virtual void keep(const QString &domain, const QString &address, const QDateTime &at,
                      const pagecheck::Reading &reading, const QueryAnswer &answer) = 0;
    // Nothing more is wanted: the searches under way end and their `ready`
    // is never told.
    virtual void cancel() = 0;
};
