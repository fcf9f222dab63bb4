#include "persistence/firebird_icu.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::persistence {

namespace {

thread_local int motorIniciando = 0;
std::atomic<long> recusados{0};

bool nomeIcu(std::string_view nome) {
  return nome.rfind("libicuuc.so.", 0) == 0 || nome.rfind("libicui18n.so.", 0) == 0;
}

// The folders the loader searches by itself for a bare name (LD_LIBRARY_PATH
// and the system folders), in its order.
std::vector<std::string> pastasDoCarregador() {
  std::vector<std::string> pastas;
  void* programa = dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo tamanho;
  if (!programa || dlinfo(programa, RTLD_DI_SERINFOSIZE, &tamanho) != 0) return pastas;
  std::vector<long long> espaco((tamanho.dls_size + sizeof(long long) - 1) / sizeof(long long));
  auto* info = reinterpret_cast<Dl_serinfo*>(espaco.data());
  info->dls_size = tamanho.dls_size;
  info->dls_cnt = tamanho.dls_cnt;
  if (dlinfo(programa, RTLD_DI_SERINFO, info) != 0) return pastas;
  for (unsigned i = 0; i < info->dls_cnt; ++i) pastas.emplace_back(info->dls_serpath[i].dls_name);
  return pastas;
}

struct IcuInstalado {
  std::set<std::string> nomes;  // every ICU name the loader can find
  std::string primeiraPasta;    // where a refused name is looked for, once
};

// What the loader can find: the ICU names its cache lists (the cache's
// strings are the names and the paths they lead to) and those lying in its
// search folders.
const IcuInstalado& icuInstalado() {
  static const IcuInstalado icu = [] {
    IcuInstalado r;
    std::ifstream cache("/etc/ld.so.cache", std::ios::binary);
    const std::string texto{std::istreambuf_iterator<char>(cache), std::istreambuf_iterator<char>()};
    for (size_t i = 0; i < texto.size();) {
      const size_t fim = std::min(texto.find('\0', i), texto.size());
      std::string_view item(texto.data() + i, fim - i);
      item.remove_prefix(item.find_last_of('/') == std::string_view::npos ? 0 : item.find_last_of('/') + 1);
      if (nomeIcu(item)) r.nomes.emplace(item);
      i = fim + 1;
    }
    for (const std::string& pasta : pastasDoCarregador()) {
      if (r.primeiraPasta.empty()) r.primeiraPasta = pasta;
      std::error_code erro;
      for (const auto& arquivo : std::filesystem::directory_iterator(pasta, erro)) {
        const std::string nome = arquivo.path().filename().string();
        if (nomeIcu(nome)) r.nomes.insert(nome);
      }
    }
    return r;
  }();
  return icu;
}

[[maybe_unused]] void* dlopenDoSistema(const char* arquivo, int modo) {
  using Dlopen = void* (*)(const char*, int);
  static const Dlopen real = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
  return real(arquivo, modo);
}

}  // namespace

InicioDoMotor::InicioDoMotor() {
  ++motorIniciando;
  icuInstalado();
}

InicioDoMotor::~InicioDoMotor() { --motorIniciando; }

long nomesIcuRecusados() { return recusados.load(); }

}  // namespace talvora::persistence

// Clang's AddressSanitizer links its own dlopen into the program; the search
// keeps its slow way there.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVORA_SEM_DLOPEN_PROPRIO
#endif
#endif

#ifndef TALVORA_SEM_DLOPEN_PROPRIO
// Replaces the C library's dlopen in this program: the engine's calls reach it.
// A refused name is looked for in the loader's first folder only, which leaves
// the loader's own message ("...: cannot open shared object file") behind.
extern "C" void* dlopen(const char* arquivo, int modo) {
  namespace p = talvora::persistence;
  if (p::motorIniciando > 0 && arquivo && !std::strchr(arquivo, '/') && p::nomeIcu(arquivo)) {
    const p::IcuInstalado& icu = p::icuInstalado();
    if (!icu.nomes.count(arquivo) && !icu.primeiraPasta.empty()) {
      ++p::recusados;
      return p::dlopenDoSistema((icu.primeiraPasta + "/" + arquivo).c_str(), modo);
    }
  }
  return p::dlopenDoSistema(arquivo, modo);
}
#endif
