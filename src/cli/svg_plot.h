// The watch's trend as a static SVG chart, written whole after every sample:
// one panel per quantity with its unit on the axis, the time along the
// bottom, the status events marked across every panel.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "watch.h"

namespace cli {

class SvgPlot final : public WatchOutput {
public:
    // Writes the empty chart at once; throws std::runtime_error when the
    // file cannot be written.
    SvgPlot(const Watch& watch, const std::string& path);
    void Add(const WatchSample& sample) override;

    // The chart of what was added so far.
    std::string Text() const;

    // The chart keeps the latest samples.
    static constexpr size_t kSamplesShown = 3600;

private:
    struct Point {
        WatchTime time;
        std::vector<std::optional<double>> values;  // one per panel
    };
    struct Mark {
        WatchTime time;
        std::string text;
    };

    std::string path_;
    std::vector<size_t> items_;  // the watch's items drawn, one panel each
    std::vector<std::string> labels_;
    std::vector<std::string> units_;
    std::deque<Point> points_;
    std::deque<Mark> marks_;
};

// Text for XML character data and attribute values.
std::string XmlEscaped(const std::string& text);

}  // namespace cli
