// The sanitized test build must still see an OpenSSL object that our code
// forgets to free: the test programs' leak suppressions cover what outside
// libraries keep on purpose, never everything that passes through OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

#if defined(TALVORA_ADDRESS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace talvora::fiscal {
namespace {

#if defined(TALVORA_ADDRESS_SANITIZER)
constexpr uintptr_t kMascaraVazamento = 0x5a5a5a5a5a5a5a5aULL;

// The object's address is kept only masked, so the checker's scan of stacks
// and registers cannot find it; the frames that held it are overwritten.
[[gnu::noinline]] uintptr_t objetoEsquecido() {
  return reinterpret_cast<uintptr_t>(EVP_MD_CTX_new()) ^ kMascaraVazamento;
}

[[gnu::noinline]] void apagarPilha() {
  volatile char lixo[16384];
  for (size_t i = 0; i < sizeof lixo; ++i) lixo[i] = 0;
}

// Runs the checker now with its report going to a file; the report's text, or
// empty when it found nothing.
std::string verificarVazamentos(const std::filesystem::path& pasta) {
  const std::string prefixo = (pasta / "lsan").string();
  __sanitizer_set_report_path(prefixo.c_str());
  const int achou = __lsan_do_recoverable_leak_check();
  __sanitizer_set_report_path("stderr");
  std::string texto;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    texto += talvora::testing::readFile(e.path());
    std::filesystem::remove(e.path());
  }
  return achou ? (texto.empty() ? "(leak found)" : texto) : std::string();
}
#endif

TEST(VazamentoOpenSSL, ObjetoEsquecidoPeloNossoCodigoEhApontado) {
#if !defined(TALVORA_ADDRESS_SANITIZER)
  GTEST_SKIP() << "only the sanitized build checks leaks";
#else
  talvora::testing::TempDir pasta;
  ASSERT_EQ(verificarVazamentos(pasta.path()), "") << "a leak from before this test";

  const uintptr_t escondido = objetoEsquecido();
  apagarPilha();
  const std::string relatorio = verificarVazamentos(pasta.path());
  EVP_MD_CTX_free(reinterpret_cast<EVP_MD_CTX*>(escondido ^ kMascaraVazamento));

  EXPECT_NE(relatorio.find("libcrypto"), std::string::npos) << relatorio;
  EXPECT_EQ(verificarVazamentos(pasta.path()), "");
#endif
}

}  // namespace
}  // namespace talvora::fiscal
