#pragma once

#include <functional>

typedef void CURL;
typedef void CURLM;

// The one thread that drives every transfer of the process, the classic
// client's and today's alike, through one libcurl multi handle: the number
// of threads stays the same however many requests are out. Work reaches
// the thread as posted calls, run in order; a transfer's end is told on it.
// The thread starts with the first call and ends in stop().
class TransferEngine
{
public:
    static TransferEngine &instance();

    // Runs `call` on the transfer thread, after the calls posted before it.
    void post(std::function<void()> call);
    // post(), waiting until `call` has run.
    void runAndWait(std::function<void()> call);
    // Ends the thread once no transfer is under way (it starts again with
    // the next call); before libcurl's own clean-up.
    void stop();
    // Whether the caller is the transfer thread (which must never wait for
    // a transfer).
    bool onTransferThread();

    // Transfer thread only. Drives `easy` until it ends; `done` is then
    // called with libcurl's result, the handle already out of the multi
    // handle. False when the multi handle refused it (`done` is not called).
    bool add(CURL *easy, std::function<void(int result)> done);
    // Takes `easy` out without telling its end.
    void remove(CURL *easy);
    CURLM *multi();

    TransferEngine(const TransferEngine &) = delete;
    TransferEngine &operator=(const TransferEngine &) = delete;

private:
    TransferEngine() = default;
    ~TransferEngine();
    class Thread;
    Thread *thread();
    Thread *m_thread = nullptr; // made on first use, kept for the process
};
