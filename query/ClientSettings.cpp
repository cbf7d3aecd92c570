#include "ClientSettings.h"

namespace settings {
namespace {

constexpr qsizetype MaxAgentLength = 512;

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
    };
}

} // namespace

const QList<Entry> &catalogue()
{
    static const QList<Entry> entries = makeCatalogue();
    return entries;
}

const Entry *find(const QString &name)
{
    for (const Entry &e : catalogue()) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

QString problem(const QString &name, const QString &value)
{
    const Entry *entry = find(name);
    if (!entry)
        return QStringLiteral("没有名为 %1 的设置").arg(name);
    if (!entry->choices.isEmpty()) {
        if (!entry->choices.contains(value))
            return QStringLiteral("%1 只能是 %2")
                .arg(name, entry->choices.join(QStringLiteral(" 或 ")));
        return {};
    }
    // The agent goes into a request header as it is: one line of printable
    // ASCII, or it could end the header and start another.
    if (value.trimmed().isEmpty())
        return QStringLiteral("浏览器标识不能为空");
    if (value.size() > MaxAgentLength)
        return QStringLiteral("浏览器标识太长（最多 %1 个字符）").arg(MaxAgentLength);
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return QStringLiteral("浏览器标识只能包含可打印的 ASCII 字符（不能有换行或中文）");
    }
    return {};
}

ClientSettings fromValues(const QHash<QString, QString> &stored)
{
    auto value = [&stored](const QString &name) {
        const auto it = stored.find(name);
        if (it == stored.end() || !problem(name, *it).isEmpty())
            return find(name)->defaultValue;
        return *it;
    };
    ClientSettings s;
    s.client = value(QStringLiteral("client")) == u"classic" ? Client::Classic : Client::Today;
    s.agent = value(QStringLiteral("agent"));
    return s;
}

QString clientName(Client client)
{
    return client == Client::Classic ? QStringLiteral("classic") : QStringLiteral("today");
}

} // namespace settings
