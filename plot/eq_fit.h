#pragma once
// Fitting the eight EQ bands of a column to a target: from a measured
// response (the 495 levels the window and the preset files hold), or the
// responses measured at several seats of a room, to peaking bands that the
// unit can hold and carries back unchanged, with the deviation from the
// target before and after. Plain C++; used by the window and by the
// command-line tool.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/device_settings.h"

struct TargetPoint {
    double frequency = 0.0;  // Hz
    double level = 0.0;      // dB
};

// A target response. Without points it is flat. Between points the level is
// interpolated linearly over log frequency; beyond the ends it holds the end
// values. Its overall level does not matter: deviations are measured after
// taking out the mean difference.
struct TargetCurve {
    std::vector<TargetPoint> points;  // ascending frequency

    double LevelAt(double frequency) const;
};

// Reads frequency/level lines as measurement programs export them: two
// numbers per line separated by blanks, tabs or commas (or by semicolons, and
// then a comma inside a number is its decimal point); further numbers on a
// line (a phase) are ignored, and lines that do not begin with a number
// (headers, comments) are skipped. A line that begins with a number but has
// no level after it, a frequency that is not above 0, or a text without any
// point is refused with a message naming the problem.
bool ParseTargetCurve(std::string_view text, TargetCurve& curve, std::string& error);

// A response measured by another program, or exported by `vizo response
// export`, as a measured response (MeasuredResponse): frequency/level points
// (as ParseTargetCurve reads them) whose levels are on the measured graph's
// scale (kGraphTopLineDb at its top line, as the export writes them), taken
// at each shown measured point within their span, interpolated over log
// frequency as LevelAt does. The points outside it stay unmeasured (-100),
// and so does a level at or below the graph's -100 dB floor. Levels in
// other units fit alike (only differences count) but may lie off the graph.
std::vector<float> MeasuredResponseFromPoints(const TargetCurve& points);

// Whether a file's text is frequency/level lines (a measurement program's
// export, `vizo response export`'s: two or more numbers on the first line
// that begins with a number) rather than a preset file (one number a line).
bool IsLevelText(std::string_view text);

struct EqFitOptions {
    TargetCurve target;   // flat when empty
    double lowHz = 20.0;  // the range over which the deviation counts
    double highHz = 120.0;
    int bands = 8;            // at most this many bands carry a level, 1..8
    double maxBoostDb = 3.0;  // no band and no point of the whole EQ rises above this (+6 at most)
    bool cutOnly = false;     // no point of the EQ rises above 0 dB
};

// One place in the room where the response was measured, and how much its
// deviation counts against the others'.
struct EqFitSeat {
    std::span<const float> measured;  // as MeasuredResponse
    double weight = 1.0;              // above 0
};

// A seat's RMS deviation (dB) from the target over the range, the mean
// difference taken out: as measured, and with the fitted EQ.
struct EqFitSeatResult {
    double rmsBefore = 0.0;
    double rmsAfter = 0.0;
    int points = 0;  // its measured points inside the range
};

struct EqFitResult {
    // All eight bands in device words. Unused bands carry 0 dB at the
    // default place of their slot.
    EqSet eq{};
    int usedBands = 0;
    // RMS deviation (dB) of the response from the target over the range,
    // the mean difference taken out: as measured, and with the fitted EQ;
    // with several seats the mean of the seats' figures, by their weights.
    // rmsAfter is the figure the fit minimises.
    double rmsBefore = 0.0;
    double rmsAfter = 0.0;
    int points = 0;                      // points inside the range measured at any seat
    std::vector<EqFitSeatResult> seats;  // each seat's figures, in order
};

// Number of values of a measured response (MeasuredResponse).
inline constexpr int kMeasuredValueCount = 495;

// The fit: up to options.bands bands that make the RMS deviation of the
// measured response plus the EQ from the target over the range, the mean
// difference taken out, as small as it can, with bands in whole hertz within
// the range (and 15..127 Hz), under two hard limits:
//  - boost: the EQ's gain (the bands' exact design) at every frequency of
//    BoostCheckFrequencies() is at most options.maxBoostDb (0 with cutOnly);
//  - level: at each measured point of the range the EQ cuts no deeper than
//    EqFitCutLimits() allows: as far as the point lies above the median
//    level of the range (measured minus target), and 0.4 dB more. Peaks come
//    down to the bulk of the response, the bulk keeps its level (and the
//    output level with it), and nothing is pulled down to meet a null or a
//    crossover's roll-off: relative to the bulk, a null rises by the boost
//    at most (and the 0.4 dB).
// Deterministic: the same input always gives the same bands. Fails with a
// message (and leaves result alone) for options out of range or a response
// with fewer than three measured points (values above the -100 dB floor)
// inside the range.
bool FitEqToTarget(std::span<const float> measured, const EqFitOptions& options, EqFitResult& result,
                   std::string& error);

// The same for several seats at once: one set of bands that makes the mean
// of the seats' RMS deviations (each about the seat's own mean, weighed by
// the seat's weight) as small as it can, under the same limits, the level
// rule taken from the seats' mean response (EqFitCutLimits of the seats).
// One seat gives exactly FitEqToTarget's result. A band is worth its place when it takes away kEqFitBandWorth of
// the square of the mean deviation the fit starts from. Fails with a
// message (and leaves result alone) as FitEqToTarget does, for no seat, and
// for a weight that is not above 0; when a seat is at fault its index goes
// to failedSeat.
bool FitEqToSeats(std::span<const EqFitSeat> seats, const EqFitOptions& options, EqFitResult& result,
                  std::string& error, int* failedSeat = nullptr);

// The most the fit may cut (dB, positive) at each measured point inside
// lowHz..highHz, in ascending frequency: the point's excess over the median
// of measured minus target over the range, plus 0.4 dB. Empty when the range
// holds no measured point.
struct EqFitCutLimit {
    double frequency = 0.0;  // Hz
    double mostCutDb = 0.0;
};
std::vector<EqFitCutLimit> EqFitCutLimits(std::span<const float> measured, const TargetCurve& target, double lowHz,
                                          double highHz);
// The same for several seats, as FitEqToSeats holds it: at each point in
// the range measured at any seat, from the seats' mean level there (by
// their weights, each seat's mean over the range taken out first, among the
// seats measured at the point), against that mean's median. The room as the
// seats hear it together keeps its level. One seat gives the limits above.
std::vector<EqFitCutLimit> EqFitCutLimits(std::span<const EqFitSeat> seats, const TargetCurve& target, double lowHz,
                                          double highHz);

// A band must take away at least this share of the squared deviation the fit
// starts from (the EQ at 0 dB) to be worth its place; the fit uses no band
// that does not.
inline constexpr double kEqFitBandWorth = 1e-3;

// Where the fit holds the boost limit: the frequencies of the shown measured
// points (15 Hz to about 197 Hz) and a grid of 192 points per octave from
// 10 Hz to 300 Hz, ascending.
std::vector<double> BoostCheckFrequencies();

// The RMS deviation (dB, mean difference taken out) of measured plus the
// gain of eq from target over lowHz..highHz: the figure the fit minimises.
// The gain is the bands' exact design (the display model's peaking sections
// in double precision; the drawn curves round to single precision and may
// differ from it by a few thousandths of a dB, at 15 Hz and Q 12.7 by up to
// 0.03 dB). Negative when the range holds no measured point.
double ResponseDeviation(std::span<const float> measured, const EqSet& eq, const TargetCurve& target, double lowHz,
                         double highHz);

// The EQ's gain (dB) at each shown measured point, entry j for
// MeasuredResponse[20 + j], computed with the display model of the bands.
std::vector<float> EqGainAtMeasuredPoints(const EqSet& eq);

// Whether a band lies within what the unit holds and reads back unchanged:
// 15..127 Hz, Q 0.1..12.7, level -13.0..+6.0 dB, and no level whose byte the
// line cannot carry back (-0.2 dB is sent as 0xFE, which comes back as +3.6;
// -12.9 dB is sent as 0x7F, which comes back as +12.7).
bool BandFitsDevice(const EqBand& band);
