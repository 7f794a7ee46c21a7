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
#include <QWidget>
#include <array>

#include "plot/plot_mapping.h"

class GraphHost;
class QPainter;

// Has a graph (CGraph, CPlotFilter) answer assistive technology as a chart,
// also when Qt made an interface for it while it was being built.
void UseChartAccessibility(QWidget* graph);
// The focus frame, drawn over what the graph painted when it has the focus.
void DrawGraphFocus(QPainter& painter, QWidget* graph);

class CGraph : public QWidget {
    Q_OBJECT

public:
    explicit CGraph(QWidget* parent = nullptr);

    // The layout is taken on the first paint (and again only if the width
    // ever changes, so that it always fits the drawn area).
    bool IsLaidOut() const { return layoutWidth_ >= 0; }
    float PointsPerOctave() const { return pointsPerOctave_; }
    const std::array<int, kGridLineCount>& GridColumns() const { return gridColumns_; }
    const std::array<float, kMeasuredTableSize>& FrequencyTable() const { return frequencyTable_; }

    // The predicted response: the measured levels plus the current EQ's
    // gain at each point's frequency, dashed, where a measurement exists.
    // Off at start.
    void SetShowPredicted(bool show);
    bool ShowsPredicted() const { return showPredicted_; }
    static QColor PredictedColour() { return QColor(230, 100, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GraphHost* Host() const;
    void TakeGeometry(int width);
    void DrawCurve(QPainter& painter, const GraphHost& host, int h);
    void DrawPredicted(QPainter& painter, const GraphHost& host, int h);
    // Draws shown points 0..shown-1 joined; levelAt(j, v) gives the level of
    // point j, or false for a point that has none (the line breaks there).
    template <typename LevelAt> void DrawLevels(QPainter& painter, int shown, int h, LevelAt levelAt);

    std::array<float, kMeasuredTableSize> frequencyTable_{};
    QBrush backgroundBrush_;
    QPen gridPen_;
    QPen curvePen_;
    QPen predictedPen_;
    bool showPredicted_ = false;
    qreal penRatio_ = 0;  // the device pixel ratio the pens are set for
    float pointsPerOctave_ = 0.0f;
    std::array<int, kGridLineCount> gridColumns_{};
    int layoutWidth_ = -1;
    QPolygon run_;  // reused between paints
};
