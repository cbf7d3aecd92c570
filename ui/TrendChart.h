#pragma once

#include "store/HistoryRow.h"
#include "store/PageRecord.h"

#include <QChartView>
#include <QDate>
#include <QHash>
#include <QStringList>

#include <array>
#include <vector>

class QCategoryAxis;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

// The trend chart of one domain: six line series (total, day, week, month,
// year, backlinks), the never-fed home page position and the other
// engines' totals (360's, Sogou's) and the pages indexed of those in the
// domain's sitemaps, one point a day
// at x = days since the first day shown. A day without the figure leaves
// a gap in its line: each run of days is a series of its own, and the
// first run's series carries the legend entry.
class TrendChart : public QChartView
{
    Q_OBJECT
public:
    static constexpr int SeriesCount = 10;
    // The pages indexed (PageCoverage), the last line.
    static constexpr int PagesLine = 9;
    // The line of an engine's total (So360, Sogou); Baidu's is line 0.
    static int totalLine(Engine engine);
    // The ranges offered, in days.
    static constexpr std::array<int, 3> Ranges = {30, 90, 365};
    static QString titleFor(int days);
    // What an empty chart says when no domain is chosen.
    static inline const QString NoDomainText =
        QStringLiteral("选中列表中的一行，或输入域名后点“历史记录”，这里画出它的走势");

    explicit TrendChart(QWidget *parent = nullptr);

    // How many days back from a domain's newest row are drawn.
    void setRangeDays(int days);
    int rangeDays() const { return m_rangeDays; }

    // Draws `domain`'s days within the range, from its days newest first
    // (as the history lists them), and its page coverage on those days.
    // Without any day, the plot is empty and says so.
    void showDays(const QString &domain, const QList<HistoryRow> &newestFirst,
                  const QList<PageCoverage> &coverage = {});
    // An empty plot with a title of its own and a text that says why.
    void showEmpty(const QString &domain, const QString &text);
    QString domain() const { return m_domain; }
    QString emptyText() const;

    // The series with the legend entry of a line (its first run of days).
    QLineSeries *series(int position) const { return m_series[position]; }
    // Every drawn point of a line, over all its runs, left to right.
    QList<QPointF> points(int position) const;
    // How many runs a line is drawn in: one more for every gap.
    int runCount(int position) const;

    QString titleText() const;
    QStringList xLabels() const;
    // The day at x = index.
    QDate dayAt(int index) const { return m_firstDay.addDays(index); }
    // Shown or hidden, in the plot and in the legend; the points stay.
    void setSeriesActive(int position, bool active);
    bool seriesActive(int position) const;
    // Lines far smaller than the largest shown one are read on the right
    // axis, so that they do not lie flat on zero.
    bool onRightAxis(int position) const;
    // The pages indexed, far smaller (or larger) than the engines' totals
    // read on the right, are read on an axis of their own, in their colour.
    bool onPagesAxis() const;

    // Why the figure of a line at x = index is missing (empty when it is
    // drawn).
    QString pointNote(int position, int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void clearPoints();
    QLineSeries *addRun(int position);
    QList<QLineSeries *> runs(int position) const;
    void fitAxes();
    void placeLines();
    void placeLabels();
    int labelStep() const;
    void placeEmptyText();
    void sizeMarkers();
    int plotWidth() const;
    void showPointNote(int position, const QPointF &point, bool entered);

    std::array<QLineSeries *, SeriesCount> m_series{};
    // The runs after the first, by line; owned by the chart.
    std::array<std::vector<QLineSeries *>, SeriesCount> m_moreRuns;
    std::array<QHash<int, QString>, SeriesCount> m_notes;
    // The axis each line is read on.
    enum Axis
    {
        LeftAxis,
        RightAxis,
        PagesAxis
    };
    std::array<Axis, SeriesCount> m_axisOf{};
    QValueAxis *axis(Axis which) const;
    // The days' axis, with room beside the first and last day for their
    // markers.
    void fitDays();
    QValueAxis *m_yAxis = nullptr;
    QValueAxis *m_rightAxis = nullptr;
    QValueAxis *m_pagesAxis = nullptr;
    QCategoryAxis *m_xAxis = nullptr;
    QGraphicsSimpleTextItem *m_emptyText = nullptr;
    QString m_domain;
    QDate m_firstDay;
    int m_days = 0; // x runs over 0 .. m_days - 1
    int m_labelStep = 0;
    int m_rangeDays = 30;
};
