#pragma once

#include "HttpQueryFetcher.h"
#include "SessionQueryFetcher.h"
#include "query/QueryFetcher.h"

#include <QObject>

// The fetcher a window or a command line runs with: each request goes to
// the client it names, today's (a browser-like session) or the classic one
// (a fetch of its own per request).
class ClientFetcher : public QObject, public QueryFetcher
{
    Q_OBJECT
public:
    explicit ClientFetcher(QObject *parent = nullptr) : QObject(parent) {}

    bool start(const QueryRequest &request, AnswerHandler onAnswer) override
    {
        if (request.client == Client::Today)
            return m_today.start(request, std::move(onAnswer));
        return m_classic.start(request, std::move(onAnswer));
    }
    int requestsOut() const { return m_classic.requestsOut() + m_today.requestsOut(); }
    void abortAll()
    {
        m_classic.abortAll();
        m_today.abortAll();
    }
    HttpQueryFetcher &classic() { return m_classic; }
    SessionQueryFetcher &today() { return m_today; }

private:
    HttpQueryFetcher m_classic;
    SessionQueryFetcher m_today;
};
