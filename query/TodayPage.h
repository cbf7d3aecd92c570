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
    QString text; // the block without its tags, a space between its elements' texts
    // The address as the result gives it: its `mu` attribute, else the
    // text of its link (no scheme when the page shows none; cut short
    // with "…" as the page cuts it).
    QString address;
};

// The results of the page, in the order shown.
QList<Result> results(QStringView page);

// Whether `host` is the site or one of its subdomains (letter case and
// IDNA forms aside).
bool belongsTo(const QString &host, const QString &site);

// The first date in the text, in one of the forms the engine shows:
// 2026年11月3日, 2026-11-03, 2026-11-3, or counted back from `askedAt`
// (Unix seconds): N分钟前, N小时前, 昨天, 前天, N天前. An invalid QDate
// when there is none, and when the text is no date the engine could show:
// no such day, before 1990, after the day asked (in Beijing, where the
// engine dates its pages), or counted back more than 99,999 units.
QDate dateIn(QStringView text, qint64 askedAt);

// The latest date a page can show for a question asked then: the day in
// Beijing, where the engine dates its pages, or the local one if later
// (dates counted back are local).
QDate latestDate(qint64 askedAt);

// Whether the text holds something of a date's form at all, read or not.
bool hasDateForm(QStringView text);

struct SiteDate
{
    enum Kind
    {
        Dated,     // the first result of the site shows this date
        Undated,   // it shows none
        NotShown,  // results, but none of the site
        NoResults, // no result at all
        Unreadable // it shows a date that is none (no such day, in the future)
    } kind = NoResults;
    QDate date;
};
SiteDate siteDate(QStringView page, const QString &site, qint64 askedAt);

// Whether the first result is the site's home page.
bool homePageFirst(QStringView page, const QString &site);

} // namespace todaypage
