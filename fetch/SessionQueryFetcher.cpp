// Longer than most files here: a lane's session (cookies, home page, waiting
// searches, generations) lives on the transfer thread, and its steps are
// kept in one place so that every hand-over between the threads is seen.
#include "SessionQueryFetcher.h"

#include "EngineAnswer.h"
#include "HttpTransfer.h"
#include "TransferEngine.h"
#include "query/AnswerOutcome.h"
#include "query/OtherEngines.h"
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

struct ShareDeleter
{
    void operator()(CURLSH *s) const { curl_share_cleanup(s); }
};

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
        Engine engine = Engine::Baidu;
        QueryRequest request;
        int generation = 0;
        std::unique_ptr<HttpTransfer> http;
    };

    enum class Session
    {
        None,
        Starting,
        Ready
    };

    // A way out to one engine: a browser of its own, with its cookies,
    // its TLS sessions and its session state (each engine's session is its
    // own: a refusal by one ends no other's). Connections are kept by the
    // multi handle, which never hands one through another proxy.
    struct Lane
    {
        std::unique_ptr<CURLSH, ShareDeleter> share;
        Session session = Session::None;
        QByteArray agent;
        int generation = 0;
        std::deque<std::unique_ptr<Transfer>> waiting; // for the session to start
    };

    using LaneKey = std::pair<QByteArray, int>; // proxy, engine

    Lane &laneOf(const QByteArray &proxy, Engine engine)
    {
        const LaneKey key{proxy, int(engine)};
        auto it = m_lanes.find(key);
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
        return m_lanes.emplace(key, std::move(lane)).first->second;
    }

    void add(quint64 id, QueryRequest request)
    {
        auto t = std::make_unique<Transfer>();
        t->id = id;
        t->request = std::move(request);
        t->lane = t->request.proxy;
        t->engine = t->request.engine;
        Lane &lane = laneOf(t->lane, t->engine);
        if (lane.session != Session::None && t->request.agent != lane.agent)
            endSession(lane); // a new agent is a new browser
        if (lane.session == Session::Ready) {
            begin(std::move(t));
            return;
        }
        lane.waiting.push_back(std::move(t));
        if (lane.session == Session::None)
            startSession(lane, *lane.waiting.back());
    }

    void startSession(Lane &lane, const Transfer &first)
    {
        lane.session = Session::Starting;
        lane.agent = first.request.agent;
        ++lane.generation;
        ++sessions;
        auto home = std::make_unique<Transfer>();
        home->lane = first.lane;
        home->engine = first.engine;
        home->request.url = otherengines::homeUrl(first.engine);
        home->request.agent = first.request.agent;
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
        Lane &lane = laneOf(t->lane, t->engine);
        t->generation = lane.generation;
        HttpRequest r;
        r.url = t->request.url;
        r.cookieShare = lane.share.get();
        if (!t->lane.isEmpty())
            r.proxy = t->lane; // the lane's own proxy, whatever the environment says
        r.redirects = HttpRequest::Redirects::WithinEngine;
        r.autoReferer = true;
        r.caBundle = HttpTransfer::certificateAuthorities();
        r.timeouts = HttpTransfer::timeouts();
        r.agent = t->request.agent;
        r.acceptEncoding = true;
        if (t->id != 0)
            r.referer =
                t->engine == Engine::Baidu ? QByteArray(Referer) : otherengines::homeUrl(t->engine);
        r.headers << QByteArray("Accept: ") + Accept
                  << QByteArray("Accept-Language: ") + AcceptLanguage;
        t->http = std::make_unique<HttpTransfer>(std::move(r));
        HttpTransfer *http = t->http.get();
        if (!http->start([this](HttpTransfer &ended) { done(ended); })) {
            fail(*t, http->result().error);
            return;
        }
        m_active.push_back(std::move(t));
    }

    void done(HttpTransfer &ended)
    {
        auto it = std::find_if(m_active.begin(), m_active.end(),
                               [&ended](const auto &t) { return t->http.get() == &ended; });
        if (it == m_active.end())
            return;
        // Released when this step ends, not before: `ended` is still in use.
        std::unique_ptr<Transfer> t = std::move(*it);
        m_active.erase(it);
        const HttpTransfer::Result &result = ended.result();
        connections += int(result.connections);
        QueryAnswer answer = engineanswer::of(result);

        Lane &lane = laneOf(t->lane, t->engine);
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
        // Read here, once: the window's thread gets the page as text.
        pagereader::decode(answer, true);
        const bool refused =
            t->engine == Engine::Baidu
                ? pagereader::isVerification(answer)
                : otherengines::read(t->engine, answer).outcome == AnswerOutcome::Blocked;
        if (t->generation == lane.generation && lane.session == Session::Ready && refused)
            endSession(lane);
        send(t->id, std::move(answer));
    }

    void fail(Transfer &t, const QString &why)
    {
        if (t.id != 0) {
            QueryAnswer failed;
            failed.failure = why;
            send(t.id, std::move(failed));
            return;
        }
        // No session can start: the searches waiting for it fail too,
        // rather than wait for ever.
        Lane &lane = laneOf(t.lane, t.engine);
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
            t->http.reset(); // out of the engine, its end untold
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

    void send(quint64 id, QueryAnswer answer)
    {
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, id, a = std::move(answer)] { owner->deliver(id, a); },
            Qt::QueuedConnection);
    }

    SessionQueryFetcher *const m_owner;

    // Transfer thread only.
    std::list<std::unique_ptr<Transfer>> m_active;
    // By proxy ("" the direct lane) and engine.
    std::map<LaneKey, Lane> m_lanes;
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
