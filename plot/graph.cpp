#include "plot/graph.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "plot/device_pen.h"
#include "plot/eq_filter_bank.h"
#include "plot/graph_host.h"

namespace {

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
    static const bool installed = (QAccessible::installFactory(ChartFactory), true);
    (void)installed;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(graph);
    if (iface && iface->role() != QAccessible::Chart)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void DrawGraphFocus(QPainter& painter, QWidget* graph)
{
    if (!graph->hasFocus()) return;
    QStyleOptionFocusRect option;
    option.initFrom(graph);
    option.rect = graph->rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = graph->palette().color(QPalette::Base);
    graph->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, graph);
}

CGraph::CGraph(QWidget* parent)
    : QWidget(parent),
      backgroundBrush_(QColor(255, 255, 224)),
      gridPen_(QColor(190, 190, 190), 1),
      curvePen_(QColor(0, 0, 255), 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin),
      predictedPen_(PredictedColour(), 2, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin)
{
    // The paint covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    run_.reserve(kMeasuredShownCount);
    setFocusPolicy(Qt::StrongFocus);
    UseChartAccessibility(this);
}

GraphHost* CGraph::Host() const
{
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* host = dynamic_cast<GraphHost*>(w)) return host;
    }
    return nullptr;
}

void CGraph::TakeGeometry(int width)
{
    pointsPerOctave_ = GraphPointsPerOctave(width);
    gridColumns_ = ::GridColumns(pointsPerOctave_);
    if (!IsLaidOut()) frequencyTable_ = MeasuredFrequencyTable();
    layoutWidth_ = width;
}

void CGraph::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    if (w != layoutWidth_) TakeGeometry(w);

    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (ratio != penRatio_) {
        SetDeviceWidth(gridPen_, 1, ratio);
        SetDeviceWidth(curvePen_, 2, ratio);
        SetDeviceWidth(predictedPen_, 2, ratio);
        penRatio_ = ratio;
    }
    painter.fillRect(rect(), backgroundBrush_);

    painter.setPen(gridPen_);
    for (int k : kGraphGridLevels) {
        const int y = GraphGridY(k, h);
        painter.drawLine(0, y, w, y);
    }
    for (int x : gridColumns_) painter.drawLine(x, 0, x, h);

    if (const GraphHost* host = Host()) {
        DrawCurve(painter, *host, h);
        if (showPredicted_) DrawPredicted(painter, *host, h);
    }
    DrawGraphFocus(painter, this);
}

void CGraph::SetShowPredicted(bool show)
{
    if (show == showPredicted_) return;
    showPredicted_ = show;
    update();
}

void CGraph::DrawCurve(QPainter& painter, const GraphHost& host, int h)
{
    const std::span<const float> levels = host.MeasuredResponse();
    const int shown = std::clamp(static_cast<int>(levels.size()) - kMeasuredFirstShown, 0, kMeasuredShownCount);
    painter.setPen(curvePen_);
    DrawLevels(painter, shown, h, [&](int j, float& v) {
        v = levels[kMeasuredFirstShown + j];
        return true;
    });
}

void CGraph::DrawPredicted(QPainter& painter, const GraphHost& host, int h)
{
    const EqFilterBank* model = host.PredictionModel();
    if (model == nullptr) return;
    const std::span<const float> levels = host.MeasuredResponse();
    const int shown = std::clamp(static_cast<int>(levels.size()) - kMeasuredFirstShown, 0, kMeasuredShownCount);
    // The EQ at the measured points' own frequencies, not at the pixels.
    std::array<float, kMeasuredShownCount> gain;
    ComputeResponseAt(*model, frequencyTable_.data(), gain.data(), shown, 0, kEqBandCount);
    painter.setPen(predictedPen_);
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
    run_.clear();
    auto flush = [&] {
        if (run_.size() >= 2) painter.drawPolyline(run_);
        run_.clear();
    };
    bool first = true;
    for (int j = 0; j < shown; ++j) {
        float v = 0.0f;
        if (!levelAt(j, v)) {
            flush();
            first = true;
            continue;
        }
        const int x = GraphPointX(frequencyTable_[j], pointsPerOctave_);
        const int y = GraphLevelY(v, h);
        if (first) {
            run_.append(QPoint(x, std::clamp(y, 0, h)));
            first = false;
        } else if (y < 0) {
            flush();
            run_.append(QPoint(x, 0));
        } else {
            run_.append(QPoint(x, std::min(y, h - 1)));
        }
    }
    flush();
}
