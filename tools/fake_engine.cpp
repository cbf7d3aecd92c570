// A stand-in for the search engine on loopback, for trying the program
// without the internet: point http_proxy at it and every query the program
// makes for www.baidu.com is answered here with a plausible result page.
//   talvexa-fake-engine [PORT] [MODE]     default 8088, pages
// MODE tries the program against a hostile engine: "trickle" sends a byte
// every half second and never ends (slow, but never stalled), "endless"
// sends a body without end, "verify" answers with the verification page.
#include "cli/CommandLine.h"
#include "support/FakeEnginePages.h"
#include "support/LoopbackServer.h"
#include "support/TodayEngine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Figures that stay the same for a domain on a day and differ between
// domains.
quint32 seedOf(const QByteArray &domain)
{
    const QByteArray day = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    const QByteArray h = QCryptographicHash::hash(domain + day, QCryptographicHash::Sha1);
    return quint32(uchar(h[0])) << 16 | quint32(uchar(h[1])) << 8 | uchar(h[2]);
}

void answer(LoopbackServer::Connection &c)
{
    const QByteArray line = c.request().requestLine;
    QByteArray domain;
    const int kind = engineQueryKind(line, domain);
    if (kind < 0 || !line.endsWith(" HTTP/1.1")) {
        c.respond("not a search", "404 Not Found");
        return;
    }
    domain.chop(9); // " HTTP/1.1"
    const quint32 seed = seedOf(domain);
    const int total = int(seed % 900000) + 10000;
    const int divisors[] = {1, 300, 40, 9, 2};
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
    if (kind == 6) {
        const QByteArray date =
            QDate::currentDate().addDays(-int(seed % 5)).toString("yyyy-M-d").toLatin1();
        c.respond(enginePage("1", snapshotResults(domain, date)), "200 OK",
                  "Content-Type: text/html; charset=gb2312\r\n");
        return;
    }
    const int count = kind == 5 ? int(seed % 50000) : total / divisors[kind];
    QByteArray text = QByteArray::number(count);
    for (qsizetype i = text.size() - 3; i > 0; i -= 3)
        text.insert(i, ',');
    c.respond(enginePage(codec::toCp936(u"约") + text,
                         kind == 0 ? siteResults(domain, seed % 3 != 0) : QByteArray()),
              "200 OK", "Content-Type: text/html; charset=gb2312\r\n");
}

} // namespace

void trickle(LoopbackServer::Connection &c)
{
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
    for (int i = 0; i < 1000000 && c.send("x"); ++i)
        c.stall(std::chrono::milliseconds(500));
}

void endless(LoopbackServer::Connection &c)
{
    c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'e') + "\r\n";
    while (c.send(chunk)) {
    }
}

int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A stand-in for the search engine on 127.0.0.1, for http_proxy."));
    parser.addPositionalArgument(QStringLiteral("PORT"),
                                 QStringLiteral("0 to 65535, 0 for any free port (default 8088)."),
                                 QStringLiteral("[PORT]"));
    parser.addPositionalArgument(
        QStringLiteral("MODE"),
        QStringLiteral(
            "pages, trickle, endless, verify (the classic engine, default pages) or "
            "today (today's engine: https through CONNECT, cookies, gpc windows), or today-budget "
            "(the same, each address refused for 20 s after a burst of 8 searches and "
            "then one every 2 s)."),
        QStringLiteral("[MODE]"));
    const QCoreApplication app(argc, argv);
    if (const int status = commandline::parse(parser, QCoreApplication::arguments(),
                                              QStringLiteral("talvexa-fake-engine"));
        status >= 0)
        return status;
    const QStringList args = parser.positionalArguments();
    const std::optional<int> parsedPort = commandline::number(args.value(0, "8088"), 0, 65535);
    const QByteArray mode = args.value(1, QStringLiteral("pages")).toLatin1();
    if (args.size() > 2 || !parsedPort)
        return commandline::refuse(parser, QStringLiteral("[PORT] [MODE]"));
    const int port = *parsedPort;
    // Before any thread starts, so that only the sigwait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    int received = 0;
    if (mode == "today" || mode == "today-budget") {
        TodayEngine engine(0, quint16(port));
        if (mode == "today-budget")
            engine.setBudget({8, 0.5, 20000});
        if (!engine.listening()) {
            std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
        // At a fixed place, so that a command line can name it before the
        // engine starts.
        const QString ca = QDir::temp().filePath(QStringLiteral("talvexa-test-ca.pem"));
        QFile from(QFile::decodeName(TodayEngine::caFile()));
        QSaveFile to(ca);
        if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly) ||
            to.write(from.readAll()) < 0 || !to.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ca));
            return 1;
        }
        std::printf("today's search engine on 127.0.0.1:%d; start the program with\n"
                    "  https_proxy=http://127.0.0.1:%d http_proxy=http://127.0.0.1:%d "
                    "CURL_CA_BUNDLE=%s\n",
                    engine.port(), engine.port(), engine.port(), qPrintable(ca));
        std::fflush(stdout);
        sigwait(&stopSignals, &received);
        return 0;
    }
    LoopbackServer::Handler handler = answer;
    if (mode == "trickle")
        handler = trickle;
    else if (mode == "endless")
        handler = endless;
    else if (mode == "verify")
        handler = [](LoopbackServer::Connection &c) {
            c.respond(codec::toCp936(u"<html><title>百度安全验证</title></html>"), "200 OK",
                      "Content-Type: text/html; charset=gb2312\r\n");
        };
    else if (mode != "pages")
        return commandline::refuse(parser, QStringLiteral("unknown mode: ") + QLatin1String(mode));
    LoopbackServer server(handler, port);
    if (!server.listening()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("fake search engine on 127.0.0.1:%d; start the program with\n"
                "  http_proxy=http://127.0.0.1:%d\n",
                server.port(), server.port());
    std::fflush(stdout);
    sigwait(&stopSignals, &received);
    return 0;
}
