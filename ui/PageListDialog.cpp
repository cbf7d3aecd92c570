#include "PageListDialog.h"

#include "Toolkit.h"
#include "query/ClientSettings.h"
#include "store/ExportFile.h"
#include "store/PageCells.h"
#include "store/ResultCells.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// What the filter matches on: the pages not known to be indexed.
constexpr int FilterRole = Qt::UserRole + 1;
const QString NotIndexedMark = QStringLiteral("not-indexed");

const QString TokenName = QStringLiteral("push.baidu.token");

// The token pushes go with, as the command line's push takes it: empty
// when not set or not acceptable.
QString tokenOf(const QHash<QString, QString> &stored)
{
    const QString token = stored.value(TokenName);
    return settings::problem(TokenName, token).isEmpty() ? token : QString();
}

} // namespace

// The reading and pushing side: its own connection, opened on first use,
// used only on the dialog's thread.
class PageListDialog::Worker : public QObject
{
public:
    Worker(StoreOpener open, Pusher push) : m_open(std::move(open)), m_push(std::move(push)) {}

    Read read(const QString &domain)
    {
        Read read;
        try {
            Store &s = store();
            read.pages = s.pages(domain);
            read.hasToken = !tokenOf(s.settings()).isEmpty();
        } catch (const std::exception &e) {
            // Opened anew next time: a server that ended the session is
            // asked again then.
            m_store.reset();
            read.failure = QString::fromUtf8(e.what());
        }
        return read;
    }

    QString push(const QString &domain)
    {
        try {
            Store &s = store();
            // The token as it is now: it may have been set since the list
            // was read.
            const QString token = tokenOf(s.settings());
            if (token.isEmpty())
                return QStringLiteral("未设置百度推送密钥，没有推送。");
            return m_push(s, domain, token);
        } catch (const std::exception &e) {
            m_store.reset();
            return QStringLiteral("推送失败：") + QString::fromUtf8(e.what());
        }
    }

private:
    Store &store()
    {
        if (!m_store)
            m_store = m_open();
        return *m_store;
    }

    StoreOpener m_open;
    Pusher m_push;
    std::unique_ptr<Store> m_store;
};

// The pages read last, a row each.
class PageListDialog::Rows : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setPages(QList<PageRecord> pages)
    {
        beginResetModel();
        m_pages = std::move(pages);
        endResetModel();
    }
    const QList<PageRecord> &pages() const { return m_pages; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_pages.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : pagecells::ColumnCount;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_pages.size())
            return {};
        const PageRecord &page = m_pages[index.row()];
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole:
            return pagecells::cells(page).value(column);
        case FilterRole:
            return pagecells::unindexed(page) ? NotIndexedMark : QString();
        case Qt::ToolTipRole:
            return toolTip(page, column);
        case Qt::ForegroundRole:
            // Pages the sitemaps no longer list are kept, greyed out.
            if (!page.inSitemap)
                return QColor(0x80, 0x80, 0x80);
            if (column == pagecells::State && page.state == PageState::NotIndexed)
                return QColor(0xB0, 0x00, 0x20);
            if (column == pagecells::State && page.state == PageState::Indexed)
                return QColor(0x1B, 0x7F, 0x2A);
            return {};
        case Qt::TextAlignmentRole:
            return int((column == pagecells::Address ? Qt::AlignLeft : Qt::AlignHCenter) |
                       Qt::AlignVCenter);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return pagecells::captions().value(section);
        return {};
    }

private:
    static QVariant toolTip(const PageRecord &page, int column)
    {
        QString text;
        if (column == pagecells::Address)
            text = pagecells::cells(page).value(pagecells::Address);
        else if (column == pagecells::State && !page.inSitemap)
            // What the last check found stays known, out of the counts.
            text = QStringLiteral("最后一次检查：") + pagecells::stateWord(page.state);
        else if (column == pagecells::State && pagecells::droppedOut(page))
            // When it dropped out: the last day it was seen and the check
            // that no longer found it.
            text = QStringLiteral("曾收录（%1 至 %2），%3 检查时已查不到")
                       .arg(page.firstIndexed.toString(Qt::ISODate),
                            page.lastIndexed.toString(Qt::ISODate),
                            page.checkedAt.date().toString(Qt::ISODate));
        else if (column == pagecells::State)
            text = page.detail;
        else if (column == pagecells::Checked && page.checkedAt.isValid())
            text = page.checkedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        else if (column == pagecells::Pushed && page.pushedAt.isValid())
            text = page.pushedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm ")) + page.pushResult;
        if (!page.inSitemap)
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                    QStringLiteral("站点地图中已没有这个页面");
        return text.isEmpty() ? QVariant() : QVariant(text);
    }

    QList<PageRecord> m_pages;
};

PageListDialog::PageListDialog(StoreOpener open, Pusher push, QWidget *parent) : QDialog(parent)
{
    const bool canPush = bool(push);
    m_worker = new Worker(std::move(open), std::move(push)); // released with the thread
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("pages"));
    m_thread.start();

    resize(820, 520);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("pageSummary"));
    m_unindexedBox = new QCheckBox(QStringLiteral("只看未收录"), this);
    m_unindexedBox->setObjectName(QStringLiteral("unindexedBox"));
    m_unindexedBox->setToolTip(QStringLiteral("只列出站点地图中未收录、未检查和未能查询的页面"));
    m_pushButton = new QPushButton(QStringLiteral("推送未收录页面"), this);
    m_pushButton->setObjectName(QStringLiteral("pushButton"));
    m_pushButton->setAutoDefault(false);
    m_pushButton->setEnabled(false);
    m_pushButton->setVisible(canPush);

    m_rows = new Rows(this);
    m_shown = new QSortFilterProxyModel(this);
    m_shown->setSourceModel(m_rows);
    m_shown->setFilterRole(FilterRole);
    m_shown->setFilterKeyColumn(pagecells::Address);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("pageView"));
    m_view->setModel(m_shown);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(22);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionResizeMode(pagecells::Address, QHeaderView::Stretch);
    for (int c = pagecells::State; c < pagecells::ColumnCount; ++c)
        header->resizeSection(c, c == pagecells::State ? 112 : 86); // "已从网站地图移除" whole
    header->setHighlightSections(false);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->installEventFilter(this);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("pageStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_saveButton = new QPushButton(QStringLiteral("导出CSV…"), this);
    m_saveButton->setObjectName(QStringLiteral("savePagesButton"));
    m_saveButton->setAutoDefault(false);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);

    auto *top = new QHBoxLayout;
    top->addWidget(m_summary, 1);
    top->addWidget(m_unindexedBox);
    top->addWidget(m_pushButton);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_saveButton);
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);

    connect(m_unindexedBox, &QCheckBox::toggled, this,
            toolkit::handler([this](bool only) { setUnindexedOnly(only); }));
    connect(m_pushButton, &QPushButton::clicked, this,
            toolkit::handler([this] { pushUnindexed(); }));
    connect(m_saveButton, &QPushButton::clicked, this, toolkit::handler([this] { saveCsv(); }));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showMenu(at); });
}

PageListDialog::~PageListDialog()
{
    // A push under way ends first: its pages' fates are stored.
    m_thread.quit();
    m_thread.wait();
}

void PageListDialog::showDomain(const QString &domain)
{
    if (domain.compare(m_domain, Qt::CaseInsensitive) != 0) {
        m_rows->setPages({});
        m_hasToken = false;
    }
    m_domain = domain;
    setWindowTitle(QStringLiteral("%1 的页面收录").arg(domain));
    reload();
    show();
    raise();
    activateWindow();
}

void PageListDialog::reload()
{
    if (m_domain.isEmpty())
        return;
    setBusy(true);
    m_status->setText(QStringLiteral("正在读取页面…"));
    Worker *worker = m_worker;
    const QString domain = m_domain;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, domain] {
            Read read = worker->read(domain);
            QMetaObject::invokeMethod(
                this,
                [this, domain, read = std::move(read)]() mutable {
                    setBusy(false);
                    applyRead(domain, std::move(read));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void PageListDialog::applyRead(const QString &domain, Read read)
{
    if (domain.compare(m_domain, Qt::CaseInsensitive) != 0)
        return; // another domain was chosen meanwhile
    if (!read.failure.isEmpty()) {
        m_status->setText(QStringLiteral("无法读取页面：") + read.failure);
        return;
    }
    m_rows->setPages(pagecells::arranged(std::move(read.pages)));
    m_hasToken = read.hasToken;
    if (!m_pushing)
        m_status->clear();
    showSummary();
}

void PageListDialog::showSummary()
{
    const QList<PageRecord> &pages = m_rows->pages();
    if (pages.isEmpty()) {
        m_summary->setText(
            QStringLiteral("还没有页面：在“设置…”中打开“页面收录检查”后，查询时会读取站点地图"));
    } else {
        // The pages the sitemaps list, as the overview counts them; those
        // they no longer list apart.
        const pagecells::Counts counted = pagecells::counts(pages);
        QString text = QStringLiteral("共 %1 个页面，已收录 %2 个，未收录 %3 个")
                           .arg(counted.listed)
                           .arg(counted.indexed)
                           .arg(counted.notIndexed);
        if (counted.droppedOut > 0)
            text += QStringLiteral("（其中 %1 个曾收录后掉出）").arg(counted.droppedOut);
        if (counted.gone > 0)
            text += QStringLiteral("；另有 %1 个已从网站地图移除").arg(counted.gone);
        if (m_unindexedBox->isChecked())
            text += QStringLiteral("（列出 %1 个）").arg(m_shown->rowCount());
        m_summary->setText(text);
    }
    m_pushButton->setEnabled(m_hasToken && !m_pushing);
    m_pushButton->setToolTip(
        m_hasToken ? QStringLiteral("把站点地图中未收录的页面推送给百度（每个站点每天的配额有限）")
                   : QStringLiteral("未设置百度推送密钥：在“设置…”中填写“百度推送密钥”后才能推送"));
}

void PageListDialog::setBusy(bool busy)
{
    m_busy += busy ? 1 : -1;
}

void PageListDialog::setUnindexedOnly(bool only)
{
    if (m_unindexedBox->isChecked() != only)
        m_unindexedBox->setChecked(only); // comes back here through toggled
    m_shown->setFilterFixedString(only ? NotIndexedMark : QString());
    showSummary();
}

QList<PageRecord> PageListDialog::shownPages() const
{
    QList<PageRecord> pages;
    for (int r = 0; r < m_shown->rowCount(); ++r)
        pages << m_rows->pages()[m_shown->mapToSource(m_shown->index(r, 0)).row()];
    return pages;
}

QString PageListDialog::copyText() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty()) {
        for (int r = 0; r < m_shown->rowCount(); ++r)
            rows << r;
    }
    QStringList lines{pagecells::captions().join(u'\t')};
    for (const int r : std::as_const(rows)) {
        QStringList fields =
            pagecells::cells(m_rows->pages()[m_shown->mapToSource(m_shown->index(r, 0)).row()]);
        for (QString &field : fields)
            field = resultcells::forSheet(field);
        lines << fields.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

void PageListDialog::copyRows() const
{
    QApplication::clipboard()->setText(copyText());
}

QString PageListDialog::defaultCsvName() const
{
    return QStringLiteral("talvexa-%1-页面-%2.csv")
        .arg(m_domain, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

bool PageListDialog::saveCsvTo(const QString &path) const
{
    const QString problem = exportfile::write(path, pagecells::csvFile(shownPages()));
    if (problem.isEmpty())
        return true;
    toolkit::showMessage(QStringLiteral("无法写入 %1：%2").arg(path, problem));
    return false;
}

void PageListDialog::saveCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出CSV"),
                                                      QDir::home().filePath(defaultCsvName()),
                                                      QStringLiteral("CSV 文件 (*.csv)"));
    if (!path.isEmpty())
        saveCsvTo(path);
}

void PageListDialog::pushUnindexed()
{
    if (m_pushing || m_domain.isEmpty() || !m_hasToken)
        return;
    m_pushing = true;
    setBusy(true);
    m_pushButton->setEnabled(false);
    m_status->setText(QStringLiteral("正在推送 %1 的未收录页面…").arg(m_domain));
    Worker *worker = m_worker;
    const QString domain = m_domain;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, domain] {
            const QString report = worker->push(domain);
            QMetaObject::invokeMethod(
                this,
                [this, report] {
                    m_pushing = false;
                    setBusy(false);
                    // The pages' push days changed: read before telling, so
                    // that the list behind the box shows them.
                    reload();
                    toolkit::showMessage(report);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void PageListDialog::showMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制"), this, toolkit::handler([this] { copyRows(); }));
    menu.addAction(QStringLiteral("导出CSV…"), this, toolkit::handler([this] { saveCsv(); }));
    menu.exec(m_view->viewport()->mapToGlobal(at));
}

bool PageListDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+C copies rows, not the one cell the view would copy.
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        toolkit::guarded([this] { copyRows(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
