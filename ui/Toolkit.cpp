/*
 * Routes every user message and question through a function-local static sink. When a sink is set
 * it receives the text instead of a modal box, so tests can capture or answer them. Without a
 * sink, the boxes are plain text, titled with the application title and parented to the active
 * window. The rest sets up the application object: the icon in several sizes, Qt's own
 * translations, and a notify that turns an exception escaping any event handler into a message.
 */
#include "Toolkit.h"

#include "query/RunReport.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>

namespace toolkit {
namespace {
MessageSink &sink()
{
    // Built on first use, so it exists before any message; an empty std::function means no sink is
    // set.
    static MessageSink current;
    return current;
}
} // namespace

void showMessage(const QString &text)
{
    if (sink()) {
        sink()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Messages carry names and servers' words: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showMessage(const QString &text, const QString &detail)
{
    if (sink()) {
        sink()(text + u'\n' + detail);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setInformativeText(detail);
    box.setTextFormat(Qt::PlainText); // after the detail's label is made: it takes it too
    box.exec();
}

MessageSink setMessageSink(MessageSink newSink)
{
    // Returns the previous sink, so the caller can restore it afterwards.
    return std::exchange(sink(), std::move(newSink));
}

namespace {
QuestionSink &questionSink()
{
    static QuestionSink current;
    return current;
}
} // namespace

int ask(const QString &text, const QStringList &buttons)
{
    if (questionSink())
        return questionSink()(text, buttons);
    // NoButton, so only the given captions appear.
    QMessageBox box(QMessageBox::Question, ApplicationTitle, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton *> made;
    for (const QString &caption : buttons)
        made << box.addButton(caption, QMessageBox::AcceptRole);
    if (!made.isEmpty())
        box.setEscapeButton(made.last());
    box.exec();
    const qsizetype chosen = made.indexOf(box.clickedButton());
    // When the clicked button is not one of those made, the last index is returned. With no
    // buttons at all this is -1.
    return chosen >= 0 ? int(chosen) : int(buttons.size()) - 1;
}

QuestionSink setQuestionSink(QuestionSink newSink)
{
    return std::exchange(questionSink(), std::move(newSink));
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/talvexa-%1.png").arg(size), QSize(size, size));
    return icon;
}

QTranslator *installQtTranslations(QCoreApplication &app, const QLocale &locale)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale mainland(QLocale::Chinese, QLocale::China);
    // "qt" gathers the catalogues of every Qt module the program uses.
    auto translator = std::make_unique<QTranslator>(&app);
    // Short-circuit: the system locale is tried only when it is Chinese; otherwise, or when that
    // fails, zh_CN is loaded.
    const bool loaded =
        (locale.language() == QLocale::Chinese &&
         translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder)) ||
        translator->load(mainland, QStringLiteral("qt"), QStringLiteral("_"), folder);
    if (!loaded)
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    // The application is the translator's parent, so the unique_ptr releases it instead of
    // deleting it.
    return translator.release(); // owned by the application
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // No display name: Qt would append it to every window's title.
    setApplicationName(ApplicationTitle);
    setApplicationVersion(QStringLiteral(TALVEXA_VERSION));
    setDesktopFileName(DesktopId);
    setWindowIcon(applicationIcon());
    installQtTranslations(*this, QLocale::system());
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showMessage(runreport::failure(std::current_exception()));
        // false reports the event as unhandled after the failure has been shown.
        return false;
    }
}

} // namespace toolkit
