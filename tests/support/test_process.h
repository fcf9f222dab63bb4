// What every test program does around its tests: a fixed time zone before the
// first test, and the embedded database engine stopped after the last one.
#pragma once

namespace talvora::testing {

// TZ defaults to São Paulo, so date tests mean the same on every machine.
void prepararProcessoDeTeste();

// A program runs all its tests in one process; the embedded Firebird engine
// keeps worker threads until it is shut down, and the leak checker that runs
// at exit must not meet them winding down.
void encerrarProcessoDeTeste();

}  // namespace talvora::testing
