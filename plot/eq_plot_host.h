#pragma once
// What the EQ plot needs from the window it sits in (the main dialog). The
// plot finds its host among its ancestor widgets on every paint and mouse
// event; it owns no band values and changes them only through the host.

#include <string>
#include <vector>

#include "plot/eq_band_values.h"
#include "plot/eq_filter_bank.h"

// The mode argument of EqPlotHost::ApplyDragEdit.
inline constexpr int kDragEditMove = 0;  // value: frequency (Hz), level: dB
inline constexpr int kDragEditQ = 1;     // value: Q, level ignored

// Another column's EQ, drawn over the current one's for comparison.
struct EqPlotOverlay {
    std::string name;  // as the legend shows it ("2 - Rock")
    EqFilterBank bank;
};

class EqPlotHost {
public:
    virtual const EqFilterBank& FilterBank() const = 0;
    virtual const EqBandValues& BandValues() const = 0;
    // The band being edited, 0..7 (the EQ Number combo's index).
    virtual int SelectedBand() const = 0;

    // A press picked band b: make it the SelectedBand; if the EQ Number
    // combo (1038) shows another item, select item b, copy the dialog's
    // variables into its controls and run EqNumberChanged.
    virtual void SelectBandFromPlot(int band) = 0;

    // A drag step. mode 0: value is a frequency in whole hertz and level a
    // level in dB (marker moved); mode 1: value is a Q, level is ignored
    // (Q handle moved). The host clamps, quantises, stores, redesigns the
    // band and repaints the plot.
    virtual void ApplyDragEdit(float value, float level, int mode) = 0;

    // The columns chosen to be compared with the current one, each with its
    // EQ, in the order the legend lists them (the current column is not
    // among them); none means the plot shows the current EQ alone. The
    // legend names the current EQ CurrentName().
    virtual std::vector<EqPlotOverlay> ComparedColumns() const { return {}; }
    virtual std::string CurrentName() const { return {}; }

protected:
    virtual ~EqPlotHost() = default;
};
