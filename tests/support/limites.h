// Time limits for tests, which run beside other builds on a busy machine (a load
// of three times the cores and more, the sanitizers on). A test never relies on
// a short limit: whatever must happen (an answer, a server's start, a window
// opening) gets kFolgaMs, which no loaded machine reaches; only the one call
// whose hang the test provokes gets kEsperaPenduradaMs, long enough that the
// request itself always gets through before it runs out.
#pragma once

namespace talvora::testing {

inline constexpr int kFolgaMs = 60000;
inline constexpr int kEsperaPenduradaMs = 3000;

}  // namespace talvora::testing
