// The main window's menus (the list's and the chart's) and what their
// entries do beyond a view: a query or a history of a row, the page list,
// a retry of what was not obtained, the names tidied.
#include "MainWindow.h"

#include "MainWindowUi.h"
#include "Program.h"
#include "TeamStoreChoice.h"
#include "store/DomainTidy.h"
#include "ui/DomainBox.h"
#include "ui/NoticeStrip.h"
#include "ui/PageListDialog.h"
#include "ui/ResultsExporter.h"
#include "ui/ResultsModel.h"
#include "ui/Toolkit.h"
#include "ui/TrendChart.h"

#include <QComboBox>
#include <QMenu>
#include <QTableView>

void MainWindow::retryNotObtained()
{
    // While the program is busy nothing is marked or asked, so this path never starts a retry over
    // a running query.
    if (m_program.busy())
        return;
    // The choice reads the latest rows; the reader reads them off this
    // thread, and the choice is made when they come.
    m_retryWanted = true;
    requestOverview();
}

// Copy and CSV export are always offered; the row entries appear only when the click lands on a
// row, and the page list only while the coverage column is shown. Query, retry, tidy and
// team-store entries are disabled while busy, but history stays available because it only reads.
void MainWindow::showListMenu(const QPoint &at)
{
    const bool busy = m_program.busy();
    QMenu menu(this);
    const QModelIndex index = m_ui->resultsView->indexAt(at);
    menu.addAction(QStringLiteral("复制"), this,
                   toolkit::handler([this] { m_exporter->copyRows(); }));
    menu.addAction(QStringLiteral("导出CSV…"), this,
                   toolkit::handler([this] { m_exporter->exportCsv(this); }));
    if (index.isValid()) {
        // This is the row as the view shows it (filtered and sorted), which shownRow maps back to
        // a stored row when the action runs.
        const int row = index.row();
        menu.addSeparator();
        QAction *query = menu.addAction(QStringLiteral("查询此域名"), this,
                                        toolkit::handler([this, row] { queryRow(row); }));
        query->setEnabled(!busy);
        menu.addAction(QStringLiteral("查看历史"), this,
                       toolkit::handler([this, row] { historyOfRow(row); }));
        if (m_ui->resultsModel->coverageShown())
            menu.addAction(QStringLiteral("页面收录…"), this,
                           toolkit::handler([this, row] { pagesOfRow(row); }));
    }
    QAction *retry = menu.addAction(QStringLiteral("重查未取得的"), this,
                                    toolkit::handler([this] { retryNotObtained(); }));
    retry->setEnabled(!busy);
    menu.addSeparator();
    QAction *tidy = menu.addAction(QStringLiteral("整理域名名称…"), this,
                                   toolkit::handler([this] { tidyNames(); }));
    tidy->setEnabled(!busy);
    QAction *team =
        menu.addAction(QStringLiteral("打开团队数据库…"), this, toolkit::handler([this] {
                           // When a store is chosen the window closes, which passes through
                           // closeEvent and its question about rows not yet stored.
                           if (teamstorechoice::choose(this, m_program.options().storePath))
                               close();
                       }));
    team->setEnabled(!busy);
    // exec blocks until the menu closes, so the stack-held menu and its actions outlive every
    // handler it can trigger.
    menu.exec(m_ui->resultsView->viewport()->mapToGlobal(at));
}

// Nothing changes unless the plan has merges and the user picks the first choice; the overview is
// re-read only after the merge succeeds.
void MainWindow::tidyNames()
{
    // The names are read off this thread; the window answers meanwhile.
    const domaintidy::Plan plan = domaintidy::plan(m_program.storedNames());
    if (plan.merges.isEmpty()) {
        toolkit::showMessage(plan.text());
        return;
    }
    // Index 0 is "合并"; any other answer leaves the store untouched.
    if (toolkit::ask(plan.text(), {QStringLiteral("合并"), QStringLiteral("取消")}) != 0)
        return;
    // A non-empty text is the failure; on failure the overview is not re-read and no notice is
    // shown.
    if (const QString failure = m_program.tidyNames(plan); !failure.isEmpty()) {
        toolkit::showMessage(failure);
        return;
    }
    // Merged names change which domains the overview lists, so it is read afresh before the count
    // is announced.
    requestOverview();
    m_ui->noticeStrip->showNotice(QStringLiteral("已合并 %1 个名称。").arg(plan.merges.size()));
}

void MainWindow::showChartMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制图片"), this,
                   toolkit::handler([this] { m_exporter->copyChart(); }));
    menu.addAction(QStringLiteral("保存图片…"), this,
                   toolkit::handler([this] { m_exporter->saveChart(this); }));
    menu.exec(m_ui->trendChart->mapToGlobal(at));
}

// Fills the domain box with the row's domain and takes the same path as the query button; a row
// out of range does nothing.
void MainWindow::queryRow(int row)
{
    if (const HistoryRow *shown = shownRow(row)) {
        m_ui->domainBox->setEditText(shown->domain);
        onQueryClicked();
    }
}

void MainWindow::historyOfRow(int row)
{
    if (const HistoryRow *shown = shownRow(row)) {
        m_ui->domainBox->setEditText(shown->domain);
        onHistoryClicked();
    }
}

void MainWindow::pagesOfRow(int row)
{
    if (const HistoryRow *shown = shownRow(row))
        showPages(shown->domain);
}

// An empty domain opens nothing.
void MainWindow::showPages(const QString &d)
{
    if (!d.isEmpty())
        m_pageListDialog->showDomain(d);
}
