#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

// Reading today's result pages (UTF-8, one <div class="result …"> per
// result, the result's address in its `mu` attribute, its date beside the
// abstract): the date shown for a site and whether its home page leads.
namespace todaypage {

struct Result
{
    QString host; // of its `mu` address, or of the address its link text names
    QString path;
    QString text; // the block without its tags
};

// The results of the page, in the order shown.
QList<Result> results(QStringView page);

// Whether `host` is the site or one of its subdomains (letter case and
// IDNA forms aside).
bool belongsTo(const QString &host, const QString &site);

// The first date in the text, in one of the forms the engine shows:
// 2026年11月3日, 2026-11-03, 2026-11-3, or counted back from `askedAt`
// (Unix seconds): N分钟前, N小时前, 昨天, 前天, N天前. An invalid QDate
// when there is none.
QDate dateIn(QStringView text, qint64 askedAt);

struct SiteDate
{
    enum Kind
    {
        Dated,    // the first result of the site shows this date
        Undated,  // it shows none
        NotShown, // results, but none of the site
        NoResults // no result at all
    } kind = NoResults;
    QDate date;
};
SiteDate siteDate(QStringView page, const QString &site, qint64 askedAt);

// Whether the first result is the site's home page.
bool homePageFirst(QStringView page, const QString &site);

} // namespace todaypage
