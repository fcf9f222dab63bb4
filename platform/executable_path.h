// The folder of the running program: the place of files that travel with it
// (the services table that replaces the built-in one, default document folders).
#pragma once

#include <filesystem>

namespace talvora {

// The folder holding the running executable, e.g. /opt/talvora/bin.
std::filesystem::path executableDir();

}  // namespace talvora
