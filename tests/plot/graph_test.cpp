#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <QTest>

#include <cstdlib>

#include "plot/eq_filter_bank.h"
#include "plot/graph.h"
#include "support/plot_test_host.h"

namespace {

const QColor kBackground(255, 255, 224);
const QColor kGrid(190, 190, 190);
const QColor kCurve(0, 0, 255);
const QColor kPredicted(230, 100, 0);

bool ColumnHas(const QImage& image, int x, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == colour) return true;
    }
    return false;
}

bool ImageHas(const QImage& image, const QColor& colour)
{
    for (int x = 0; x < image.width(); ++x) {
        if (ColumnHas(image, x, colour)) return true;
    }
    return false;
}

}  // namespace

class GraphTest : public QObject {
    Q_OBJECT

private:
    PlotTestHost* host = nullptr;
    CGraph* graph = nullptr;

    QImage Render()
    {
        const QImage image = graph->grab().toImage();
        if (image.devicePixelRatio() != 1.0) qFatal("expected device pixel ratio 1");
        return image;
    }

private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    void init()
    {
        host = new PlotTestHost;
        graph = new CGraph(host);
        graph->setGeometry(45, 23, 579, 263);
    }
    void cleanup() { delete host; }

    void takesItsLayoutOnTheFirstPaint()
    {
        QVERIFY(!graph->IsLaidOut());
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        Render();
        QVERIFY(graph->IsLaidOut());
        QCOMPARE(graph->PointsPerOctave(), 154.93854f);
        const std::array<int, 10> columns = {64, 114, 169, 219, 269, 320, 374, 424, 473, 529};
        QCOMPARE(graph->GridColumns(), columns);
        QCOMPARE(qRound(graph->FrequencyTable()[429] * 100), 19745);
    }

    void defaultLevelsRunAlongTheBottom()
    {
        const QImage image = Render();
        QCOMPARE(image.size(), QSize(579, 263));
        QCOMPARE(image.pixelColor(560, 10), kBackground);
        for (int x : {64, 269, 529}) QCOMPARE(image.pixelColor(x, 10), kGrid);
        for (int y : {42, 73, 115, 147, 189, 220}) QCOMPARE(image.pixelColor(560, y), kGrid);
        // The last point shown is about 197 Hz, at x = 576.
        for (int x : {5, 100, 300, 570}) QCOMPARE(image.pixelColor(x, 262), kCurve);
        QVERIFY(!ColumnHas(image, 578, kCurve));
    }

    void levelsMapToRows()
    {
        // -10 at 105, -12.5 at half height, 0 on the top edge.
        const struct {
            float level;
            int row;
        } cases[] = {{-10.0f, 105}, {-12.5f, 132}, {0.0f, 0}};
        for (const auto& c : cases) {
            host->measured.assign(kMeasuredResponseCount, c.level);
            const QImage image = Render();
            QVERIFY2(image.pixelColor(300, c.row) == kCurve, qPrintable(QString::number(c.level)));
            QVERIFY(image.pixelColor(300, c.row + 3) != kCurve);
            QVERIFY(c.row < 3 || image.pixelColor(300, c.row - 3) != kCurve);
        }
    }

    void levelsAboveTheTopLeaveGaps()
    {
        host->measured.assign(kMeasuredResponseCount, 5.0f);
        QVERIFY(!ImageHas(Render(), kCurve));

        // Points 100..200 (27..50 Hz, x 134..269) above the top, the rest at
        // half height: the line breaks there and resumes from the top edge.
        host->measured.assign(kMeasuredResponseCount, -12.5f);
        for (int j = 100; j <= 200; ++j) host->measured[20 + j] = 3.0f;
        const QImage image = Render();
        QCOMPARE(image.pixelColor(60, 132), kCurve);
        QCOMPARE(image.pixelColor(400, 132), kCurve);
        for (int x = 140; x < 265; x += 5) QVERIFY2(!ColumnHas(image, x, kCurve), qPrintable(QString::number(x)));
        QVERIFY(ColumnHas(image, 271, kCurve));
    }

    void onlyEntriesTwentyToFourFortyNineAreShown()
    {
        // Entries outside the shown range sit at half height, the shown
        // ones at -20 dB (row 210): nothing may reach the middle rows.
        host->measured.assign(kMeasuredResponseCount, -12.5f);
        for (int i = 20; i < 450; ++i) host->measured[i] = -20.0f;
        const QImage image = Render();
        QCOMPARE(image.pixelColor(0, 210), kCurve);
        QCOMPARE(image.pixelColor(575, 210), kCurve);
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 100; y < 180; ++y) QVERIFY(image.pixelColor(x, y) != kCurve);
        }
    }

    void predictedCurveIsTheMeasuredPlusTheEqGain()
    {
        // A +6 dB band at 50 Hz and a -6 dB band at 120 Hz over a measured
        // level of -12.5 dB; points 300..340 (about 91..110 Hz) were not
        // measured.
        host->SetBand(0, 50.0f, 2.0f, 6.0f);
        host->SetBand(1, 120.0f, 2.0f, -6.0f);
        host->measured.assign(kMeasuredResponseCount, -12.5f);
        for (int j = 300; j <= 340; ++j) host->measured[20 + j] = -100.0f;
        QVERIFY(!graph->ShowsPredicted());
        QVERIFY(!ImageHas(Render(), kPredicted));

        graph->SetShowPredicted(true);
        const QImage image = Render();
        const std::array<float, 500>& table = graph->FrequencyTable();
        const float ppo = graph->PointsPerOctave();
        std::vector<float> gain(430);
        ComputeResponseAt(host->bank, table.data(), gain.data(), 430, 0, 8);
        std::vector<QPoint> expected(430, QPoint(-100, -100));
        for (int j = 0; j < 430; ++j) {
            if (j >= 300 && j <= 340) continue;
            expected[j] = QPoint(GraphPointX(table[j], ppo), GraphLevelY(-12.5f + gain[j], image.height()));
        }
        // Independently of the model: at the bands' centres the curve lies
        // about 6 dB (63 rows, give or take the other band's skirt) above
        // and below the measured line.
        int at50 = 0, at120 = 0;
        for (int j = 0; j < 430; ++j) {
            if (std::abs(table[j] - 50.0f) < std::abs(table[at50] - 50.0f)) at50 = j;
            if (std::abs(table[j] - 120.0f) < std::abs(table[at120] - 120.0f)) at120 = j;
        }
        QVERIFY2(std::abs(expected[at50].y() - 68) <= 5, qPrintable(QString::number(expected[at50].y())));
        QVERIFY2(std::abs(expected[at120].y() - 195) <= 5, qPrintable(QString::number(expected[at120].y())));

        auto near = [](const QPoint& a, const QPoint& b, int d) {
            return std::abs(a.x() - b.x()) <= d && std::abs(a.y() - b.y()) <= d;
        };
        // Every dashed pixel lies on the expected points ...
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y) != kPredicted) continue;
                bool onCurve = false;
                for (const QPoint& p : expected) onCurve = onCurve || near(p, QPoint(x, y), 2);
                QVERIFY2(onCurve, qPrintable(QString("stray pixel at %1, %2").arg(x).arg(y)));
            }
        }
        // ... and the dashes cover the sampled points (a gap of the dash
        // pattern is shorter than a dozen points).
        auto drawnNear = [&](const QPoint& p) {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const QPoint q = p + QPoint(dx, dy);
                    if (image.rect().contains(q) && image.pixelColor(q) == kPredicted) return true;
                }
            return false;
        };
        for (int j : {at50, at120, 10, 60, 120, 180, 240, 280, 360, 420}) {
            bool covered = false;
            for (int k = std::max(0, j - 6); k <= std::min(429, j + 6); ++k)
                covered = covered || (expected[k].x() >= 0 && drawnNear(expected[k]));
            QVERIFY2(covered, qPrintable(QString("point %1").arg(j)));
        }
        // Where nothing was measured nothing is predicted.
        for (int x = expected[299].x() + 3; x < expected[341].x() - 3; ++x)
            QVERIFY2(!ColumnHas(image, x, kPredicted), qPrintable(QString::number(x)));
        // The measured line is still there, under the prediction.
        QCOMPARE(image.pixelColor(expected[200].x(), 132), kCurve);

        graph->SetShowPredicted(false);
        QVERIFY(!ImageHas(Render(), kPredicted));
    }

    void eachSeatHasItsPenMeasuredAndPredictedWithALegend()
    {
        // Seat 1 at -5 dB, seat 2 at -15 dB, seat 3 at -20 dB; a +6 dB band
        // at 50 Hz.
        host->SetBand(0, 50.0f, 2.0f, 6.0f);
        host->measured.assign(kMeasuredResponseCount, -5.0f);
        host->seats = {std::vector<float>(kMeasuredResponseCount, -15.0f),
                       std::vector<float>(kMeasuredResponseCount, -20.0f)};
        QImage image = Render();
        const int h = image.height();
        const std::array<float, 500>& table = graph->FrequencyTable();
        const float ppo = graph->PointsPerOctave();
        // At 25 Hz the band adds nearly nothing: each seat's line at its level.
        int at25 = 0;
        for (int j = 0; j < 430; ++j)
            if (std::abs(table[j] - 25.0f) < std::abs(table[at25] - 25.0f)) at25 = j;
        const int x = GraphPointX(table[at25], ppo);
        QCOMPARE(image.pixelColor(x, GraphLevelY(-5.0f, h)), kCurve);
        QCOMPARE(image.pixelColor(x, GraphLevelY(-15.0f, h)), SeriesColour(0));
        QCOMPARE(image.pixelColor(x, GraphLevelY(-20.0f, h)), SeriesColour(1));
        // Without the prediction, a legend of the three seats, nothing dashed.
        QVERIFY(!ImageHas(image, kPredicted));
        const QColor white(255, 255, 255);
        QCOMPARE(image.pixelColor(image.width() - 7, 6), white);

        // With it, each seat's prediction in its colour: at 50 Hz about
        // 6 dB (63 rows) above its measured line.
        graph->SetShowPredicted(true);
        image = Render();
        QVERIFY(ImageHas(image, kPredicted));
        int at50 = 0;
        for (int j = 0; j < 430; ++j)
            if (std::abs(table[j] - 50.0f) < std::abs(table[at50] - 50.0f)) at50 = j;
        const int x50 = GraphPointX(table[at50], ppo);
        for (const auto& [level, colour] : {std::pair{-15.0f, SeriesColour(0)}, std::pair{-20.0f, SeriesColour(1)}}) {
            const int y = GraphLevelY(level, h) - 63;
            bool found = false;
            for (int dx = -6; dx <= 6 && !found; ++dx)
                for (int dy = -5; dy <= 5 && !found; ++dy) found = image.pixelColor(x50 + dx, y + dy) == colour;
            QVERIFY2(found, qPrintable(QString::number(level)));
        }

        // One seat alone: no legend, no seat pens.
        host->seats.clear();
        image = Render();
        QCOMPARE(image.pixelColor(image.width() - 7, 6), kBackground);
        QVERIFY(!ImageHas(image, SeriesColour(0)));
    }

    void withoutAHostOnlyTheGridIsDrawn()
    {
        QWidget parent;
        CGraph hostless(&parent);
        hostless.setGeometry(0, 0, 579, 263);
        const QImage image = hostless.grab().toImage();
        QCOMPARE(image.pixelColor(64, 10), kGrid);
        QVERIFY(!ImageHas(image, kCurve));
    }
};

QTEST_MAIN(GraphTest)
#include "graph_test.moc"
