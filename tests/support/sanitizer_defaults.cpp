// Built into every test program: leaks that outside libraries keep on purpose
// until the process ends are not ours to report. Leaks in our code still are,
// OpenSSL objects that our code forgets to free among them.
#include "tests/support/sanitizer.h"

#if defined(TALVORA_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfbclient.so\n"
         "leak:libEngine12.so\n"
         "leak:libtommath.so\n"
         "leak:libicuuc.so\n"
         "leak:libicui18n.so\n"
         "leak:libQt6\n"
         "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libxml2.so\n"
         "leak:libssl.so\n"
         "leak:libcurl.so\n"
         "leak:libcups.so\n"
         "leak:libpq.so\n";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

#if defined(TALVORA_ADDRESS_SANITIZER)
// The program loads OpenSSL's providers once and never unloads them. When the
// leak check runs at exit, after OpenSSL's own clean-up, what the providers
// hold (the legacy provider's library context among it) is left unreachable.
// OpenSSL is built without frame pointers, so its allocations all show the same
// short stack and no suppression can tell this load from an object our code
// leaks: the load is made here first, with the checker looking away, and the
// program's own load later finds the providers in place. The weak names leave
// programs without OpenSSL untouched.
extern "C" {
struct ossl_lib_ctx_st;
struct ossl_provider_st;
ossl_provider_st* OSSL_PROVIDER_load(ossl_lib_ctx_st*, const char*) __attribute__((weak));
void ERR_clear_error() __attribute__((weak));
}

namespace {

[[gnu::constructor]] void carregarProvedoresOpenSSL() {
  if (!OSSL_PROVIDER_load) return;
  __lsan::ScopedDisabler semVerificacao;
  OSSL_PROVIDER_load(nullptr, "default");
  OSSL_PROVIDER_load(nullptr, "legacy");
  if (ERR_clear_error) ERR_clear_error();
}

}  // namespace
#endif
