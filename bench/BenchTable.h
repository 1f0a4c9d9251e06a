// One row format for every benchmark, so bench/run can print them all as one table.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace luckycode::bench {

// A figure with its unit, e.g. {0.341, "ms"}.
struct Figure {
    double value;
    const char* unit;
};

inline std::string FormatFigure(Figure figure) {
    char text[64];
    if (figure.value != 0 && (figure.value < 0.01 || figure.value >= 1e6))
        std::snprintf(text, sizeof text, "%.3g %s", figure.value, figure.unit);
    else
        std::snprintf(text, sizeof text, "%.3f %s", figure.value, figure.unit);
    return text;
}

// Prints "| bench | metric | measured | baseline | ratio | goal | met |" as a Markdown row.
// The ratio is measured / baseline; `goal` says how it is judged and `met` whether it is. A row
// without a goal only explains another row.
inline void BenchRow(const char* bench, const char* metric, Figure measured, Figure baseline,
                     const char* goal, bool met) {
    const double ratio = baseline.value != 0 ? measured.value / baseline.value : 0;
    std::printf("| %s | %s | %s | %s | %.4g | %s | %s |\n", bench, metric,
                FormatFigure(measured).c_str(), FormatFigure(baseline).c_str(), ratio, goal,
                *goal == '\0' ? "-"
                : met         ? "yes"
                              : "no");
    std::fflush(stdout);
}

// The middle of `values` (the upper one of an even count); runs vary, and one slow one should not
// move the figure.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline void BenchHeader() {
    std::printf("| bench | metric | measured | baseline | ratio | goal | met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
}

}  // namespace luckycode::bench
