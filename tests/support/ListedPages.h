#pragma once

// A batch's pages without sitemaps or a store: each domain's pages to
// check are given here, and every check's reading is kept as it came.
#include "query/PageSource.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>

struct ListedPages : PageSource
{
    QHash<QString, QStringList> pages; // by domain; a domain absent has no sitemap
    struct Kept
    {
        QString domain;
        QString address;
        pagecheck::Reading reading;
        int status = 0;
    };
    QList<Kept> kept;
    QStringList found; // domains asked for, in order
    int cancels = 0;
    int maxPages = 0;
    int daily = 0;

    void begin(int max, int perDay) override
    {
        maxPages = max;
        daily = perDay;
    }
    void find(const QString &domain, Ready ready) override
    {
        found << domain;
        Found f;
        f.noSitemap = !pages.contains(domain);
        f.toCheck = pages.value(domain).mid(0, daily);
        // Told later, as a sitemap read over the network would be.
        QTimer::singleShot(1, [ready, f] { ready(f); });
    }
    void keep(const QString &domain, const QString &address, const QDateTime &,
              const pagecheck::Reading &reading, const QueryAnswer &answer) override
    {
        kept << Kept{domain, address, reading, answer.status};
    }
    void cancel() override { ++cancels; }

    // `n` pages of each domain, https, as a sitemap lists them.
    static QStringList pagesOf(const QString &domain, int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QStringLiteral("https://%1/p/%2.html").arg(domain).arg(i);
        return out;
    }
};
