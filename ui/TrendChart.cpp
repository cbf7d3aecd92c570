/*
 * Draws a domain's daily figures as line series on a Qt chart. showDays turns the newest-first
 * rows within the range into points at x = days since the first shown day. Each unbroken run of
 * days becomes its own series, and for each day whose figure is missing it records a note that
 * says why. The first run of each line is made in the constructor and carries the legend entry;
 * later runs come from addRun and are removed by clearPoints, which every redraw calls first.
 * fitAxes then fits axes, labels and markers, and showEmpty centres a text in an empty plot.
 */
#include "TrendChart.h"

#include "AnswerNotes.h"
#include "TrendLines.h"
#include "store/ResultCells.h"

#include <QCategoryAxis>
#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace trendlines;

// The engine's index in LineEngines puts its line right after HomePlaceLine: the first engine
// listed gets HomePlaceLine + 1. An engine not listed gets 0.
int TrendChart::totalLine(Engine engine)
{
    for (int i = 0; i < int(LineEngines.size()); ++i) {
        if (LineEngines[std::size_t(i)] == engine)
            return HomePlaceLine + 1 + i;
    }
    return 0;
}

QString TrendChart::titleFor(int days)
{
    return QStringLiteral("最近%1日走势图").arg(days);
}

TrendChart::TrendChart(QWidget *parent) : QChartView(parent)
{
    auto *chart = new QChart(); // owned by the view from setChart on
    setChart(chart);
    chart->setTitle(titleFor(m_rangeDays));
    chart->setBackgroundBrush(QColor(0xE3, 0xEE, 0xFD));
    chart->setPlotAreaBackgroundVisible(false);
    chart->setLocalizeNumbers(true);
    // Localized numbers in the English locale group thousands with commas.
    chart->setLocale(QLocale(QLocale::English)); // thousands grouped: 1,234,567
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::NoRubberBand);
    // Hovering a point tells its date, series and value.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    QFont axisFont;
    axisFont.setPointSizeF(8);
    m_yAxis = new QValueAxis(chart);
    m_rightAxis = new QValueAxis(chart);
    m_pagesAxis = new QValueAxis(chart);
    // Whole-number labels and a 0..10 range until data is fitted.
    for (QValueAxis *axis : {m_yAxis, m_rightAxis, m_pagesAxis}) {
        axis->setLabelFormat(QStringLiteral("%.0f"));
        axis->setRange(0, 10);
        axis->setLabelsFont(axisFont);
    }
    m_rightAxis->setLabelsColor(QColor(0x55, 0x55, 0x55));
    m_pagesAxis->setLabelsColor(QColor::fromRgb(Looks[PagesLine].colour));
    m_pagesAxis->setLinePenColor(QColor::fromRgb(Looks[PagesLine].colour));
    // The right and pages axes stay hidden until placeLines puts lines on them.
    for (QValueAxis *axis : {m_rightAxis, m_pagesAxis}) {
        axis->setGridLineVisible(false);
        axis->setVisible(false);
    }
    m_xAxis = new QCategoryAxis(chart);
    m_xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Dates side by side only fit standing up.
    m_xAxis->setLabelsAngle(-90);
    QFont small = m_xAxis->labelsFont();
    small.setPointSizeF(7);
    m_xAxis->setLabelsFont(small);
    // A one-day x range, centred on 0, before any data.
    m_xAxis->setRange(-0.5, 0.5);
    chart->addAxis(m_yAxis, Qt::AlignLeft);
    chart->addAxis(m_rightAxis, Qt::AlignRight);
    chart->addAxis(m_pagesAxis, Qt::AlignRight);
    chart->addAxis(m_xAxis, Qt::AlignBottom);
    // Markers reach beyond a line's own area: a partial repaint leaves
    // pieces of them behind when the lines move.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);

    // m_series[p] is still null on this call, so addRun makes it the first run, which keeps its
    // legend entry.
    for (int p = 0; p < SeriesCount; ++p) {
        m_series[p] = addRun(p);
        setSeriesActive(p, Looks[p].active);
    }

    m_emptyText = new QGraphicsSimpleTextItem(chart);
    m_emptyText->setBrush(QColor(0x55, 0x55, 0x55));
    // The empty text is re-centred whenever the plot area moves or resizes.
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeEmptyText(); });
    showEmpty(QString(), NoDomainText);
}

QLineSeries *TrendChart::addRun(int position)
{
    auto *s = new QLineSeries(chart());
    s->setName(QString::fromUtf8(Looks[position].title));
    QPen pen(QColor::fromRgb(Looks[position].colour));
    pen.setWidth(Looks[position].width);
    s->setPen(pen);
    // Point markers, so that a day alone still shows.
    s->setPointsVisible(true);
    s->setMarkerSize(6);
    chart()->addSeries(s);
    s->attachAxis(m_xAxis);
    // The run is attached to the axis its line is read on now, so extra runs match the first.
    s->attachAxis(axis(m_axisOf[position]));
    // position is captured, so hovering any run of a line reports that line.
    connect(s, &QXYSeries::hovered, this, [this, position](const QPointF &point, bool entered) {
        showPointNote(position, point, entered);
    });
    // A non-null first run means this is a later run: its legend marker is hidden and it takes the
    // first run's visibility.
    if (m_series[position]) {
        // One legend entry a line: the first run's.
        for (QLegendMarker *marker : chart()->legend()->markers(s))
            marker->setVisible(false);
        s->setVisible(m_series[position]->isVisible());
        m_moreRuns[position].push_back(s);
    }
    return s;
}

QList<QLineSeries *> TrendChart::runs(int position) const
{
    QList<QLineSeries *> all{m_series[position]};
    all.append(QList<QLineSeries *>(m_moreRuns[position].begin(), m_moreRuns[position].end()));
    return all;
}

void TrendChart::clearPoints()
{
    for (int p = 0; p < SeriesCount; ++p) {
        for (QLineSeries *s : m_moreRuns[p]) {
            chart()->removeSeries(s);
            delete s; // handed back by removeSeries
        }
        m_moreRuns[p].clear();
        m_series[p]->clear();
        m_notes[p].clear();
    }
    // Category labels are the keys of a category axis, so each is removed by its label.
    for (const QString &label : m_xAxis->categoriesLabels())
        m_xAxis->remove(label);
    m_days = 0;
    m_labelStep = 0;
    m_firstDay = QDate();
    // An empty chart: whole-number ticks, nothing that looks like data.
    for (QValueAxis *axis : {m_yAxis, m_rightAxis, m_pagesAxis}) {
        axis->setTickType(QValueAxis::TicksFixed);
        axis->setRange(0, 10);
        axis->setTickCount(6);
    }
    m_rightAxis->setVisible(false);
    m_pagesAxis->setVisible(false);
    m_xAxis->setRange(-0.5, 0.5);
}

void TrendChart::setRangeDays(int days)
{
    m_rangeDays = days;
    // Only the title changes here; the points show the new range after the next showDays.
    chart()->setTitle(m_domain + titleFor(days));
}

void TrendChart::showEmpty(const QString &domain, const QString &text)
{
    clearPoints();
    m_domain = domain;
    chart()->setTitle(domain + titleFor(m_rangeDays));
    m_emptyText->setText(text);
    m_emptyText->setVisible(true);
    placeEmptyText();
    placeLines();
    // Runs taken out of the scene leave no trace behind.
    viewport()->update();
}

QString TrendChart::emptyText() const
{
    // Empty while the plot shows data.
    return m_emptyText->isVisible() ? m_emptyText->text() : QString();
}

void TrendChart::showDays(const QString &domain, const QList<HistoryRow> &newestFirst,
                          const QList<PageCoverage> &coverage)
{
    if (newestFirst.isEmpty()) {
        showEmpty(domain, QStringLiteral("%1 还没有查询记录").arg(domain));
        return;
    }
    clearPoints();
    m_domain = domain;
    chart()->setTitle(domain + titleFor(m_rangeDays));
    m_emptyText->setVisible(false);

    // The newest row's date is the last day, and from goes back range − 1 days. With 30 days and a
    // last day L, from is L − 29, so 30 calendar days are covered.
    const QDate last = newestFirst.first().searchtime.date();
    const QDate from = last.addDays(1 - m_rangeDays);
    QList<const HistoryRow *> shown; // oldest first
    // Reverse iteration puts the rows oldest first.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        if (it->searchtime.date() >= from)
            shown << &*it;
    }
    // shown is never empty, because the newest row always falls within the range. m_days counts
    // calendar days, including days with no row.
    m_firstDay = shown.first()->searchtime.date();
    m_days = int(m_firstDay.daysTo(last)) + 1;
    for (int p = 0; p < CountLines; ++p) {
        QLineSeries *run = nullptr;
        // Rows on days 0, 1 and 3 give points 0 and 1 in the first series, then 3 in a new run.
        int previous = -2;
        for (const HistoryRow *row : shown) {
            const int x = int(m_firstDay.daysTo(row->searchtime.date()));
            // With no answers for the row, the note says the figure could not be obtained;
            // otherwise it explains this line's answer.
            if (!drawn(*row, p)) {
                m_notes[p].insert(x, row->answers
                                         ? answernotes::note((*row->answers)[std::size_t(p)])
                                         : QStringLiteral("未能取得"));
                continue;
            }
            // A day without the figure ends the run; the next starts anew.
            if (!run)
                run = m_series[p];
            else if (x != previous + 1)
                run = addRun(p);
            run->append(x, double(row->result.count(p)));
            previous = x;
        }
    }
    for (const Engine e : LineEngines) {
        const int p = totalLine(e);
        const resultcells::EngineColumn total{e, IndexWindow::All};
        QLineSeries *run = nullptr;
        int previous = -2;
        for (const HistoryRow *row : shown) {
            const int x = int(m_firstDay.daysTo(row->searchtime.date()));
            // A figure can exist without being obtained, and then its answer supplies the note.
            const EngineFigures::Figure *figure = resultcells::figureOf(*row, total);
            if (!resultcells::obtained(*row, total)) {
                m_notes[p].insert(x, figure ? answernotes::note(figure->answer, e)
                                            : QStringLiteral("未能取得"));
                continue;
            }
            if (!run)
                run = m_series[p];
            else if (x != previous + 1)
                run = addRun(p);
            run->append(x, double(figure->count));
            previous = x;
        }
    }
    // The days the pages were counted, within the days drawn; a day
    // without a count ends the run, as above.
    QList<PageCoverage> counted;
    for (const PageCoverage &c : coverage) {
        // Page counts outside the drawn days are dropped and the rest are sorted by day, since the
        // input order is not relied on.
        if (c.day >= m_firstDay && c.day <= last)
            counted << c;
    }
    std::sort(counted.begin(), counted.end(),
              [](const PageCoverage &a, const PageCoverage &b) { return a.day < b.day; });
    QLineSeries *run = nullptr;
    int previous = -2;
    for (const PageCoverage &c : std::as_const(counted)) {
        const int x = int(m_firstDay.daysTo(c.day));
        if (!run)
            run = m_series[PagesLine];
        else if (x != previous + 1)
            run = addRun(PagesLine);
        run->append(x, double(c.indexed));
        previous = x;
    }
    // The axes are fitted only after every line has its points, since placement compares the
    // lines' highest values.
    fitAxes();
    viewport()->update();
}

QList<QPointF> TrendChart::points(int position) const
{
    QList<QPointF> all;
    for (const QLineSeries *s : runs(position))
        all.append(s->points());
    return all;
}

int TrendChart::runCount(int position) const
{
    // Zero when the first run is empty; otherwise the first run plus each later one.
    return m_series[position]->count() == 0 ? 0 : int(m_moreRuns[position].size()) + 1;
}

QString TrendChart::titleText() const
{
    return chart()->title();
}

QStringList TrendChart::xLabels() const
{
    return m_xAxis->categoriesLabels();
}

void TrendChart::setSeriesActive(int position, bool active)
{
    for (QLineSeries *s : runs(position))
        s->setVisible(active);
    // Only the first run has a legend marker to toggle.
    for (QLegendMarker *marker : chart()->legend()->markers(m_series[position]))
        marker->setVisible(active);
    // Showing or hiding a line changes the largest value shown, so lines may move between axes;
    // this is redone only while data is drawn.
    if (m_days > 0)
        placeLines();
}

bool TrendChart::seriesActive(int position) const
{
    return m_series[position]->isVisible();
}

bool TrendChart::onRightAxis(int position) const
{
    return m_axisOf[position] == RightAxis;
}

bool TrendChart::onPagesAxis() const
{
    return m_axisOf[PagesLine] == PagesAxis;
}

QString TrendChart::pointNote(int position, int index) const
{
    return m_notes[position].value(index);
}

void TrendChart::showPointNote(int position, const QPointF &point, bool entered)
{
    if (!entered) {
        QToolTip::hideText();
        return;
    }
    // The nearest day's own point, not the spot on the line.
    const int index = qRound(point.x());
    for (const QPointF &p : points(position)) {
        if (qRound(p.x()) != index)
            continue;
        const QString text = dayAt(index).toString(QStringLiteral("yyyy-MM-dd ")) +
                             QString::fromUtf8(Looks[position].title) + QStringLiteral("：") +
                             QLocale(QLocale::English).toString(qint64(p.y()));
        QToolTip::showText(QCursor::pos(), text, this);
        return;
    }
}
