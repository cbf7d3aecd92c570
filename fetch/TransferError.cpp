#include "TransferError.h"

#include "query/Wording.h"

#include <curl/curl.h>

namespace transfererror {
namespace {

using wording::say;

QString cause(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return say("找不到代理服务器（域名解析失败）", "could not resolve the proxy");
    case CURLE_COULDNT_RESOLVE_HOST:
        return say("找不到服务器（域名解析失败）", "could not resolve the host");
    case CURLE_COULDNT_CONNECT:
        return say("无法连接服务器", "could not connect to the server");
    case CURLE_OPERATION_TIMEDOUT:
        return say("请求超时", "the request timed out");
    case CURLE_SSL_CONNECT_ERROR:
        return say("安全连接（TLS）建立失败", "the TLS handshake failed");
    case CURLE_PEER_FAILED_VERIFICATION:
        return say("服务器证书验证失败", "the server's certificate was not accepted");
    case CURLE_SEND_ERROR:
        return say("发送请求失败，连接已断开", "sending failed, the connection was lost");
    case CURLE_RECV_ERROR:
        return say("接收回答失败，连接已断开", "receiving failed, the connection was lost");
    case CURLE_GOT_NOTHING:
        return say("服务器没有返回任何内容", "the server returned nothing");
    case CURLE_PARTIAL_FILE:
        return say("传输中断，内容不完整", "the transfer ended before the whole answer came");
    case CURLE_TOO_MANY_REDIRECTS:
        return say("重定向次数过多", "too many redirects");
    case CURLE_WEIRD_SERVER_REPLY:
        return say("服务器的回答无法识别", "the server's reply was not understood");
    case CURLE_PROXY:
        return say("代理握手失败", "the proxy handshake failed");
    case CURLE_BAD_CONTENT_ENCODING:
        return say("回答的压缩格式无法解开", "the answer's compression could not be undone");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return say("不支持的协议", "unsupported protocol");
    case CURLE_URL_MALFORMAT:
        return say("网址格式不正确", "malformed address");
    case CURLE_LOGIN_DENIED:
        return say("服务器拒绝登录", "the server refused the login");
    default:
        return say("网络错误", "network error");
    }
}

} // namespace

QString text(int code, long connectCode, const char *detail)
{
    const auto c = CURLcode(code);
    // A proxy that will not open the tunnel: its answer says more than the
    // code libcurl ends with (a receive error on older versions).
    if (connectCode >= 300 || (connectCode > 0 && connectCode < 200))
        return say("代理拒绝建立连接（代理回答 HTTP %1，curl %2）",
                   "the proxy refused the tunnel (HTTP %1, curl %2)")
            .arg(connectCode)
            .arg(code);
    QString out = say("%1（curl %2）", "%1 (curl %2)").arg(cause(c)).arg(code);
    if (wording::english()) {
        const QString more = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(c));
        if (!more.isEmpty())
            out += QStringLiteral(": ") + more;
    }
    return out;
}

} // namespace transfererror
