// The main window and its two graphs on a scaled screen (QT_SCALE_FACTOR 1,
// 1.5 and 2; the expected ratio comes in VIZO_EXPECT_SCALE). Layout and
// mouse work in logical pixels; the graphs are drawn at the screen's own
// resolution, every line of a kind equally wide.
#include "support/app_test_util.h"

#include "plot/graph.h"
#include "plot/plot_filter.h"
#include "plot/plot_mapping.h"
#include "resources/resource_ids.h"

#include <QMouseEvent>

#include <cmath>

namespace {

const QColor kGridColour(190, 190, 190);
const QColor kTotalColour(0, 0, 255);
constexpr int kW = 579;
constexpr int kPlotH = 214;
constexpr int kGraphH = 263;

qreal ExpectedScale() { return qEnvironmentVariable("VIZO_EXPECT_SCALE", "1").toDouble(); }

int Device(int logical, qreal s) { return int(std::floor(logical * s)); }

// Widths of the runs of `colour` along device row y, starting at each of
// the device columns given (a run is counted from its first pixel at or
// after the column).
QList<int> RunWidths(const QImage& image, int y, const QList<int>& starts, const QColor& colour)
{
    QList<int> widths;
    for (int x0 : starts) {
        int x = x0;
        while (x < image.width() && x < x0 + 3 && image.pixelColor(x, y) != colour) ++x;
        int w = 0;
        while (x + w < image.width() && image.pixelColor(x + w, y) == colour) ++w;
        widths << w;
    }
    return widths;
}

}  // namespace

class TestGraphsScaling : public QObject {
    Q_OBJECT
    qreal s = 1;

    CPlotFilter* Plot(Window& w) { return w.control<CPlotFilter>(IDC_PLOT); }

    // Band b's diamond in logical pixels, from the plot's own curve buffer.
    QPoint Marker(Window& w, int b)
    {
        CPlotFilter* plot = Plot(w);
        const int x = std::clamp(FrequencyToX(w.dlg->BandValues().frequency[b], plot->PointsPerOctave()), 0, kW - 1);
        const int y0 = ZeroDbY(kPlotH);
        return {x, MarkerY(plot->CurveBuffer(b)[x], DbScale(y0), y0)};
    }
    void Press(CPlotFilter* plot, QPoint at) { QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, at); }
    void Move(CPlotFilter* plot, QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
    }
    void Release(CPlotFilter* plot, QPoint at) { QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, at); }

private slots:
    void initTestCase()
    {
        s = ExpectedScale();
        QVERIFY(s >= 1);
    }

    void layoutIsInLogicalPixels()
    {
        Window w;
        QCOMPARE(w.dlg->devicePixelRatioF(), s);
        // The graphs keep their places and sizes in logical pixels, so the
        // window's fixed layout is the same at every scale.
        QCOMPARE(w.control(IDC_PLOT)->geometry(), QRect(45, 312, kW, kPlotH));
        QCOMPARE(w.control(IDC_GRAPH)->geometry(), QRect(45, 22, kW, kGraphH));
        QCOMPARE(w.control(IDC_STATUS)->geometry().topLeft(), QPoint(720, 633));
        const QImage shot = w.dlg->grab().toImage();
        QCOMPARE(shot.size(), (QSizeF(w.dlg->size()) * s).toSize());
    }

    void plotIsDrawnAtDeviceResolution()
    {
        Window w;
        CPlotFilter* plot = Plot(w);
        const QImage image = plot->RenderOffscreen();
        QCOMPARE(image.devicePixelRatio(), s);
        QCOMPARE(image.size(), (QSizeF(kW, kPlotH) * s).toSize());
        // Layout math stays in logical pixels.
        QCOMPARE(plot->PointsPerOctave(), 154.93855f);
        QCOMPARE(int(plot->CurveBuffer(8).size()), kW);

        // Every vertical grid line is the same whole number of device
        // pixels wide (the 125 Hz line is drawn lighter over its own).
        const int lineWidth = int(std::round(s));
        QList<int> starts;
        for (int i = 0; i < kGridLineCount; ++i)
            if (i != kGrid125HzIndex) starts << Device(plot->GridColumns()[i], s) - 1;
        const QList<int> widths = RunWidths(image, Device(10, s), starts, kGridColour);
        for (int width : widths) QCOMPARE(width, lineWidth);
    }

    void curvePixelsAtScale()
    {
        Window w;
        // Band 4 dragged up to the +6 dB limit.
        CPlotFilter* plot = Plot(w);
        plot->RenderOffscreen();
        const QPoint from = Marker(w, 3);
        Press(plot, from);
        Move(plot, QPoint(from.x(), 0));
        Release(plot, QPoint(from.x(), 0));
        QCOMPARE(w.dlg->BandValues().level[3], 6.0f);
        const QImage image = plot->RenderOffscreen();
        const int peakX = FrequencyToX(w.dlg->BandValues().frequency[3], plot->PointsPerOctave());

        const int y0 = ZeroDbY(kPlotH);
        const float k = DbScale(y0);
        const int penWidth = int(std::round(2 * s));
        // Columns away from the markers and their numbers.
        for (int x : {5, 30, 90, 140, 195, 245, 295, 345, 400, 450, 500, 560}) {
            const int y = CurveY(plot->CurveBuffer(8)[x], k, y0);
            const int dx = Device(x, s), dy = Device(y, s);
            QVERIFY2(image.pixelColor(dx, dy) == kTotalColour, qPrintable(QString("x %1 y %2").arg(x).arg(y)));
            // Drawn at device resolution: the line is as thick as its pen
            // at this scale, and no thicker, where the curve runs flat.
            if (std::abs(CurveY(plot->CurveBuffer(8)[x - 1], k, y0) - y) == 0 &&
                std::abs(CurveY(plot->CurveBuffer(8)[x + 1], k, y0) - y) == 0) {
                int top = dy, bottom = dy;
                while (top > 0 && image.pixelColor(dx, top - 1) == kTotalColour) --top;
                while (bottom + 1 < image.height() && image.pixelColor(dx, bottom + 1) == kTotalColour) ++bottom;
                QCOMPARE(bottom - top + 1, penWidth);
            }
        }
        // The peak sits where the logical mapping puts it: +6 dB at y 25,
        // under the band's diamond (blue outline, white inside).
        QCOMPARE(CurveY(plot->CurveBuffer(8)[peakX], k, y0), 25);
        const QPoint diamond = Marker(w, 3);
        QCOMPARE(diamond, QPoint(peakX, 25));
        QCOMPARE(image.pixelColor(Device(peakX, s), Device(diamond.y() - 5, s)), kTotalColour);
        QCOMPARE(image.pixelColor(Device(peakX, s), Device(diamond.y() - 2, s)), QColor(Qt::white));
    }

    void hitTestsInLogicalPixels_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<bool>("hit");
        QTest::addRow("on it") << QPoint(0, 0) << true;
        QTest::addRow("9 down right") << QPoint(9, 9) << true;
        QTest::addRow("9 up left") << QPoint(-9, -9) << true;
        QTest::addRow("10 right") << QPoint(10, 0) << false;
        QTest::addRow("10 up") << QPoint(0, -10) << false;
    }
    void hitTestsInLogicalPixels()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, hit);
        Window w;
        CPlotFilter* plot = Plot(w);
        plot->RenderOffscreen();
        const QPoint at = Marker(w, 4) + offset;
        Press(plot, at);
        QCOMPARE(plot->PressPosition(), at);
        QCOMPARE(plot->Dragging(), hit);
        QCOMPARE(w.dlg->SelectedBand(), hit ? 4 : 0);
        QCOMPARE(w.text(IDC_EQ_NUMBER), QString(hit ? "5" : "1"));
    }

    void dragsInLogicalPixels()
    {
        Window w;
        CPlotFilter* plot = Plot(w);
        plot->RenderOffscreen();
        // Move band 5 (50 Hz) to x 300 and up to the +6 dB limit.
        Press(plot, Marker(w, 4));
        QCOMPARE(plot->DragMode(), int(CPlotFilter::kDragMove));
        Move(plot, QPoint(300, 0));
        Release(plot, QPoint(300, 0));
        QCOMPARE(w.dlg->BandValues().frequency[4], 57.0f);
        QCOMPARE(w.dlg->BandValues().level[4], 6.0f);
        QCOMPARE(w.text(IDC_EQ_FREQ), QString("57"));

        // Its right Q handle lies 125 logical pixels out at Q 1; pulling it
        // to 62 pixels gives Q 2.
        plot->RenderOffscreen();
        const QPoint marker = Marker(w, 4);
        QCOMPARE(marker.x(), FrequencyToX(57.0f, plot->PointsPerOctave()));
        Press(plot, marker + QPoint(125 + 4, 0));
        QCOMPARE(plot->DragMode(), int(CPlotFilter::kDragWidth));
        Move(plot, marker + QPoint(62, 0));
        Release(plot, marker + QPoint(62, 0));
        QVERIFY2(std::abs(w.dlg->BandValues().q[4] - 2.0f) < 0.051f,
                 qPrintable(QString::number(w.dlg->BandValues().q[4])));
        // The handles are drawn where they are hit: the black line between
        // them, and a blue ring around each end.
        const QImage image = plot->RenderOffscreen();
        const int d = QHandleOffset(w.dlg->BandValues().q[4]);
        const QPoint centre = Marker(w, 4);
        QCOMPARE(image.pixelColor(Device(centre.x() + d / 2, s), Device(centre.y(), s)), QColor(Qt::black));
        for (int side : {-1, 1}) {
            const QPoint handle = centre + QPoint(side * d, 0);
            int ring = 0;
            for (int y = Device(handle.y() - 4, s); y <= Device(handle.y() + 4, s); ++y)
                for (int x = Device(handle.x() - 4, s); x <= Device(handle.x() + 4, s); ++x)
                    ring += image.pixelColor(x, y) == kTotalColour;
            QVERIFY2(ring >= int(8 * s), qPrintable(QString::number(ring)));
        }
    }

    void measuredGraphAtScale()
    {
        Window w;
        auto* graph = w.control<CGraph>(IDC_GRAPH);
        const QImage image = graph->grab().toImage();
        QCOMPARE(image.devicePixelRatio(), s);
        QCOMPARE(image.size(), (QSizeF(kW, kGraphH) * s).toSize());
        QList<int> starts;
        for (int x : graph->GridColumns()) starts << Device(x, s) - 1;
        for (int width : RunWidths(image, Device(10, s), starts, kGridColour)) QCOMPARE(width, int(std::round(s)));
    }
};

QTEST_MAIN(TestGraphsScaling)
#include "graphs_scaling_test.moc"
