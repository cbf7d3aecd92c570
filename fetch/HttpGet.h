#pragma once

#include "FetchEvents.h"
#include "HttpTransfer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

// The classic fetch component: fetches one URL at a time and reports the
// body (OnDoneString) or a failure (OnError) on the main thread. Its
// request goes out as it always has, over HttpTransfer.
class HttpGet : public QObject
{
    Q_OBJECT
public:
    explicit HttpGet(QObject *owner);
    ~HttpGet() override;

    QByteArray AcceptTypes = "*/*";
    QByteArray Agent = "Brannock HTTPGet";
    bool BinaryData = false;
    QByteArray URL;
    bool UseCache = false;
    QByteArray UserName;
    QByteArray Password;
    QByteArray PostQuery;
    QByteArray Referer;
    bool WaitThread = false;
    TOnProgressEvent OnProgress;
    TOnDoneStringEvent OnDoneString;
    TNotifyEvent OnError;

    // Starts a fetch of the current settings unless one is running.
    void Fetch();
    // Ends the running fetch, if any, failed.
    void Abort();

    bool busy() const { return !m_transfer.isNull(); }

protected:
    // The request of the current settings.
    virtual HttpRequest request() const;
    // Main thread: a fetch ended, before its event is told.
    virtual void ended(const HttpTransfer::Result &) {}

private:
    void done(const HttpTransfer::Result &result);

    // Cleared once the end is told; also by the transfer's release when
    // its end was never told (program shutdown).
    QPointer<HttpTransfer::Queued> m_transfer;
};
