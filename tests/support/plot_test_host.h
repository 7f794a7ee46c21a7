#pragma once
// A stand-in for the main dialog in the graph tests: it holds the values the
// graphs read and records what the EQ plot asks of it.

#include <QWidget>
#include <string>
#include <vector>

#include "plot/eq_plot_host.h"
#include "plot/graph_host.h"

class PlotTestHost : public QWidget, public EqPlotHost, public GraphHost {
public:
    struct Edit {
        float value;
        float level;
        int mode;
    };

    PlotTestHost()
    {
        ResetFilterBank(bank);
        // The bands as the Reset button leaves them: 20..100 Hz, Q 1, 0 dB.
        const float frequencies[8] = {20, 25, 32, 40, 50, 63, 80, 100};
        for (int b = 0; b < 8; ++b) SetBand(b, frequencies[b], 1.0f, 0.0f);
        measured.assign(kMeasuredResponseCount, -100.0f);
        resize(700, 600);
    }

    void SetBand(int b, float frequency, float q, float level)
    {
        values.frequency[b] = frequency;
        values.q[b] = q;
        values.level[b] = level;
        bank.designFrequency = frequency;
        bank.designQ = q;
        bank.designLevel = level;
        DesignPeakingSection(bank, b);
    }

    const EqFilterBank& FilterBank() const override { return bank; }
    const EqBandValues& BandValues() const override { return values; }
    int SelectedBand() const override { return selected; }
    void SelectBandFromPlot(int band) override
    {
        selections.push_back(band);
        selected = band;
    }
    void ApplyDragEdit(float value, float level, int mode) override { edits.push_back({value, level, mode}); }
    std::span<const float> MeasuredResponse() const override { return measured; }
    const EqFilterBank* PredictionModel() const override { return &bank; }
    std::vector<EqPlotOverlay> ComparedColumns() const override { return compared; }
    std::string CurrentName() const override { return "Current"; }
    std::vector<GraphSeat> ExtraSeats() const override
    {
        std::vector<GraphSeat> out;
        for (std::size_t i = 0; i < seats.size(); ++i) out.push_back({"Seat " + std::to_string(i + 2), seats[i]});
        return out;
    }
    std::string FirstSeatName() const override { return "Seat 1"; }

    EqFilterBank bank;
    EqBandValues values;
    int selected = 0;
    std::vector<float> measured;
    std::vector<EqPlotOverlay> compared;    // the EQ plot's compared columns
    std::vector<std::vector<float>> seats;  // the graph's seats after the first
    std::vector<int> selections;
    std::vector<Edit> edits;
};
