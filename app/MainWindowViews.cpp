// The main window's views: the list (the overview or a domain's history),
// its heading, the chart and the columns the settings show. Every store
// read is asked of the session's reader and shown when it is told back.
#include "MainWindow.h"

#include "AlertStrip.h"
#include "MainWindowUi.h"
#include "Program.h"
#include "WindowMemory.h"
#include "query/ClientSettings.h"
#include "query/DateTime.h"
#include "store/RetryChoice.h"
#include "ui/NoticeStrip.h"
#include "ui/ResultsModel.h"
#include "ui/Toolkit.h"
#include "ui/TrendChart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>

#include <algorithm>
#include <utility>

void MainWindow::showStoredRow(const core::StoredRow &stored)
{
    m_alerts->showRowAlerts(stored.alerts);
    // The overview changes by its one row. A history being read stays
    // open: another domain's row leaves it as it is (the overview is read
    // afresh when the user goes back to it), its own domain's shows in it.
    const auto isStored = [&stored](const QString &domain) {
        return !domain.isEmpty() && domain.compare(stored.row.domain, Qt::CaseInsensitive) == 0;
    };
    if (stored.overview && overviewPending())
        m_storedSinceRequest << *stored.overview;
    if (m_listDomain.isEmpty()) {
        if (stored.overview && m_ui->resultsModel->putRow(*stored.overview))
            showHeading();
        if (isStored(m_chartDomain))
            refreshChart(m_chartDomain);
    } else if (isStored(m_listDomain)) {
        loadList(m_listDomain); // its chart with it
    }
}

void MainWindow::loadList(const QString &d)
{
    // What the user asked for now wins over an overview still being read.
    m_program.reads().discardOverview();
    m_retryWanted = false;
    if (d.isEmpty()) {
        // Every saved domain's latest row: read off this thread.
        requestOverview();
        return;
    }
    try {
        m_ui->resultsModel->clear();
    } catch (...) {
        toolkit::showMessage(QStringLiteral("清空出错"));
    }
    m_listDomain = d;
    showHeading();
    requestDays(d, DaysFor::List);
}

void MainWindow::requestDays(const QString &d, DaysFor purpose)
{
    (purpose == DaysFor::List ? m_listWanted : m_chartWanted) = d;
    // The engines' figures are read only where their columns are shown.
    m_program.reads().requestHistory(d, !m_ui->resultsModel->engines().isEmpty(),
                                     m_ui->resultsModel->coverageShown());
}

bool MainWindow::historyPending() const
{
    return m_program.reads().historyPending();
}

void MainWindow::applyDays(const QString &d, const core::DomainDays &days)
{
    // Days asked for before the newest wish are shown by nobody.
    if (d == m_listWanted) {
        m_listWanted.clear();
        if (d != m_listDomain || days.rows.isEmpty())
            return;
        // Each figure shown is the latest obtained (that day, for a
        // history): a later failed attempt hides none. A history's days
        // are the chart's too: read once, drawn from the same.
        if (m_chartWanted == d)
            m_chartWanted.clear();
        drawChart(d, days);
        m_ui->resultsModel->setDayCoverage(days.coverage);
        m_ui->resultsModel->setRows(days.rows);
        showHeading();
    } else if (d == m_chartWanted) {
        m_chartWanted.clear();
        drawChart(d, days);
    }
}

void MainWindow::daysFailed(const QString &d, const QString &text)
{
    // The chart is a view: a failure to draw it is not reported; the
    // list's is.
    if (d == m_chartWanted)
        m_chartWanted.clear();
    if (d == m_listWanted) {
        m_listWanted.clear();
        toolkit::showMessage(text);
    }
}

void MainWindow::showHeading()
{
    const bool overview = m_listDomain.isEmpty();
    const QString unit = overview ? QStringLiteral("个") : QStringLiteral("天");
    QStringList counts{QStringLiteral("%1 %2%3")
                           .arg(m_ui->resultsModel->rowCount())
                           .arg(unit, overview ? QStringLiteral("域名") : QString())};
    if (overview) {
        // The overview has a row for every saved domain with one.
        QSet<QString> shown;
        for (const HistoryRow &row : m_ui->resultsModel->rows())
            shown.insert(row.domain.toLower());
        const QStringList saved = m_program.domains().items();
        const auto waiting =
            std::count_if(saved.cbegin(), saved.cend(),
                          [&shown](const QString &d) { return !shown.contains(d.toLower()); });
        if (waiting > 0)
            counts << QStringLiteral("另有 %1 个尚未查询").arg(waiting);
    }
    if (!m_ui->filterBox->text().isEmpty())
        counts << QStringLiteral("筛选出 %1 %2").arg(m_ui->shownRows->rowCount()).arg(unit);
    m_ui->listTitle->setText(
        (overview ? QStringLiteral("总览") : QStringLiteral("%1 的历史").arg(m_listDomain)) +
        QStringLiteral("（") + counts.join(QStringLiteral("，")) + QStringLiteral("）"));
    m_ui->backButton->setVisible(!overview);
    m_ui->pagesButton->setVisible(!overview && m_ui->resultsModel->coverageShown());
    showFirstSteps();
}

void MainWindow::showFirstSteps()
{
    // Only an overview that has nothing to show, once it has been read.
    QString note;
    if (m_listDomain.isEmpty() && m_ui->resultsModel->rowCount() == 0) {
        const qsizetype saved = m_program.domains().items().size();
        if (saved == 0)
            note = QStringLiteral("还没有域名：点上方的“域名列表”添加要查询的域名，"
                                  "或在“选择/输入域名”框中输入一个域名后点“查询”。");
        else if (!overviewPending())
            note = QStringLiteral("已保存 %1 个域名，还没有查询结果：点“批量查询”逐个查询，"
                                  "或选择一个域名后点“查询”。")
                       .arg(saved);
    }
    m_ui->emptyListNote->setText(note);
    m_ui->emptyListNote->setVisible(!note.isEmpty());
}

void MainWindow::chartRangeChanged()
{
    m_ui->trendChart->setRangeDays(m_ui->chartRange->currentData().toInt());
    if (!m_chartDomain.isEmpty())
        refreshChart(m_chartDomain);
}

void MainWindow::requestOverview()
{
    m_storedSinceRequest.clear();
    m_listWanted.clear(); // a history still being read is not shown
    m_program.reads().requestOverview(datetime::now().date());
}

bool MainWindow::overviewPending() const
{
    return m_program.reads().overviewPending();
}

void MainWindow::applyOverview(core::Overview overview)
{
    m_overviewFailureShown = false;
    if (!overview.coverage.isEmpty() && !m_storeHasCoverage) {
        m_storeHasCoverage = true;
        applyCoverageShown();
    }
    if (m_retryWanted) {
        m_retryWanted = false;
        const QStringList domains =
            retrychoice::domainsNotObtained(overview.rows, m_program.domains().items());
        if (domains.isEmpty())
            m_ui->noticeStrip->showNotice(QStringLiteral("列表中没有未取得结果的域名。"));
        else if (m_program.startBatchOf(domains) == core::Session::BatchStart::Locked)
            showBatchLocked();
    }
    m_listDomain.clear();
    m_ui->resultsModel->clear();
    m_ui->resultsModel->setCoverage(overview.coverage);
    if (!overview.rows.isEmpty() || !m_storedSinceRequest.isEmpty()) {
        m_ui->trendChart->showEmpty(QString(), TrendChart::NoDomainText);
        m_ui->resultsModel->setRows(std::move(overview.rows));
    }
    for (const HistoryRow &row : std::exchange(m_storedSinceRequest, {}))
        m_ui->resultsModel->putRow(row);
    showHeading();
    m_alerts->showDay(std::move(overview.alerts));
}

void MainWindow::refreshChart(const QString &d)
{
    if (!d.isEmpty())
        requestDays(d, DaysFor::Chart);
}

void MainWindow::drawChart(const QString &d, const core::DomainDays &days)
{
    m_ui->trendChart->showDays(d, days.rows, days.coverage);
    m_chartDomain = d;
    applyFigureChecks();
}

void MainWindow::applyFigureChecks()
{
    for (int p = 0; p < TrendChart::SeriesCount; ++p) {
        try {
            // An engine no longer listed draws no line, whatever its tick.
            const QCheckBox *box = m_ui->figureChecks[std::size_t(p)];
            const bool listed = p < 6 || !box->isHidden();
            m_ui->trendChart->setSeriesActive(p, listed && box->isChecked());
        } catch (...) {
        }
    }
}

void MainWindow::applyEngines(const QHash<QString, QString> &stored)
{
    const QList<Engine> engines = settings::fromValues(stored).otherEngines();
    m_pagesChecked = stored.value(QStringLiteral("pages")) == u"yes";
    m_ui->resultsModel->setEngines(engines);
    m_ui->showEngines(engines);
    const int chosen = m_ui->changeEngineBox->findData(int(windowmemory::changeEngine()));
    m_ui->changeEngineBox->setCurrentIndex(qMax(0, chosen));
    m_ui->resultsModel->setChangeEngine(Engine(m_ui->changeEngineBox->currentData().toInt()));
    applyCoverageShown();
}

void MainWindow::applyCoverageShown()
{
    const bool shown = m_pagesChecked || m_storeHasCoverage;
    m_ui->resultsModel->setCoverageShown(shown);
    m_ui->showCoverage(shown);
    m_ui->pagesButton->setVisible(shown && !m_listDomain.isEmpty());
    applyFigureChecks();
}
