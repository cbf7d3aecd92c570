#include "EngineAnswer.h"

#include <curl/curl.h>

namespace engineanswer {
namespace {

bool tlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return true;
    default:
        return false;
    }
}

} // namespace

FetchFault faultOf(const HttpTransfer::Result &r)
{
    if (tlsFailure(CURLcode(r.code)))
        return FetchFault::Tls;
    if (r.connectCode != 0 && (r.connectCode < 200 || r.connectCode >= 300))
        return FetchFault::Proxy;
    if (r.code == CURLE_COULDNT_RESOLVE_PROXY)
        return FetchFault::Connect;
    if (r.bodyCut || r.offEngine || r.status != 0)
        return FetchFault::Answer;
    return FetchFault::Connect;
}

QueryAnswer of(const HttpTransfer::Result &r)
{
    QueryAnswer answer;
    answer.succeeded = r.succeeded;
    if (r.succeeded)
        answer.page = r.body;
    answer.status = r.status;
    answer.finalUrl = r.finalUrl;
    answer.contentType = r.contentType;
    // Also beside a page that came in part (a time-out, a reset, the size
    // limit): the page is kept, and the failure says it is not whole.
    answer.failure = r.failure();
    if (!answer.failure.isEmpty())
        answer.fault = faultOf(r);
    return answer;
}

} // namespace engineanswer
