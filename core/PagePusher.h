#pragma once

#include "fetch/BaiduPush.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class Store;

// Pushing the pages not indexed to Baidu's push interface, domain by
// domain: the pages the store gives to push today go out, what became of
// each is kept with it, and what the interface said is left of the site's
// quota is kept for the next push. A day's first request carries no more
// than the site's quota as last seen (10 for a site never told); the
// answer tells what is left. Pages the quota held back go the next day;
// while it is spent nothing is sent, but the token is still put to the
// interface once a push. Blocking: any thread but the transfer thread, on
// a store connection of that thread's own.
namespace core {

// What became of one domain's pages.
struct DomainPush
{
    QString domain;
    int meant = 0; // the pages to push
    int accepted = 0;
    int notValid = 0;    // refused: no address the interface takes
    int notSameSite = 0; // refused: not the site's address
    int overQuota = 0;   // not taken or not sent: the site's quota for the day is spent
    int failed = 0;      // not sent, or their request failed (`error` says why)
    QStringList refused; // the addresses refused (not the site's, not valid), as sent
    qint64 remain = -1;  // the quota left as last told; -1 when not known today
    QString error;       // in the user's words; never the token
};

struct PushReport
{
    QList<DomainPush> domains; // in the order given; none after a refused token
    bool tokenRefused = false; // no domain after it was tried
    int notTried = 0;          // the domains left out after a refused token or a store failure
    QString storeProblem;      // the store's words; nothing after it was tried

    // 0 every page meant to go was accepted (none meant counts), 3 some
    // were not, 1 the token was refused or the store failed.
    int status() const;
    // One line a domain, then what stopped the push: in the user's
    // language (wording::say).
    QStringList lines() const;
};

// The token pushes go with: the store's `push.baidu.token`, empty when it
// is not set or not acceptable.
QString pushToken(const QHash<QString, QString> &stored);

// Pushes the domains' pages as of `now` (its day decides which pages are
// due and whether a quota told is today's). `base`: where the interface
// is (tests give their stand-in's).
PushReport pushPages(Store &store, const QStringList &domains, const QString &token,
                     const QDateTime &now, const QByteArray &base = BaiduPush::DefaultBase);

} // namespace core
