#pragma once

#include "HttpGet.h"
#include "query/QueryRequest.h"

#include <QByteArray>

// A query request: a fetch that knows which domain and which question
// (QueryKind index) it answers, and what its last answer was. Redirects
// are followed only within the engine.
class DomainQueryGet : public HttpGet
{
    Q_OBJECT
public:
    using HttpGet::HttpGet;

    QByteArray Domain; // code page 936 bytes
    int Kind = 0;

    // The last finished fetch as an answer.
    const QueryAnswer &Answer() const { return m_answer; }

protected:
    HttpRequest request() const override;
    void ended(const HttpTransfer::Result &result) override;

private:
    QueryAnswer m_answer;
};
