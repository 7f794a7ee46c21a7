/*
 * Paints the measured-response graph and holds helpers both graphs share: chart accessibility,
 * series colours, the legend box and the focus frame. On each paint CGraph lays itself out again
 * if the width changed, resets its pens for the device pixel ratio, and fills and grids the area.
 * It then asks the nearest GraphHost ancestor for the seats, the measured response and the
 * prediction model. The extra seats are drawn first, then the first seat, then the legend and the
 * focus frame. DrawCurve and DrawPredicted both go through DrawLevels, which maps the frequency
 * table to pixels and breaks the line where needed.
 */
#include "plot/graph.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "plot/device_pen.h"
#include "plot/eq_filter_bank.h"
#include "plot/graph_host.h"

namespace {

// Qt calls installed factories with the object's class name. Returning nullptr for any other class
// lets Qt make its usual interface.
QAccessibleInterface* ChartFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && (className == QLatin1String("CGraph") || className == QLatin1String("CPlotFilter")))
        return new QAccessibleWidget(widget, QAccessible::Chart);
    return nullptr;
}

}  // namespace

void UseChartAccessibility(QWidget* graph)
{
    // A function-local static is set up once, so the factory is installed only once however many
    // graphs are built.
    static const bool installed = (QAccessible::installFactory(ChartFactory), true);
    (void)installed;
    // Deleting the cached interface of another role makes Qt's next query go through the factory.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(graph);
    if (iface && iface->role() != QAccessible::Chart)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

QColor SeriesColour(int i)
{
    static const QColor kColours[] = {QColor(200, 0, 0),   QColor(0, 130, 0),  QColor(150, 0, 170),
                                      QColor(0, 140, 160), QColor(140, 90, 0), QColor(220, 0, 140),
                                      QColor(100, 100, 0), QColor(180, 120, 0)};
    constexpr int n = static_cast<int>(std::size(kColours));
    // The double modulo keeps negative i in range: i = -1 with n = 8 gives -1 + 8 = 7, and i = 9
    // gives 1.
    return kColours[((i % n) + n) % n];
}

void DrawLegend(QPainter& painter, QWidget* graph, std::span<const LegendEntry> entries)
{
    if (entries.empty()) return;
    const QFontMetrics metrics(graph->font());
    constexpr int kSample = 24, kPad = 4, kGap = 6;
    int textWidth = 0;
    for (const LegendEntry& e : entries) textWidth = std::max(textWidth, metrics.horizontalAdvance(e.text));
    const int lineHeight = metrics.height();
    // The width is padding, sample, gap, the widest text and padding. The height is one font line
    // per entry plus padding: three entries at 16 px give 4 + 48 + 4 = 56.
    const QSize size(kPad + kSample + kGap + textWidth + kPad, kPad + lineHeight * int(entries.size()) + kPad);
    const QRect box(graph->width() - size.width() - kPad, kPad, size.width(), size.height());
    // save and restore leave the caller's pen, brush and font as they were.
    painter.save();
    painter.setPen(QPen(QColor(160, 160, 160), 1));
    painter.setBrush(Qt::white);
    // Shrinking by one pixel keeps the one-pixel outline inside the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setFont(graph->font());
    int y = box.top() + kPad;
    for (const LegendEntry& e : entries) {
        const int mid = y + lineHeight / 2;
        painter.setPen(e.pen);
        painter.drawLine(box.left() + kPad, mid, box.left() + kPad + kSample, mid);
        painter.setPen(Qt::black);
        painter.drawText(QRect(box.left() + kPad + kSample + kGap, y, textWidth, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, e.text);
        y += lineHeight;
    }
    painter.restore();
}

void DrawGraphFocus(QPainter& painter, QWidget* graph)
{
    if (!graph->hasFocus()) return;
    QStyleOptionFocusRect option;
    option.initFrom(graph);
    // The frame is inset one pixel and given the Base colour as its background for the style to
    // draw against.
    option.rect = graph->rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = graph->palette().color(QPalette::Base);
    graph->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, graph);
}

CGraph::CGraph(QWidget* parent)
    : QWidget(parent),
      backgroundBrush(QColor(255, 255, 224)),
      gridPen(QColor(190, 190, 190), 1),
      curvePen(QColor(0, 0, 255), 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin),
      predictedPen(PredictedColour(), 2, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin),
      seatPen(SeriesColour(0), 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin)
{
    // The paint covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Reserving the most points a run can hold keeps painting from reallocating.
    run.reserve(kMeasuredShownCount);
    setFocusPolicy(Qt::StrongFocus);
    UseChartAccessibility(this);
}

GraphHost* CGraph::Host() const
{
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        // The nearest ancestor that is a GraphHost is used. With none, only the grid and focus
        // frame are drawn.
        if (auto* host = dynamic_cast<GraphHost*>(w)) return host;
    }
    return nullptr;
}

void CGraph::TakeGeometry(int width)
{
    pointsPerOctave = GraphPointsPerOctave(width);
    gridColumns = ::GridColumns(pointsPerOctave);
    // The frequency table is built only on the first layout, while layoutWidth is still -1. A
    // later width change recomputes only the spacing and grid columns.
    if (!IsLaidOut()) frequencyTable = MeasuredFrequencyTable();
    layoutWidth = width;
}

void CGraph::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    if (w != layoutWidth) TakeGeometry(w);

    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatioF();
    // penRatio starts at 0, so the first paint always sets device widths, and a move to a screen
    // with another ratio sets them again.
    if (ratio != penRatio) {
        SetDeviceWidth(gridPen, 1, ratio);
        SetDeviceWidth(curvePen, 2, ratio);
        SetDeviceWidth(predictedPen, 2, ratio);
        SetDeviceWidth(seatPen, 2, ratio);
        penRatio = ratio;
    }
    painter.fillRect(rect(), backgroundBrush);

    painter.setPen(gridPen);
    for (int k : kGraphGridLevels) {
        const int y = GraphGridY(k, h);
        painter.drawLine(0, y, w, y);
    }
    for (int x : gridColumns) painter.drawLine(x, 0, x, h);

    if (const GraphHost* host = Host()) {
        // The other seats first, so that the first seat's curves lie on top.
        const std::vector<GraphSeat> seats = host->ExtraSeats();
        std::vector<LegendEntry> legend;
        // The legend appears only with extra seats; the first seat's entries come first although
        // its curve is drawn last.
        if (!seats.empty()) {
            legend.push_back({curvePen, QString::fromStdString(host->FirstSeatName())});
            if (showPredicted && host->PredictionModel())
                legend.push_back({predictedPen, tr("%1, predicted").arg(legend.front().text)});
        }
        for (std::size_t i = 0; i < seats.size(); ++i) {
            seatPen.setColor(SeriesColour(static_cast<int>(i)));
            // The same pen serves every seat, so its style goes back to solid after the last
            // seat's dashed prediction.
            seatPen.setStyle(Qt::SolidLine);
            DrawCurve(painter, seats[i].measured, seatPen, h);
            legend.push_back({seatPen, QString::fromStdString(seats[i].name)});
            if (showPredicted && host->PredictionModel()) {
                seatPen.setStyle(Qt::DashLine);
                DrawPredicted(painter, *host, seats[i].measured, seatPen, h);
                legend.push_back({seatPen, tr("%1, predicted").arg(QString::fromStdString(seats[i].name))});
            }
        }
        // The first seat is drawn after the others so it lies on top. DrawPredicted draws nothing
        // without a model, and DrawLegend draws nothing for an empty list.
        DrawCurve(painter, host->MeasuredResponse(), curvePen, h);
        if (showPredicted) DrawPredicted(painter, *host, host->MeasuredResponse(), predictedPen, h);
        DrawLegend(painter, this, legend);
    }
    DrawGraphFocus(painter, this);
}

void CGraph::SetShowPredicted(bool show)
{
    if (show == showPredicted) return;
    showPredicted = show;
    update();
}

void CGraph::DrawCurve(QPainter& painter, std::span<const float> levels, const QPen& pen, int h)
{
    // shown counts the levels from kMeasuredFirstShown on, at most kMeasuredShownCount and 0 for a
    // shorter span. With kMeasuredFirstShown + 10 levels, 10 points are drawn.
    const int shown = std::clamp(static_cast<int>(levels.size()) - kMeasuredFirstShown, 0, kMeasuredShownCount);
    painter.setPen(pen);
    DrawLevels(painter, shown, h, [&](int j, float& v) {
        v = levels[kMeasuredFirstShown + j];
        return true;
    });
}

void CGraph::DrawPredicted(QPainter& painter, const GraphHost& host, std::span<const float> levels, const QPen& pen,
                           int h)
{
    const EqFilterBank* model = host.PredictionModel();
    if (model == nullptr) return;
    const int shown = std::clamp(static_cast<int>(levels.size()) - kMeasuredFirstShown, 0, kMeasuredShownCount);
    // The EQ at the measured points' own frequencies, not at the pixels.
    std::array<float, kMeasuredShownCount> gain;
    // Gain j belongs to frequencyTable[j] and level kMeasuredFirstShown + j, over all kEqBandCount
    // bands.
    ComputeResponseAt(*model, frequencyTable.data(), gain.data(), shown, 0, kEqBandCount);
    painter.setPen(pen);
    DrawLevels(painter, shown, h, [&](int j, float& v) {
        const float measured = levels[kMeasuredFirstShown + j];
        // Only where something was measured: above the -100 dB floor.
        if (!(measured > -100.0f)) return false;
        v = measured + gain[j];
        return true;
    });
}

template <typename LevelAt> void CGraph::DrawLevels(QPainter& painter, int shown, int h, LevelAt levelAt)
{
    // Runs of joined points; a level above the top line breaks the line.
    run.clear();
    auto flush = [&] {
        if (run.size() >= 2) painter.drawPolyline(run);
        run.clear();
    };
    bool first = true;
    for (int j = 0; j < shown; ++j) {
        float v = 0.0f;
        if (!levelAt(j, v)) {
            flush();
            first = true;
            continue;
        }
        const int x = GraphPointX(frequencyTable[j], pointsPerOctave);
        const int y = GraphLevelY(v, h);
        // While a level stays above the top, each point flushes a run of one, which draws nothing.
        // When the level comes back, the line starts from the top edge at the last point that was
        // above it.
        if (first) {
            run.append(QPoint(x, std::clamp(y, 0, h)));
            first = false;
        } else if (y < 0) {
            flush();
            run.append(QPoint(x, 0));
        } else {
            run.append(QPoint(x, std::min(y, h - 1)));
        }
    }
    flush();
}
