#pragma once
// Medians and spread of repeated measurements, and their ratio to a
// reference measured in the same rounds.

#include <algorithm>
#include <cstdio>
#include <utility>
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

// The per-round percentiles of one design's samples.
struct RoundPercentiles {
    std::vector<double> p50;
    std::vector<double> p90;
    void Add(const std::vector<double>& samples) {
        p50.push_back(Median(samples));
        p90.push_back(Quantile(samples, 0.9));
    }
};

// rounds of both designs, the order swapped every round so that neither
// always runs first on a warm or cold machine; each call gives one round's
// samples. Returns the measured design's figures, then the reference's.
template <class Measured, class Reference>
std::pair<RoundPercentiles, RoundPercentiles> InterleavedRounds(int rounds, Measured measured,
                                                                Reference reference) {
    std::pair<RoundPercentiles, RoundPercentiles> out;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (round % 2 == 0))
                out.first.Add(measured());
            else
                out.second.Add(reference());
        }
    }
    return out;
}

// The p50 and p90 lines of PrintRatio.
inline void PrintPercentileRatios(const std::pair<RoundPercentiles, RoundPercentiles>& figures,
                                  const char* unit) {
    PrintRatio("p50", figures.first.p50, figures.second.p50, unit);
    PrintRatio("p90", figures.first.p90, figures.second.p90, unit);
}

}  // namespace pelorix::bench
