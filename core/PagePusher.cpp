#include "PagePusher.h"

#include "query/ClientSettings.h"
#include "query/SafeText.h"
#include "query/ShownUrl.h"
#include "query/Wording.h"
#include "store/PageRecord.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <algorithm>

using wording::say;

namespace core {
namespace {

QString resultOf(BaiduPush::Fate fate, const QString &error)
{
    switch (fate) {
    case BaiduPush::Fate::Accepted:
        return QStringLiteral("accepted");
    case BaiduPush::Fate::NotSameSite:
        return QStringLiteral("not_same_site");
    case BaiduPush::Fate::NotValid:
        return QStringLiteral("not_valid");
    case BaiduPush::Fate::OverQuota:
        return QStringLiteral("over_quota");
    case BaiduPush::Fate::Failed:
        break;
    }
    return QStringLiteral("failed:") + error;
}

// A site the interface never told of its quota is given this much at
// first: what it grants a new site a day.
constexpr qint64 FirstQuota = 10;

// What the push stands on across domains: the token is one for all sites.
struct TokenState
{
    bool refused = false;
    bool answered = false; // the interface answered this push without refusing it
};

// What a new day's first request may carry: the site's quota as last seen
// (what was left at the day's end, with what was accepted that day), or
// FirstQuota for a site never told.
qint64 dayQuota(Store &store, const QString &domain, const QPair<qint64, QDateTime> &told)
{
    qint64 quota = told.first;
    for (const PageRecord &page : store.pages(domain)) {
        if (page.pushedAt.date() == told.second.date() && page.pushResult == u"accepted")
            ++quota;
    }
    return quota > 0 ? quota : FirstQuota;
}

// One domain: its pages sent, their fates and the quota left kept.
DomainPush pushDomain(Store &store, const BaiduPush &push, const QString &domain,
                      const QDateTime &now, TokenState &token)
{
    DomainPush d;
    d.domain = domain;
    const QList<PageRecord> pages = store.pagesToPush(domain, now.date());
    d.meant = int(pages.size());
    if (pages.isEmpty())
        return d;
    // A quota told today bounds what is sent: the interface refuses a
    // request beyond it as a whole. A new day's is not known until the
    // first answer tells it.
    const auto told = store.pushRemain(domain);
    const bool toldToday = told && told->second.date() == now.date();
    qint64 left = !told ? FirstQuota : toldToday ? told->first : dayQuota(store, domain, *told);
    QStringList addresses;
    for (const PageRecord &page : pages)
        addresses << page.address;
    BaiduPush::Outcome outcome;
    if (left == 0 && !token.answered) {
        // Nothing goes today, but a token put wrong since must not wait
        // for tomorrow to be told: asked with no address.
        const BaiduPush::Reply reply = push.probe(domain);
        if (reply.tokenRefused) {
            outcome.error = reply.error;
            outcome.tokenRefused = true;
            outcome.fates.fill(BaiduPush::Fate::Failed, addresses.size());
        } else if (reply.ok && reply.remain > 0) {
            left = reply.remain; // the day is over for the interface
        }
        token.answered = reply.answered && !reply.tokenRefused;
    }
    if (!outcome.tokenRefused) {
        outcome = push.push(domain, addresses, left);
        token.answered = token.answered || (outcome.answered && !outcome.tokenRefused);
    }
    QList<PagePush> pushes;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const BaiduPush::Fate fate = outcome.fates[i];
        pushes << PagePush{addresses[i], now, resultOf(fate, outcome.error)};
        switch (fate) {
        case BaiduPush::Fate::Accepted:
            ++d.accepted;
            break;
        case BaiduPush::Fate::NotSameSite:
            ++d.notSameSite;
            d.refused << addresses[i];
            break;
        case BaiduPush::Fate::NotValid:
            ++d.notValid;
            d.refused << addresses[i];
            break;
        case BaiduPush::Fate::OverQuota:
            ++d.overQuota;
            break;
        case BaiduPush::Fate::Failed:
            ++d.failed;
            break;
        }
    }
    store.recordPushes(domain, pushes);
    if (outcome.requests == 0) {
        d.remain = toldToday ? told->first : -1;
    } else if (outcome.remain >= 0) {
        d.remain = outcome.remain;
        store.setPushRemain(domain, outcome.remain, now);
    }
    d.error = outcome.error;
    token.refused = outcome.tokenRefused;
    return d;
}

// Up to three addresses, as a person reads them.
QString someAddresses(const QStringList &addresses)
{
    constexpr qsizetype Named = 3;
    QStringList shown;
    for (const QString &a : addresses.mid(0, Named))
        shown << safetext::printable(shownurl::shownAddress(a));
    return shown.join(say("、", ", ")) + (addresses.size() > Named ? say(" 等", " …") : QString());
}

QString domainLine(const DomainPush &d)
{
    const QString domain = shownurl::shownAddress(d.domain);
    if (d.meant == 0)
        return say("%1：没有要推送的网页", "%1: no page to push").arg(domain);
    QString line = say("%1：%2 个网页中 %3 个已被百度接受", "%1: %3 of %2 pages accepted")
                       .arg(domain)
                       .arg(d.meant)
                       .arg(d.accepted);
    const auto part = [&line](int n, const char *chinese, const char *english) {
        if (n > 0)
            line += say("，", ", ") + say(chinese, english).arg(n);
    };
    part(d.notSameSite, "%1 个不是本站网址（被拒绝）", "%1 refused as not the site's");
    part(d.notValid, "%1 个网址无效（被拒绝）", "%1 refused as not valid");
    if (!d.refused.isEmpty())
        line += say("：%1", ": %1").arg(someAddresses(d.refused));
    part(d.overQuota, "%1 个因今天的配额用完未被接受", "%1 not accepted: today's quota is spent");
    part(d.failed, "%1 个未能推送", "%1 not pushed");
    if (d.remain >= 0)
        line += say("；今天的配额剩余 %1", "; %1 left of today's quota").arg(d.remain);
    if (d.overQuota > 0)
        line += say("，未被接受的明天再推送", ", the rest goes tomorrow");
    if (!d.error.isEmpty())
        line += say("（%1）", " (%1)").arg(d.error);
    return line;
}

} // namespace

int PushReport::status() const
{
    if (tokenRefused || !storeProblem.isEmpty())
        return 1;
    for (const DomainPush &d : domains) {
        if (d.accepted < d.meant)
            return 3;
    }
    return 0;
}

QStringList PushReport::lines() const
{
    QStringList out;
    for (const DomainPush &d : domains)
        out << domainLine(d);
    if (!storeProblem.isEmpty())
        out << say("推送未完成，数据库出错：%1", "The push stopped on a store failure: %1")
                   .arg(storeProblem);
    if (notTried > 0)
        out << say("其余 %1 个域名未推送。", "%1 more domains not pushed.").arg(notTried);
    return out;
}

QString pushToken(const QHash<QString, QString> &stored)
{
    const QString token = stored.value(QStringLiteral("push.baidu.token"));
    return settings::problem(QStringLiteral("push.baidu.token"), token).isEmpty() ? token
                                                                                  : QString();
}

PushReport pushPages(Store &store, const QStringList &domains, const QString &token,
                     const QDateTime &now, const QByteArray &base)
{
    PushReport report;
    const BaiduPush push(token, base);
    TokenState state;
    for (qsizetype i = 0; i < domains.size(); ++i) {
        try {
            report.domains << pushDomain(store, push, domains[i], now, state);
        } catch (const StoreError &e) {
            report.storeProblem = QString::fromUtf8(e.what());
        }
        report.tokenRefused = state.refused;
        // A token refused once is refused for every site.
        if (report.tokenRefused || !report.storeProblem.isEmpty()) {
            report.notTried = int(domains.size() - i - 1);
            break;
        }
    }
    return report;
}

} // namespace core
