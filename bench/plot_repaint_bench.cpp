// One full repaint of the EQ plot (nine curves, markers, Q handles, labels)
// at the main window's 579 x 214 into its off-screen image.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "plot/eq_plot_host.h"
#include "plot/plot_filter.h"

namespace {

// Builds the one QApplication lazily as a function-local static, so each benchmark that calls this
// shares it; argc and argv are static because QApplication keeps referring to them. The offscreen
// platform is chosen only when QT_QPA_PLATFORM is unset.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "plot_repaint_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Serves the plot fixed data: eight designed bands, band 4 always selected, and drag or click
// edits ignored, so every repaint draws the same state.
class BenchHost : public QWidget, public EqPlotHost {
public:
    BenchHost()
    {
        const float f[8] = {20, 25, 32, 40, 50, 63, 80, 100};
        // Each band's values go both into the values shown and into the filter design; for
        // example, k = 3 gives 40 Hz, Q 2.5 and -4.5.
        for (int k = 0; k < 8; ++k) {
            values.frequency[k] = f[k];
            values.q[k] = 1.0f + 0.5f * k;
            values.level[k] = (k % 2 == 0) ? 3.0f : -4.5f;
            bank.designFrequency = values.frequency[k];
            bank.designQ = values.q[k];
            bank.designLevel = values.level[k];
            DesignPeakingSection(bank, k);
        }
    }
    const EqFilterBank& FilterBank() const override { return bank; }
    const EqBandValues& BandValues() const override { return values; }
    int SelectedBand() const override { return 4; }
    void SelectBandFromPlot(int) override {}
    void ApplyDragEdit(float, float, int) override {}

private:
    EqFilterBank bank;
    EqBandValues values;
};

void BM_EqPlotFullRepaint(benchmark::State& state)
{
    App();
    BenchHost host;
    auto* plot = new CPlotFilter(&host);
    plot->setGeometry(0, 0, 579, 214);
    plot->RenderOffscreen();  // the first paint takes the layout
    // Each iteration times one whole render; passing the image's bits to DoNotOptimize keeps the
    // render from being optimised away.
    for (auto _ : state) {
        const QImage& image = plot->RenderOffscreen();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_EqPlotFullRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
