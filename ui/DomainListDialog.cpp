/*
 * Edits the domain list as text, one domain per line, and saves it as a whole. Each showing fills
 * the editor from the list model and remembers those lines in m_shownLines, which both saving and
 * closing use as their base. Saving cleans the lines and replaces the stored list through the
 * Write callback only if the stored list still equals that base, then loads the model from what
 * the store holds. Importing only adds lines to the editor. While a write waits, m_saving keeps
 * out a second save and any close.
 */
#include "DomainListDialog.h"

#include "Toolkit.h"
#include "query/Codec.h"
#include "query/DomainListModel.h"
#include "query/DomainName.h"
#include "store/Store.h"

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

DomainListDialog::DomainListDialog(DomainListModel &domains, Write write, QWidget *parent)
    : QDialog(parent), m_domains(domains), m_write(std::move(write))
{
    setWindowTitle(QStringLiteral("编辑待查询域名列表"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(526, 312);

    m_domainListEdit = new QPlainTextEdit(this);
    m_domainListEdit->setObjectName(QStringLiteral("domainListEdit"));
    m_domainListEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_domainListEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_domainListEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_buttonPanel = new QFrame(this);
    m_buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    m_buttonPanel->setFrameShape(QFrame::StyledPanel);
    // The panel's children are placed at fixed positions, not by a layout, so its height is fixed
    // to hold them.
    m_buttonPanel->setFixedHeight(72);
    m_lineRuleLabel = new QLabel(
        QStringLiteral("每行只能填写一个域名，WWW和不带WWW的查询结果不同。"), m_buttonPanel);
    m_lineRuleLabel->setObjectName(QStringLiteral("lineRuleLabel"));
    m_lineRuleLabel->move(104, 8);
    m_slashRuleLabel =
        new QLabel(QStringLiteral("请不要填写\"http://\",\"\\\",\"/\""), m_buttonPanel);
    m_slashRuleLabel->setObjectName(QStringLiteral("slashRuleLabel"));
    m_slashRuleLabel->move(104, 24);
    m_saveButton = new QPushButton(QStringLiteral("保存设置"), m_buttonPanel);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setGeometry(229, 40, 75, 25);
    // Clicking a button leaves keyboard focus in the editor.
    m_saveButton->setFocusPolicy(Qt::NoFocus);
    connect(m_saveButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { saveList(); }));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), m_buttonPanel);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setGeometry(312, 40, 75, 25);
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    connect(m_cancelButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { reject(); }));
    m_importButton = new QPushButton(QStringLiteral("从文件导入…"), m_buttonPanel);
    m_importButton->setObjectName(QStringLiteral("importButton"));
    m_importButton->setGeometry(395, 40, 100, 25);
    m_importButton->setFocusPolicy(Qt::NoFocus);
    m_importButton->setToolTip(QStringLiteral("把文本文件中的域名（每行一个）加到列表末尾"));
    connect(m_importButton, &QPushButton::clicked, this, toolkit::handler([this](bool) {
                const QString path = QFileDialog::getOpenFileName(
                    this, QStringLiteral("从文件导入域名"), QDir::homePath(),
                    QStringLiteral("文本文件 (*.txt *.csv);;所有文件 (*)"));
                if (!path.isEmpty())
                    importFile(path);
            }));
    m_lineCount = new QLabel(m_buttonPanel);
    m_lineCount->setObjectName(QStringLiteral("lineCount"));
    m_lineCount->setGeometry(8, 44, 215, 17);
    connect(m_domainListEdit, &QPlainTextEdit::textChanged, this, [this] { showLineCount(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_domainListEdit, 1);
    layout->addWidget(m_buttonPanel);
}

void DomainListDialog::showEvent(QShowEvent *event)
{
    // Refilled on every showing, so edits dropped by closing do not come back on the next one.
    toolkit::guarded([this] { loadLines(); });
    QDialog::showEvent(event);
}

void DomainListDialog::loadLines()
{
    // Remembered as the base for the unsaved-edits check and for the conditional save.
    m_shownLines = m_domains.items();
    m_domainListEdit->setPlainText(m_shownLines.join(u'\n'));
    showLineCount();
}

void DomainListDialog::showLineCount()
{
    m_lineCount->setText(QStringLiteral("共 %1 行").arg(lines().size()));
}

bool DomainListDialog::importFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        toolkit::showMessage(QStringLiteral("无法读取 %1：%2").arg(path, file.errorString()));
        return false;
    }
    QByteArray bytes;
    if (const QString problem = domainname::readList(file, bytes); !problem.isEmpty()) {
        toolkit::showMessage(QStringLiteral("无法读取 %1：%2").arg(path, problem));
        return false;
    }
    // Decoded as UTF-8 first; on any invalid sequence the whole file is decoded as CP936 instead,
    // since GBK text with Chinese characters is rarely valid UTF-8, while plain ASCII reads the
    // same either way.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = codec::fromCp936(bytes);
    // Added to what the editor holds now, not to the stored list; nothing is saved until 保存设置.
    QStringList all = lines();
    all.append(domainLines(text));
    m_domainListEdit->setPlainText(all.join(u'\n'));
    m_domainListEdit->moveCursor(QTextCursor::End);
    return true;
}

QStringList DomainListDialog::lines() const
{
    return domainLines(m_domainListEdit->toPlainText());
}

void DomainListDialog::saveList()
{
    // The window keeps answering while m_write waits, so a second click can arrive during a save.
    if (m_saving)
        return;
    // Cleaned first, as every way in cleans domains; a line that is still
    // no domain keeps the dialog open with nothing saved.
    const domainname::ListCleaning cleaned = domainname::cleanList(lines());
    if (!cleaned.refused.isEmpty()) {
        toolkit::showMessage(QStringLiteral("域名列表未保存。") + cleaned.refusal());
        return;
    }
    // All or nothing: a failure leaves the stored list, and the box, as
    // they were.
    const QStringList wanted = cleaned.domains;
    QStringList saved;
    m_saving = true;
    // The editor is locked so that the lines being saved and the editor's lines cannot drift apart
    // during the wait.
    m_domainListEdit->setReadOnly(true);
    m_saveButton->setEnabled(false);
    m_saveButton->setText(QStringLiteral("正在保存…"));
    // Saved only over the list the dialog was filled with: someone else's
    // save meanwhile (another window, another machine) is never
    // overwritten unseen.
    const QStringList base = m_shownLines;
    bool changedMeanwhile = false;
    // The work captures locals by reference, which holds because m_write returns only after the
    // work has run.
    const QString failure = m_write([&](Store &store) {
        changedMeanwhile = !store.replaceDomainsIf(base, wanted);
        // Read in both outcomes: the new list on success, the other writer's list when the replace
        // was refused.
        saved = store.domains();
    });
    // Restored before any outcome is checked, so the dialog is usable again on every path out.
    m_saving = false;
    m_domainListEdit->setReadOnly(false);
    m_saveButton->setEnabled(true);
    m_saveButton->setText(QStringLiteral("保存设置"));
    if (!failure.isEmpty()) {
        toolkit::showMessage(failure);
        return;
    }
    // Loaded even when the save was refused, so the main window's list matches the store.
    m_domains.load(saved);
    if (changedMeanwhile) {
        // The other writer's list becomes the new base: opened with a,b while someone saved a,c, a
        // save of a,d is refused, the editor shows a,c, and the next save is compared with a,c.
        m_shownLines = saved;
        m_domainListEdit->setPlainText(saved.join(u'\n'));
        showLineCount();
        toolkit::showMessage(QStringLiteral("域名列表未保存：打开列表后，它已被其他人修改。"
                                            "现在显示的是新的列表，请在它上面修改后再保存。"));
        return;
    }
    accept();
    if (const QString said = cleaned.summary(); !said.isEmpty())
        toolkit::showMessage(said);
}

void DomainListDialog::reject()
{
    if (m_saving)
        return;
    // Compared as lines, so a trailing line break alone does not count as an edit.
    if (lines() != m_shownLines) {
        const int choice = toolkit::ask(
            QStringLiteral("域名列表有未保存的修改。"),
            {QStringLiteral("保存"), QStringLiteral("放弃修改"), QStringLiteral("取消")});
        // Answers follow the button order: 0 saves, 1 drops the edits, and anything else keeps the
        // dialog open; a save that is refused also leaves it open.
        if (choice == 0) {
            saveList(); // closes the dialog when the list is saved
            return;
        }
        if (choice != 1)
            return;
    }
    QDialog::reject();
}
