// What the report's fuzzers share: a check that stops the fuzzer with the
// input that broke it.
#pragma once

inline void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}
