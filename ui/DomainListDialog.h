#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class DomainListModel;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class Store;

// The domain list dialog: the application's domain list, one domain per
// line, saved to the store as a whole. The save is written off the window's
// thread: the dialog waits for it, the window keeps answering.
class DomainListDialog : public QDialog
{
    Q_OBJECT
public:
    // Runs the work on a connection of its own, behind the rows on their
    // way in, and waits for it; the store's words when it threw.
    using Write = std::function<QString(std::function<void(Store &)> work)>;
    // The dialog edits the domain list and saves it with `write`.
    DomainListDialog(DomainListModel &domains, Write write, QWidget *parent = nullptr);

    // Each showing starts from the list's items.
    void loadLines();
    // "保存设置": the lines become the stored list, all or nothing.
    void saveList();

    // The editor's lines; a line break after the last line adds none.
    QStringList lines() const;

    // "从文件导入…": the file's lines (UTF-8, or GBK as Windows Notepad
    // saves it) are added below the editor's, to be cleaned and saved with
    // them. False, with the reason shown, when it cannot be read.
    bool importFile(const QString &path);

    // Not while a save is under way: it ends by itself. With edits not
    // saved, asks first whether to save them, drop them or stay.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_domainListEdit = nullptr;
    QFrame *m_buttonPanel = nullptr;
    QLabel *m_lineRuleLabel = nullptr;
    QLabel *m_slashRuleLabel = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_cancelButton = nullptr; // "取消"
    QPushButton *m_importButton = nullptr; // "从文件导入…"
    QLabel *m_lineCount = nullptr;         // "共 N 行"

    void showLineCount();

    DomainListModel &m_domains;
    Write m_write;
    bool m_saving = false;
    QStringList m_shownLines; // what the editor was filled with
};
