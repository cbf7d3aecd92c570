#pragma once

// Baidu's push interface for site owners as a LoopbackServer: POST
// /urls?site=https://D&token=T with one address a line. It checks the
// token, refuses a site percent-encoded or not verified, more than 2,000
// addresses, an empty body, and more addresses than the site's quota has
// left for the day; it answers as the interface does and records every
// push it received. It takes requests sent to it as a proxy too, as the
// interface's address (http://data.zz.baidu.com/urls?…).

#include "LoopbackServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <mutex>
#include <optional>

class PushReceiver
{
public:
    struct Push
    {
        QByteArray host; // the Host header: the interface's, when it was the proxy
        QByteArray site; // as it came in the query, undecoded
        QByteArray token;
        QByteArray contentType;
        QStringList urls;
    };

    PushReceiver(QByteArray token, qint64 dailyQuota)
        : m_token(std::move(token)), m_quota(dailyQuota),
          m_server([this](LoopbackServer::Connection &c) { answer(c); })
    {}

    QByteArray base() const { return "http://" + m_server.address(); }
    bool listening() const { return m_server.listening(); }
    QList<Push> pushes() const
    {
        std::lock_guard lock(m_mutex);
        return m_pushes;
    }
    // Sites never verified: refused with "site error".
    void setUnverified(const QByteArray &site)
    {
        std::lock_guard lock(m_mutex);
        m_unverified = site;
    }
    // The next request is answered with this, whatever it holds.
    void answerNext(const QByteArray &status, const QByteArray &body)
    {
        std::lock_guard lock(m_mutex);
        m_next = {status, body};
    }
    // A site's quota left for the day.
    qint64 remain(const QByteArray &site) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_used.find(site);
        return m_quota - (it == m_used.end() ? 0 : it->second);
    }

private:
    static QByteArray error(int code, const char *message)
    {
        return QJsonDocument(QJsonObject{{"error", code}, {"message", message}})
            .toJson(QJsonDocument::Compact);
    }

    void answer(LoopbackServer::Connection &c)
    {
        const LoopbackServer::Request &r = c.request();
        QByteArray target = r.requestLine.split(' ').value(1);
        if (target.startsWith("http://"))
            target = target.mid(target.indexOf('/', 7));
        Push push;
        push.host = r.header("Host");
        for (const QByteArray &item : target.mid(target.indexOf('?') + 1).split('&')) {
            if (item.startsWith("site="))
                push.site = item.mid(5);
            else if (item.startsWith("token="))
                push.token = QByteArray::fromPercentEncoding(item.mid(6));
        }
        push.contentType = r.header("Content-Type");
        for (const QByteArray &line : r.body.split('\n')) {
            if (!line.trimmed().isEmpty())
                push.urls << QString::fromUtf8(line.trimmed());
        }
        std::lock_guard lock(m_mutex);
        m_pushes << push;
        if (m_next) {
            const auto [status, body] = *std::exchange(m_next, std::nullopt);
            c.respond(body, status);
            return;
        }
        if (!r.requestLine.startsWith("POST ") || !target.startsWith("/urls?"))
            return c.respond(error(404, "not found"), "404 Not Found");
        if (push.token != m_token)
            return c.respond(error(401, "token is not valid"), "401 Unauthorized");
        const QUrl site(QString::fromLatin1(push.site), QUrl::StrictMode);
        if (push.site.contains('%') || site.scheme() != u"https" || site.host().isEmpty() ||
            push.site == m_unverified)
            return c.respond(error(400, "site error"), "400 Bad Request");
        if (push.urls.isEmpty())
            return c.respond(error(400, "empty content"), "400 Bad Request");
        if (push.urls.size() > 2000)
            return c.respond(error(400, "only 2000 urls are allowed once"), "400 Bad Request");
        QJsonArray notSameSite, notValid;
        qint64 valid = 0;
        for (const QString &address : push.urls) {
            const QUrl url(address, QUrl::StrictMode);
            if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
                url.host().isEmpty())
                notValid << address;
            else if (url.host().compare(site.host(), Qt::CaseInsensitive) != 0)
                notSameSite << address;
            else
                ++valid;
        }
        qint64 &used = m_used[push.site];
        if (used + valid > m_quota)
            return c.respond(error(400, "over quota"), "400 Bad Request");
        used += valid;
        QJsonObject reply{{"remain", m_quota - used}, {"success", valid}};
        if (!notSameSite.isEmpty())
            reply.insert("not_same_site", notSameSite);
        if (!notValid.isEmpty())
            reply.insert("not_valid", notValid);
        c.respond(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }

    QByteArray m_token;
    qint64 m_quota;
    mutable std::mutex m_mutex;
    QList<Push> m_pushes;
    std::map<QByteArray, qint64> m_used;
    QByteArray m_unverified;
    std::optional<std::pair<QByteArray, QByteArray>> m_next;
    LoopbackServer m_server; // last: its threads end before the rest goes
};
