#include "fiscal/services/pkcs11_token.h"

#include <dlfcn.h>
#include <link.h>
#include <p11-kit/pkcs11.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "fiscal/common/dfe_exception.h"

#ifndef TALVORA_P11KIT_PROXY
#define TALVORA_P11KIT_PROXY "p11-kit-proxy.so"
#endif

namespace talvora::fiscal {

namespace {

std::string hex8(CK_RV code) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(code));
  return buf;
}

// Why the file at `caminho` cannot be loaded as a library of this machine, ""
// when its ELF header and program headers are whole and every segment's bytes
// lie within the file. The loader maps the segments as the headers say: one
// past the end of a file cut short (an interrupted copy) faults when touched,
// which ends the process instead of raising an error.
std::string defeitoDaBiblioteca(const std::string& caminho) {
  std::error_code ec;
  const std::uintmax_t tamanho = std::filesystem::file_size(caminho, ec);
  if (ec) return {};  // the loader says why it cannot open it
  std::ifstream in(caminho, std::ios::binary);
  if (!in) return {};
  const auto ler = [&](std::uintmax_t posicao, void* destino, std::size_t n) {
    return in.seekg(static_cast<std::streamoff>(posicao)) &&
           in.read(static_cast<char*>(destino), static_cast<std::streamsize>(n));
  };
  const std::string bytes = " (o arquivo tem " + std::to_string(tamanho) + " bytes)";
  char magica[SELFMAG];
  if (tamanho < SELFMAG || !ler(0, magica, SELFMAG) || std::memcmp(magica, ELFMAG, SELFMAG) != 0)
    return "não é uma biblioteca ELF" + bytes;
  ElfW(Ehdr) cabecalho;
  if (tamanho < sizeof cabecalho || !ler(0, &cabecalho, sizeof cabecalho))
    return "o cabeçalho ELF está incompleto" + bytes;
#if __SIZEOF_POINTER__ == 8
  constexpr unsigned char kClasse = ELFCLASS64;
#else
  constexpr unsigned char kClasse = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr unsigned char kOrdem = ELFDATA2LSB;
#else
  constexpr unsigned char kOrdem = ELFDATA2MSB;
#endif
  if (cabecalho.e_ident[EI_CLASS] != kClasse || cabecalho.e_ident[EI_DATA] != kOrdem)
    return "não é uma biblioteca para esta máquina";
  if (cabecalho.e_phentsize != sizeof(ElfW(Phdr)) || cabecalho.e_phnum == 0 || cabecalho.e_phnum == PN_XNUM)
    return "o cabeçalho ELF não descreve os segmentos da biblioteca";
  const std::uintmax_t fimCabecalhos =
      static_cast<std::uintmax_t>(cabecalho.e_phoff) + std::uintmax_t{cabecalho.e_phnum} * sizeof(ElfW(Phdr));
  if (cabecalho.e_phoff > tamanho || fimCabecalhos > tamanho)
    return "está incompleto: os cabeçalhos dos segmentos vão até o byte " + std::to_string(fimCabecalhos) + bytes +
           "; copie o módulo de novo";
  std::vector<ElfW(Phdr)> segmentos(cabecalho.e_phnum);
  if (!ler(cabecalho.e_phoff, segmentos.data(), segmentos.size() * sizeof(ElfW(Phdr)))) return "não pôde ser lido";
  for (const ElfW(Phdr)& p : segmentos) {
    if (p.p_filesz == 0) continue;
    if (p.p_offset > tamanho || p.p_filesz > tamanho - p.p_offset)
      return "está incompleto: um segmento vai até o byte " +
             std::to_string(static_cast<std::uintmax_t>(p.p_offset) + p.p_filesz) + bytes +
             "; copie o módulo de novo";
  }
  return {};
}

bool sessaoPerdida(CK_RV rv) {
  return rv == CKR_SESSION_HANDLE_INVALID || rv == CKR_SESSION_CLOSED || rv == CKR_DEVICE_REMOVED ||
         rv == CKR_TOKEN_NOT_PRESENT;
}

}  // namespace

// A loaded module: its function list, one open session per token (a token
// closes to the user when the program's last session with it ends, so the
// session stays open while the program runs) and a lock, as a session serves
// one call at a time.
class ModuloPKCS11 {
 public:
  ModuloPKCS11(std::string caminho, void* biblioteca, CK_FUNCTION_LIST_PTR f, bool finalizar)
      : caminho_(std::move(caminho)), biblioteca_(biblioteca), f_(f), finalizar_(finalizar) {}
  ~ModuloPKCS11() { Finalizar(); }
  // Closes the sessions and ends the module's work, once. The library stays
  // mapped: a module may leave threads or handlers behind.
  void Finalizar() {
    std::lock_guard<std::mutex> lock(trava_);
    if (finalizado_) return;
    finalizado_ = true;
    for (const auto& [slot, sessao] : sessoes_) f_->C_CloseSession(sessao);
    sessoes_.clear();
    if (finalizar_) f_->C_Finalize(nullptr);
    (void)biblioteca_;
  }
  ModuloPKCS11(const ModuloPKCS11&) = delete;
  ModuloPKCS11& operator=(const ModuloPKCS11&) = delete;

  CK_FUNCTION_LIST_PTR f() const { return f_; }
  std::mutex& trava() { return trava_; }

  // Runs `op` with the token's session (the lock held by the caller); a session
  // the token lost (taken out and put back) is opened again once.
  template <typename Op>
  CK_RV comSessao(CK_SLOT_ID slot, Op op) {
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
      auto it = sessoes_.find(slot);
      if (it == sessoes_.end()) {
        CK_SESSION_HANDLE s = CK_INVALID_HANDLE;
        CK_RV rv = f_->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &s);
        if (rv != CKR_OK) return rv;
        it = sessoes_.emplace(slot, s).first;
      }
      CK_RV rv = op(it->second);
      if (!sessaoPerdida(rv)) return rv;
      f_->C_CloseSession(it->second);
      sessoes_.erase(it);
    }
    return CKR_SESSION_HANDLE_INVALID;
  }

 private:
  std::string caminho_;
  void* biblioteca_;
  CK_FUNCTION_LIST_PTR f_;
  bool finalizar_;
  bool finalizado_ = false;
  std::mutex trava_;
  std::map<CK_SLOT_ID, CK_SESSION_HANDLE> sessoes_;
};

namespace {

std::mutex modulosMutex;
std::map<std::string, std::shared_ptr<ModuloPKCS11>>& modulos() {
  static std::map<std::string, std::shared_ptr<ModuloPKCS11>> m;
  return m;
}

// The handles of the objects matching a template.
std::vector<CK_OBJECT_HANDLE> procurar(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s, CK_ATTRIBUTE* modelo,
                                       CK_ULONG n, CK_RV& rv) {
  std::vector<CK_OBJECT_HANDLE> out;
  rv = f->C_FindObjectsInit(s, modelo, n);
  if (rv != CKR_OK) return out;
  CK_OBJECT_HANDLE h[16];
  CK_ULONG achados = 0;
  while ((rv = f->C_FindObjects(s, h, 16, &achados)) == CKR_OK && achados > 0) out.insert(out.end(), h, h + achados);
  CK_RV fim = f->C_FindObjectsFinal(s);
  if (rv == CKR_OK) rv = fim;
  return out;
}

// One attribute's bytes ("" when the object has none).
std::string atributo(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE h, CK_ATTRIBUTE_TYPE tipo) {
  CK_ATTRIBUTE a{tipo, nullptr, 0};
  if (f->C_GetAttributeValue(s, h, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION) return "";
  std::string v(a.ulValueLen, '\0');
  a.pValue = v.data();
  if (f->C_GetAttributeValue(s, h, &a, 1) != CKR_OK) return "";
  v.resize(a.ulValueLen);
  return v;
}

void finalizarModulos() {
  std::lock_guard<std::mutex> lock(modulosMutex);
  for (auto& [caminho, modulo] : modulos()) modulo->Finalizar();
}

}  // namespace

std::string CaminhoModuloPKCS11(const std::string& caminho) { return caminho.empty() ? TALVORA_P11KIT_PROXY : caminho; }

std::shared_ptr<ModuloPKCS11> AbrirModuloPKCS11(const std::string& caminhoConfigurado) {
  const std::string caminho = CaminhoModuloPKCS11(caminhoConfigurado);
  std::lock_guard<std::mutex> lock(modulosMutex);
  auto& m = modulos();
  if (auto it = m.find(caminho); it != m.end()) return it->second;
  const std::string nome = "Módulo PKCS#11 \"" + caminho + "\"";
  // A name without a folder is the loader's to find; a file is checked first.
  if (caminho.find('/') != std::string::npos)
    if (const std::string defeito = defeitoDaBiblioteca(caminho); !defeito.empty())
      throw EOrvaDFeException(nome + " não pôde ser carregado: " + defeito);
  void* biblioteca = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!biblioteca) {
    const char* erro = dlerror();
    throw EOrvaDFeException(nome + " não pôde ser carregado: " + (erro ? erro : "erro desconhecido"));
  }
  auto obter = reinterpret_cast<CK_C_GetFunctionList>(dlsym(biblioteca, "C_GetFunctionList"));
  CK_FUNCTION_LIST_PTR f = nullptr;
  if (!obter || obter(&f) != CKR_OK || !f) throw EOrvaDFeException(nome + " não é um módulo PKCS#11");
  CK_C_INITIALIZE_ARGS args{};
  args.flags = CKF_OS_LOCKING_OK;
  CK_RV rv = f->C_Initialize(&args);
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED)
    throw EOrvaDFeException(nome + " não pôde ser iniciado. Erro: " + hex8(rv));
  auto modulo = std::make_shared<ModuloPKCS11>(caminho, biblioteca, f, rv == CKR_OK);
  m.emplace(caminho, modulo);
  // The modules end their work at exit before their own libraries' objects go:
  // those were set up by the loading, so a handler registered now runs first.
  std::atexit(finalizarModulos);
  return modulo;
}

std::vector<std::shared_ptr<CertificadoToken>> CertificadosDosTokens(const std::shared_ptr<ModuloPKCS11>& modulo) {
  std::vector<std::shared_ptr<CertificadoToken>> out;
  CK_FUNCTION_LIST_PTR f = modulo->f();
  std::lock_guard<std::mutex> lock(modulo->trava());
  CK_ULONG n = 0;
  if (f->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n == 0) return out;
  std::vector<CK_SLOT_ID> slots(n);
  if (f->C_GetSlotList(CK_TRUE, slots.data(), &n) != CKR_OK) return out;
  slots.resize(n);
  for (CK_SLOT_ID slot : slots) {
    // A token that cannot be read (busy, damaged) hides nothing of the others.
    modulo->comSessao(slot, [&](CK_SESSION_HANDLE s) {
      CK_OBJECT_CLASS classe = CKO_CERTIFICATE;
      CK_CERTIFICATE_TYPE tipo = CKC_X_509;
      CK_ATTRIBUTE modelo[] = {{CKA_CLASS, &classe, sizeof classe}, {CKA_CERTIFICATE_TYPE, &tipo, sizeof tipo}};
      CK_RV rv = CKR_OK;
      for (CK_OBJECT_HANDLE h : procurar(f, s, modelo, 2, rv)) {
        ossl::X509Ptr cert = ossl::certificadoDeDER(atributo(f, s, h, CKA_VALUE));
        if (cert) out.push_back(std::make_shared<CertificadoToken>(modulo, slot, atributo(f, s, h, CKA_ID), cert));
      }
      return rv;
    });
  }
  return out;
}

CertificadoToken::CertificadoToken(std::shared_ptr<ModuloPKCS11> modulo, unsigned long slot, std::string id,
                                   ossl::X509Ptr cert)
    : modulo_(std::move(modulo)), slot_(slot), id_(std::move(id)), cert_(std::move(cert)) {}

ossl::PKeyPtr CertificadoToken::ChavePrivada() {
  // The key holds this certificate (and so the module) while OpenSSL holds the key.
  auto self = std::make_shared<CertificadoToken>(*this);
  return ossl::chaveExterna(cert_, [self](bool bruto, std::string_view entrada) {
    return self->Assinar(bruto, entrada);
  });
}

void CertificadoToken::ApresentarPIN(const std::string& pin, bool levantarOutros) {
  CK_FUNCTION_LIST_PTR f = modulo_->f();
  CK_RV rv;
  {
    std::lock_guard<std::mutex> lock(modulo_->trava());
    std::string texto = pin;
    rv = modulo_->comSessao(slot_, [&](CK_SESSION_HANDLE s) {
      return f->C_Login(s, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(texto.data()), texto.size());
    });
  }
  switch (rv) {
    case CKR_OK:
    case CKR_USER_ALREADY_LOGGED_IN: return;
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE:
      throw EOrvaDFeException(kMensagemPINErrado);
    case CKR_PIN_LOCKED:
      throw EOrvaDFeException(
          "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido");
    default:
      if (levantarOutros) throw EOrvaDFeException("Falha ao Definir PIN do Certificado. Erro: " + hex8(rv));
  }
}

void CertificadoToken::RetirarPIN() {
  CK_FUNCTION_LIST_PTR f = modulo_->f();
  std::lock_guard<std::mutex> lock(modulo_->trava());
  CK_RV rv = modulo_->comSessao(slot_, [&](CK_SESSION_HANDLE s) { return f->C_Logout(s); });
  if (rv != CKR_OK) throw EOrvaDFeException("Falha ao retirar o PIN do Certificado. Erro: " + hex8(rv));
}

unsigned long CertificadoToken::chave() {
  // Private keys show only once the PIN was presented: looked up each time.
  CK_FUNCTION_LIST_PTR f = modulo_->f();
  CK_OBJECT_HANDLE achada = CK_INVALID_HANDLE;
  CK_RV rv = modulo_->comSessao(slot_, [&](CK_SESSION_HANDLE s) {
    CK_OBJECT_CLASS classe = CKO_PRIVATE_KEY;
    CK_RV r = CKR_OK;
    std::vector<CK_OBJECT_HANDLE> achadas;
    if (!id_.empty()) {
      CK_ATTRIBUTE modelo[] = {{CKA_CLASS, &classe, sizeof classe}, {CKA_ID, id_.data(), id_.size()}};
      achadas = procurar(f, s, modelo, 2, r);
    }
    if (achadas.empty() && r == CKR_OK) {
      // No key with the certificate's id: the key whose modulus is the certificate's.
      const std::string modulo = ossl::moduloRSA(cert_);
      CK_ATTRIBUTE modelo[] = {{CKA_CLASS, &classe, sizeof classe}};
      for (CK_OBJECT_HANDLE h : procurar(f, s, modelo, 1, r))
        if (!modulo.empty() && atributo(f, s, h, CKA_MODULUS) == modulo) achadas.push_back(h);
    }
    if (!achadas.empty()) achada = achadas.front();
    return r;
  });
  if (rv != CKR_OK) throw EOrvaDFeException("Falha ao acessar o cartão. Erro: " + hex8(rv));
  if (achada == CK_INVALID_HANDLE)
    throw EOrvaDFeException("Chave privada do certificado não encontrada no cartão: verifique o PIN");
  return achada;
}

std::string CertificadoToken::Assinar(bool bruto, std::string_view entrada) {
  CK_FUNCTION_LIST_PTR f = modulo_->f();
  std::lock_guard<std::mutex> lock(modulo_->trava());
  const CK_OBJECT_HANDLE h = chave();
  std::string saida;
  CK_RV rv = modulo_->comSessao(slot_, [&](CK_SESSION_HANDLE s) {
    CK_MECHANISM mecanismo{bruto ? CKM_RSA_X_509 : CKM_RSA_PKCS, nullptr, 0};
    CK_RV r = f->C_SignInit(s, &mecanismo, h);
    if (r != CKR_OK) return r;
    std::string dados(entrada);
    CK_ULONG tamanho = 0;
    r = f->C_Sign(s, reinterpret_cast<CK_BYTE_PTR>(dados.data()), dados.size(), nullptr, &tamanho);
    if (r != CKR_OK) return r;
    saida.assign(tamanho, '\0');
    r = f->C_Sign(s, reinterpret_cast<CK_BYTE_PTR>(dados.data()), dados.size(),
                  reinterpret_cast<CK_BYTE_PTR>(saida.data()), &tamanho);
    saida.resize(tamanho);
    return r;
  });
  if (rv == CKR_USER_NOT_LOGGED_IN)
    throw EOrvaDFeException("O cartão não foi aberto: informe o PIN do certificado na senha");
  if (rv != CKR_OK) throw EOrvaDFeException("Falha ao assinar com a chave do cartão. Erro: " + hex8(rv));
  return saida;
}

}  // namespace talvora::fiscal
