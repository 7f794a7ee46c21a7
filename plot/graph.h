#pragma once
// The measured-response graph: the levels that the subwoofer measured in a
// live run, as one line over the 15..200 Hz axis and a 25 dB level span.
// It only displays; the axis labels are the main dialog's own statics.
//
// Both graphs take the keyboard focus in the tab order, show it with a
// focus frame, and answer assistive technology as a chart: their owner
// gives each its name and the description of what it shows.

#include <QBrush>
#include <QPen>
#include <QPolygon>
#include <QString>
#include <QWidget>
#include <array>
#include <span>

#include "plot/plot_mapping.h"

class GraphHost;
class QPainter;

// Has a graph (CGraph, CPlotFilter) answer assistive technology as a chart,
// also when Qt made an interface for it while it was being built.
void UseChartAccessibility(QWidget* graph);
// The focus frame, drawn over what the graph painted when it has the focus.
void DrawGraphFocus(QPainter& painter, QWidget* graph);

// The colour of the i-th extra curve of a graph (a compared column, a seat
// after the first), told apart from the graphs' own blue, green and orange
// and from each other; after eight they come round again.
QColor SeriesColour(int i);

// One line of a legend: a stretch of the curve's pen, and its name.
struct LegendEntry {
    QPen pen;
    QString text;
};
// Draws the legend in a white box at the graph's top right corner, one line
// an entry; the pens are drawn as they are (device widths already set).
void DrawLegend(QPainter& painter, QWidget* graph, std::span<const LegendEntry> entries);

class CGraph : public QWidget {
    Q_OBJECT

public:
    explicit CGraph(QWidget* parent = nullptr);

    // The layout is taken on the first paint (and again only if the width
    // ever changes, so that it always fits the drawn area).
    bool IsLaidOut() const { return layoutWidth >= 0; }
    float PointsPerOctave() const { return pointsPerOctave; }
    const std::array<int, kGridLineCount>& GridColumns() const { return gridColumns; }
    const std::array<float, kMeasuredTableSize>& FrequencyTable() const { return frequencyTable; }

    // The predicted response: the measured levels plus the current EQ's
    // gain at each point's frequency, dashed, where a measurement exists.
    // Off at start. With several seats (GraphHost::ExtraSeats) each seat
    // has its colour, solid as measured and dashed as predicted, and a
    // legend names them.
    void SetShowPredicted(bool show);
    bool ShowsPredicted() const { return showPredicted; }
    static QColor PredictedColour() { return QColor(230, 100, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GraphHost* Host() const;
    void TakeGeometry(int width);
    void DrawCurve(QPainter& painter, std::span<const float> levels, const QPen& pen, int h);
    void DrawPredicted(QPainter& painter, const GraphHost& host, std::span<const float> levels, const QPen& pen, int h);
    // Draws shown points 0..shown-1 joined; levelAt(j, v) gives the level of
    // point j, or false for a point that has none (the line breaks there).
    template <typename LevelAt> void DrawLevels(QPainter& painter, int shown, int h, LevelAt levelAt);

    std::array<float, kMeasuredTableSize> frequencyTable{};
    QBrush backgroundBrush;
    QPen gridPen;
    QPen curvePen;
    QPen predictedPen;
    QPen seatPen;  // its colour and style set for each seat after the first
    bool showPredicted = false;
    qreal penRatio = 0;  // the device pixel ratio the pens are set for
    float pointsPerOctave = 0.0f;
    std::array<int, kGridLineCount> gridColumns{};
    int layoutWidth = -1;
    QPolygon run;  // reused between paints
};
