#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// Baidu's push interface for site owners: a site's addresses sent, up to
// 2,000 a request, for the engine to crawl; each site has a daily quota.
class BaiduPush
{
public:
    static constexpr const char *DefaultBase = "http://data.zz.baidu.com";
    static constexpr qsizetype MaxPerRequest = 2000;
    // Its answers are a few hundred bytes, a list of refused addresses at
    // most; anything longer is cut here.
    static constexpr qsizetype MaxAnswerSize = qsizetype(1024) * 1024;

    // What became of one address.
    enum class Fate
    {
        Accepted,
        NotSameSite, // refused: not an address of the site pushed for
        NotValid,    // refused: no address the interface takes
        OverQuota,   // not sent: the site's quota for the day is spent
        Failed       // not sent, or its request failed (the error says why)
    };

    // The interface's answer to one request.
    struct Reply
    {
        bool ok = false;
        // The interface's own words were read (a count or a refusal): it
        // was reached and said something of the token.
        bool answered = false;
        qint64 remain = -1; // what is left of the day's quota; -1 when not told
        qint64 success = 0; // how many it took
        QStringList notSameSite;
        QStringList notValid;
        bool overQuota = false;    // refused for the quota
        bool tokenRefused = false; // the token is not valid: no site will be taken
        QString error;             // why it was refused or not read, in the user's words
    };
    // An answer as it came: its HTTP status and body.
    static Reply readReply(int status, QByteArrayView body);

    struct Outcome
    {
        QList<Fate> fates;  // one per address given, in their order
        qint64 success = 0; // accepted
        // As the last answer told it, or 0 when it took fewer than it was
        // given and named no reason; -1 when none did.
        qint64 remain = -1;
        int requests = 0; // sent
        QString error;    // empty when every request was answered well
        bool tokenRefused = false;
        bool answered = false; // some answer was the interface's own words
    };

    // `base`: where the interface is (tests give their stand-in's).
    explicit BaiduPush(QString token, QByteArray base = DefaultBase);

    // The request's address for the site (https://domain): the site as it
    // is, the interface refuses it percent-encoded.
    QByteArray requestUrl(const QString &domain) const;

    // Sends the addresses for the site, waiting for each answer; no request
    // is sent again, and none follows once the quota is spent or a request
    // failed. `left`: what is known (or guessed) to be left of the site's
    // quota, that the first request carries no more than; -1 not known;
    // 0 sends nothing. The interface's count is trusted: of the addresses
    // it names no reason for, only the first `success` are accepted. Any
    // thread but the transfer thread.
    Outcome push(const QString &domain, const QStringList &addresses, qint64 left = -1) const;

    // A request with no address: the interface tells whether it refuses
    // the token (or the site) without taking anything of the quota.
    Reply probe(const QString &domain) const;

private:
    // One request with `body`, its answer read; why it failed in the
    // user's words, without the token.
    Reply send(const QString &domain, QByteArray body) const;
    QString masked(QString text) const;

    QString m_token;
    QByteArray m_base;
};
