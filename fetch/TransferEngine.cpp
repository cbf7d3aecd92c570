#include "TransferEngine.h"

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

struct MultiDeleter
{
    void operator()(CURLM *m) const { curl_multi_cleanup(m); }
};

} // namespace

class TransferEngine::Thread
{
public:
    std::mutex mutex;
    std::deque<std::function<void()>> calls; // guarded by mutex
    bool running = false;                    // guarded by mutex
    bool quitting = false;                   // guarded by mutex
    CURLM *wakeable = nullptr;               // guarded by mutex; while the loop runs
    std::thread thread;

    // Transfer thread only.
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::unordered_map<CURL *, std::function<void(int)>> active;

    void wakeLocked()
    {
        if (wakeable)
            curl_multi_wakeup(wakeable);
    }

    void loop()
    {
        multi.reset(curl_multi_init());
        {
            std::lock_guard lock(mutex);
            wakeable = multi.get();
        }
        for (;;) {
            std::deque<std::function<void()>> now;
            {
                std::lock_guard lock(mutex);
                now.swap(calls);
                if (quitting && active.empty() && now.empty()) {
                    wakeable = nullptr;
                    running = false;
                    break;
                }
            }
            for (std::function<void()> &call : now)
                call();
            int stillRunning = 0;
            curl_multi_perform(multi.get(), &stillRunning);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                CURL *easy = message->easy_handle;
                const CURLcode code = message->data.result;
                curl_multi_remove_handle(multi.get(), easy);
                const auto it = active.find(easy);
                if (it == active.end())
                    continue;
                const std::function<void(int)> done = std::move(it->second);
                active.erase(it);
                done(int(code));
            }
            curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
        // Connections kept for reuse close with the handle.
        multi.reset();
    }
};

TransferEngine &TransferEngine::instance()
{
    static TransferEngine engine;
    return engine;
}

TransferEngine::~TransferEngine()
{
    // A thread still running at exit (nobody stopped it) ends here.
    stop();
    delete m_thread;
}

TransferEngine::Thread *TransferEngine::thread()
{
    if (!m_thread)
        m_thread = new Thread;
    return m_thread;
}

void TransferEngine::post(std::function<void()> call)
{
    Thread &t = *thread();
    std::lock_guard lock(t.mutex);
    t.calls.push_back(std::move(call));
    if (t.running) {
        t.wakeLocked();
        return;
    }
    if (t.thread.joinable())
        t.thread.join(); // a loop that has ended: it needs the lock no more
    t.running = true;
    t.quitting = false;
    t.thread = std::thread([&t] { t.loop(); });
}

void TransferEngine::runAndWait(std::function<void()> call)
{
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    post([&] {
        call();
        std::lock_guard lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return done; });
}

void TransferEngine::stop()
{
    Thread &t = *thread();
    std::thread finishing;
    {
        std::lock_guard lock(t.mutex);
        t.quitting = true;
        t.wakeLocked();
        finishing = std::move(t.thread);
    }
    if (finishing.joinable())
        finishing.join();
    std::lock_guard lock(t.mutex);
    t.quitting = false;
}

bool TransferEngine::add(CURL *easy, std::function<void(int result)> done)
{
    Thread &t = *thread();
    if (curl_multi_add_handle(t.multi.get(), easy) != CURLM_OK)
        return false;
    t.active.emplace(easy, std::move(done));
    return true;
}

void TransferEngine::remove(CURL *easy)
{
    Thread &t = *thread();
    if (t.active.erase(easy) > 0)
        curl_multi_remove_handle(t.multi.get(), easy);
}

bool TransferEngine::onTransferThread()
{
    Thread &t = *thread();
    std::lock_guard lock(t.mutex);
    return t.running && t.thread.get_id() == std::this_thread::get_id();
}

CURLM *TransferEngine::multi()
{
    return thread()->multi.get();
}
