/*
 * Keeps a sliding window of samples and draws it as one SVG text. Add appends a point with one
 * optional value per panel and drops the oldest points and events; Svg then works out the time
 * scale, the value axes and the label rows afresh from what is held, so drawing changes no state.
 * SvgPlot pairs such a chart with a file and writes the whole text again after each sample. The
 * panel number is the shared index into the labels, the units and every point's values.
 */
#include "svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "file_output.h"

namespace cli {

using hartcomps::ItemReading;
using hartcomps::Watch;
using hartcomps::WatchItem;
using hartcomps::WatchSample;
using hartcomps::WatchTime;

namespace {

// The sizes are in SVG user units. The width is fixed, while the height grows with the number of
// panels.
constexpr double kWidth = 960;
constexpr double kLeft = 90;   // room for the value labels and the unit
constexpr double kRight = 45;  // half a time label beyond the last tick
constexpr double kTop = 40;    // the title
constexpr double kPanelHeight = 150;
constexpr double kGap = 30;
constexpr double kBottom = 45;  // the time labels
constexpr int kValueSteps = 4;  // at most, per panel
constexpr double kLabelLine = 12;  // an event label's line height
constexpr const char* kGrid = "#e3e3e3";

std::string Number(double value, const char* format = "%.6G") {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Coordinate(double value) { return Number(value, "%.1f"); }

std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    // A small negative value can round to nothing but zeros, and "-0.00" would look odd on an
    // axis: text made only of '-', '0' and '.' loses its sign, while other text keeps its own.
    if (shown == "-0" || shown.find_first_not_of("-0.") == std::string::npos) shown = shown.substr(shown[0] == '-');
    return shown;
}

using Millis = std::chrono::milliseconds;

int64_t MillisOf(WatchTime time) { return std::chrono::duration_cast<Millis>(time.time_since_epoch()).count(); }

// A time step of round seconds, minutes or hours giving at most about six
// labels over `span_ms`, and how a label at that step reads.
struct TimeStep {
    int64_t ms;
    // An offset and a count into that text: 11, 10 shows "HH:MM:SS.m", 11, 5 shows "HH:MM", and 5,
    // 11 shows "MM-DDTHH:MM".
    size_t from, length;  // the part of "YYYY-MM-DDTHH:MM:SS.mmmZ" shown
};

TimeStep TimeStepFor(double span_ms) {
    static constexpr TimeStep kSteps[] = {
        {100, 11, 10},     {200, 11, 10},     {500, 11, 10},     {1000, 11, 8},      {2000, 11, 8},
        {5000, 11, 8},     {10000, 11, 8},    {15000, 11, 8},    {30000, 11, 8},     {60000, 11, 5},
        {120000, 11, 5},   {300000, 11, 5},   {600000, 11, 5},   {900000, 11, 5},    {1800000, 11, 5},
        {3600000, 11, 5},  {7200000, 11, 5},  {10800000, 11, 5}, {21600000, 5, 11},  {43200000, 5, 11},
        {86400000, 5, 11}, {172800000, 5, 5}, {604800000, 5, 5}, {2592000000, 5, 5},
    };
    constexpr double kMostLabels = 6;
    for (const auto& step : kSteps) {
        // The steps are in rising order, so the first that fits is the finest. For ten minutes
        // (600000 ms) a step of 60000 would give 10 intervals, and 120000 gives 5, so it is two
        // minutes.
        if (span_ms / static_cast<double>(step.ms) <= kMostLabels) return step;
    }
    // Spans of more than 180 days get the 30-day step although it makes more than six intervals;
    // Svg limits the number of ticks itself.
    return kSteps[std::size(kSteps) - 1];
}

std::string TimeLabel(WatchTime time, const TimeStep& step) {
    return UtcText(time, true).substr(step.from, step.length);
}

}  // namespace

// Goes through the input once, so the ampersand of an entity just written is not escaped again.
// Bytes of multi-byte characters pass through unchanged.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// Picks the smallest step of 1, 2, 2.5, 5 or 10 times a power of ten that is not below the range
// divided by `most`, then widens both ends to multiples of it. For 3 to 17 with `most` 4 the raw
// step is 3.5, the step becomes 5 and the axis runs from 0 to 20.
AxisTicks RoundTicks(double low, double high, int most) {
    if (!(high > low)) {
        // A value that does not change: a band of 2 % around it (or 0 +- 1).
        const double margin = low != 0 ? std::abs(low) * 0.02 : 1;
        low -= margin;
        high += margin;
    }
    const double raw = (high - low) / std::max(1, most);
    const double magnitude = std::pow(10, std::floor(std::log10(raw)));
    AxisTicks ticks;
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        ticks.step = m * magnitude;
        // The tolerance keeps a raw step that is round but came out a hair too large from jumping
        // to the next multiple. The 10 in the list catches raw steps such as 7.
        if (ticks.step >= raw * (1 - 1e-9)) break;
    }
    // An end that already lies on a tick, apart from rounding error, stays there instead of moving
    // out by a whole step.
    ticks.low = std::floor(low / ticks.step + 1e-9) * ticks.step;
    ticks.high = std::ceil(high / ticks.step - 1e-9) * ticks.step;
    if (!(ticks.high > ticks.low)) ticks.high = ticks.low + ticks.step;
    // Starts from the position of the step's first digit: 0.25 gives 1 decimal. As 0.25 / 0.1 =
    // 2.5 is not whole, the check below adds a second. Steps of 1 and above start at 0.
    ticks.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(ticks.step) + 1e-9)));
    if (std::abs(ticks.step / std::pow(10, -ticks.decimals) - std::round(ticks.step / std::pow(10, -ticks.decimals))) > 1e-6) {
        ++ticks.decimals;  // 2.5, 0.25
    }
    return ticks;
}

TrendChart::TrendChart(const Watch& watch) {
    for (size_t i = 0; i < watch.Items().size(); ++i) {
        const WatchItem& item = watch.Items()[i];
        if (!item.plotted) continue;
        // The position in Items() is kept because Add looks up the sample's readings by that same
        // index.
        items_.push_back(i);
        labels_.push_back(item.label);
        units_.push_back(watch.UnitOf(item));
    }
}

// No watch items are tied to such a chart, so its values have to come through the Add that takes
// them directly; a WatchSample would add a point without values.
TrendChart::TrendChart(std::string title, std::vector<std::string> labels, std::vector<std::string> units)
    : title_(std::move(title)), labels_(std::move(labels)), units_(std::move(units)) {}

void TrendChart::Add(const WatchSample& sample) {
    std::vector<std::optional<double>> values;
    for (size_t panel = 0; panel < items_.size(); ++panel) {
        const ItemReading& reading = sample.readings[items_[panel]];
        // Infinities and NaN count as no value: they would spoil the axis range and the
        // coordinates, so the line breaks there instead.
        const bool drawn = reading.number && std::isfinite(*reading.number);
        values.push_back(drawn ? reading.number : std::nullopt);
        // The panel has one unit for all its points, that of the latest value drawn; a gap leaves
        // it as it was.
        if (drawn) units_[panel] = reading.unit;
    }
    Add(sample.time, std::move(values), sample.events);
}

void TrendChart::Add(WatchTime time, std::vector<std::optional<double>> values, const std::vector<std::string>& events) {
    // Svg indexes every point by panel without a check, so each point must hold exactly one entry
    // per label; missing ones become gaps.
    values.resize(labels_.size());
    points_.push_back({time, std::move(values)});
    if (points_.size() > kSamplesShown) points_.pop_front();
    // The point is in the deque before its events are, so the loop below has a front to compare
    // with. Events older than the oldest point kept are dropped, as they would fall left of the
    // plot.
    for (const auto& event : events) marks_.push_back({time, event});
    while (!marks_.empty() && marks_.front().time < points_.front().time) marks_.pop_front();
}

std::string TrendChart::Svg() const {
    const size_t panels = labels_.size();
    // There is a gap between panels but none after the last: two panels give 40 + 2 * 180 - 30 +
    // 45 = 415.
    const double height = kTop + static_cast<double>(panels) * (kPanelHeight + kGap) - kGap + kBottom;
    const double plot_width = kWidth - kLeft - kRight;
    const double bottom = height - kBottom;
    const WatchTime first = points_.empty() ? WatchTime{} : points_.front().time;
    // The span is taken from the first and last points alone, so points are expected in order of
    // time.
    const double span_ms = points_.empty() ? 0 : static_cast<double>(MillisOf(points_.back().time) - MillisOf(first));
    const auto x_of = [&](WatchTime time) {
        // A single point, or several at one instant, has no span to divide by and is drawn at the
        // left edge.
        if (span_ms <= 0) return kLeft;
        return kLeft + plot_width * static_cast<double>(MillisOf(time) - MillisOf(first)) / span_ms;
    };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      Coordinate(kWidth) + "\" height=\"" + Coordinate(height) + "\" viewBox=\"0 0 " +
                      Coordinate(kWidth) + " " + Coordinate(height) +
                      "\" font-family=\"sans-serif\" font-size=\"12\" data-points=\"" +
                      std::to_string(points_.size()) + "\">\n";
    std::string title = title_;
    if (!points_.empty()) title += ", " + UtcText(first) + " to " + UtcText(points_.back().time);
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n<text x=\"" + Coordinate(kLeft) +
           "\" y=\"24\" font-size=\"15\">" + XmlEscaped(title) + "</text>\n";

    // The time's round steps, each a grid line through every panel.
    const TimeStep step = TimeStepFor(span_ms);
    std::vector<WatchTime> time_ticks;
    if (!points_.empty()) {
        if (span_ms <= 0) {
            time_ticks.push_back(first);
        } else {
            const int64_t last = MillisOf(points_.back().time);
            // Rounds the start up to a multiple of the step, so that labels fall on round times
            // and not on the first sample's: 12345 ms with a step of 5000 gives 15000.
            int64_t tick = (MillisOf(first) + step.ms - 1) / step.ms * step.ms;
            // The limit of 16 matters for very long spans, where even the coarsest step would go
            // on adding lines.
            for (int i = 0; tick <= last && i < 16; ++i, tick += step.ms) time_ticks.push_back(WatchTime(Millis(tick)));
        }
    }

    for (size_t panel = 0; panel < panels; ++panel) {
        const double top = kTop + static_cast<double>(panel) * (kPanelHeight + kGap);
        double low = 0, high = 0;
        bool any = false;
        for (const auto& point : points_) {
            if (!point.values[panel]) continue;
            // The first value sets both ends, so the initial 0 does not pull the axis towards
            // zero.
            low = any ? std::min(low, *point.values[panel]) : *point.values[panel];
            high = any ? std::max(high, *point.values[panel]) : *point.values[panel];
            any = true;
        }
        // For a panel without values this gives -1 to 1; its value lines and labels are left out,
        // but its frame, name and unit are still drawn.
        const AxisTicks ticks = RoundTicks(low, high, kValueSteps);
        const auto y_of = [&](double value) {
            // SVG's y grows downwards, so the highest tick lies at the top: on an axis from 0 to
            // 20 with the top at 40, the value 15 lands at 40 + 150 * 5 / 20 = 77.5.
            return top + kPanelHeight * (ticks.high - value) / (ticks.high - ticks.low);
        };

        svg += "<g class=\"panel\" id=\"panel-" + std::to_string(panel + 1) + "\">\n";
        for (const WatchTime time : time_ticks) {
            const std::string x = Coordinate(x_of(time));
            svg += "<line class=\"grid\" x1=\"" + x + "\" y1=\"" + Coordinate(top) + "\" x2=\"" + x + "\" y2=\"" +
                   Coordinate(top + kPanelHeight) + "\" stroke=\"" + kGrid + "\"/>\n";
        }
        if (any) {
            for (int i = 0; i <= 2 * kValueSteps + 2; ++i) {
                // Multiplying from the low end keeps rounding errors from adding up, and the small
                // allowance on the next line keeps the topmost tick from being lost to them.
                const double value = ticks.low + i * ticks.step;
                if (value > ticks.high + ticks.step * 1e-6) break;
                const std::string y = Coordinate(y_of(value));
                svg += "<line class=\"grid\" x1=\"" + Coordinate(kLeft) + "\" y1=\"" + y + "\" x2=\"" +
                       Coordinate(kLeft + plot_width) + "\" y2=\"" + y + "\" stroke=\"" + kGrid + "\"/>\n";
                svg += "<text x=\"" + Coordinate(kLeft - 4) + "\" y=\"" + Coordinate(y_of(value) + 4) +
                       "\" text-anchor=\"end\">" + Fixed(value, ticks.decimals) + "</text>\n";
            }
        }
        svg += "<rect x=\"" + Coordinate(kLeft) + "\" y=\"" + Coordinate(top) + "\" width=\"" + Coordinate(plot_width) +
               "\" height=\"" + Coordinate(kPanelHeight) + "\" fill=\"none\" stroke=\"#888\"/>\n";
        svg += "<text x=\"" + Coordinate(kLeft + 6) + "\" y=\"" + Coordinate(top + 14) + "\">" +
               XmlEscaped(labels_[panel]) + "</text>\n";
        const double middle = top + kPanelHeight / 2;
        svg += "<text class=\"unit\" transform=\"translate(16," + Coordinate(middle) +
               ") rotate(-90)\" text-anchor=\"middle\">" + XmlEscaped(units_[panel]) + "</text>\n";
        // A line through the values, broken where there was none.
        std::string line;
        // Closes the current run of values. It is called at each gap and once after the loop,
        // without which the last run would never be written.
        const auto end_line = [&] {
            if (!line.empty()) svg += "<polyline fill=\"none\" stroke=\"#1f5fa8\" points=\"" + line + "\"/>\n";
            line.clear();
        };
        for (const auto& point : points_) {
            if (!point.values[panel]) {
                end_line();
                continue;
            }
            line +=
                (line.empty() ? "" : " ") + Coordinate(x_of(point.time)) + "," + Coordinate(y_of(*point.values[panel]));
        }
        end_line();
        svg += "</g>\n";
    }

    if (!points_.empty()) {
        svg += "<g class=\"time\" text-anchor=\"middle\">\n";
        for (const WatchTime time : time_ticks) {
            svg += "<text x=\"" + Coordinate(x_of(time)) + "\" y=\"" + Coordinate(bottom + 16) + "\">" +
                   TimeLabel(time, step) + "</text>\n";
        }
        svg += "<text x=\"" + Coordinate(kLeft + plot_width / 2) + "\" y=\"" + Coordinate(bottom + 34) +
               "\">time (UTC)</text>\n</g>\n";
    }
    // Each event a dashed line with its time and text beside it (printed
    // too, not only as a tooltip), on a white halo; labels go up in rows from
    // the bottom (the panels' names are at the top) so that events close
    // together stay readable.
    svg += "<g class=\"events\" stroke=\"#c0392b\" stroke-dasharray=\"4 3\">\n";
    // As many label lines as fit between the title and the bottom, less one: for two panels 330 /
    // 12 gives 27, so 26. It is at least 1, because the row is taken modulo this number.
    const int rows = std::max(1, static_cast<int>((bottom - kTop) / kLabelLine) - 1);
    int row = 0;
    for (const auto& mark : marks_) {
        const double x = x_of(mark.time);
        // Characters 11 to 18 of the time are "HH:MM:SS"; the date appears only in the tooltip.
        const std::string text = UtcText(mark.time).substr(11, 8) + " " + mark.text;
        svg += "<line x1=\"" + Coordinate(x) + "\" y1=\"" + Coordinate(kTop) + "\" x2=\"" + Coordinate(x) + "\" y2=\"" +
               Coordinate(bottom) + "\"><title>" + XmlEscaped(UtcText(mark.time) + " " + mark.text) + "</title></line>\n";
        const bool left = x > kLeft + plot_width / 2;  // labels run away from the nearer edge
        svg += "<text class=\"event\" x=\"" + Coordinate(left ? x - 3 : x + 3) + "\" y=\"" +
               Coordinate(bottom - 4 - kLabelLine * row) + "\" text-anchor=\"" + (left ? "end" : "start") +
               "\" font-size=\"10\" fill=\"#c0392b\" stroke=\"white\" stroke-width=\"3\" stroke-dasharray=\"none\" "
               "paint-order=\"stroke\">" + XmlEscaped(text) + "</text>\n";
        row = (row + 1) % rows;
    }
    return svg + "</g>\n</svg>\n";
}

// The chart is a member set up before the body runs, so Text() already has its panels here, and a
// path that cannot be written shows up before the first sample.
SvgPlot::SvgPlot(const Watch& watch, const std::string& path) : path_(path), chart_(watch) {
    WriteFileWhole(path_, Text());
}

void SvgPlot::Add(const WatchSample& sample) {
    chart_.Add(sample);
    // The work per sample grows with the points held, up to kSamplesShown.
    WriteFileWhole(path_, Text());
}

}  // namespace cli
