// A PKCS#11 module for the token tests: it hands every call to the module named
// by $TALVORA_ESPIAO_MODULO (SoftHSM) and counts the PIN presentations and
// withdrawals; on request it answers as a card whose PIN is blocked, or fails
// the withdrawal, which SoftHSM never does.
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <atomic>
#include <cstdlib>

namespace {

CK_FUNCTION_LIST real{};
CK_FUNCTION_LIST espiao{};
std::atomic<int> logins{0};
std::atomic<int> logouts{0};
std::atomic<bool> bloqueado{false};
std::atomic<bool> logoutFalha{false};

CK_RV login(CK_SESSION_HANDLE s, CK_USER_TYPE u, CK_UTF8CHAR_PTR pin, CK_ULONG n) {
  ++logins;
  if (bloqueado) return CKR_PIN_LOCKED;
  return real.C_Login(s, u, pin, n);
}

CK_RV logout(CK_SESSION_HANDLE s) {
  ++logouts;
  CK_RV rv = real.C_Logout(s);
  return logoutFalha ? CKR_DEVICE_ERROR : rv;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR lista) {
  if (!espiao.C_Initialize) {
    const char* caminho = std::getenv("TALVORA_ESPIAO_MODULO");
    void* h = caminho ? dlopen(caminho, RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto obter = h ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList")) : nullptr;
    CK_FUNCTION_LIST_PTR f = nullptr;
    if (!obter || obter(&f) != CKR_OK || !f) return CKR_GENERAL_ERROR;
    real = *f;
    espiao = *f;
    espiao.C_Login = login;
    espiao.C_Logout = logout;
  }
  *lista = &espiao;
  return CKR_OK;
}

__attribute__((visibility("default"))) int espiao_logins() { return logins; }
__attribute__((visibility("default"))) int espiao_logouts() { return logouts; }
__attribute__((visibility("default"))) void espiao_bloquear(int sim) { bloqueado = sim != 0; }
__attribute__((visibility("default"))) void espiao_falhar_logout(int sim) { logoutFalha = sim != 0; }
}
