#pragma once

// The group robots of WeCom, DingTalk and Feishu, and a plain webhook, as a
// LoopbackServer handler: each path answers as its platform does, and the
// signed ones check the signature of a known secret at a fixed moment.
//   /dingtalk… and /feishu…: errcode/code 0 when signed well, else the
//   platform's error; /refused: errcode 93000; /broken: HTTP 500;
//   /silent: no answer; /endless: an answer that says it is 2 GiB and
//   goes on until the sender stops reading; /escapes: an errmsg holding
//   terminal escapes; anything else: errcode 0.

#include "LoopbackServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

namespace robotreceiver {

// 2025-12-13 01:40:00 UTC.
inline constexpr qint64 NowMs = 1765590000000;
// The signatures of that moment, worked out apart from the program
// (Python's hmac, as the platforms' documents show it).
inline const QByteArray DingtalkSecret = "SECtest123";
inline const QByteArray DingtalkSign = "%2BKmp7kcP17%2FzCW1HiYlPiQW0w8YLWiF3os695hCZPHc%3D";
inline const QByteArray FeishuSecret = "feishu-secret";
inline const QByteArray FeishuSign = "aNp3xEc9pLnPAeGlcW70vT6Isi2B9lInfnVz3p2lOoU=";

inline void answer(LoopbackServer::Connection &c)
{
    const QByteArray line = c.request().requestLine;
    const QByteArray path = line.split(' ').value(1);
    const QJsonObject body = QJsonDocument::fromJson(c.request().body).object();
    if (path.startsWith("/dingtalk")) {
        const QUrlQuery query(QString::fromLatin1(path.mid(path.indexOf('?') + 1)));
        const bool signedWell =
            query.queryItemValue("timestamp") == QString::number(NowMs) &&
            query.queryItemValue("sign", QUrl::FullyEncoded).toLatin1() == DingtalkSign;
        c.respond(signedWell ? R"({"errcode":0,"errmsg":"ok"})"
                             : R"({"errcode":310000,"errmsg":"sign not match"})");
    } else if (path.startsWith("/feishu")) {
        const bool signedWell =
            body.value("timestamp").toString() == QString::number(NowMs / 1000) &&
            body.value("sign").toString().toLatin1() == FeishuSign;
        c.respond(signedWell ? R"({"code":0,"msg":"success","data":{}})"
                             : R"({"code":19021,"msg":"sign match fail"})");
    } else if (path.startsWith("/refused")) {
        c.respond(R"({"errcode":93000,"errmsg":"invalid webhook url"})");
    } else if (path.startsWith("/broken")) {
        c.respond("oops", "500 Internal Server Error");
    } else if (path.startsWith("/endless")) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n"))
            return;
        const QByteArray chunk(64 * 1024, ' ');
        // Bounded, so that a sender that never stops reading ends the test.
        for (int sent = 0; sent < 4096 && c.send(chunk); ++sent) {
        }
    } else if (path.startsWith("/escapes")) {
        c.respond(R"({"errcode":40001,"errmsg":"bad\u001b]0;owned\u0007\u001b[2J\r\nkey"})");
    } else if (path.startsWith("/silent")) {
        c.stall(std::chrono::milliseconds(3000));
    } else {
        c.respond(R"({"errcode":0,"errmsg":"ok"})");
    }
}

} // namespace robotreceiver
