#pragma once

#include <QDialog>

class DomainListModel;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class StoreWriter;

// The domain list dialog: the application's domain list, one domain per
// line, saved to the store as a whole. The save is written off the window's
// thread: the dialog waits for it, the window keeps answering.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    // The dialog edits the domain list and saves it through the writer.
    TForm2(DomainListModel &domains, StoreWriter &writer, QWidget *parent = nullptr);

    // Each showing starts from the list's items.
    void FormShow();
    // "保存设置": the lines become the stored list, all or nothing.
    void btn1Click();

    // The editor's lines; a line break after the last line adds none.
    QStringList lines() const;

    // Not while a save is under way: it ends by itself.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Controls, by the names the dialog has always had.
    QPlainTextEdit *mmo1 = nullptr;
    QFrame *bspanel1 = nullptr;
    QLabel *bsSkinStdLabel1 = nullptr;
    QLabel *lbl1 = nullptr;
    QPushButton *btn1 = nullptr;

    DomainListModel &m_domains;
    StoreWriter &m_writer;
    bool m_saving = false;
};
