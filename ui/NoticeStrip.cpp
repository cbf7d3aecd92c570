/*
 * Holds the notice text and an alerts line in one band, with buttons whose visibility each show
 * call sets through present(). The alerts line is kept whole in m_alertLine and drawn cut to the
 * label's width. The event filter redraws it on every resize and turns a click on it into
 * detailsClicked. The details window is made on the first showDetails and afterwards refilled in
 * place. The strip starts hidden, hides on 关闭, and any present() shows and raises it.
 */
#include "NoticeStrip.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(const QString &caption, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setToolTip(tip);
    // Buttons never take focus, so keyboard focus stays where the user had it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

NoticeStrip::NoticeStrip(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("noticeStrip"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#noticeStrip { background: #fff8e1; border-bottom: 1px solid "
                                 "#e0c068; } QLabel { color: #333; font-size: 13px; }"));
    m_text = new QLabel(this);
    // Names another program stored and servers' answers are shown as text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // Selectable so text can be copied out of the strip.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The band is as high as it is: the text takes what the alerts' line
    // leaves, and what is cut off is in the tooltip.
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_alerts = new QLabel(this);
    m_alerts->setObjectName(QStringLiteral("noticeAlerts"));
    m_alerts->setTextFormat(Qt::PlainText);
    // However long the line, the strip keeps its width: it is cut instead.
    m_alerts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_alerts->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal: the filter catches its mouse releases, and its resizes so the
    // line is cut anew.
    m_alerts->installEventFilter(this);
    m_alerts->hide();
    m_stop = makeButton(QStringLiteral("停止"), QStringLiteral("不再开始新的域名（Esc）"), this);
    m_resume = makeButton(QStringLiteral("继续"),
                          QStringLiteral("完成验证后，从下一个域名接着查询"), this);
    m_retry = makeButton(QStringLiteral("重查未取得的"),
                         QStringLiteral("重新查询最新结果中有未取得项的域名"), this);
    m_details = makeButton(QStringLiteral("全部提醒…"),
                           QStringLiteral("列出今天的每条提醒和每个渠道的发送结果"), this);
    m_details->hide();
    m_close = makeButton(QStringLiteral("关闭"), QStringLiteral("关闭这条提示"), this);
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(m_text);
    lines->addWidget(m_alerts);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addLayout(lines, 1);
    for (QPushButton *b : {m_stop, m_resume, m_retry, m_details, m_close})
        layout->addWidget(b);
    connect(m_stop, &QPushButton::clicked, this, &NoticeStrip::stopClicked);
    connect(m_resume, &QPushButton::clicked, this, &NoticeStrip::resumeClicked);
    connect(m_retry, &QPushButton::clicked, this, &NoticeStrip::retryClicked);
    connect(m_details, &QPushButton::clicked, this, &NoticeStrip::detailsClicked);
    // Hiding keeps the text; addLine on a hidden strip starts over with its own line.
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void NoticeStrip::present(const QString &text, bool stop, bool resume, bool retry, bool close)
{
    m_text->setText(text);
    // An empty text hides its label, leaving the alerts line alone at the top.
    m_text->setVisible(!text.isEmpty());
    // The strip is one band high: what is cut off is in the tooltip.
    m_text->setToolTip(Qt::convertFromPlainText(text));
    // Follows the alerts line: a details button shown by addLine is hidden again here when there
    // are no alerts.
    m_details->setVisible(!m_alertLine.isEmpty());
    m_stop->setVisible(stop);
    m_resume->setVisible(resume);
    m_retry->setVisible(retry);
    m_close->setVisible(close);
    show();
    raise();
}

void NoticeStrip::showProgress(const QString &text)
{
    present(text, true, false, false, false);
}

void NoticeStrip::showPaused(const QString &text)
{
    present(text, true, true, false, false);
}

void NoticeStrip::showResult(const QString &text, bool retryable)
{
    present(text, false, false, retryable, true);
}

void NoticeStrip::showNotice(const QString &text)
{
    present(text, false, false, false, true);
}

void NoticeStrip::showAlerts(const QString &line)
{
    m_alertLine = line;
    m_alerts->setToolTip(line.isEmpty() ? QString() : Qt::convertFromPlainText(line));
    m_alerts->setVisible(!line.isEmpty());
    // Cut to the label's present width; later widths are handled in eventFilter.
    fitAlertLine();
    // Beside the alerts' line the text keeps whole lines: two of them.
    m_text->ensurePolished();
    const int twoLines = m_text->fontMetrics()
                             .boundingRect(QRect(0, 0, 400, 400), 0, QStringLiteral("中\n中"))
                             .height();
    // The cap holds only while there are alerts; without them the text may take the whole band.
    m_text->setMaximumHeight(line.isEmpty() ? QWIDGETSIZE_MAX : twoLines);
    // Hidden strip: an empty line leaves it hidden, a non-empty one shows it with only 关闭 and an
    // empty text.
    if (!isVisible()) {
        if (line.isEmpty())
            return;
        present(QString(), false, false, false, true);
    }
    m_details->setVisible(!line.isEmpty());
}

void NoticeStrip::fitAlertLine()
{
    m_alerts->setText(
        m_alerts->fontMetrics().elidedText(m_alertLine, Qt::ElideRight, m_alerts->width()));
}

bool NoticeStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_alerts) {
        if (event->type() == QEvent::Resize)
            fitAlertLine();
        else if (event->type() == QEvent::MouseButtonRelease)
            emit detailsClicked();
    }
    return QFrame::eventFilter(watched, event);
}

void NoticeStrip::addLine(const QString &text, bool details)
{
    // A hidden strip, or one with no text, starts over: earlier text hidden by 关闭 is dropped
    // rather than added to.
    if (!isVisible() || m_text->text().isEmpty()) {
        showNotice(text);
    } else {
        m_text->setText(m_text->text() + u'\n' + text);
        m_text->setToolTip(Qt::convertFromPlainText(m_text->text()));
        // 关闭 is shown so the longer notice can be dismissed even beside progress buttons.
        m_close->show();
    }
    if (details)
        m_details->show();
}

void NoticeStrip::showDetails(const QString &title, const QString &text)
{
    if (!m_detailsWindow) {
        // Parented to the strip, which owns it and reuses it for every later call.
        m_detailsWindow = new QDialog(this);
        m_detailsWindow->setObjectName(QStringLiteral("noticeDetails"));
        m_detailsWindow->resize(640, 360);
        auto *view = new QPlainTextEdit(m_detailsWindow);
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, m_detailsWindow);
        // Close only hides it, so the window is kept for the next showDetails.
        connect(buttons, &QDialogButtonBox::rejected, m_detailsWindow, &QDialog::hide);
        auto *layout = new QVBoxLayout(m_detailsWindow);
        layout->addWidget(view);
        layout->addWidget(buttons);
    }
    m_detailsWindow->setWindowTitle(title);
    m_detailsWindow->findChild<QPlainTextEdit *>()->setPlainText(text);
    m_detailsWindow->show();
    m_detailsWindow->raise();
}

void NoticeStrip::refreshDetails(const QString &text)
{
    if (!detailsShown())
        return;
    auto *view = m_detailsWindow->findChild<QPlainTextEdit *>();
    // The place the user reads at stays where it is.
    const int at = view->verticalScrollBar()->value();
    view->setPlainText(text);
    view->verticalScrollBar()->setValue(at);
}

bool NoticeStrip::detailsShown() const
{
    return m_detailsWindow && m_detailsWindow->isVisible();
}

QString NoticeStrip::text() const
{
    if (m_alertLine.isEmpty())
        return m_text->text();
    if (m_text->text().isEmpty())
        return m_alertLine;
    return m_text->text() + u'\n' + m_alertLine;
}
