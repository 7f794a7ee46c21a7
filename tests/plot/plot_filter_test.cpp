#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QTest>
#include <algorithm>
#include <vector>

#include "plot/graph.h"
#include "plot/plot_filter.h"
#include "plot/plot_mapping.h"
#include "support/plot_test_host.h"

namespace {

const QColor kBackground(255, 255, 224);
const QColor kGrid(190, 190, 190);
const QColor kLight(220, 220, 220);
const QColor kTotal(0, 0, 255);
const QColor kBand(0, 255, 153);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

constexpr int kW = 579;
constexpr int kH = 214;
constexpr int kY0 = 80;

bool ColumnHas(const QImage& image, int x, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == colour) return true;
    }
    return false;
}

bool ImageHas(const QImage& image, const QColor& colour)
{
    for (int x = 0; x < image.width(); ++x)
        if (ColumnHas(image, x, colour)) return true;
    return false;
}

// Text pixels: black or the grey of its smoothed edges (nothing else drawn
// in the plot is a dark grey).
bool IsInk(const QColor& c) { return c.red() == c.green() && c.green() == c.blue() && c.red() < 128; }

}  // namespace

class PlotFilterTest : public QObject {
    Q_OBJECT

private:
    PlotTestHost* host = nullptr;
    CPlotFilter* plot = nullptr;

    QImage Render()
    {
        const QImage image = plot->grab().toImage();
        if (image.devicePixelRatio() != 1.0) qFatal("expected device pixel ratio 1");
        return image;
    }

    // Where band b's diamond is, worked out from the model, not the plot.
    QPoint Marker(int b) const
    {
        const float ppo = PlotPointsPerOctave(kW);
        const int x = std::clamp(FrequencyToX(host->values.frequency[b], ppo), 0, kW - 1);
        std::vector<float> curve(kW);
        ComputeResponse(host->bank, curve.data(), kW, b, b + 1);
        return {x, MarkerY(curve[x], DbScale(kY0), kY0)};
    }

    void Press(QPoint at) { QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, at); }
    void Release(QPoint at) { QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, at); }
    void Move(QPoint at, Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, buttons, modifiers);
        QApplication::sendEvent(plot, &move);
    }

    // Band 6 (80 Hz, x 374) cut to -6 dB with Q 2: its handles would lie
    // 62.5 pixels either side, at 311.5 and 436.5.
    void CutBandSix()
    {
        host->SetBand(6, 80.0f, 2.0f, -6.0f);
        Render();
    }

private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    void init()
    {
        host = new PlotTestHost;
        plot = new CPlotFilter(host);
        plot->setGeometry(45, 312, kW, kH);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        Render();  // the first paint, as the window system would ask for it
    }
    void cleanup() { delete host; }

    void isAChildTakingItsLayoutOnTheFirstPaint()
    {
        QVERIFY(!plot->isWindow());
        QVERIFY(plot->isVisible());
        QWidget parent;
        CPlotFilter child(&parent);
        child.setGeometry(0, 0, kW, kH);
        QVERIFY(!child.isWindow());
        QVERIFY(!child.IsLaidOut());
        child.grab();
        QVERIFY(child.IsLaidOut());
        QCOMPARE(child.PointsPerOctave(), 154.93855f);
        const std::array<int, 10> columns = {64, 114, 169, 219, 269, 320, 374, 424, 473, 529};
        QCOMPARE(child.GridColumns(), columns);
        for (int i = 0; i < 9; ++i) QCOMPARE(int(child.CurveBuffer(i).size()), kW);
    }

    void drawsGridAndFlatTotalCurve()
    {
        const QImage image = Render();
        QCOMPARE(image.size(), QSize(kW, kH));
        QCOMPARE(image.pixelColor(560, 10), kBackground);
        for (int x : {64, 269, 529}) QCOMPARE(image.pixelColor(x, 10), kGrid);
        QCOMPARE(image.pixelColor(473, 10), kLight);  // the 125 Hz line over the grid
        for (int i : {1, 2, 4, 7}) QCOMPARE(image.pixelColor(560, i * kH / 8), kGrid);
        // All levels 0: the total curve lies on the third grid line.
        QCOMPARE(kY0, 3 * kH / 8);
        for (int x : {5, 150, 560}) QCOMPARE(image.pixelColor(x, kY0), kTotal);
        // The selected band's curve lies under it; no handles without a level.
        QVERIFY(!ColumnHas(image, 560, kBand));
        for (int y = kY0 - 2; y <= kY0 + 2; ++y) QVERIFY(image.pixelColor(150, y) != kBlack);
    }

    void drawsEachMarkerOnItsBand()
    {
        host->SetBand(3, 40.0f, 1.0f, 6.0f);
        host->SetBand(5, 63.0f, 1.0f, -12.0f);
        host->SetBand(7, 300.0f, 1.0f, 0.0f);  // beyond the axis: at the right edge
        const QImage image = Render();
        for (int b : {3, 5, 7, 0}) {
            const QPoint m = Marker(b);
            QCOMPARE(image.pixelColor(m.x(), m.y() - 5), kTotal);  // the top corner
            QCOMPARE(image.pixelColor(m.x(), m.y() - 2), kWhite);  // filled over the curve
        }
        QCOMPARE(Marker(7).x(), kW - 1);
        QCOMPARE(Marker(0).x(), 64);
    }

    void selectedBandShowsItsCurveAndHandles()
    {
        host->SetBand(7, 100.0f, 2.0f, 6.0f);
        host->SetBand(4, 50.0f, 0.5f, -6.0f);  // so that the total differs from band 8
        host->selected = 7;
        const QImage image = Render();
        const QPoint m = Marker(7);
        QCOMPARE(m, QPoint(424, 25));
        const int d = 62;
        QCOMPARE(image.pixelColor(m.x() + d / 2, m.y()), kBlack);  // the line between
        QCOMPARE(image.pixelColor(m.x() - d / 2, m.y()), kBlack);
        QCOMPARE(image.pixelColor(m.x() + d - 1, m.y()), kWhite);  // inside a handle
        QCOMPARE(image.pixelColor(m.x() - d - 1, m.y()), kWhite);
        QVERIFY(image.pixelColor(m.x() + d + 8, m.y()) != kBlack);  // nothing beyond
        QVERIFY(image.pixelColor(m.x() - d - 8, m.y()) != kBlack);
        // The band's own curve, apart from the total on the peak's flank.
        QVERIFY(ColumnHas(image, 480, kBand));
        QVERIFY(ColumnHas(image, 480, kTotal));
    }

    void zeroLevelMarkersSitOnTheZeroLineWithTheirNumbers()
    {
        // The Reset bands, all at 0 dB: each diamond sits on y0 or one pixel
        // above it, and its number is drawn only inside a box whose corner
        // lies 3 pixels right of and below the diamond's centre.
        const QImage image = Render();
        const float ppo = PlotPointsPerOctave(kW);
        for (int b = 0; b < 8; ++b) {
            const int x = FrequencyToX(host->values.frequency[b], ppo);
            int y = -1;
            for (int top : {kY0 - 6, kY0 - 5}) {
                if (image.pixelColor(x, top) == kTotal && image.pixelColor(x, top - 1) != kTotal) y = top + 5;
            }
            QVERIFY2(y == kY0 || y == kY0 - 1, qPrintable(QString("band %1: diamond at %2").arg(b + 1).arg(y)));
            QCOMPARE(image.pixelColor(x, y - 3), kWhite);
            QCOMPARE(image.pixelColor(x + 3, y + 3), kWhite);
            int ink = 0;
            for (int py = y - 10; py < y + 20; ++py) {
                for (int px = x - 12; px < x + 40; ++px) {
                    if (!IsInk(image.pixelColor(px, py))) continue;
                    ++ink;
                    QVERIFY2(px >= x + 3 && px < x + 13 && py >= y + 3 && py < y + 11,
                             qPrintable(QString("band %1: ink at %2,%3").arg(b + 1).arg(px).arg(py)));
                }
            }
            QVERIFY2(ink > 0, qPrintable(QString("band %1 has no number").arg(b + 1)));
        }
    }

    void markersAtTheAxisEndsStayInside_data()
    {
        QTest::addColumn<float>("frequency");
        QTest::addColumn<int>("x");
        QTest::addRow("15 Hz") << 15.0f << 0;
        QTest::addRow("below the axis") << 10.0f << 0;
        QTest::addRow("200 Hz") << 200.0f << kW - 1;
    }
    void markersAtTheAxisEndsStayInside()
    {
        QFETCH(float, frequency);
        QFETCH(int, x);
        host->SetBand(7, frequency, 1.0f, 0.0f);
        const QImage image = Render();
        const int y = Marker(7).y();
        QCOMPARE(image.pixelColor(x, y - 5), kTotal);  // the top corner
        QCOMPARE(image.pixelColor(x, y - 3), kWhite);
    }

    void selectedHandlesLieQPixelsAway_data()
    {
        QTest::addColumn<float>("q");
        QTest::addColumn<int>("d");
        QTest::addRow("Q 1.0") << 1.0f << 125;
        QTest::addRow("Q 2.0") << 2.0f << 62;
        QTest::addRow("Q 0.6") << 0.6f << 208;  // 208.3 truncated
    }
    void selectedHandlesLieQPixelsAway()
    {
        QFETCH(float, q);
        QFETCH(int, d);
        host->SetBand(4, 50.0f, q, 6.0f);
        host->selected = 4;
        const QImage image = Render();
        const QPoint m = Marker(4);
        QCOMPARE(m.x(), 269);
        for (int side : {-1, 1}) {
            // A circle six pixels across, on (cx - 3 .. cx + 3) exclusive.
            const int cx = m.x() + side * d;
            QCOMPARE(image.pixelColor(cx - 3, m.y()), kTotal);
            QCOMPARE(image.pixelColor(cx + 2, m.y()), kTotal);
            for (int x = cx - 2; x <= cx + 1; ++x) QCOMPARE(image.pixelColor(x, m.y()), kWhite);
            QCOMPARE(image.pixelColor(m.x() + side * (d - 5), m.y()), kBlack);  // the line reaches it
            const QColor beyond = image.pixelColor(side < 0 ? cx - 4 : cx + 3, m.y());
            QVERIFY(beyond != kBlack && beyond != kTotal);
        }
    }

    void selectedMarkerIsDrawnOnTop_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addRow("band 2 selected") << 1;
        QTest::addRow("band 1 selected") << 0;
    }
    void selectedMarkerIsDrawnOnTop()
    {
        // Bands 1 and 2 on one spot: the picture there must be the selected
        // band's alone, whatever the other.
        QFETCH(int, selected);
        const int other = 1 - selected;
        host->selected = selected;
        host->SetBand(0, 50.0f, 1.0f, 0.0f);
        host->SetBand(1, 50.0f, 1.0f, 0.0f);
        const QRect spot = QRect(Marker(0), QSize()).adjusted(-6, -6, 30, 16);
        const QImage both = Render().copy(spot);
        host->SetBand(other, 150.0f, 1.0f, 0.0f);
        const QImage alone = Render().copy(spot);
        QCOMPARE(both, alone);
        // And the other way round the picture differs: the order matters.
        host->SetBand(other, 50.0f, 1.0f, 0.0f);
        host->SetBand(selected, 150.0f, 1.0f, 0.0f);
        QVERIFY(Render().copy(spot) != alone);
    }

    void curvesLeavingThePlotAreNotDrawnOutsideIt()
    {
        host->SetBand(4, 50.0f, 5.0f, 40.0f);
        host->SetBand(2, 32.0f, 5.0f, -40.0f);
        const QImage image = Render();
        QVERIFY(!ColumnHas(image, 269, kTotal));  // the peak, above the top
        QVERIFY(!ColumnHas(image, 169, kTotal));  // the notch, below the bottom
        QVERIFY(ColumnHas(image, 560, kTotal));
    }

    void pressNearAMarkerStartsAMove_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<bool>("hit");
        QTest::addRow("on it") << QPoint(0, 0) << true;
        QTest::addRow("9 down right") << QPoint(9, 9) << true;
        QTest::addRow("9 up left") << QPoint(-9, -9) << true;
        QTest::addRow("10 right") << QPoint(10, 0) << false;
        QTest::addRow("10 left") << QPoint(-10, 0) << false;
        QTest::addRow("10 down") << QPoint(0, 10) << false;
    }
    void pressNearAMarkerStartsAMove()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, hit);
        const QPoint at = Marker(4) + offset;
        Press(at);
        QCOMPARE(plot->PressPosition(), at);
        QCOMPARE(plot->Dragging(), hit);
        QCOMPARE(plot->DragMode(), hit ? CPlotFilter::kDragMove : CPlotFilter::kDragNone);
        QCOMPARE(host->selections, hit ? std::vector<int>{4} : std::vector<int>{});
    }

    void pressNearAHandleStartsAWidthDrag_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("hit");
        // Band 6's marker lies at (374, y) with y at -6 dB; the handles are
        // tested even though band 6 is not selected and they are not drawn.
        QTest::addRow("left handle +5") << QPoint(311 + 5, 0) << true;
        QTest::addRow("left handle -5, 5 down") << QPoint(311 - 5, 5) << true;
        QTest::addRow("right handle") << QPoint(436, 0) << true;
        QTest::addRow("left handle +6") << QPoint(311 + 6, 0) << false;
        QTest::addRow("right handle, 6 up") << QPoint(436, -6) << false;
    }
    void pressNearAHandleStartsAWidthDrag()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, hit);
        CutBandSix();
        Press(at + QPoint(0, Marker(6).y()));
        QCOMPARE(plot->Dragging(), hit);
        QCOMPARE(plot->DragMode(), hit ? CPlotFilter::kDragWidth : CPlotFilter::kDragNone);
        QCOMPARE(host->selections, hit ? std::vector<int>{6} : std::vector<int>{});
    }

    void bandsWithoutALevelHaveNoHandles()
    {
        // Band 3 (40 Hz, x 219) at 0 dB: its right handle would be at 344.
        Press(QPoint(344, Marker(3).y()));
        QVERIFY(!plot->Dragging());
        QVERIFY(host->selections.empty());
    }

    void movingAMarkerAsksTheHostForTheEdit()
    {
        Press(Marker(4));
        Move(QPoint(300, 0));
        Move(QPoint(300, 213));
        QCOMPARE(int(host->edits.size()), 2);
        QCOMPARE(host->edits[0].value, 57.0f);
        QCOMPARE(qRound(host->edits[0].level * 100), 873);
        QCOMPARE(host->edits[0].mode, 0);
        QCOMPARE(qRound(host->edits[1].level * 100), -1451);
        // The plot leaves the band values alone.
        QCOMPARE(host->values.frequency[4], 50.0f);
        QCOMPARE(host->values.level[4], 0.0f);
    }

    void onlyTheLeftButtonAloneDrags_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("modifiers");
        QTest::addRow("shift") << int(Qt::LeftButton) << int(Qt::ShiftModifier);
        QTest::addRow("ctrl") << int(Qt::LeftButton) << int(Qt::ControlModifier);
        QTest::addRow("left and right") << int(Qt::LeftButton | Qt::RightButton) << int(Qt::NoModifier);
        QTest::addRow("no button") << int(Qt::NoButton) << int(Qt::NoModifier);
        QTest::addRow("right") << int(Qt::RightButton) << int(Qt::NoModifier);
    }
    void onlyTheLeftButtonAloneDrags()
    {
        QFETCH(int, buttons);
        QFETCH(int, modifiers);
        Press(Marker(4));
        Move(QPoint(300, 40), Qt::MouseButtons(buttons), Qt::KeyboardModifiers(modifiers));
        QVERIFY(host->edits.empty());
        QVERIFY(plot->Dragging());
        Move(QPoint(300, 40));
        QCOMPARE(int(host->edits.size()), 1);
    }

    void widthDragStopsAtTheCentre()
    {
        CutBandSix();
        Press(QPoint(436, Marker(6).y()));  // the right handle
        const int y = Marker(6).y();
        Move(QPoint(374 + 125, y));  // outward: Q 1
        Move(QPoint(374 + 2, y));    // 2 pixels from the centre: Q 62.5
        Move(QPoint(374, y));        // on the centre
        Move(QPoint(300, y));        // past it
        QCOMPARE(int(host->edits.size()), 2);
        QCOMPARE(host->edits[0].value, 1.0f);
        QCOMPARE(host->edits[0].mode, 1);
        QCOMPARE(host->edits[1].value, 62.5f);

        // From the left handle, outward is to the left.
        Release(QPoint(300, y));
        host->edits.clear();
        Press(QPoint(311, y));
        Move(QPoint(374 - 50, y));
        Move(QPoint(374 + 50, y));
        QCOMPARE(int(host->edits.size()), 1);
        QCOMPARE(host->edits[0].value, 2.5f);

        // A band whose level went to 0 meanwhile has no width to drag.
        host->SetBand(6, 80.0f, 2.0f, 0.0f);
        Move(QPoint(374 - 50, y));
        QCOMPARE(int(host->edits.size()), 1);
    }

    void releaseInsideEndsTheDrag()
    {
        Press(Marker(4));
        Release(QPoint(300, 100));
        QVERIFY(!plot->Dragging());
        QCOMPARE(plot->DragMode(), CPlotFilter::kDragNone);
        Move(QPoint(310, 100));
        QVERIFY(host->edits.empty());
    }

    void dragSurvivesAReleaseOutside()
    {
        Press(Marker(4));
        Release(QPoint(300, -40));
        QVERIFY(plot->Dragging());
        Move(QPoint(300, -20));  // beyond the plot: not the plot's move
        QVERIFY(host->edits.empty());
        // Back over the plot with the button down, the drag goes on.
        Press(QPoint(550, 200));  // on nothing: the state stays
        QVERIFY(plot->Dragging());
        Move(QPoint(300, 0));
        QCOMPARE(int(host->edits.size()), 1);
        QCOMPARE(host->edits[0].value, 57.0f);
    }

    void widthDragBlocksAMarkerPress()
    {
        CutBandSix();
        Press(QPoint(436, Marker(6).y()));
        Release(QPoint(700, 700));  // outside: still a width drag
        QCOMPARE(plot->DragMode(), CPlotFilter::kDragWidth);
        Press(Marker(4));
        QCOMPARE(plot->DragMode(), CPlotFilter::kDragWidth);
        QCOMPARE(host->selections, std::vector<int>{6});
    }

    void followsAWidthChange()
    {
        Render();
        plot->resize(800, kH);
        Render();
        QCOMPARE(int(plot->CurveBuffer(8).size()), 800);
        QCOMPARE(plot->PointsPerOctave(), PlotPointsPerOctave(800));
        // A band at the right edge, pressed there.
        host->SetBand(7, 250.0f, 1.0f, 0.0f);
        Render();
        Press(QPoint(799, kY0));
        QCOMPARE(host->selections, std::vector<int>{7});
    }

    void degenerateBandsStaySafe()
    {
        host->SetBand(2, 0.0f, 0.0f, 6.0f);     // no frequency, no Q
        host->SetBand(5, 63.0f, -1.0f, -3.0f);  // negative Q
        host->selected = 2;
        Render();
        for (int b : {2, 5}) {
            for (float v : plot->CurveBuffer(b)) QCOMPARE(v, 0.0f);  // drawn flat
        }
        Press(QPoint(0, kY0));
        Move(QPoint(200, 100));
        QVERIFY(!host->edits.empty());
    }

    void comparedColumnsAreDrawnUnderTheCurrentOneWithALegend()
    {
        QVERIFY(!ImageHas(Render(), SeriesColour(0)));
        // Column A: +6 dB at 40 Hz; column B: -6 dB at 100 Hz.
        const auto column = [](float frequency, float level) {
            EqPlotOverlay o{"", {}};
            ResetFilterBank(o.bank);
            o.bank.designFrequency = frequency;
            o.bank.designQ = 2.0f;
            o.bank.designLevel = level;
            DesignPeakingSection(o.bank, 0);
            return o;
        };
        host->compared = {column(40.0f, 6.0f), column(100.0f, -6.0f)};
        host->compared[0].name = "A";
        host->compared[1].name = "B";
        const QImage image = Render();
        // Each curve in its colour where its model puts it.
        const float ppo = PlotPointsPerOctave(kW);
        const auto drawnNear = [&](const EqPlotOverlay& o, float frequency, const QColor& colour) {
            std::vector<float> curve(kW);
            ComputeResponse(o.bank, curve.data(), kW, 0, 8);
            const int x = FrequencyToX(frequency, ppo);
            const int y = CurveY(curve[x], DbScale(kY0), kY0);
            for (int dx = -8; dx <= 8; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                    if (image.pixelColor(x + dx, y + dy) == colour) return true;
            return false;
        };
        QVERIFY(drawnNear(host->compared[0], 40.0f, SeriesColour(0)));
        QVERIFY(drawnNear(host->compared[1], 100.0f, SeriesColour(1)));
        // The current EQ (flat) lies on top of them where they meet it.
        QCOMPARE(image.pixelColor(5, kY0), kTotal);
        // The legend's white box at the top right.
        QCOMPARE(image.pixelColor(kW - 7, 6), kWhite);

        host->compared.clear();
        QCOMPARE(Render().pixelColor(kW - 7, 6), kBackground);
    }

    void withoutAHostOnlyTheGridIsDrawn()
    {
        QWidget parent;
        CPlotFilter hostless(&parent);
        hostless.setGeometry(0, 0, kW, kH);
        const QImage image = hostless.grab().toImage();
        QCOMPARE(image.pixelColor(64, 10), kGrid);
        QVERIFY(!ColumnHas(image, 560, kTotal));
        QTest::mousePress(&hostless, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(!hostless.Dragging());
    }
};

QTEST_MAIN(PlotFilterTest)
#include "plot_filter_test.moc"
