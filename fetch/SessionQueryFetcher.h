#pragma once

#include "query/QueryFetcher.h"

#include <QObject>

#include <memory>
#include <unordered_map>

// Today's client: asks the engine as a current browser does. Its requests
// run on the process's transfer thread (TransferEngine), so
// connections stay open between searches and are reused (a batch costs a
// handful of TLS handshakes, not seven per domain), and the cookies the
// engine sets are kept in memory and sent with every search.
//
// A session starts on the engine's home page before its first search, as a
// browser's does; searches wait for it. A verification answer ends the
// session: its cookies are dropped and the next search starts a new one.
// Answers come back on the thread that started the requests.
class SessionQueryFetcher : public QObject, public QueryFetcher
{
    Q_OBJECT
public:
    // Connections kept open for reuse beside one per lane: a lane has one
    // search out at a time, its home page aside.
    static constexpr long MaxConnections = 7;
    static constexpr const char *Accept =
        "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    static constexpr const char *AcceptLanguage = "zh-CN,zh;q=0.9";
    static constexpr const char *Referer = "https://www.baidu.com/";

    explicit SessionQueryFetcher(QObject *parent = nullptr);
    // Requests still out are abandoned: their answers reach nobody.
    ~SessionQueryFetcher() override;

    bool start(const QueryRequest &request, AnswerHandler onAnswer) override;
    int requestsOut() const { return int(m_handlers.size()); }
    // Every request out fails as aborted, at once.
    void abortAll();

    // Sessions started (home pages asked for) and connections opened so far.
    int sessionsStarted() const;
    int connectionsOpened() const;

private:
    class Worker;
    struct Handler
    {
        QueryRequest request;
        AnswerHandler onAnswer;
    };
    void deliver(quint64 id, const QueryAnswer &answer);

    std::unique_ptr<Worker> m_worker;
    std::unordered_map<quint64, Handler> m_handlers;
    quint64 m_nextId = 1;
};
