#include "plot/plot_filter.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plot/device_pen.h"
#include "plot/eq_plot_host.h"
#include "plot/graph.h"

namespace {

// Band numbers in a font whose whole character cell (ascent plus descent)
// is 8 pixels high.
QFont MakeLabelFont()
{
    QFont font(QStringLiteral("Arial"));
    int size = 8;
    font.setPixelSize(size);
    while (size > 1 && QFontMetrics(font).height() > 8) font.setPixelSize(--size);
    return font;
}

bool ValidBand(int band) { return band >= 0 && band < kEqBandCount; }

}  // namespace

CPlotFilter::CPlotFilter(QWidget* parent)
    : QDialog(parent),
      backgroundBrush(QColor(255, 255, 224)),
      gridPen(QColor(190, 190, 190), 1),
      lightPen(QColor(220, 220, 220), 1),
      bandPen(QColor(0, 255, 153), 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin),
      totalPen(QColor(0, 0, 255), 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin),
      markerPen(QColor(0, 0, 255), 1),
      handleLinePen(QColor(0, 0, 0), 1),
      comparedPen(SeriesColour(0), 2, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin),
      labelFont(MakeLabelFont())
{
    // QDialog turns a plain widget flag into a dialog window; the plot is a
    // child area of the main window.
    setWindowFlags(Qt::Widget);
    // The paint covers every pixel: no background erase, so no flicker
    // while dragging.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // A chart, not the dialog its class would make it.
    UseChartAccessibility(this);
}

EqPlotHost* CPlotFilter::Host() const
{
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* host = dynamic_cast<EqPlotHost*>(w)) return host;
    }
    return nullptr;
}

void CPlotFilter::TakeGeometry(int width)
{
    pointsPerOctave = PlotPointsPerOctave(width);
    for (auto& curve : curves) curve.assign(static_cast<std::size_t>(std::max(width, 0)), 0.0f);
    gridColumns = ::GridColumns(pointsPerOctave);
    run.reserve(std::max(width, 0));
    layoutWidth = width;
}

const QImage& CPlotFilter::RenderOffscreen()
{
    if (width() != layoutWidth) TakeGeometry(width());
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (image.size() != pixels || image.devicePixelRatio() != ratio) {
        image = QImage(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
    }
    if (!image.isNull()) {
        QPainter painter(&image);
        PaintPlot(painter, Host());
    }
    return image;
}

void CPlotFilter::paintEvent(QPaintEvent*)
{
    RenderOffscreen();
    QPainter painter(this);
    painter.drawImage(0, 0, image);
    // On the window only: the off-screen picture is the plot alone.
    DrawGraphFocus(painter, this);
}

void CPlotFilter::ScalePens(qreal ratio)
{
    SetDeviceWidth(gridPen, 1, ratio);
    SetDeviceWidth(lightPen, 1, ratio);
    SetDeviceWidth(bandPen, 2, ratio);
    SetDeviceWidth(totalPen, 2, ratio);
    SetDeviceWidth(markerPen, 1, ratio);
    SetDeviceWidth(handleLinePen, 1, ratio);
    SetDeviceWidth(comparedPen, 2, ratio);
    penRatio = ratio;
}

void CPlotFilter::PaintPlot(QPainter& painter, const EqPlotHost* host)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (ratio != penRatio) ScalePens(ratio);
    const int w = layoutWidth;
    const int h = height();
    painter.fillRect(rect(), backgroundBrush);

    painter.setPen(gridPen);
    for (int i = 1; i <= 7; ++i) {
        const int y = i * h / 8;
        painter.drawLine(0, y, w, y);
    }
    for (int x : gridColumns) painter.drawLine(x, 0, x, h);
    painter.setPen(lightPen);
    painter.drawLine(gridColumns[kGrid125HzIndex], 0, gridColumns[kGrid125HzIndex], h);

    if (host == nullptr || w <= 0) return;

    const int y0 = ZeroDbY(h);
    const float k = DbScale(y0);
    const EqFilterBank& bank = host->FilterBank();
    const int selected = host->SelectedBand();
    // Under the current EQ, which stays readable on top of them.
    const std::vector<LegendEntry> legend = DrawCompared(painter, *host, k, y0, h);

    painter.setPen(bandPen);
    for (int b = 0; b < kEqBandCount; ++b) {
        ComputeResponse(bank, curves[b].data(), w, b, b + 1);
        if (b == selected) DrawCurve(painter, curves[b], k, y0, h);
    }
    painter.setPen(totalPen);
    ComputeResponse(bank, curves[kTotalCurve].data(), w, 0, kEqBandCount);
    DrawCurve(painter, curves[kTotalCurve], k, y0, h);

    // The selected band last, so that its marker and label lie on top.
    const int first = ValidBand(selected) ? selected + 1 : 0;
    painter.setFont(labelFont);
    for (int i = 0; i < kEqBandCount; ++i) {
        const int band = (first + i) % kEqBandCount;
        DrawMarker(painter, *host, band, band == selected, k, y0);
    }
    // Over the grid's top right, where an EQ rarely reaches.
    DrawLegend(painter, this, legend);
}

std::vector<LegendEntry> CPlotFilter::DrawCompared(QPainter& painter, const EqPlotHost& host, float k, int y0, int h)
{
    const std::vector<EqPlotOverlay> compared = host.ComparedColumns();
    if (compared.empty()) return {};
    comparedCurve.resize(static_cast<std::size_t>(layoutWidth));
    std::vector<LegendEntry> legend{{totalPen, QString::fromStdString(host.CurrentName())}};
    for (std::size_t i = 0; i < compared.size(); ++i) {
        comparedPen.setColor(SeriesColour(static_cast<int>(i)));
        painter.setPen(comparedPen);
        ComputeResponse(compared[i].bank, comparedCurve.data(), layoutWidth, 0, kEqBandCount);
        DrawCurve(painter, comparedCurve, k, y0, h);
        legend.push_back({comparedPen, QString::fromStdString(compared[i].name)});
    }
    return legend;
}

void CPlotFilter::DrawCurve(QPainter& painter, const std::vector<float>& values, float k, int y0, int h)
{
    // A curve leaving the plot is not drawn outside it and resumes from the
    // edge point where it comes back.
    run.clear();
    auto flush = [&] {
        if (run.size() >= 2) painter.drawPolyline(run);
        run.clear();
    };
    run.append(QPoint(0, CurveY(values[0], k, y0)));
    const int n = static_cast<int>(values.size());
    for (int i = 1; i < n; ++i) {
        const int y = CurveY(values[i], k, y0);
        if (y < 0) {
            flush();
            run.append(QPoint(i, 0));
        } else if (y > h - 1) {
            flush();
            run.append(QPoint(i, h - 1));
        } else {
            run.append(QPoint(i, y));
        }
    }
    flush();
}

void CPlotFilter::DrawMarker(QPainter& painter, const EqPlotHost& host, int band, bool selected, float k, int y0)
{
    const EqBandValues& values = host.BandValues();
    const int xb = std::clamp(FrequencyToX(values.frequency[band], pointsPerOctave), 0, layoutWidth - 1);
    const int yb = MarkerY(curves[band][xb], k, y0);

    painter.setBrush(Qt::white);
    if (selected && values.level[band] != 0.0f) {
        const int d = QHandleOffset(values.q[band]);
        painter.setPen(handleLinePen);
        painter.drawLine(xb - d, yb, xb + d, yb);
        painter.setPen(markerPen);
        // A 6-pixel circle on each side.
        painter.drawEllipse(QRect(xb - d - 3, yb - 3, 5, 5));
        painter.drawEllipse(QRect(xb + d - 3, yb - 3, 5, 5));
    }
    painter.setPen(markerPen);
    const QPoint diamond[4] = {{xb, yb + 5}, {xb + 5, yb}, {xb, yb - 5}, {xb - 5, yb}};
    painter.drawPolygon(diamond, 4);

    // Black number on an opaque white box, clipped to 27 x 27 pixels.
    const QString text = QString::number(band + 1);
    const QFontMetrics metrics(labelFont);
    const QRect limit(xb + 3, yb + 3, 27, 27);
    const QRect box =
        QRect(limit.topLeft(), QSize(metrics.horizontalAdvance(text), metrics.height())).intersected(limit);
    painter.fillRect(box, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void CPlotFilter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint press = event->position().toPoint();
    pressPosition = press;
    EqPlotHost* host = Host();
    const int w = layoutWidth;
    if (host == nullptr || w <= 0) return;

    const int y0 = ZeroDbY(height());
    const float k = DbScale(y0);
    const EqBandValues& values = host->BandValues();
    for (int b = 0; b < kEqBandCount; ++b) {
        const int unclamped = FrequencyToX(values.frequency[b], pointsPerOctave);
        const double spread = 125.0 / values.q[b];
        const int left = TruncPixel(static_cast<float>(unclamped - spread));
        const int right = TruncPixel(static_cast<float>(unclamped + spread));
        const int xb = std::clamp(unclamped, 0, w - 1);
        const int yb = PressMarkerY(curves[b][xb], k, y0);
        const bool onRow = std::abs(yb - press.y()) < 6;

        if (dragMode != kDragWidth && std::abs(xb - press.x()) < 10 && std::abs(yb - press.y()) < 10) {
            StartDrag(*host, kDragMove, b);
            return;
        }
        // Any band with a level has handles, drawn or not.
        if (values.level[b] != 0.0f &&
            ((std::abs(left - press.x()) < 6 && onRow) || (std::abs(right - press.x()) < 6 && onRow))) {
            StartDrag(*host, kDragWidth, b);
            return;
        }
    }
    // A press on nothing leaves even the drag state as it was.
}

void CPlotFilter::StartDrag(EqPlotHost& host, int mode, int band)
{
    dragging = true;
    dragMode = mode;
    host.SelectBandFromPlot(band);
    setCursor(mode == kDragMove ? Qt::SizeAllCursor : Qt::SizeHorCursor);
}

void CPlotFilter::mouseMoveEvent(QMouseEvent* event)
{
    // Only the left button, alone, without Shift or Ctrl, drags.
    if (event->buttons() != Qt::LeftButton || (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // The plot does not hold the mouse: moves beyond it are not its own.
    if (!rect().contains(at)) return;
    EqPlotHost* host = Host();
    if (host == nullptr || !IsLaidOut() || !dragging) return;
    const int selected = host->SelectedBand();
    if (!ValidBand(selected)) return;

    const EqBandValues& values = host->BandValues();
    const int y0 = ZeroDbY(height());
    const float k = DbScale(y0);
    const int centre = FrequencyToX(values.frequency[selected], pointsPerOctave);
    const float level = YToDb(at.y(), y0, k);

    if (dragMode == kDragMove) {
        host->ApplyDragEdit(static_cast<float>(XToFrequency(at.x(), pointsPerOctave)), level, kDragEditMove);
        setCursor(Qt::SizeAllCursor);
    } else if (dragMode == kDragWidth) {
        // The side of the centre where the press happened is "outward";
        // past the centre nothing changes.
        float d = static_cast<float>(centre >= pressPosition.x() ? centre - at.x() : at.x() - centre);
        const bool outward = d > 0.0f;
        if (d == 0.0f) d = 1.0f;
        if (values.level[selected] != 0.0f && outward) {
            host->ApplyDragEdit(HandleDistanceToQ(std::fabs(d)), level, kDragEditQ);
            setCursor(Qt::SizeHorCursor);
        }
    }
}

void CPlotFilter::keyPressEvent(QKeyEvent* event)
{
    EqPlotHost* host = Host();
    const int selected = host ? host->SelectedBand() : -1;
    int band = -1;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left: band = selected - 1; break;
    case Qt::Key_Down:
    case Qt::Key_Right: band = selected + 1; break;
    case Qt::Key_Home: band = 0; break;
    case Qt::Key_End: band = kEqBandCount - 1; break;
    default:
        // Not the dialog class's keys: Escape must not close the plot.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // At either end the band stays, as in the list.
    if (host && ValidBand(band) && band != selected) host->SelectBandFromPlot(band);
}

void CPlotFilter::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    unsetCursor();
    // The plot does not hold the mouse, so a release beyond it is not seen:
    // the drag goes on when the button is next down over the plot.
    if (!rect().contains(event->position().toPoint())) return;
    dragging = false;
    dragMode = kDragNone;
}
