#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// What the last check of a page found on the engine.
enum class PageState : int
{
    Unchecked = 0,  // never asked
    Indexed = 1,    // a result was the page
    NotIndexed = 2, // the engine showed results, none of them the page, or said it has none
    Failed = 3,     // the search was refused, failed or not read: nothing known
};

// One page of a domain, as found in its sitemaps and checked on the engine.
struct PageRecord
{
    QString address;
    QDate found;           // when a sitemap first listed it
    bool inSitemap = true; // false once the sitemaps read last no longer list it
    QDateTime checkedAt;   // the last check; invalid when never checked
    PageState state = PageState::Unchecked;
    QString detail;     // the last check's words (why nothing is known, the HTTP status)
    QDate firstIndexed; // invalid when never seen indexed
    QDate lastIndexed;
    QDateTime pushedAt; // the last push; invalid when never pushed
    QString pushResult; // the last push's result (PagePush::result)

    bool operator==(const PageRecord &) const = default;
};

// One push of a page to the engine's interface for site owners.
struct PagePush
{
    QString address;
    QDateTime at;
    // "accepted", "not_same_site", "not_valid", "over_quota" or "failed";
    // a failure's words follow after a colon: "failed:401 token is not valid".
    QString result;

    bool operator==(const PagePush &) const = default;
};

// A domain's pages on one day: those in its sitemaps, and of them those
// whose last check that day or before found them indexed.
struct PageCoverage
{
    QDate day;
    int indexed = 0;
    int known = 0;

    bool operator==(const PageCoverage &) const = default;
};
