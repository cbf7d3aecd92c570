/*
 * Validates, defaults and reads the client's stored settings. A catalogue (this file's entries
 * first, then the alert entries) gives each setting's name, default and allowed choices. problem()
 * sends a value to the check for its setting and returns empty when the value passes. fromValues()
 * turns a stored name-to-value map into a ClientSettings: each missing or failing value is
 * replaced by its catalogue default, and each failing one becomes a line in notInEffect. shown()
 * masks values for display, restored() turns a still-masked edit back into the stored value, and
 * combinationProblem() checks what single values cannot.
 */
#include "ClientSettings.h"

#include "AlertCatalogue.h"
#include "Engine.h"
#include "SafeText.h"
#include "Wording.h"

#include <QRegularExpression>

using wording::say;

namespace settings {
namespace {

// Counted in UTF-16 code units, as QString::size() counts them.
constexpr qsizetype MaxAgentLength = 512;
// Four hours (14400 seconds), the same ceiling the cooldown entry's explanation states for the
// doubled rest.
constexpr int MaxCooldownSeconds = 4 * 3600;
// Checked before any proxy is parsed, so an oversized list is refused without validating its
// entries.
constexpr int MaxProxies = 256;

QString agentProblem(const QString &value)
{
    // The agent goes into a request header as it is: one line of printable
    // ASCII, or it could end the header and start another.
    if (value.trimmed().isEmpty())
        return say("浏览器标识不能为空", "the agent must not be empty");
    // Length is checked before the character scan, so an overlong value reports its length even if
    // it also holds a line break.
    if (value.size() > MaxAgentLength)
        return say("浏览器标识太长（最多 %1 个字符）",
                   "the agent is too long (at most %1 characters)")
            .arg(MaxAgentLength);
    for (const QChar c : value) {
        // A space (0x20) passes here, unlike in the push token, because a header value may contain
        // spaces.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return say("浏览器标识只能包含可打印的 ASCII 字符（不能有换行或中文）",
                       "the agent takes printable ASCII only (no line breaks, no Chinese)");
    }
    return {};
}

QString cooldownProblem(const QString &value)
{
    bool ok = false;
    // An empty value, a fraction such as "1.5" or a number beyond int makes toInt fail, and each
    // is refused like an out-of-range number; "0" parses but fails the lower bound.
    const int seconds = value.toInt(&ok);
    if (!ok || seconds < 1 || seconds > MaxCooldownSeconds)
        return say("冷却时间应为 1 到 %1 之间的整数秒",
                   "the cooldown is a whole number of seconds from 1 to %1")
            .arg(MaxCooldownSeconds);
    return {};
}

QString leaseProblem(const QString &value)
{
    bool ok = false;
    const int seconds = value.toInt(&ok);
    // The same check as the cooldown's, with a fixed ceiling of one hour.
    if (!ok || seconds < 1 || seconds > 3600)
        return say("租期应为 1 到 3600 之间的整数秒",
                   "the lease is a whole number of seconds from 1 to 3600");
    return {};
}

// A whole number within [low, high], told with the setting's caption.
QString rangeProblem(const QString &value, const QString &what, const QString &whatEnglish, int low,
                     int high)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    // The caption follows the interface language: the Chinese caption, or the English one.
    if (!ok || n < low || n > high)
        return say("%1应为 %2 到 %3 之间的整数", "%1 is a whole number from %2 to %3")
            .arg(wording::english() ? whatEnglish : what)
            .arg(low)
            .arg(high);
    return {};
}

QString proxiesProblem(const QString &value)
{
    // The same whitespace split that fromValues uses, so the list checked is exactly the list a
    // run gets.
    QStringList list = proxyList(value);
    if (list.size() > MaxProxies)
        return say("代理太多（最多 %1 个）", "too many proxies (at most %1)").arg(MaxProxies);
    for (const QString &proxy : list) {
        // The first failing proxy ends the check; its address is masked in the message so that a
        // password in it is not repeated.
        if (const QString why = proxyProblem(proxy); !why.isEmpty())
            return say("代理 %1：%2", "proxy %1: %2").arg(safetext::maskedProxy(proxy), why);
    }
    if (list.removeDuplicates() > 0)
        return say("同一个代理写了不止一次", "a proxy is given more than once");
    return {};
}

QString tokenProblem(const QString &value)
{
    // A space, a line break or a character beyond ASCII is a paste gone
    // wrong: the interface would refuse the token, and the refusal tells
    // it back.
    for (const QChar c : value) {
        // Using <= also refuses the space, so each token character lies in 0x21..0x7E; an empty
        // token passes and means no token is set.
        if (c.unicode() <= 0x20 || c.unicode() > 0x7E)
            return say("推送密钥只能包含英文字母、数字和符号，不能有空格或换行",
                       "the push token takes printable ASCII only, no spaces or line breaks");
    }
    return {};
}

} // namespace

// Splits the value the same way engineList does, but refuses an unknown or repeated name where
// engineList skips it, so a value that passes here gives engineList every name, in order.
QString enginesProblem(const QString &value)
{
    const QStringList names = proxyList(value); // separated as proxies are
    // An empty or all-whitespace value has no engines and is refused, whereas proxies may be
    // empty.
    if (names.isEmpty())
        return say("至少要选择一个搜索引擎（baidu、360、sogou）",
                   "at least one engine is needed (baidu, 360, sogou)");
    QStringList seen;
    for (const QString &name : names) {
        // The unknown name is made printable before it is shown, since it may hold control
        // characters.
        if (!engine::fromName(name))
            return say("没有名为 %1 的搜索引擎，只能是 baidu、360、sogou",
                       "there is no engine %1; only baidu, 360, sogou")
                .arg(safetext::printable(name));
        // Repeats are compared on the raw text, and the message names the first repeated name.
        if (seen.contains(name))
            return say("搜索引擎 %1 写了不止一次", "the engine %1 is given more than once")
                .arg(name);
        seen << name;
    }
    return {};
}

namespace {

// Listed in the order the dialog and listings show them. An entry with choices is judged in
// problem() by membership alone; the rest go to the per-name checks there. Only proxies sets
// multiline.
QList<Entry> makeCatalogue()
{
    return {
        {QStringLiteral("client"),
         QStringLiteral("today"),
         QStringLiteral("查询方式"),
         QStringLiteral("today：像当前的浏览器一样查询（https、会话 Cookie、按时间段统计），"
                        "百度现在只回答这种查询。classic：旧式查询（http、IE6 标识、lm 参数），"
                        "仅供仍回答旧式查询的镜像使用。"),
         {QStringLiteral("today"), QStringLiteral("classic")},
         {QStringLiteral("当前浏览器方式（推荐）"), QStringLiteral("旧式查询")}},
        {QStringLiteral("agent"),
         QString::fromLatin1(ClientSettings::DefaultAgent),
         QStringLiteral("浏览器标识"),
         QStringLiteral("当前查询方式发送的 User-Agent。百度会拒绝非浏览器的标识，"
                        "一般无需修改。"),
         {},
         {}},
        {QStringLiteral("proxies"),
         QString(),
         QStringLiteral("代理"),
         QStringLiteral("每行（或以空格分隔）一个代理，例如 http://1.2.3.4:8080、"
                        "socks5h://用户:密码@5.6.7.8:1080；支持 http、https、socks5、socks5h。"
                        "每个代理是一条独立的查询线路，有自己的 Cookie、连接和节奏。"),
         {},
         {},
         true},
        {QStringLiteral("direct"),
         QStringLiteral("yes"),
         QStringLiteral("本机直连"),
         QStringLiteral("是否也用本机自己的网络连接查询（遵从 http_proxy 等环境变量）。"
                        "选“否”时只通过上面的代理查询。"),
         {QStringLiteral("yes"), QStringLiteral("no")},
         {QStringLiteral("使用"), QStringLiteral("不使用")}},
        {QStringLiteral("cooldown"),
         QStringLiteral("600"),
         QStringLiteral("冷却时间（秒）"),
         QStringLiteral("一条线路被百度要求安全验证后，先停止查询这么多秒；"
                        "若恢复后仍被拒绝，每次加倍，最长 4 小时。"),
         {},
         {}},
        {QStringLiteral("engines"),
         QStringLiteral("baidu"),
         QStringLiteral("搜索引擎"),
         QStringLiteral("要查询的搜索引擎，以空格分隔：baidu（百度）、360、sogou（搜狗），"
                        "例如“baidu 360 sogou”。百度的七项总是查询；360 和搜狗各查收录的"
                        "五项，列按这里的顺序排在百度的列之后。每个引擎在每条线路上有自己的"
                        "节奏和冷却。旧式查询方式只查询百度。"),
         {},
         {}},
        {QStringLiteral("batch_lease"),
         QStringLiteral("60"),
         QStringLiteral("团队批次租期（秒）"),
         QStringLiteral("团队数据库上，每台机器领取的域名和代理保留这么多秒，运行中自动续期；"
                        "机器停止或断开后，过了租期由其他机器接手。"),
         {},
         {}},
        {QStringLiteral("push.baidu.token"),
         QString(),
         QStringLiteral("百度推送密钥"),
         QStringLiteral("百度搜索资源平台“普通收录 → API 提交”中的 token，用于把未收录的网页"
                        "推送给百度；未填写则不推送。"),
         {},
         {}},
        {QStringLiteral("push.auto"),
         QStringLiteral("no"),
         QStringLiteral("自动推送未收录网页"),
         QStringLiteral("检查网页收录后，是否自动把未收录的网页推送给百度（需要推送密钥；"
                        "每个站点每天的推送配额有限）。"),
         {QStringLiteral("yes"), QStringLiteral("no")},
         {QStringLiteral("自动推送"), QStringLiteral("不推送")}},
        {QStringLiteral("pages"),
         QStringLiteral("no"),
         QStringLiteral("页面收录检查"),
         QStringLiteral("从网站的站点地图（robots.txt 中的 Sitemap 行，或 /sitemap.xml）"
                        "读取页面，逐个检查是否已被收录。"),
         {QStringLiteral("yes"), QStringLiteral("no")},
         {QStringLiteral("检查"), QStringLiteral("不检查")}},
        {QStringLiteral("pages.max"),
         QStringLiteral("1000"),
         QStringLiteral("每个域名保留的页面数"),
         QStringLiteral("从站点地图中最多保留这么多页面（1 到 50000），其余的不再检查。"),
         {},
         {}},
        {QStringLiteral("pages.daily"),
         QStringLiteral("100"),
         QStringLiteral("每个域名每天检查的页面数"),
         QStringLiteral("每个域名每天最多检查这么多页面是否收录（0 到 10000，0 为不检查）。"),
         {},
         {}},
    };
}

} // namespace

const QList<Entry> &catalogue()
{
    // Built once, on first use. Because the list is static, the pointers find() returns stay valid
    // for the program's life.
    static const QList<Entry> entries = makeCatalogue() + alertcatalogue::entries();
    return entries;
}

const Entry *find(const QString &name)
{
    // A linear search in catalogue order; if two entries share a name, the first wins.
    for (const Entry &e : catalogue()) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

QString problem(const QString &name, const QString &value)
{
    const Entry *entry = find(name);
    // An unknown name is refused before its value is looked at.
    if (!entry)
        return say("没有名为 %1 的设置", "there is no setting %1").arg(name);
    // The listing's **** given back would replace the secret with itself.
    if ((secret(name) && value == QLatin1String(safetext::Mask)) || safetext::holdsMask(value))
        return say("**** 只是遮住的密钥或密码，请填写它本身",
                   "**** only stands for a hidden key or password; give the real one");
    // A setting with choices is settled here and never reaches the checks below. For example,
    // direct takes only "yes" or "no", and "Yes" fails because contains() compares exactly.
    if (!entry->choices.isEmpty()) {
        if (!entry->choices.contains(value))
            return say("%1 只能是 %2", "%1 can only be %2")
                .arg(name, entry->choices.join(say(" 或 ", " or ")));
        return {};
    }
    // Each free-text setting has its own check; any name not matched here belongs to the alert
    // catalogue, which judges it.
    if (name == u"agent")
        return agentProblem(value);
    if (name == u"cooldown")
        return cooldownProblem(value);
    if (name == u"batch_lease")
        return leaseProblem(value);
    if (name == u"proxies")
        return proxiesProblem(value);
    if (name == u"pages.max")
        return rangeProblem(value, QStringLiteral("每个域名保留的页面数"),
                            QStringLiteral("pages.max"), 1, 50000);
    if (name == u"pages.daily")
        return rangeProblem(value, QStringLiteral("每个域名每天检查的页面数"),
                            QStringLiteral("pages.daily"), 0, 10000);
    if (name == u"engines")
        return enginesProblem(value);
    if (name == u"push.baidu.token")
        return tokenProblem(value);
    return alertcatalogue::problem(name, value);
}

QString combinationProblem(const QHash<QString, QString> &values)
{
    // A name missing from values counts as its catalogue default, as fromValues would read it.
    // Both names asked for below are in the catalogue, so find() returns an entry.
    const auto value = [&values](const QString &name) {
        return values.value(name, find(name)->defaultValue);
    };
    // With direct off and no proxy, lanes() would be empty. For example, {"direct":"no"} alone
    // fails, since proxies defaults to empty.
    if (value(QStringLiteral("direct")) == u"no" &&
        proxyList(value(QStringLiteral("proxies"))).isEmpty())
        return say(
            "不使用本机直连时至少要填写一个代理，否则没有可用的查询线路",
            "without the direct connection at least one proxy is needed, or no lane is left");
    return {};
}

QStringList proxyList(const QString &value)
{
    // Any run of spaces, tabs or line breaks separates entries, and SkipEmptyParts drops the empty
    // pieces, so "  " gives an empty list.
    static const QRegularExpression separators(QStringLiteral("\\s+"));
    return value.split(separators, Qt::SkipEmptyParts);
}

QList<Engine> engineList(const QString &value)
{
    QList<Engine> engines;
    for (const QString &name : proxyList(value)) {
        // Unknown names and repeats are skipped rather than refused, and first-seen order is kept.
        // With known names x and y and an unknown z, "y z y x" gives y then x.
        if (const std::optional<Engine> e = engine::fromName(name); e && !engines.contains(*e))
            engines << *e;
    }
    return engines;
}

QList<Refused> refused(const QHash<QString, QString> &stored)
{
    QList<Refused> all;
    // Walks the catalogue rather than the map, so results keep catalogue order and stored names
    // the catalogue lacks are ignored.
    for (const Entry &e : catalogue()) {
        const auto it = stored.find(e.name);
        if (it == stored.end())
            continue;
        // Names absent from stored are skipped; only values actually stored can be refused.
        if (const QString why = problem(e.name, *it); !why.isEmpty())
            all.append({e.name, why});
    }
    return all;
}

QString notInEffect(const Refused &refused)
{
    // Masking happens before making the text printable, so a secret or proxy password in the
    // reason stays hidden in the line a run prints.
    return safetext::printable(
        safetext::masked(say("数据库中的设置 %1 未生效（%2），使用默认值",
                             "the stored setting %1 is not in effect (%2); its default is used")
                             .arg(refused.name, refused.why)));
}

bool secret(const QString &name)
{
    // Every name ending in ".secret" counts, plus the push token; shown(), restored() and
    // problem() all depend on this.
    return name.endsWith(u".secret") || name == u"push.baidu.token";
}

QString shown(const QString &name, const QString &value)
{
    // An empty secret is shown as empty rather than ****, so the listing tells an unset secret
    // from a set one.
    if (secret(name) && !value.isEmpty())
        return QString::fromLatin1(safetext::Mask);
    if (name == u"proxies") {
        static const QRegularExpression entry(QStringLiteral("\\S+"));
        // Each whitespace-free entry is masked in place, keeping the separators as the user wrote
        // them.
        QString out = value;
        QList<QRegularExpressionMatch> all;
        for (auto it = entry.globalMatch(value); it.hasNext();)
            all.prepend(it.next()); // from the end: a replacement leaves the others' places
        for (const QRegularExpressionMatch &m : all)
            out.replace(m.capturedStart(), m.capturedLength(), safetext::maskedProxy(m.captured()));
        return out;
    }
    return safetext::masked(value);
}

QString restored(const QString &name, const QString &edited, const QString &stored)
{
    if (secret(name))
        return edited == QLatin1String(safetext::Mask) ? stored : edited;
    return safetext::unmasked(edited, stored);
}

ClientSettings fromValues(const QHash<QString, QString> &stored)
{
    // A value that fails problem() falls back to the catalogue default, so every field below
    // parses; a stored cooldown of "0" gives 600.
    auto value = [&stored](const QString &name) {
        const auto it = stored.find(name);
        if (it == stored.end() || !problem(name, *it).isEmpty())
            return find(name)->defaultValue;
        return *it;
    };
    ClientSettings s;
    // Only the exact text "classic" selects the classic client; every other value that passes
    // problem() is "today".
    s.client = value(QStringLiteral("client")) == u"classic" ? Client::Classic : Client::Today;
    s.agent = value(QStringLiteral("agent"));
    s.proxies = proxyList(value(QStringLiteral("proxies")));
    // Compared against "no", so direct is on for "yes".
    s.direct = value(QStringLiteral("direct")) != u"no";
    // toInt cannot fail here: the value has passed cooldownProblem or is the default "600".
    s.cooldownSeconds = value(QStringLiteral("cooldown")).toInt();
    s.engines = engineList(value(QStringLiteral("engines")));
    s.pages = value(QStringLiteral("pages")) == u"yes";
    s.pagesMax = value(QStringLiteral("pages.max")).toInt();
    s.pagesDaily = value(QStringLiteral("pages.daily")).toInt();
    // refused() repeats the same problem() checks, so these lines name exactly the stored values
    // that the lambda replaced with defaults.
    for (const Refused &r : refused(stored))
        s.notInEffect << notInEffect(r);
    return s;
}

QString clientName(Client client)
{
    // The inverse of how fromValues reads the client setting.
    return client == Client::Classic ? QStringLiteral("classic") : QStringLiteral("today");
}

} // namespace settings

QStringList ClientSettings::lanes() const
{
    QStringList lanes;
    // The direct lane is the empty string and comes first, ahead of the proxies in list order;
    // direct with two proxies gives three lanes.
    if (direct)
        lanes << QString();
    lanes << proxies;
    return lanes;
}

QList<Engine> ClientSettings::otherEngines() const
{
    QList<Engine> others;
    // The classic client asks only Baidu, so it has no other engines whatever engines holds.
    if (client == Client::Classic)
        return others;
    // Keeps the order of the engines list, which the columns follow.
    for (const Engine e : engines) {
        if (e != Engine::Baidu)
            others << e;
    }
    return others;
}

QList<Engine> ClientSettings::defaultEngines()
{
    return {Engine::Baidu};
}
