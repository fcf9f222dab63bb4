// What every test program does around its tests: a fixed time zone before the
// first test, and the embedded database engine stopped after the last one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvora::testing {

// TZ defaults to São Paulo, so date tests mean the same on every machine.
void prepararProcessoDeTeste();

// A program runs all its tests in one process; the embedded Firebird engine
// keeps worker threads until it is shut down, and the leak checker that runs
// at exit must not meet them winding down.
void encerrarProcessoDeTeste();

// Starts this test program again running only `caso` (a DISABLED_ case, which
// never runs on its own), with `variaveis` added to its environment; its output
// goes to `log`. gtest's sharding is kept from the child, which would filter
// the case out.
pid_t iniciarCasoEmProcesso(const std::string& caso, const std::map<std::string, std::string>& variaveis,
                            const std::filesystem::path& log);

// Starts `argumentos[0]` (a path) with the rest as its arguments, in this
// process' environment with `variaveis` added; its output goes to `log`.
pid_t iniciarProgramaEmProcesso(const std::vector<std::string>& argumentos,
                                const std::map<std::string, std::string>& variaveis, const std::filesystem::path& log);

// Waits for such a process; true when it ended normally with status 0.
bool esperarProcesso(pid_t pid);

// Waits at most `prazo` for it: its wait status once it has ended, nothing
// while it still runs.
std::optional<int> esperarProcesso(pid_t pid, std::chrono::milliseconds prazo);

}  // namespace talvora::testing
