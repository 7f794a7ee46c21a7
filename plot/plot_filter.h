#pragma once
// The EQ plot: the modelled response of the current column's eight bands,
// with a diamond marker per band and, for the selected band, two Q handles.
// Dragging a marker moves its band (frequency and level); dragging a Q
// handle changes the band's Q. The plot owns no band values: it reads them
// from its host (the main dialog) and edits them only through
// EqPlotHost::ApplyDragEdit.
//
// Columns chosen for comparison (EqPlotHost::ComparedColumns) are drawn
// under the current EQ, one dashed pen each (SeriesColour), with a legend.
//
// A dialog-class window used as a child widget (Qt::Widget). With the
// keyboard focus, the arrow keys choose the band as the EQ Number list
// does: Up and Left the one before, Down and Right the one after, Home the
// first, End the last.

#include <QBrush>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QPolygon>
#include <array>
#include <vector>

#include "plot/eq_filter_bank.h"
#include "plot/graph.h"
#include "plot/plot_mapping.h"

class EqPlotHost;

class CPlotFilter : public QDialog {
    Q_OBJECT

public:
    enum : int { kDragNone = 0, kDragWidth = 1, kDragMove = 2 };

    explicit CPlotFilter(QWidget* parent = nullptr);

    // Paints the whole plot into the off-screen image (laying it out first
    // if this is the first paint) and returns that image.
    const QImage& RenderOffscreen();

    // Layout, taken on the first paint (again only if the width changes, so
    // that the curve buffers always match the drawn width).
    bool IsLaidOut() const { return layoutWidth >= 0; }
    float PointsPerOctave() const { return pointsPerOctave; }
    const std::array<int, kGridLineCount>& GridColumns() const { return gridColumns; }
    // dB per pixel column of the last paint: 0..7 single bands, 8 all bands.
    const std::vector<float>& CurveBuffer(int index) const { return curves.at(index); }

    bool Dragging() const { return dragging; }
    int DragMode() const { return dragMode; }
    QPoint PressPosition() const { return pressPosition; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr int kCurveCount = kEqBandCount + 1;
    static constexpr int kTotalCurve = kEqBandCount;

    EqPlotHost* Host() const;
    void TakeGeometry(int width);
    void ScalePens(qreal ratio);
    void PaintPlot(QPainter& painter, const EqPlotHost* host);
    void DrawCurve(QPainter& painter, const std::vector<float>& values, float k, int y0, int h);
    // The compared columns' curves; returns the legend that names every
    // curve (empty when there are none).
    std::vector<LegendEntry> DrawCompared(QPainter& painter, const EqPlotHost& host, float k, int y0, int h);
    void DrawMarker(QPainter& painter, const EqPlotHost& host, int band, bool selected, float k, int y0);
    void StartDrag(EqPlotHost& host, int mode, int band);

    QBrush backgroundBrush;
    QPen gridPen;
    QPen lightPen;
    QPen bandPen;
    QPen totalPen;
    QPen markerPen;
    QPen handleLinePen;
    QPen comparedPen;  // its colour set for each compared column
    QPoint pressPosition;
    std::array<std::vector<float>, kCurveCount> curves;
    std::array<int, kGridLineCount> gridColumns{};
    bool dragging = false;
    int dragMode = kDragNone;
    float pointsPerOctave = 0.0f;
    QFont labelFont;
    qreal penRatio = 0;  // the device pixel ratio the pens are set for

    int layoutWidth = -1;
    QImage image;  // the off-screen bitmap, kept between paints
    QPolygon run;  // reused between paints
    std::vector<float> comparedCurve;
};
