#pragma once

#include <QString>

#include <chrono>
#include <memory>

class QProgressDialog;

// A small window saying that the program is busy with something long that
// runs on this thread (preparing the store on the first start after an
// update). It shows only once the work has taken longer than `delay`, so
// that quick work shows nothing; poll() is called from within the work
// and keeps the window drawn, while the user's input waits. Time is
// Clock's elapsed time.
class BusyNotice
{
public:
    BusyNotice(QString text, std::chrono::milliseconds delay);
    ~BusyNotice();
    BusyNotice(const BusyNotice &) = delete;
    BusyNotice &operator=(const BusyNotice &) = delete;

    void poll();
    bool shown() const { return m_window != nullptr; }

private:
    QString m_text;
    std::chrono::milliseconds m_delay;
    qint64 m_started;
    qint64 m_drawn = -1; // when the window was last drawn
    std::unique_ptr<QProgressDialog> m_window;
};
