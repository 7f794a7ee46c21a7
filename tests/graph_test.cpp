/*
 * Checks CGraph's drawing pixel by pixel. Each test builds a new PlotTestHost with a CGraph child
 * placed at 579 by 263. It sets the host's measured levels, grabs the widget to an image and
 * compares exact colours. The layout is worked out only on the first paint, and the curve shows
 * measured entries 20 to 449.
 */
#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <QTest>

#include "plot/graph.h"
#include "plot_test_host.h"

namespace {

// These are compared with ==, so a pixel of any blended shade matches none of them.
const QColor kBackground(255, 255, 224);
const QColor kGrid(190, 190, 190);
const QColor kCurve(0, 0, 255);

// Scans column x from top to bottom and stops at the first exact match.
bool ColumnHas(const QImage& image, int x, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == colour) return true;
    }
    return false;
}

bool ImageHas(const QImage& image, const QColor& colour) {
    for (int x = 0; x < image.width(); ++x) {
        if (ColumnHas(image, x, colour)) return true;
    }
    return false;
}

}  // namespace

class GraphTest : public QObject {
    Q_OBJECT

private:
    // The host is the graph's parent, so deleting the host in cleanup also deletes the graph.
    PlotTestHost* host_ = nullptr;
    CGraph* graph_ = nullptr;

    // Pixel positions in these tests hold only at device pixel ratio 1; any other ratio ends the
    // whole run.
    QImage Render() {
        const QImage image = graph_->grab().toImage();
        if (image.devicePixelRatio() != 1.0) qFatal("expected device pixel ratio 1");
        return image;
    }

private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    // Runs before each test, so every test starts from a graph that has not been laid out yet.
    void init() {
        host_ = new PlotTestHost;
        graph_ = new CGraph(host_);
        graph_->setGeometry(45, 23, 579, 263);
    }
    void cleanup() { delete host_; }

    void takesItsLayoutOnTheFirstPaint() {
        QVERIFY(!graph_->IsLaidOut());
        host_->show();
        QVERIFY(QTest::qWaitForWindowExposed(host_));
        Render();
        QVERIFY(graph_->IsLaidOut());
        // These follow from the 579-wide geometry set in init: 154.93854 points per octave and ten
        // grid columns at these x positions.
        QCOMPARE(graph_->PointsPerOctave(), 154.93854f);
        const std::array<int, 10> columns = {64, 114, 169, 219, 269, 320, 374, 424, 473, 529};
        QCOMPARE(graph_->GridColumns(), columns);
        // Shown point 429, the last of the 430, is at about 197.45 Hz.
        QCOMPARE(qRound(graph_->FrequencyTable()[429] * 100), 19745);
    }

    void defaultLevelsRunAlongTheBottom() {
        const QImage image = Render();
        QCOMPARE(image.size(), QSize(579, 263));
        QCOMPARE(image.pixelColor(560, 10), kBackground);
        for (int x : {64, 269, 529}) QCOMPARE(image.pixelColor(x, 10), kGrid);
        for (int y : {42, 73, 115, 147, 189, 220}) QCOMPARE(image.pixelColor(560, y), kGrid);
        // The last point shown is about 197 Hz, at x = 576.
        for (int x : {5, 100, 300, 570}) QCOMPARE(image.pixelColor(x, 262), kCurve);
        // The curve ends at x = 576, so the last columns carry none of it.
        QVERIFY(!ColumnHas(image, 578, kCurve));
    }

    void levelsMapToRows() {
        // -10 at 105, -12.5 at half height, 0 on the top edge.
        const struct {
            float level;
            int row;
        } cases[] = {{-10.0f, 105}, {-12.5f, 132}, {0.0f, 0}};
        for (const auto& c : cases) {
            host_->measured.assign(kMeasuredResponseCount, c.level);
            const QImage image = Render();
            QVERIFY2(image.pixelColor(300, c.row) == kCurve, qPrintable(QString::number(c.level)));
            // Three rows away the curve must be gone, so the line is thin at the level's row; row
            // 0 has nothing above it to check.
            QVERIFY(image.pixelColor(300, c.row + 3) != kCurve);
            QVERIFY(c.row < 3 || image.pixelColor(300, c.row - 3) != kCurve);
        }
    }

    void levelsAboveTheTopLeaveGaps() {
        host_->measured.assign(kMeasuredResponseCount, 5.0f);
        QVERIFY(!ImageHas(Render(), kCurve));

        // Points 100..200 (27..50 Hz, x 134..269) above the top, the rest at
        // half height: the line breaks there and resumes from the top edge.
        host_->measured.assign(kMeasuredResponseCount, -12.5f);
        // Shown point j is measured entry 20 + j.
        for (int j = 100; j <= 200; ++j) host_->measured[20 + j] = 3.0f;
        const QImage image = Render();
        QCOMPARE(image.pixelColor(60, 132), kCurve);
        QCOMPARE(image.pixelColor(400, 132), kCurve);
        // The steps from 140 stop short of 269, where the line comes back in from the top edge.
        for (int x = 140; x < 265; x += 5) QVERIFY2(!ColumnHas(image, x, kCurve), qPrintable(QString::number(x)));
        QVERIFY(ColumnHas(image, 271, kCurve));
    }

    void onlyEntriesTwentyToFourFortyNineAreShown() {
        // Entries outside the shown range sit at half height, the shown
        // ones at -20 dB (row 210): nothing may reach the middle rows.
        host_->measured.assign(kMeasuredResponseCount, -12.5f);
        for (int i = 20; i < 450; ++i) host_->measured[i] = -20.0f;
        const QImage image = Render();
        QCOMPARE(image.pixelColor(0, 210), kCurve);
        QCOMPARE(image.pixelColor(575, 210), kCurve);
        // Rows 100 to 179 take in row 132, where any unshown entry would be drawn.
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 100; y < 180; ++y) QVERIFY(image.pixelColor(x, y) != kCurve);
        }
    }

    // A plain QWidget parent gives the graph no levels, yet the grid at column 64 is still
    // painted.
    void withoutAHostOnlyTheGridIsDrawn() {
        QWidget parent;
        CGraph graph(&parent);
        graph.setGeometry(0, 0, 579, 263);
        const QImage image = graph.grab().toImage();
        QCOMPARE(image.pixelColor(64, 10), kGrid);
        QVERIFY(!ImageHas(image, kCurve));
    }
};

QTEST_MAIN(GraphTest)
#include "graph_test.moc"
