#pragma once

#include "HttpRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

typedef void CURL;
struct curl_slist;

// Drives one HttpRequest on the process's transfer thread (TransferEngine)
// and collects what came back: status, Location, headers read, body.
// Every request of the program goes through here, so "succeeded" means
// the same for all of them.
class HttpTransfer
{
public:
    using Timeouts = HttpRequest::Timeouts;
    static constexpr qsizetype MaxBodySize = HttpRequest::MaxBodySize;

    struct Result
    {
        int code = 0;   // libcurl's result
        int status = 0; // of the last response; 0 when none came
        QByteArray body;
        // The address finally fetched; for a redirect not followed, where
        // it pointed.
        QByteArray finalUrl;
        QByteArray contentType;
        qint64 contentLength = -1;   // of the last response; -1 when it gave none
        bool verification = false;   // stopped at a redirect to a verification page
        bool offEngine = false;      // stopped at a redirect away from the engine
        bool offHosts = false;       // stopped at a redirect to a host not allowed
        bool refusedAddress = false; // a local or private address not connected to
        bool bodyCut = false;        // the body reached the request's size limit
        bool aborted = false;
        long connectCode = 0; // a proxy's answer to CONNECT; 0 when none was asked
        long connections = 0; // connections this transfer opened
        // Why the transfer did not end whole (libcurl's words, the size
        // limit, an abort, a redirect refused); empty when it did. A body
        // may still have come.
        QString error;
        // A body came and counts: not aborted, and whatever cut it short
        // came after some of it (a stall, a reset, the time or size limit).
        bool succeeded = false;
        // Why a page is missing or not whole: `error`, or "empty response";
        // empty for a verification redirect, whose address is the answer.
        QString failure() const;
    };

    // Transfer thread. `received` is the body's size so far.
    using Progress = std::function<void(qsizetype received, qint64 contentLength)>;
    using Done = std::function<void(HttpTransfer &transfer)>;

    explicit HttpTransfer(HttpRequest request);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    // Transfer thread: puts the request on the engine; `done` is told its
    // end there. False when it could not go out (`done` is not told; the
    // result says why).
    bool start(Done done, Progress progress = {});
    // Transfer thread: ends it now, failed as aborted, and tells `done`.
    void abort();
    // Any thread: the transfer ends, aborted, at its next step.
    void requestAbort() { m_abortRequested.store(true); }

    const HttpRequest &request() const { return m_request; }
    const Result &result() const { return m_result; }
    Result &result() { return m_result; }

    // Any thread but the transfer thread: runs `request` and waits for its
    // end.
    static Result perform(HttpRequest request);

    // The limits and certificate authorities the query clients ask with;
    // tests shorten the limits. Like the curl tool, a file named by
    // CURL_CA_BUNDLE stands in for the system's store.
    static void setTimeouts(const Timeouts &timeouts);
    static Timeouts timeouts();
    static void setCertificateAuthorities(const QByteArray &pemFile);
    static QByteArray certificateAuthorities();
    // Why a body cut at `limit` failed, in libcurl's manner.
    static QString bodyCutReason(qsizetype limit = MaxBodySize);

    class Queued;
    // A transfer whose progress and end are told on the calling thread's
    // event loop; it releases itself once its end has been told.
    using QueuedProgress = std::function<void(int contentLength, int received)>;
    using QueuedDone = std::function<void(const Result &result)>;
    static Queued *startQueued(HttpRequest request, QueuedProgress progress, QueuedDone done);

    // Main thread, at shutdown: aborts every queued transfer, tells their
    // ends to nobody and waits (processing events) until all are gone or
    // the deadline passes. Returns whether all are gone.
    static bool finishAll(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    static int liveWorkers();
    // Ends the transfer thread once what is out has ended (it starts again
    // with the next request); before libcurl's own clean-up.
    static void stopTransfers();

private:
    friend struct TransferCallbacks;
    bool prepare();
    void finish(int code);
    bool receive(const char *data, std::size_t size);
    bool header(QByteArrayView line);
    void release();

    const HttpRequest m_request;
    Result m_result;
    Done m_done;
    Progress m_progress;
    CURL *m_easy = nullptr;
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> m_headers{nullptr, nullptr};
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> m_recipients{nullptr, nullptr};
    qsizetype m_uploaded = 0;
    bool m_bodyStarted = false;
    bool m_lengthUnreadable = false;
    bool m_lengthTooLong = false;
    QByteArray m_refusedAddress; // the last address publicOnly refused
    QByteArray m_location;       // of the response being read
    char m_errorText[256] = {};  // libcurl's error buffer (CURL_ERROR_SIZE)
    std::atomic<bool> m_abortRequested{false};
};

// A queued transfer: made on its caller's thread, driven on the transfer
// thread, told back on its caller's thread.
class HttpTransfer::Queued final : public QObject
{
public:
    Queued(HttpRequest request, QueuedProgress progress, QueuedDone done);
    ~Queued() override;

    // Caller's thread: the transfer ends, aborted.
    void abort();
    // Caller's thread: neither progress nor end reach anybody any more.
    void detach();

private:
    void started();
    void ended();

    std::unique_ptr<HttpTransfer> m_transfer; // transfer thread, once started
    QueuedProgress m_progress;                // caller's thread
    QueuedDone m_done;                        // caller's thread
    bool m_detached = false;                  // caller's thread
    bool m_abortedHere = false;               // caller's thread
    bool m_tellsProgress = false;             // set before it starts
    qsizetype m_told = 0;                     // transfer thread
};
