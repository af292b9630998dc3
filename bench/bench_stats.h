#pragma once
// Medians and spread of repeated measurements, and their ratio to a
// reference measured in the same rounds.

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pelorix::bench {

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double Quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// One line: both medians with their range, and the median of the per-round
// ratios with its range (rounds pair a measured run with a reference run).
inline void PrintRatio(const char* name, const std::vector<double>& measured,
                       const std::vector<double>& reference, const char* unit) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.size() && i < reference.size(); ++i) {
        if (reference[i] > 0)
            ratios.push_back(measured[i] / reference[i]);
    }
    auto range = [](const std::vector<double>& v) {
        return std::pair{*std::min_element(v.begin(), v.end()),
                         *std::max_element(v.begin(), v.end())};
    };
    const auto [mLo, mHi] = range(measured);
    const auto [rLo, rHi] = range(reference);
    std::printf("  %-28s %9.2f %-3s (%.2f-%.2f)  reference %9.2f (%.2f-%.2f)", name,
                Median(measured), unit, mLo, mHi, Median(reference), rLo, rHi);
    if (ratios.empty()) {
        std::printf("  ratio n/a\n");
        return;
    }
    const auto [qLo, qHi] = range(ratios);
    std::printf("  ratio %.2f (%.2f-%.2f)\n", Median(ratios), qLo, qHi);
}

}  // namespace pelorix::bench
