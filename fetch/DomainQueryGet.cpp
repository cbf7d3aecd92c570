/*
 * Narrows the classic request's redirects to the engine's hosts and records each finished transfer
 * as the query's answer.
 */
#include "DomainQueryGet.h"

#include "EngineAnswer.h"

HttpRequest DomainQueryGet::request() const
{
    HttpRequest r = HttpGet::request();
    r.redirects = HttpRequest::Redirects::WithinEngine;
    return r;
}

void DomainQueryGet::ended(const HttpTransfer::Result &result)
{
    m_answer = engineanswer::of(result);
}
