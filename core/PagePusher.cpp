#include "PagePusher.h"

#include "query/ClientSettings.h"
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

// One domain: its pages sent, their fates and the quota left kept.
DomainPush pushDomain(Store &store, const BaiduPush &push, const QString &domain,
                      const QDateTime &now, bool &tokenRefused)
{
    DomainPush d;
    d.domain = domain;
    const QList<PageRecord> pages = store.pagesToPush(domain, now.date());
    d.meant = int(pages.size());
    if (pages.isEmpty())
        return d;
    // A quota told today bounds what is sent: the interface refuses a
    // request beyond it as a whole.
    qint64 known = -1;
    if (const auto told = store.pushRemain(domain); told && told->second.date() == now.date())
        known = told->first;
    QStringList addresses;
    for (const PageRecord &page : pages)
        addresses << page.address;
    const qsizetype sent = known < 0 ? addresses.size() : std::min<qint64>(known, addresses.size());
    BaiduPush::Outcome outcome;
    if (sent > 0)
        outcome = push.push(domain, addresses.mid(0, sent));
    while (outcome.fates.size() < addresses.size())
        outcome.fates << BaiduPush::Fate::OverQuota;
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
            break;
        case BaiduPush::Fate::NotValid:
            ++d.notValid;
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
    if (sent == 0) {
        d.remain = known;
    } else if (outcome.remain >= 0) {
        d.remain = outcome.remain;
        store.setPushRemain(domain, outcome.remain, now);
    }
    d.error = outcome.error;
    tokenRefused = outcome.tokenRefused;
    return d;
}

QString domainLine(const DomainPush &d)
{
    if (d.meant == 0)
        return say("%1：没有要推送的网页", "%1: no page to push").arg(d.domain);
    QString line = say("%1：%2 个网页中 %3 个已被百度接受", "%1: %3 of %2 pages accepted")
                       .arg(d.domain)
                       .arg(d.meant)
                       .arg(d.accepted);
    const auto part = [&line](int n, const char *chinese, const char *english) {
        if (n > 0)
            line += say("，", ", ") + say(chinese, english).arg(n);
    };
    part(d.notSameSite, "%1 个不是本站网址（被拒绝）", "%1 refused as not the site's");
    part(d.notValid, "%1 个网址无效（被拒绝）", "%1 refused as not valid");
    part(d.overQuota, "%1 个因今天的配额用完未推送", "%1 not sent: today's quota is spent");
    part(d.failed, "%1 个未能推送", "%1 not pushed");
    if (d.remain >= 0)
        line += say("；今天的配额剩余 %1", "; %1 left of today's quota").arg(d.remain);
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
    for (qsizetype i = 0; i < domains.size(); ++i) {
        try {
            report.domains << pushDomain(store, push, domains[i], now, report.tokenRefused);
        } catch (const StoreError &e) {
            report.storeProblem = QString::fromUtf8(e.what());
        }
        // A token refused once is refused for every site.
        if (report.tokenRefused || !report.storeProblem.isEmpty()) {
            report.notTried = int(domains.size() - i - 1);
            break;
        }
    }
    return report;
}

} // namespace core
