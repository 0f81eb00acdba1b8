#include "svg_plot.h"

#include <algorithm>
#include <cstdio>

#include "file_output.h"

namespace cli {

namespace {

constexpr double kWidth = 960;
constexpr double kLeft = 90;  // room for the value labels and the unit
constexpr double kRight = 20;
constexpr double kTop = 40;  // the title
constexpr double kPanelHeight = 150;
constexpr double kGap = 30;
constexpr double kBottom = 45;  // the time labels
constexpr int kTimeLabels = 5;

std::string Number(double value, const char* format = "%.6G") {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Coordinate(double value) { return Number(value, "%.1f"); }

std::string ClockText(WatchTime time) { return UtcText(time).substr(11, 8); }  // HH:MM:SS

}  // namespace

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

SvgPlot::SvgPlot(const Watch& watch, const std::string& path) : path_(path) {
    for (size_t i = 0; i < watch.Items().size(); ++i) {
        const WatchItem& item = watch.Items()[i];
        if (!item.plotted) continue;
        items_.push_back(i);
        labels_.push_back(item.label);
        units_.push_back(watch.UnitOf(item));
    }
    WriteFileWhole(path_, Text());
}

void SvgPlot::Add(const WatchSample& sample) {
    Point point{sample.time, {}};
    for (size_t panel = 0; panel < items_.size(); ++panel) {
        const ItemReading& reading = sample.readings[items_[panel]];
        point.values.push_back(reading.number);
        if (reading.number) units_[panel] = reading.unit;
    }
    points_.push_back(std::move(point));
    if (points_.size() > kSamplesShown) points_.pop_front();
    for (const auto& event : sample.events) marks_.push_back({sample.time, event});
    while (!marks_.empty() && marks_.front().time < points_.front().time) marks_.pop_front();
    WriteFileWhole(path_, Text());
}

std::string SvgPlot::Text() const {
    const size_t panels = items_.size();
    const double height = kTop + static_cast<double>(panels) * (kPanelHeight + kGap) - kGap + kBottom;
    const double plot_width = kWidth - kLeft - kRight;
    const double bottom = height - kBottom;
    const WatchTime first = points_.empty() ? WatchTime{} : points_.front().time;
    const double span =
        points_.empty() ? 1 : std::max(1e-3, std::chrono::duration<double>(points_.back().time - first).count());
    const auto x_of = [&](WatchTime time) {
        return kLeft + plot_width * std::chrono::duration<double>(time - first).count() / span;
    };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      Coordinate(kWidth) + "\" height=\"" + Coordinate(height) + "\" viewBox=\"0 0 " +
                      Coordinate(kWidth) + " " + Coordinate(height) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    std::string title = "zorqlt watch";
    if (!points_.empty()) title += ", " + UtcText(first) + " to " + UtcText(points_.back().time);
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n<text x=\"" + Coordinate(kLeft) +
           "\" y=\"24\" font-size=\"15\">" + XmlEscaped(title) + "</text>\n";

    for (size_t panel = 0; panel < panels; ++panel) {
        const double top = kTop + static_cast<double>(panel) * (kPanelHeight + kGap);
        double low = 0, high = 0;
        bool any = false;
        for (const auto& point : points_) {
            if (!point.values[panel]) continue;
            low = any ? std::min(low, *point.values[panel]) : *point.values[panel];
            high = any ? std::max(high, *point.values[panel]) : *point.values[panel];
            any = true;
        }
        const double margin = high > low ? (high - low) * 0.05 : std::max(1e-6, std::abs(high) * 0.01);
        low -= margin;
        high += margin;
        const auto y_of = [&](double value) { return top + kPanelHeight * (high - value) / (high - low); };

        svg += "<g class=\"panel\" id=\"panel-" + std::to_string(panel + 1) + "\">\n";
        svg += "<rect x=\"" + Coordinate(kLeft) + "\" y=\"" + Coordinate(top) + "\" width=\"" + Coordinate(plot_width) +
               "\" height=\"" + Coordinate(kPanelHeight) + "\" fill=\"none\" stroke=\"#888\"/>\n";
        svg += "<text x=\"" + Coordinate(kLeft + 6) + "\" y=\"" + Coordinate(top + 14) + "\">" +
               XmlEscaped(labels_[panel]) + "</text>\n";
        const double middle = top + kPanelHeight / 2;
        svg += "<text class=\"unit\" transform=\"translate(16," + Coordinate(middle) +
               ") rotate(-90)\" text-anchor=\"middle\">" + XmlEscaped(units_[panel]) + "</text>\n";
        if (any) {
            svg += "<text x=\"" + Coordinate(kLeft - 4) + "\" y=\"" + Coordinate(top + 10) + "\" text-anchor=\"end\">" +
                   Number(high) + "</text>\n<text x=\"" + Coordinate(kLeft - 4) + "\" y=\"" +
                   Coordinate(top + kPanelHeight) + "\" text-anchor=\"end\">" + Number(low) + "</text>\n";
        }
        // A line through the values, broken where there was none.
        std::string line;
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
        for (int i = 0; i < kTimeLabels; ++i) {
            const auto offset = std::chrono::duration<double>(span * i / (kTimeLabels - 1));
            const WatchTime time = first + std::chrono::duration_cast<WatchTime::duration>(offset);
            svg += "<text x=\"" + Coordinate(x_of(time)) + "\" y=\"" + Coordinate(bottom + 16) + "\">" +
                   ClockText(time) + "</text>\n";
        }
        svg += "<text x=\"" + Coordinate(kLeft + plot_width / 2) + "\" y=\"" + Coordinate(bottom + 34) +
               "\">time (UTC)</text>\n</g>\n";
    }
    svg += "<g class=\"events\" stroke=\"#c0392b\" stroke-dasharray=\"4 3\">\n";
    for (const auto& mark : marks_) {
        const std::string x = Coordinate(x_of(mark.time));
        svg += "<line x1=\"" + x + "\" y1=\"" + Coordinate(kTop) + "\" x2=\"" + x + "\" y2=\"" + Coordinate(bottom) +
               "\"><title>" + XmlEscaped(UtcText(mark.time) + " " + mark.text) + "</title></line>\n";
    }
    return svg + "</g>\n</svg>\n";
}

}  // namespace cli
