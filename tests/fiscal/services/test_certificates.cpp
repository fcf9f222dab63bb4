#include "tests/fiscal/services/test_certificates.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace talvora::testing {

namespace fs = std::filesystem;

int executar(const std::string& commandLine) {
  int status = std::system(commandLine.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const fs::path& certificadosDeTeste() {
  static const fs::path dir = [] {
    fs::path target = TALVORA_CERT_CACHE;
    if (fs::exists(target / "empresa.pfx")) return target;
    // Tests run as separate processes at once: each makes its own set and the
    // first rename wins, so nobody reads a half-written folder.
    fs::path work = target;
    work += ".tmp-" + std::to_string(getpid());
    fs::remove_all(work);
    if (executar(std::string("bash '") + TALVORA_CERT_SCRIPT + "' '" + work.string() + "' >/dev/null 2>&1") != 0)
      throw std::runtime_error("could not make the test certificates");
    std::error_code ec;
    fs::rename(work, target, ec);
    fs::remove_all(work, ec);
    if (!fs::exists(target / "empresa.pfx")) throw std::runtime_error("test certificates missing");
    return target;
  }();
  return dir;
}

std::string lerCertificado(const std::string& name) {
  std::ifstream in(certificadosDeTeste() / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing test certificate " + name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace talvora::testing
