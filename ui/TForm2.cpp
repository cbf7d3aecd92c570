/*
 * Loads the domain list model's items into a plain text editor each time the dialog is shown. The
 * user can edit them or append lines imported from a text file, and a line count under the editor
 * follows every change. Saving cleans the lines and refuses the whole list if any line is still
 * not a domain. Otherwise the writer replaces the stored domains, and only when it reports no
 * failure is the model reloaded from the store and the dialog accepted. m_saving blocks a second
 * save and closing while perform runs. Closing with edits asks whether to save, discard or stay.
 */
#include "TForm2.h"

#include "Toolkit.h"
#include "query/Codec.h"
#include "query/DomainListModel.h"
#include "query/DomainName.h"
#include "store/ResultStore.h"
#include "store/StoreWriter.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTextCursor>
#include <QVBoxLayout>

TForm2::TForm2(DomainListModel &domains, StoreWriter &writer, QWidget *parent)
    : QDialog(parent), m_domains(domains), m_writer(writer)
{
    setWindowTitle(QStringLiteral("编辑待查询域名列表"));
    // Only a title and a close button: no minimize or maximize box on this modal editor.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(526, 312);

    mmo1 = new QPlainTextEdit(this);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    // No wrapping, so each domain stays on one visual line however long it is.
    mmo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    bspanel1 = new QFrame(this);
    bspanel1->setObjectName(QStringLiteral("bspanel1"));
    bspanel1->setFrameShape(QFrame::StyledPanel);
    // A fixed height for the panel, with stretch 1 for the editor below, gives all extra height to
    // the editor when resized.
    bspanel1->setFixedHeight(72);
    bsSkinStdLabel1 =
        new QLabel(QStringLiteral("每行只能填写一个域名，WWW和不带WWW的查询结果不同。"), bspanel1);
    bsSkinStdLabel1->setObjectName(QStringLiteral("bsSkinStdLabel1"));
    bsSkinStdLabel1->move(104, 8);
    lbl1 = new QLabel(QStringLiteral("请不要填写\"http://\",\"\\\",\"/\""), bspanel1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->move(104, 24);
    btn1 = new QPushButton(QStringLiteral("保存设置"), bspanel1);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(229, 40, 75, 25);
    // The buttons take no focus, so clicking them leaves the keyboard focus and cursor in the
    // editor.
    btn1->setFocusPolicy(Qt::NoFocus);
    // handler() shows any exception from btn1Click in a message box instead of letting it unwind
    // through the event loop; the checked flag is ignored.
    connect(btn1, &QPushButton::clicked, this, toolkit::handler([this](bool) { btn1Click(); }));
    cancelButton = new QPushButton(QStringLiteral("取消"), bspanel1);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(312, 40, 75, 25);
    cancelButton->setFocusPolicy(Qt::NoFocus);
    // Goes through the overridden reject, so unsaved edits still prompt.
    connect(cancelButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { reject(); }));
    importButton = new QPushButton(QStringLiteral("从文件导入…"), bspanel1);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setGeometry(395, 40, 100, 25);
    importButton->setFocusPolicy(Qt::NoFocus);
    importButton->setToolTip(QStringLiteral("把文本文件中的域名（每行一个）加到列表末尾"));
    connect(importButton, &QPushButton::clicked, this, toolkit::handler([this](bool) {
                const QString path = QFileDialog::getOpenFileName(
                    this, QStringLiteral("从文件导入域名"), QDir::homePath(),
                    QStringLiteral("文本文件 (*.txt *.csv);;所有文件 (*)"));
                // The file dialog returns an empty path when cancelled, and then nothing is
                // imported.
                if (!path.isEmpty())
                    importFile(path);
            }));
    lineCount = new QLabel(bspanel1);
    lineCount->setObjectName(QStringLiteral("lineCount"));
    lineCount->setGeometry(8, 44, 215, 17);
    // Fires on every edit, including setPlainText from FormShow and importFile.
    connect(mmo1, &QPlainTextEdit::textChanged, this, [this] { showLineCount(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mmo1, 1);
    layout->addWidget(bspanel1);
}

void TForm2::showEvent(QShowEvent *event)
{
    // The editor is filled before the base class shows the dialog; a failure is reported and the
    // dialog still shows.
    toolkit::guarded([this] { FormShow(); });
    QDialog::showEvent(event);
}

void TForm2::FormShow()
{
    // The baseline that reject compares the editor's lines against to detect unsaved changes.
    m_shownLines = m_domains.items();
    mmo1->setPlainText(m_shownLines.join(u'\n'));
    showLineCount();
}

void TForm2::showLineCount()
{
    // Counts lines() rather than raw text lines, so a trailing line break does not add one to the
    // total.
    lineCount->setText(QStringLiteral("共 %1 行").arg(lines().size()));
}

// Returns false after showing a message when the file cannot be opened or read; the editor is then
// left unchanged.
bool TForm2::importFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        toolkit::showMessage(QStringLiteral("无法读取 %1：%2").arg(path, file.errorString()));
        return false;
    }
    QByteArray bytes;
    // readList fills bytes and returns an error text, which is empty on success.
    if (const QString problem = domainname::readList(file, bytes); !problem.isEmpty()) {
        toolkit::showMessage(QStringLiteral("无法读取 %1：%2").arg(path, problem));
        return false;
    }
    // Strict UTF-8 first; if any byte sequence is invalid, the same bytes are decoded as CP936, so
    // a GBK-encoded list still imports.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = codec::fromCp936(bytes);
    // Appends to what the editor holds now, not the saved list, so unsaved edits are kept; no line
    // is checked until the save.
    QStringList all = lines();
    all.append(domainLines(text));
    mmo1->setPlainText(all.join(u'\n'));
    mmo1->moveCursor(QTextCursor::End);
    return true;
}

QStringList TForm2::lines() const
{
    return domainLines(mmo1->toPlainText());
}

void TForm2::btn1Click()
{
    // Re-entry guard: a save that is still running is not started again.
    if (m_saving)
        return;
    // Cleaned first, as every way in cleans domains; a line that is still
    // no domain keeps the dialog open with nothing saved.
    const domainname::ListCleaning cleaned = domainname::cleanList(lines());
    // A single refused line aborts the save, and the message carries the refusal text.
    if (!cleaned.refused.isEmpty()) {
        toolkit::showMessage(QStringLiteral("域名列表未保存。") + cleaned.refusal());
        return;
    }
    // All or nothing: a failure leaves the stored list, and the box, as
    // they were.
    const QStringList wanted = cleaned.domains;
    QStringList saved;
    // The editor and button are locked before perform, so the lines cannot change mid-save.
    m_saving = true;
    mmo1->setReadOnly(true);
    btn1->setEnabled(false);
    btn1->setText(QStringLiteral("正在保存…"));
    // saved is read back from the store after the replace, so the model receives the store's own
    // form of the list.
    const QString failure = m_writer.perform([&wanted, &saved](ResultStore &store) {
        store.replaceDomains(wanted);
        saved = store.domains();
    });
    // The controls are unlocked whether the save failed or not.
    m_saving = false;
    mmo1->setReadOnly(false);
    btn1->setEnabled(true);
    btn1->setText(QStringLiteral("保存设置"));
    if (!failure.isEmpty()) {
        toolkit::showMessage(failure);
        return;
    }
    // The model is reloaded only on success. The dialog is accepted before any summary message, so
    // that message shows after the dialog has closed.
    m_domains.load(saved);
    accept();
    if (const QString said = cleaned.summary(); !said.isEmpty())
        toolkit::showMessage(said);
}

// Reached from the cancel button and the Escape key; while a save runs it does nothing.
void TForm2::reject()
{
    if (m_saving)
        return;
    if (lines() != m_shownLines) {
        const int choice = toolkit::ask(
            QStringLiteral("域名列表有未保存的修改。"),
            {QStringLiteral("保存"), QStringLiteral("放弃修改"), QStringLiteral("取消")});
        // Index 0 saves, 1 discards and 2 stays. Closing the question box returns the last index,
        // 2, so the dialog stays open.
        if (choice == 0) {
            // If the save is refused or fails, the dialog stays open with the edits.
            btn1Click(); // closes the dialog when the list is saved
            return;
        }
        if (choice != 1)
            return;
    }
    QDialog::reject();
}
