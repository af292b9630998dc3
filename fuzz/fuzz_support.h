#pragma once
// Helpers shared by the fuzzers.

namespace pelorix::fuzz {

// A property that must hold for every input: a crash libFuzzer reports.
inline void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

}  // namespace pelorix::fuzz
