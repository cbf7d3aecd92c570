// Longer than most files here: a lane's session (cookies, home page, waiting
// searches, generations) lives on the transfer thread, and its steps are
// kept in one place so that every hand-over between the threads is seen.
#include "SessionQueryFetcher.h"

#include "THTTPGetThread.h"
#include "TransferEngine.h"
#include "query/AnswerOutcome.h"
#include "query/PageReader.h"
#include "query/QueryUrls.h"

#include <QMetaObject>
#include <QPointer>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <list>
#include <map>

namespace {

struct EasyDeleter
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct ShareDeleter
{
    void operator()(CURLSH *s) const { curl_share_cleanup(s); }
};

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

class SessionQueryFetcher::Worker
{
public:
    explicit Worker(SessionQueryFetcher *owner) : m_owner(owner) {}

    ~Worker()
    {
        // Nothing of this worker stays on the transfer thread.
        TransferEngine::instance().runAndWait([this] {
            finishAll(false);
            m_lanes.clear();
        });
    }

    struct Command
    {
        enum Kind
        {
            Add,
            AbortAll
        } kind;
        quint64 id;
        QueryRequest request;
    };

    void post(Command command)
    {
        TransferEngine::instance().post([this, c = std::move(command)]() mutable {
            switch (c.kind) {
            case Command::AbortAll:
                finishAll(true);
                break;
            case Command::Add:
                add(c.id, std::move(c.request));
                break;
            }
        });
    }

    std::atomic<int> sessions{0};
    std::atomic<int> connections{0};

private:
    struct Transfer
    {
        quint64 id = 0;  // 0: the home page of a session
        QByteArray lane; // its way out: "" direct, else the proxy
        QueryRequest request;
        int generation = 0;
        std::unique_ptr<CURL, EasyDeleter> easy;
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        QByteArray body;
        int status = 0;
        QByteArray finalUrl;
        bool verificationRedirect = false;
        bool offEngine = false; // a redirect away from the engine, not followed
        bool bodyCut = false;
        char error[CURL_ERROR_SIZE] = {};
    };

    enum class Session
    {
        None,
        Starting,
        Ready
    };

    // A way out to the engine: a browser of its own, with its cookies,
    // its TLS sessions and its session state. Connections are kept by the
    // multi handle, which never hands one through another proxy.
    struct Lane
    {
        std::unique_ptr<CURLSH, ShareDeleter> share;
        Session session = Session::None;
        QByteArray agent;
        int generation = 0;
        std::deque<std::unique_ptr<Transfer>> waiting; // for the session to start
    };

    Lane &laneOf(const QByteArray &proxy)
    {
        auto it = m_lanes.find(proxy);
        if (it != m_lanes.end())
            return it->second;
        Lane lane;
        lane.share.reset(curl_share_init());
        if (!lane.share)
            throw std::bad_alloc();
        // One thread uses the share: no lock callbacks are needed.
        curl_share_setopt(lane.share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(lane.share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        // Kept open between domains too: room for every lane's connection
        // beside those of a burst (the cache otherwise follows the
        // transfers under way, and closes connections while none is).
        const long kept = MaxConnections + long(m_lanes.size()) + 1;
        curl_multi_setopt(TransferEngine::instance().multi(), CURLMOPT_MAXCONNECTS, kept);
        return m_lanes.emplace(proxy, std::move(lane)).first->second;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        std::size_t n = size * count;
        if (t->body.size() + qsizetype(n) > THTTPGetThread::MaxBodySize) {
            n = std::size_t(THTTPGetThread::MaxBodySize - t->body.size());
            t->bodyCut = true;
        }
        t->body.append(data, qsizetype(n));
        return t->bodyCut ? 0 : size * count;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        const QByteArrayView line(data, qsizetype(size * count));
        if (line.startsWith("HTTP/")) {
            t->status = line.trimmed().toByteArray().split(' ').value(1).toInt();
        } else if (line.size() > 9 && qstrnicmp(line.data(), "location:", 9) == 0) {
            const QByteArray location = line.sliced(9).trimmed().toByteArray();
            if (t->status >= 300 && t->status < 400 && outcome::isVerificationAddress(location)) {
                // Not followed: the redirect is the answer.
                t->verificationRedirect = true;
                t->finalUrl = location;
                return 0;
            }
            const char *current = nullptr;
            if (t->status >= 300 && t->status < 400 &&
                curl_easy_getinfo(t->easy.get(), CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK &&
                outcome::leavesEngine(current ? current : "", location)) {
                t->finalUrl = location;
                t->offEngine = true;
                return 0;
            }
        }
        return size * count;
    }

    void add(quint64 id, QueryRequest request)
    {
        auto t = std::make_unique<Transfer>();
        t->id = id;
        t->request = std::move(request);
        t->lane = t->request.proxy;
        Lane &lane = laneOf(t->lane);
        if (lane.session != Session::None && t->request.agent != lane.agent)
            endSession(lane); // a new agent is a new browser
        if (lane.session == Session::Ready) {
            begin(std::move(t));
            return;
        }
        lane.waiting.push_back(std::move(t));
        if (lane.session == Session::None)
            startSession(lane, lane.waiting.back()->lane, lane.waiting.back()->request.agent);
    }

    void startSession(Lane &lane, const QByteArray &proxy, const QByteArray &agent)
    {
        lane.session = Session::Starting;
        lane.agent = agent;
        ++lane.generation;
        ++sessions;
        auto home = std::make_unique<Transfer>();
        home->lane = proxy;
        home->request.url = QueryUrls::TodayHome;
        home->request.agent = agent;
        begin(std::move(home));
    }

    void endSession(Lane &lane)
    {
        // Forget every cookie of the session; the next search starts anew.
        if (CURL *h = curl_easy_init()) {
            curl_easy_setopt(h, CURLOPT_SHARE, lane.share.get());
            curl_easy_setopt(h, CURLOPT_COOKIELIST, "ALL");
            curl_easy_cleanup(h);
        }
        lane.session = Session::None;
    }

    void begin(std::unique_ptr<Transfer> t)
    {
        Lane &lane = laneOf(t->lane);
        t->generation = lane.generation;
        t->easy.reset(curl_easy_init());
        if (!t->easy) {
            fail(*t, QStringLiteral("out of memory"));
            return;
        }
        CURL *h = t->easy.get();
        const THTTPGetThread::Timeouts limits = THTTPGetThread::timeouts();
        const QByteArray caFile = THTTPGetThread::certificateAuthorities();
        curl_easy_setopt(h, CURLOPT_URL, t->request.url.constData());
        curl_easy_setopt(h, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_SHARE, lane.share.get());
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory
        if (!t->lane.isEmpty()) {
            // The lane's own proxy, whatever the environment says.
            curl_easy_setopt(h, CURLOPT_PROXY, t->lane.constData());
            curl_easy_setopt(h, CURLOPT_NOPROXY, "");
        }
        // A proxy's own answer to CONNECT (a 302, a 403) is no answer of the
        // engine: it must never read as a redirect or a refusal.
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
        curl_easy_setopt(h, CURLOPT_AUTOREFERER, 1L);
        if (!caFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(limits.stall.count()));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(limits.total.count()));
        curl_easy_setopt(h, CURLOPT_USERAGENT, t->request.agent.constData());
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, ""); // what this libcurl decodes
        const bool search = t->id != 0;
        if (search)
            curl_easy_setopt(h, CURLOPT_REFERER, Referer);
        for (const QByteArray &line :
             {QByteArray("Accept: ") + Accept, QByteArray("Accept-Language: ") + AcceptLanguage}) {
            curl_slist *list = curl_slist_append(t->headers.get(), line.constData());
            if (!list) {
                fail(*t, QStringLiteral("out of memory"));
                return;
            }
            (void)t->headers.release();
            t->headers.reset(list);
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers.get());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Worker::onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->error);
        if (!TransferEngine::instance().add(h, [this, h](int code) { done(h, CURLcode(code)); })) {
            fail(*t, QStringLiteral("the request could not be started"));
            return;
        }
        m_active.push_back(std::move(t));
    }

    void done(CURL *easy, CURLcode code)
    {
        auto it = std::find_if(m_active.begin(), m_active.end(),
                               [easy](const auto &t) { return t->easy.get() == easy; });
        if (it == m_active.end())
            return;
        std::unique_ptr<Transfer> t = std::move(*it);
        m_active.erase(it);
        long opened = 0;
        if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK)
            connections += int(opened);

        QueryAnswer answer;
        answer.status = t->status;
        if (t->verificationRedirect || t->offEngine) {
            answer.finalUrl = t->finalUrl;
        } else if (const char *effective = nullptr;
                   curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
                   effective) {
            answer.finalUrl = effective;
        }
        if (const char *type = nullptr;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            answer.contentType = type;
        answer.succeeded =
            !t->body.isEmpty() && (code == CURLE_OK || t->bodyCut || code == CURLE_PARTIAL_FILE ||
                                   code == CURLE_OPERATION_TIMEDOUT);
        if (answer.succeeded) {
            answer.page = std::move(t->body);
            // Part of a page: the transfer still failed, and says why.
            if (t->bodyCut)
                answer.failure = THTTPGetThread::bodyCutReason();
            else if (code != CURLE_OK)
                answer.failure =
                    QString::fromUtf8(t->error[0] ? t->error : curl_easy_strerror(code));
        } else if (t->offEngine)
            answer.failure = outcome::offEngineRedirect();
        else if (!t->verificationRedirect)
            answer.failure = QString::fromUtf8(t->error[0] ? t->error : curl_easy_strerror(code));
        if (!answer.failure.isEmpty())
            answer.fault = faultOf(easy, code, *t);

        Lane &lane = laneOf(t->lane);
        if (t->id == 0) {
            // The home page's cookies are in; whatever it answered, the
            // searches go and tell for themselves.
            if (t->generation == lane.generation && lane.session == Session::Starting) {
                lane.session = Session::Ready;
                std::deque<std::unique_ptr<Transfer>> waiting = std::exchange(lane.waiting, {});
                for (auto &w : waiting)
                    begin(std::move(w));
            }
            return;
        }
        if (t->generation == lane.generation && lane.session == Session::Ready &&
            pagereader::isVerification(answer))
            endSession(lane);
        send(t->id, answer);
    }

    // Whose failure it is: the lane's when no answer of the engine came
    // through it (the proxy, the connection, TLS), the answer's otherwise.
    static FetchFault faultOf(CURL *easy, CURLcode code, const Transfer &t)
    {
        if (tlsFailure(code))
            return FetchFault::Tls;
        long tunnel = 0;
        if (curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnel) == CURLE_OK &&
            tunnel != 0 && (tunnel < 200 || tunnel >= 300))
            return FetchFault::Proxy;
        if (code == CURLE_COULDNT_RESOLVE_PROXY)
            return FetchFault::Connect;
        if (t.bodyCut || t.offEngine || t.status != 0)
            return FetchFault::Answer;
        return FetchFault::Connect;
    }

    void fail(Transfer &t, const QString &why)
    {
        if (t.id != 0) {
            send(t.id, QueryAnswer{false, {}, 0, {}, {}, why});
            return;
        }
        // No session can start: the searches waiting for it fail too,
        // rather than wait for ever.
        Lane &lane = laneOf(t.lane);
        if (t.generation == lane.generation && lane.session == Session::Starting) {
            lane.session = Session::None;
            std::deque<std::unique_ptr<Transfer>> waiting = std::exchange(lane.waiting, {});
            for (auto &w : waiting)
                fail(*w, why);
        }
    }

    void finishAll(bool tell)
    {
        for (auto &t : m_active) {
            TransferEngine::instance().remove(t->easy.get());
            if (tell)
                fail(*t, QStringLiteral("aborted"));
        }
        m_active.clear();
        for (auto &[proxy, lane] : m_lanes) {
            std::deque<std::unique_ptr<Transfer>> waiting = std::exchange(lane.waiting, {});
            for (auto &t : waiting) {
                if (tell)
                    fail(*t, QStringLiteral("aborted"));
            }
            // A session whose home page was cut off starts again next time.
            if (lane.session == Session::Starting)
                lane.session = Session::None;
        }
    }

    void send(quint64 id, const QueryAnswer &answer)
    {
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, id, answer] { owner->deliver(id, answer); },
            Qt::QueuedConnection);
    }

    SessionQueryFetcher *const m_owner;

    // Transfer thread only.
    std::list<std::unique_ptr<Transfer>> m_active;
    // By proxy ("" the direct lane).
    std::map<QByteArray, Lane> m_lanes;
};

SessionQueryFetcher::SessionQueryFetcher(QObject *parent)
    : QObject(parent), m_worker(std::make_unique<Worker>(this))
{}

SessionQueryFetcher::~SessionQueryFetcher()
{
    // Joins the worker before anything it might reach is gone; answers it
    // queued for this object are dropped with the object.
    m_worker.reset();
}

bool SessionQueryFetcher::start(const QueryRequest &request, AnswerHandler onAnswer)
{
    const quint64 id = m_nextId++;
    m_handlers.emplace(id, Handler{request, std::move(onAnswer)});
    m_worker->post({Worker::Command::Add, id, request});
    return true;
}

void SessionQueryFetcher::abortAll()
{
    m_worker->post({Worker::Command::AbortAll, 0, {}});
}

int SessionQueryFetcher::sessionsStarted() const
{
    return m_worker->sessions.load();
}

int SessionQueryFetcher::connectionsOpened() const
{
    return m_worker->connections.load();
}

void SessionQueryFetcher::deliver(quint64 id, const QueryAnswer &answer)
{
    const auto it = m_handlers.find(id);
    if (it == m_handlers.end())
        return;
    Handler handler = std::move(it->second);
    m_handlers.erase(it);
    handler.onAnswer(handler.request, answer);
}
