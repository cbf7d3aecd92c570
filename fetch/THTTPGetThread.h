#pragma once

#include "FetchEvents.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

struct curl_slist;

// One HTTP request. Created with a copy of the component's settings, it
// starts at once, reports progress and its completion on the main thread,
// and then releases itself. Every request of the process is driven by one
// transfer thread (TransferEngine), however many are out.
class THTTPGetThread final : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(THTTPGetThread *worker)>;

    THTTPGetThread(QByteArray AcceptTypes, QByteArray Agent, QByteArray URL, QByteArray UserName,
                   QByteArray Password, QByteArray PostQuery, QByteArray Referer, bool BinaryData,
                   bool UseCache, TOnProgressEvent OnProgress, Completion onCompletion,
                   bool engineRedirectsOnly = false);
    ~THTTPGetThread() override;

    // Main thread: asks the worker to stop at its next check.
    void requestTermination() { m_terminate.store(true); }
    void clearSucceeded() { m_succeeded.store(false); }
    // Main thread: neither progress nor completion will reach anybody any
    // more (its component is gone).
    void detach()
    {
        m_onCompletion = nullptr;
        m_detached = true;
    }

    // Readable from the completion and progress handlers.
    bool Succeeded() const { return m_succeeded.load(); }
    const QByteArray &ResponseText() const { return m_responseText; }
    // What else is known of the last response: its status (0 when none
    // came), the address finally fetched, its Content-Type, and why the
    // fetch failed (empty when it did not).
    int Status() const { return m_status; }
    const QByteArray &FinalUrl() const { return m_finalUrl; }
    const QByteArray &ContentType() const { return m_contentType; }
    const QString &FailureReason() const { return m_failureReason; }

    // Limits that keep a fetch from waiting forever; tests shorten them.
    struct Timeouts
    {
        std::chrono::milliseconds connect{60000};
        std::chrono::seconds stall{30}; // no byte arriving for this long fails
        // However the server trickles, a fetch ends within this time; what
        // arrived until then is kept, as for any cut-off transfer.
        std::chrono::milliseconds total{90000};
    };
    // A body is read up to this size and the transfer ends there, keeping
    // what arrived. Result pages are under half a megabyte; with every
    // request out at once held to this, memory stays bounded.
    static constexpr qsizetype MaxBodySize = qsizetype(2) * 1024 * 1024;
    // Why a body cut at MaxBodySize failed, in libcurl's manner.
    static QString bodyCutReason()
    {
        return QStringLiteral("Response body larger than %1 bytes, cut off").arg(MaxBodySize);
    }
    static void setTimeouts(const Timeouts &timeouts);
    static Timeouts timeouts();
    // The certificate authorities https answers are checked against: a PEM
    // file, or empty for the system's store (the default). Like the curl
    // tool, a file named by CURL_CA_BUNDLE stands in for the system's store.
    static void setCertificateAuthorities(const QByteArray &pemFile);
    static QByteArray certificateAuthorities();

    // Main thread, at shutdown: stops every live worker, delivers their
    // completions to nobody and waits (processing events) until all are
    // gone or the deadline passes. Returns whether all are gone.
    static bool finishAll(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    static int liveWorkers();
    // Ends the transfer thread once what is out has ended (it starts again
    // with the next request); before libcurl's own clean-up.
    static void stopTransfers();

private:
    friend struct CurlCallbacks;
    // Transfer thread: starts the transfer, or completes it failed.
    void start();
    // Transfer thread: the transfer's options, and what its end leaves.
    void prepare(void *curl, char *errorText);
    void finish(int code, const char *errorText);
    // Transfer thread: hands the completion to the main thread.
    void complete();
    bool terminationRequested() const { return m_terminate.load(); }
    // Bytes of the body as they arrive; false stops the transfer.
    bool receive(const char *data, std::size_t size);
    bool checkContentLength();

    const QByteArray m_acceptTypes, m_agent, m_url, m_userName, m_password, m_postQuery, m_referer;
    const bool m_binaryData, m_useCache;
    // Redirects are followed only within the engine's own hosts.
    const bool m_engineRedirectsOnly;
    void *m_curl = nullptr; // the transfer under way, for its current address
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> m_headers{nullptr, nullptr};
    char m_errorText[256] = {}; // libcurl's error buffer (CURL_ERROR_SIZE)
    const TOnProgressEvent m_onProgress;
    Completion m_onCompletion;
    bool m_detached = false; // main thread only

    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_succeeded{false};
    QByteArray m_responseText;
    int m_contentLength = 0;
    int m_bytesReceived = 0;

    // Worker-thread state of the transfer.
    bool m_stopped = false;     // a check found the termination request, or an error
    bool m_headersDone = false; // steps before the read loop have run
    bool m_bodyCut = false;     // the body reached MaxBodySize
    bool m_verificationRedirect = false;
    int m_status = 0;
    QByteArray m_finalUrl;
    QByteArray m_contentType;
    QString m_failureReason;
    QByteArray m_redirectLocation; // of the response being read
    bool m_hasContentLength = false;
    QByteArray m_contentLengthText;
};
