/*
 * Lists one domain's sitemap pages in a sortable table that can be filtered to the unindexed ones,
 * and copies, exports or pushes them. PageRows holds the records; a sort and filter proxy stands
 * between it and the view, so every shown row is mapped back through the proxy to its record.
 * Pages come through the Reader callback, whose answer may come later: it is matched against the
 * domain it was asked for and dropped once the dialog is gone. A push runs through the Pusher
 * callback, then rereads the pages, and m_pushing keeps a second push from starting meanwhile.
 */
#include "PageListDialog.h"

#include "PageRows.h"
#include "Toolkit.h"
#include "store/ExportFile.h"
#include "store/PageCells.h"
#include "store/ResultCells.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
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
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

PageListDialog::PageListDialog(Reader read, Pusher push, QWidget *parent)
    : QDialog(parent), m_read(std::move(read)), m_push(std::move(push))
{
    // Without a Pusher the push button is hidden for good.
    const bool canPush = bool(m_push);

    resize(820, 520);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("pageSummary"));
    m_unindexedBox = new QCheckBox(QStringLiteral("只看未收录"), this);
    m_unindexedBox->setObjectName(QStringLiteral("unindexedBox"));
    m_unindexedBox->setToolTip(QStringLiteral("只列出站点地图中未收录、未检查和未能查询的页面"));
    m_pushButton = new QPushButton(QStringLiteral("推送未收录页面"), this);
    m_pushButton->setObjectName(QStringLiteral("pushButton"));
    m_pushButton->setAutoDefault(false);
    // Enabled only by showSummary, once a read has said a push token exists.
    m_pushButton->setEnabled(false);
    m_pushButton->setVisible(canPush);

    m_rows = new PageRows(this);
    m_shown = new QSortFilterProxyModel(this);
    m_shown->setSourceModel(m_rows);
    // The filter matches the address column's FilterRole data against PageRows' mark for pages not
    // indexed.
    m_shown->setFilterRole(PageRows::FilterRole);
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
    // The state column gets 112 pixels, the others 86; the address column takes the rest.
    for (int c = pagecells::State; c < pagecells::ColumnCount; ++c)
        header->resizeSection(c, c == pagecells::State ? 112 : 86); // "已从网站地图移除" whole
    header->setHighlightSections(false);
    // No sort indicator, so enabling sorting leaves the rows in arranged order until a header is
    // clicked.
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

PageListDialog::~PageListDialog() = default;

void PageListDialog::showDomain(const QString &domain)
{
    // A different domain, ignoring case, clears the old rows and token at once, so they are not
    // shown under the new title while the read runs; a change of case alone keeps them.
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
    const QString domain = m_domain;
    // The domain is captured by value so the answer is matched to the domain asked for, not to
    // m_domain at answer time.
    m_read(domain, [self = QPointer<PageListDialog>(this), domain](core::PageRead read) {
        // The reader may answer after the dialog is gone.
        if (!self)
            return;
        // The busy count is taken back before the domain check, so a stale answer still balances
        // it.
        self->setBusy(false);
        self->applyRead(domain, std::move(read));
    });
}

void PageListDialog::applyRead(const QString &domain, core::PageRead read)
{
    if (domain.compare(m_domain, Qt::CaseInsensitive) != 0)
        return; // another domain was chosen meanwhile
    // On failure the rows from the last good read stay.
    if (!read.failure.isEmpty()) {
        m_status->setText(QStringLiteral("无法读取页面：") + read.failure);
        return;
    }
    m_rows->setPages(pagecells::arranged(std::move(read.pages)));
    m_hasToken = read.hasToken;
    // A push's status line is left standing until the push answers.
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
        // With the filter on, the number of rows actually listed is added.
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
    // A count, not a flag: a read and a push under way together leave it at 2, and each answer
    // takes one off.
    m_busy += busy ? 1 : -1;
}

void PageListDialog::setUnindexedOnly(bool only)
{
    // Called from the checkbox or directly: setChecked emits toggled, which calls here again with
    // the same value, and that second call finds the box already matching.
    if (m_unindexedBox->isChecked() != only)
        m_unindexedBox->setChecked(only); // comes back here through toggled
    m_shown->setFilterFixedString(only ? PageRows::notIndexedMark() : QString());
    showSummary();
}

QList<PageRecord> PageListDialog::shownPages() const
{
    QList<PageRecord> pages;
    // Walks the proxy's rows so the list has the view's sort order and filter.
    for (int r = 0; r < m_shown->rowCount(); ++r)
        pages << m_rows->pages()[m_shown->mapToSource(m_shown->index(r, 0)).row()];
    return pages;
}

QString PageListDialog::copyText() const
{
    QList<int> rows;
    // selectedRows gives proxy rows, as the view shows the proxy; they are sorted so rows copy in
    // view order, not in the order they were selected.
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    // Nothing selected copies every shown row.
    if (rows.isEmpty()) {
        for (int r = 0; r < m_shown->rowCount(); ++r)
            rows << r;
    }
    // A caption line comes first, tab-separated like the rows, with each field passed through
    // resultcells::forSheet; the text ends with a line break.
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
    // The domain and today's date as yyyy-MM-dd go into the name.
    return QStringLiteral("talvexa-%1-页面-%2.csv")
        .arg(m_domain, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

bool PageListDialog::saveCsvTo(const QString &path) const
{
    // Writes shownPages, so the filter and sort in force apply to the file.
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
    // The button's state alone is not relied on.
    if (m_pushing || m_domain.isEmpty() || !m_hasToken)
        return;
    m_pushing = true;
    setBusy(true);
    m_pushButton->setEnabled(false);
    m_status->setText(QStringLiteral("正在推送 %1 的未收录页面…").arg(m_domain));
    // The QPointer lets the answer do nothing when the dialog has been destroyed before the push
    // ends.
    m_push(m_domain, [self = QPointer<PageListDialog>(this)](const QString &report) {
        if (!self)
            return;
        self->m_pushing = false;
        self->setBusy(false);
        // The pages' push days changed: read before telling, so that the
        // list behind the box shows them.
        self->reload();
        toolkit::showMessage(report);
    });
}

void PageListDialog::showMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制"), this, toolkit::handler([this] { copyRows(); }));
    menu.addAction(QStringLiteral("导出CSV…"), this, toolkit::handler([this] { saveCsv(); }));
    // customContextMenuRequested gives the point in viewport coordinates, hence the viewport's
    // mapping; exec blocks until the menu closes.
    menu.exec(m_view->viewport()->mapToGlobal(at));
}

bool PageListDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+C copies rows, not the one cell the view would copy.
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        toolkit::guarded([this] { copyRows(); });
        // Returning true consumes the key so the view's own copy does not also run.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
