#pragma once

#include <QFrame>

class QDialog;
class QLabel;
class QPushButton;

// A strip over the banner band that tells how a batch goes, why it waits
// and how it ended, with the buttons that steer it. Hidden when it has
// nothing to say; the banner shows through then.
class NoticeStrip : public QFrame
{
    Q_OBJECT
public:
    explicit NoticeStrip(QWidget *parent = nullptr);

    // A batch under way: text and "停止".
    void showProgress(const QString &text);
    // Waiting for the user: text, "继续" and "停止".
    void showPaused(const QString &text);
    // A run has ended: text, "重查未取得的" when there is something to
    // retry, and "关闭".
    void showResult(const QString &text, bool retryable);
    // A plain notice with "关闭".
    void showNotice(const QString &text);
    // One more line under what is shown (its buttons kept), or a notice;
    // with `details`, "全部提醒…" asks for them (detailsClicked).
    void addLine(const QString &text, bool details = false);
    // The alerts' line, last, under whatever else the strip tells: one
    // line, replaced rather than added to, cut to the strip's width (whole
    // in its tooltip); a click on it or on "全部提醒…" asks for the whole
    // list (detailsClicked). Empty: none. Shows the strip.
    void showAlerts(const QString &line);
    QString alertsText() const { return m_alertLine; }
    // What the strip has no room for, in a window of its own.
    void showDetails(const QString &title, const QString &text);
    // The same window's text anew, if it is open.
    void refreshDetails(const QString &text);
    bool detailsShown() const;

    // What the strip tells, the alerts' line (whole) last.
    QString text() const;
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *resumeButton() const { return m_resume; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *detailsButton() const { return m_details; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void stopClicked();
    void resumeClicked();
    void retryClicked();
    void detailsClicked();

private:
    void present(const QString &text, bool stop, bool resume, bool retry, bool close);
    void fitAlertLine();

    QLabel *m_text = nullptr;
    QLabel *m_alerts = nullptr;
    QString m_alertLine;
    QPushButton *m_stop = nullptr;
    QPushButton *m_resume = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_details = nullptr;
    QDialog *m_detailsWindow = nullptr; // made on first use
};
