// The watch's trend as an SVG chart: one panel per quantity with its unit and
// a value axis of round numbers, grid lines, the time (UTC) along the bottom
// at round steps, and the status events as labelled lines across every
// panel. The same chart goes into `watch --plot` files and onto the web page.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "hartcomps/access/watch_sampling.h"

namespace cli {

class TrendChart {
public:
    explicit TrendChart(const hartcomps::Watch& watch);
    // A chart of series of its own: a panel for each label, with its unit.
    TrendChart(std::string title, std::vector<std::string> labels, std::vector<std::string> units);
    void Add(const hartcomps::WatchSample& sample);
    // A point of every panel (nothing: no value there), with its events.
    void Add(hartcomps::WatchTime time, std::vector<std::optional<double>> values,
             const std::vector<std::string>& events = {});

    // The chart of what was added so far.
    std::string Svg() const;
    size_t Points() const { return points_.size(); }

    // The chart keeps the latest samples.
    static constexpr size_t kSamplesShown = 3600;

private:
    struct Point {
        hartcomps::WatchTime time;
        std::vector<std::optional<double>> values;  // one per panel
    };
    struct Mark {
        hartcomps::WatchTime time;
        std::string text;
    };

    std::string title_ = "zorqlt watch";
    std::vector<size_t> items_;  // the watch's items drawn, one panel each
    std::vector<std::string> labels_;
    std::vector<std::string> units_;
    std::deque<Point> points_;
    std::deque<Mark> marks_;
};

// The chart kept in a file, rewritten whole after every sample.
class SvgPlot final : public hartcomps::WatchOutput {
public:
    // Writes the empty chart at once; throws std::runtime_error when the
    // file cannot be written.
    SvgPlot(const hartcomps::Watch& watch, const std::string& path);
    void Add(const hartcomps::WatchSample& sample) override;

    std::string Text() const { return chart_.Svg(); }

private:
    std::string path_;
    TrendChart chart_;
};

// Text for XML character data and attribute values.
std::string XmlEscaped(const std::string& text);

// Round steps for an axis: the first at or above `low`, every `step` up to
// `high` (at most `most` + 1 of them).
struct AxisTicks {
    double low = 0, high = 1, step = 1;
    int decimals = 0;  // the decimals a tick needs to be told from the next
};
AxisTicks RoundTicks(double low, double high, int most);

}  // namespace cli
