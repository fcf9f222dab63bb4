/*
 * Finds the program's folder through the Linux link /proc/self/exe, or falls back to the current
 * directory.
 */
#include "platform/executable_path.h"

#include <system_error>

namespace talvora {

std::filesystem::path executableDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace talvora
