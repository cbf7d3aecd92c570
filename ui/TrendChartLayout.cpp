// The trend chart's layout: its axes fitted to the days and lines shown,
// the lines placed on their axes, the day labels thinned out to fit, the
// markers sized.
#include "TrendChart.h"

#include "TrendLines.h"

#include <QCategoryAxis>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace trendlines;

namespace {

QImage dot(const QColor &colour)
{
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return image;
}

void fitRange(QValueAxis *axis, double low, double high, double plotHeight)
{
    const bool empty = low > high;
    if (empty) {
        low = 0;
        high = 10;
    }
    if (high - low < 10)
        high = low + 10;
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(qMin(0.0, low), high * 1.05);
    axis->applyNiceNumbers();
    // A point on the bottom line (a zero) keeps its whole marker: the axis
    // reaches a little below, its ticks staying where the nice numbers put
    // them.
    const double from = axis->min();
    const double to = axis->max();
    const int ticks = axis->tickCount();
    if (empty || ticks < 2 || plotHeight <= MarkerRoom * 2)
        return;
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(from);
    axis->setTickInterval((to - from) / (ticks - 1));
    axis->setRange(from - (to - from) * MarkerRoom / (plotHeight - MarkerRoom), to);
}

} // namespace

void TrendChart::fitAxes()
{
    fitDays();
    placeLines();
    placeLabels();
    sizeMarkers();
}

void TrendChart::fitDays()
{
    // Half a day, or room for a marker where days are narrower.
    const double margin = qMax(0.5, MarkerRoom * qMax(1, m_days) / qMax(1, plotWidth()));
    m_xAxis->setStartValue(-margin);
    m_xAxis->setRange(-margin, qMax(0.5, m_days - 1 + margin));
}

QValueAxis *TrendChart::axis(Axis which) const
{
    switch (which) {
    case RightAxis:
        return m_rightAxis;
    case PagesAxis:
        return m_pagesAxis;
    case LeftAxis:
        break;
    }
    return m_yAxis;
}

void TrendChart::placeLines()
{
    std::array<double, SeriesCount> high{};
    double top = 0;
    for (int p = 0; p < SeriesCount; ++p) {
        high[p] = -1;
        if (p == HomePlaceLine || !seriesActive(p))
            continue;
        for (const QPointF &point : points(p))
            high[p] = qMax(high[p], point.y());
        top = qMax(top, high[p]);
    }
    std::array<Axis, SeriesCount> axisOf{};
    double rightTop = 0; // the highest of the right axis's lines but the pages
    for (int p = 0; p < SeriesCount; ++p) {
        if (p == HomePlaceLine || high[p] < 0 || high[p] >= top * RightAxisShare)
            continue;
        axisOf[p] = RightAxis;
        if (p != PagesLine)
            rightTop = qMax(rightTop, high[p]);
    }
    // Beside the engines' totals on the right the pages would lie flat (or
    // flatten them): they are read on an axis of their own then.
    const double pages = high[PagesLine];
    if (axisOf[PagesLine] == RightAxis && rightTop > 0 &&
        (pages < rightTop * RightAxisShare || rightTop < pages * RightAxisShare))
        axisOf[PagesLine] = PagesAxis;

    std::array<double, 3> low{};
    std::array<double, 3> highest{};
    std::array<bool, 3> used{};
    low.fill(std::numeric_limits<double>::max());
    highest.fill(std::numeric_limits<double>::lowest());
    for (int p = 0; p < SeriesCount; ++p) {
        if (p == HomePlaceLine)
            continue;
        const Axis a = axisOf[p];
        if (a != m_axisOf[p]) {
            for (QLineSeries *s : runs(p)) {
                s->detachAxis(axis(m_axisOf[p]));
                s->attachAxis(axis(a));
            }
            m_axisOf[p] = a;
            const QString where = a == RightAxis   ? QStringLiteral("（右轴）")
                                  : a == PagesAxis ? QStringLiteral("（紫色刻度）")
                                                   : QString();
            m_series[p]->setName(QString::fromUtf8(Looks[p].title) + where);
        }
        if (high[p] < 0)
            continue;
        used[a] = true;
        for (const QPointF &point : points(p)) {
            low[a] = qMin(low[a], point.y());
            highest[a] = qMax(highest[a], point.y());
        }
    }
    // Before the first layout the chart's first height stands in.
    const double plotHeight = chart()->plotArea().height() > 0 ? chart()->plotArea().height() : 180;
    for (const Axis a : {LeftAxis, RightAxis, PagesAxis})
        fitRange(axis(a), low[a], highest[a], plotHeight);
    m_rightAxis->setVisible(used[RightAxis]);
    m_pagesAxis->setVisible(used[PagesAxis]);
}

int TrendChart::plotWidth() const
{
    // The legend and the axes take about this much of the width; before
    // the first layout the window's default width stands in.
    return qMax(width(), 640) - 190;
}

int TrendChart::labelStep() const
{
    // Standing labels need about 14 pixels each; lying ones the width of
    // the longest, with the year, or it is cut short.
    if (m_days * 14 <= plotWidth())
        return 1;
    const int wide =
        QFontMetrics(m_xAxis->labelsFont()).horizontalAdvance(QStringLiteral("0000-00-00")) + 16;
    const int fit = qMax(2, plotWidth() / qMax(60, wide));
    return qMax(1, (m_days + fit - 1) / fit);
}

void TrendChart::placeLabels()
{
    for (const QString &label : m_xAxis->categoriesLabels())
        m_xAxis->remove(label);
    m_labelStep = labelStep();
    // A label a day fits standing up; thinned out, lying labels read
    // better (standing ones get cut short between sparse categories).
    m_xAxis->setLabelsAngle(m_labelStep == 1 ? -90 : 0);
    int year = 0;
    for (int x = 0; x < m_days; x += m_labelStep) {
        const QDate day = dayAt(x);
        // The year where it starts and where it changes.
        const bool withYear = day.year() != year;
        year = day.year();
        m_xAxis->append(
            day.toString(withYear ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd")), x);
    }
}

void TrendChart::sizeMarkers()
{
    // Markers no wider than the room between two days.
    const double room = double(plotWidth()) / qMax(1, m_days);
    const double size = qBound(0.0, room * 0.6, 6.0);
    for (int p = 0; p < SeriesCount; ++p) {
        for (QLineSeries *s : runs(p)) {
            // A day alone between gaps has no line: its marker shows it.
            const bool alone = s->count() == 1;
            s->setPointsVisible(alone || size >= 3);
            s->setMarkerSize(alone ? qMax(size, 6.0) : size);
            // Without a line the item has no shape to hover; a drawn
            // marker gives it one.
            s->setLightMarker(alone ? dot(s->color()) : QImage());
        }
    }
}

void TrendChart::placeEmptyText()
{
    const QRectF area = chart()->plotArea();
    const QRectF text = m_emptyText->boundingRect();
    m_emptyText->setPos(area.center() - QPointF(text.width() / 2, text.height() / 2));
}

void TrendChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    if (m_days == 0)
        return;
    fitDays();
    if (labelStep() != m_labelStep)
        placeLabels();
    sizeMarkers();
}
