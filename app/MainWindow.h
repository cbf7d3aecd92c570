#pragma once

#include "core/StoreReader.h"
#include "store/HistoryRow.h"
#include "store/PageRecord.h"

#include <QHash>
#include <QWidget>

#include <memory>

namespace core {
struct StoredRow;
}

class AlertStrip;
class Program;
class ResultsExporter;
class RunStatus;
class SettingsDialog;
struct MainWindowUi;
class DomainListDialog;
class PageListDialog;

// The main window: the query controls, the banner, the results list, the
// progress gauge and the trend chart with its status bar. It shows what the
// program holds and passes the user's requests on; controls are found by
// their object names. It reaches the store only through the program's
// session: every read is done off its thread and told back (the overview,
// a domain's history, the day's alerts, the page list), every write goes
// through the session's writer.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // The program must be open.
    explicit MainWindow(Program &program, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Figures out of the window: clipboard, CSV, picture.
    const ResultsExporter &exporter() const { return *m_exporter; }

    // Views. The list shows the overview (every domain's latest row) for
    // the empty text, otherwise the days of domain `d` (read in the
    // background, shown when they come).
    void loadList(const QString &d);
    // The overview, read in the background: what the query runs use after
    // each completed domain.
    void requestOverview();
    bool overviewPending() const;
    // A domain's days asked for the list or the chart and not shown yet.
    bool historyPending() const;
    // Draws `d`'s days again, once read (a view: a failure is dropped).
    void refreshChart(const QString &d);
    // Shows the chart's lines as their check boxes say.
    void applyFigureChecks();

    // "重查未取得的": a batch over the listed domains whose latest row has
    // answers not obtained, in list order (read in the background first).
    void retryNotObtained();
    void queryRow(int row);     // "查询此域名"
    void historyOfRow(int row); // "查看历史"
    void pagesOfRow(int row);   // "页面收录…"
    // The page list of `d`, read afresh.
    void showPages(const QString &d);
    PageListDialog &pageList() const { return *m_pageListDialog; }
    // "整理域名名称…": names stored before domains were cleaned are merged
    // into the clean ones, once the user has seen what would change.
    void tidyNames();

    // Handlers.
    void onQueryClicked();
    void onBatchClicked();
    void onHistoryClicked();
    void onDomainListClicked();
    void onSettingsClicked();
    void onRowSelected(int row, bool selected);
    void onFigureCheckClicked();
    void onBannerLoaded();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Rows that could not be stored yet are not lost silently: the user
    // retries, discards them, or keeps the window open.
    void closeEvent(QCloseEvent *event) override;

private:
    // What a domain's days were asked for.
    enum class DaysFor
    {
        List,
        Chart
    };
    // Fills the window once it is built: the grid, the banner.
    void populate();
    void connectControls();
    void connectProgram();
    void connectReads();
    void showListMenu(const QPoint &at);
    void showChartMenu(const QPoint &at);
    void applyOverview(core::Overview overview);
    // A domain's days, as read: into the list, the chart, or both.
    void applyDays(const QString &d, const core::DomainDays &days);
    // Asks for `d`'s days for the list or the chart.
    void requestDays(const QString &d, DaysFor purpose);
    void daysFailed(const QString &d, const QString &text);
    // "另一个批量查询…正在使用这个数据库": the batch's lock is held.
    void showBatchLocked();
    // The coverage column, its chart line and the way to the page list:
    // shown while pages are checked or the store has coverage to show.
    void applyCoverageShown();
    void showStoredRow(const core::StoredRow &stored);
    // "总览（N 个域名，另有 M 个尚未查询）" or "<域名> 的历史（N 天）",
    // with how many rows a filter leaves, and the way back.
    void showHeading();
    // Over an overview with nothing in it, what to do first: add domains,
    // or query those saved.
    void showFirstSteps();
    void chartRangeChanged();
    // Draws the days of `d` within the chart's range (newest first, as the
    // history lists them).
    void drawChart(const QString &d, const core::DomainDays &days);
    // The engines listed beside Baidu, as the store's settings say: their
    // columns, chart lines and change choices.
    void applyEngines(const QHash<QString, QString> &stored);
    // The stored row behind a row of the list as shown; none out of range.
    const HistoryRow *shownRow(int row) const;
    void showFilter();

    Program &m_program;

    std::unique_ptr<MainWindowUi> m_ui; // the controls
    DomainListDialog *m_domainListDialog = nullptr;
    SettingsDialog *m_settingsDialog = nullptr;
    PageListDialog *m_pageListDialog = nullptr;

    std::unique_ptr<RunStatus> m_runStatus;
    std::unique_ptr<ResultsExporter> m_exporter;
    std::unique_ptr<AlertStrip> m_alerts;
    // Overview rows stored since the overview was last asked for: the
    // answer may have been read before them.
    QList<HistoryRow> m_storedSinceRequest;
    QString m_listDomain;  // the history the list shows; empty: the overview
    QString m_chartDomain; // the domain the chart shows
    // The domains whose days were asked last for the list and for the
    // chart: their answers are shown, those overtaken are not.
    QString m_listWanted;
    QString m_chartWanted;
    bool m_overviewFailureShown = false;
    bool m_retryWanted = false;     // the next overview read chooses a retry
    bool m_bannerSettled = false;   // the banner page's first load has ended
    bool m_bannerCollapsed = false; // ... and failed: its band is shut
    bool m_centred = false;
    bool m_pagesChecked = false;     // the setting `pages` is on
    bool m_storeHasCoverage = false; // some domain's pages were counted
};
