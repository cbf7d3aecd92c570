#include "ClientSettings.h"

#include "Wording.h"

#include <QRegularExpression>
#include <QUrl>

using wording::say;

// A proxy's address checked as the transfer will take it, its fault told
// without repeating the address (and its password).
namespace settings {

QString proxyProblem(const QString &proxy)
{
    // The URL goes to the transfer as it is: ASCII, no spaces (those
    // separate the list), nothing beyond scheme, credentials, host, port.
    for (const QChar c : proxy) {
        if (c.unicode() <= 0x20 || c.unicode() > 0x7E)
            return say("只能包含 ASCII 字符（用户名和密码中的其他字符请用 %XX 表示）",
                       "ASCII only (write other characters of user and password as %XX)");
    }
    const QUrl url(proxy, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!proxy.contains(QStringLiteral("://")) || scheme.isEmpty())
        return say("应以 http://、https://、socks5:// 或 socks5h:// 开头",
                   "must start with http://, https://, socks5:// or socks5h://");
    if (!QStringList{"http", "https", "socks5", "socks5h"}.contains(scheme))
        return say("不支持 %1 代理，只支持 http、https、socks5、socks5h",
                   "%1 proxies are not supported, only http, https, socks5, socks5h")
            .arg(scheme);
    // A user name or password holding one of these unencoded reads as a
    // port or a host to every parser, and would be told as such.
    const qsizetype at = proxy.lastIndexOf(u'@');
    const QStringView credentials =
        at < 0 ? QStringView() : QStringView(proxy).mid(0, at).mid(proxy.indexOf(u"://") + 3);
    const bool unencoded = credentials.contains(u'@') || credentials.contains(u'/') ||
                           credentials.contains(u'?') || credentials.contains(u'#');
    const QString encode = say("用户名和密码中的 @ / ? # 请用 %40 %2F %3F %23 表示",
                               "write @ / ? # in the user name and password as %40 %2F %3F %23");
    // Qt's own reason is English and repeats the address, password and
    // all: the port, the usual fault, is told apart, the rest in a word.
    static const QRegularExpression port(
        QStringLiteral("^[^:]+://(?:[^@/]*@)?(?:\\[[^\\]]*\\]|[^:/?#]*)(?::([^/?#]*))?"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (const QRegularExpressionMatch m = port.match(proxy);
        m.hasCaptured(1) && (!digits.match(m.captured(1)).hasMatch() || m.captured(1).toInt() < 1 ||
                             m.captured(1).toInt() > 65535))
        return unencoded ? encode : say("端口应为 1 到 65535", "the port is from 1 to 65535");
    if (!url.isValid())
        return unencoded ? encode
                         : say("格式不正确（主机名或用户名中有不允许的字符）",
                               "malformed (a character not allowed in the host or user name)");
    if (url.host().isEmpty())
        return say("缺少主机名或地址", "the host name or address is missing");
    if (!url.path().isEmpty() && url.path() != u"/")
        return say("代理地址不能带路径", "a proxy's address takes no path");
    if (url.hasQuery() || url.hasFragment())
        return say("代理地址不能带 ? 或 # 之后的部分",
                   "a proxy's address takes nothing after ? or #");
    if (url.userInfo().isEmpty() && proxy.contains(u'@'))
        return say("@ 前应为 用户名:密码", "before @ comes user:password");
    return {};
}

} // namespace settings
