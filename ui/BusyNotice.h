#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <memory>

class QProgressDialog;

// A small window saying that the program is busy with something long that
// runs on this thread (preparing the store on the first start after an
// update). It shows only once the work has taken longer than `delay`, so
// that quick work shows nothing; poll() is called from within the work
// and keeps the window drawn, while the user's input waits.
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
    QElapsedTimer m_started;
    QElapsedTimer m_drawn;
    std::unique_ptr<QProgressDialog> m_window;
};
