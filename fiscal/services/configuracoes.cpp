/*
 * Holds a fiscal component's settings in four groups (general, web services, certificates, files)
 * and moves them to and from an INI file. Setters that matter to the connection also hand the
 * value to the owner's TDFeSSL when there is one, so Assign and LerIni call those setters instead
 * of writing the fields. TrocaIni lets one list of keys serve both writing and reading. The web
 * services group also assembles the table of services, and the files group turns its flags into
 * folder paths and creates them. The groups reach one another and the component through the
 * TConfiguracoes that owns them.
 */
#include "fiscal/services/configuracoes.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <type_traits>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/orva_dfe.h"
#include "fiscal/services/services_table.h"
#include "platform/base64.h"
#include "platform/codepage.h"
#include "platform/executable_path.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace {

// The section for settings shared by all configurations; a family's own keys go to the section
// named by SessaoIni().
constexpr const char* kSessaoDFe = "DFe";
constexpr const char* kFormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

// Stops at one character so that the root folder "/" does not become an empty path.
std::string SemBarraFinal(std::string pasta) {
  while (pasta.size() > 1 && pasta.back() == kSeparadorPasta) pasta.pop_back();
  return pasta;
}

std::string PastaDoExecutavel(const std::string& nome) { return (executableDir() / nome).string(); }

// Letters (Portuguese accented ones too) and digits: a folder name from a person's name.
std::string ApenasLetrasEDigitos(const std::string& texto) {
  // Works on code points, since an accented letter takes two bytes in UTF-8 and a test by byte
  // would split it. "José & Cia." gives "JoséCia"; a name with no letters or digits gives an empty
  // text.
  std::u32string r;
  for (char32_t c : utf8Decode(texto)) {
    const bool ascii = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // The Latin-1 letters run from U+00C0 to U+00FF, but U+00D7 and U+00F7 in that range are the
    // multiplication and division signs.
    const bool latina = c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
    if (ascii || latina) r += c;
  }
  return utf8Encode(r);
}

// A fresh key for the in-memory scrambling of a password.
std::string NovaChave() {
  static std::random_device rd;
  std::mt19937 gen(rd());
  // Printable ASCII without the space, so each of the 16 characters takes one of 94 values.
  std::uniform_int_distribution<int> d('!', '~');
  std::string k(16, ' ');
  for (char& c : k) c = static_cast<char>(d(gen));
  return k;
}

}  // namespace

// Writes or reads a group's settings by walking one list of its keys, so that a
// key is spelled once and both directions keep the same keys and order. A read
// takes the setting's current value as its default.
class TrocaIni {
 public:
  // The constness of the INI picks the direction: a GravarIni has a mutable IniFile and gets a
  // writer, a LerIni has a const one and gets a reader.
  explicit TrocaIni(IniFile& ini) : gravar_(&ini), ler_(&ini) {}
  explicit TrocaIni(const IniFile& ini) : ler_(&ini) {}

  // The section of the keys that follow. The NF-e family's own keys go only to a
  // configuration that has a section for them: false for an empty name.
  bool secao(const std::string& nome) {
    secao_ = nome;
    return !nome.empty();
  }

  // A plain setting.
  template <class T>
  void valor(const char* chave, T& campo) {
    // The direction is known only at run time, but a writing group is const, so its assignment
    // would not compile. The constexpr test drops that branch for const fields; for the others
    // both branches are compiled and gravar_ decides.
    if (gravar_)
      escrever(chave, campo);
    else if constexpr (!std::is_const_v<T>)
      campo = lido(chave, campo);
  }
  // A setting whose setter must see what is read.
  template <class G, class T, class Definir>
  void valor(const char* chave, G& dono, const T& atual, Definir definir) {
    // When the key is missing, the setter still runs, with the current value. lido returns a copy,
    // so the setter may change the very field that atual refers to.
    if (gravar_)
      escrever(chave, atual);
    else if constexpr (!std::is_const_v<G>)
      (dono.*definir)(lido(chave, atual));
  }
  // A text stored encoded; read only when the key is there.
  template <class G, class Definir, class Codificar, class Decodificar>
  void codificado(const char* chave, G& dono, const std::string& atual, Definir definir, Codificar codificar,
                  Decodificar decodificar) {
    // There is no default here: the current value is plain text, and passing it through
    // decodificar would garble it. A missing key therefore leaves the setting alone, without
    // calling the setter.
    if (gravar_)
      escrever(chave, codificar(atual));
    else if constexpr (!std::is_const_v<G>)
      if (ler_->valueExists(secao_, chave)) (dono.*definir)(decodificar(ler_->readString(secao_, chave)));
  }

 private:
  void escrever(const char* chave, bool v) { gravar_->writeBool(secao_, chave, v); }
  void escrever(const char* chave, const std::string& v) { gravar_->writeString(secao_, chave, v); }
  // Enumerations are stored as their numeric value, so reordering or renumbering the enumerators
  // would change the meaning of INI files already written.
  template <class T>
  requires(std::is_integral_v<T> || std::is_enum_v<T>) void escrever(const char* chave, T v) {
    gravar_->writeInteger(secao_, chave, static_cast<long long>(v));
  }

  // The type of the default chooses the reader, which is why a caller must pass the field itself
  // and not a converted value.
  template <class T>
  T lido(const char* chave, const T& padrao) const {
    if constexpr (std::is_same_v<T, bool>)
      return ler_->readBool(secao_, chave, padrao);
    else if constexpr (std::is_same_v<T, std::string>)
      return ler_->readString(secao_, chave, padrao);
    else
      return static_cast<T>(ler_->readInteger(secao_, chave, static_cast<long long>(padrao)));
  }

  // Null means reading; ler_ is set in both directions.
  IniFile* gravar_ = nullptr;
  const IniFile* ler_;
  std::string secao_;
};

// ---------------------------------------------------------------- groups

TDFeSSL* TConfiguracoesGrupo::SSL() const { return FpConfiguracoes.Owner() ? FpConfiguracoes.Owner()->SSL() : nullptr; }
// Null for a configuration made without a component. SSL() is then null too, and callers must test
// for it: the setters just keep their value.
TOrvaDFe* TConfiguracoesGrupo::Owner() const { return FpConfiguracoes.Owner(); }

// ---------------------------------------------------------------- general

namespace {
// A named library choice and the three parts it stands for.
struct Pacote {
  TSSLLib lib;
  TSSLCryptLib crypt;
  TSSLHttpLib http;
  TSSLXmlSignLib xmlSign;
};
// libCustom has no row, as it names any other mix. Two rows must not have the same three parts, or
// AtualizarSSLLib could not tell them apart: libCapicom and libCapicomSoap differ in the HTTP part
// alone.
constexpr Pacote kPacotes[] = {
    {libNone, cryNone, httpNone, xsNone},
    {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
    {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
    {libCapicomSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
    {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
};
}  // namespace

// Choosing a package sets its three parts through their setters, so the SSL object follows. A
// value without a row, such as libCustom, leaves the parts as they are.
void TGeralConf::setSSLLib(TSSLLib value) {
  FSSLLib = value;
  for (const Pacote& p : kPacotes) {
    if (p.lib != value) continue;
    setSSLCryptLib(p.crypt);
    setSSLHttpLib(p.http);
    setSSLXmlSignLib(p.xmlSign);
  }
  // Each part's setter recomputes FSSLLib, which may pass through libCustom while the parts are
  // still mixed; this puts the requested value back. Going from libOpenSSL to libWinCrypt, the
  // first setter leaves WinCrypt with OpenSSL's HTTP, which matches no row.
  FSSLLib = value;
}

void TGeralConf::setSSLCryptLib(TSSLCryptLib value) {
  FSSLCryptLib = value;
  if (TDFeSSL* ssl = SSL()) ssl->setSSLCryptLib(value);
  AtualizarSSLLib();
}

void TGeralConf::setSSLHttpLib(TSSLHttpLib value) {
  FSSLHttpLib = value;
  if (TDFeSSL* ssl = SSL()) ssl->setSSLHttpLib(value);
  AtualizarSSLLib();
}

void TGeralConf::setSSLXmlSignLib(TSSLXmlSignLib value) {
  FSSLXmlSignLib = value;
  if (TDFeSSL* ssl = SSL()) ssl->setSSLXmlSignLib(value);
  AtualizarSSLLib();
}

// Derives the package name from the parts, so that the two never disagree after a single part
// changes. OpenSSL cryptography with WinHttp and LibXml2 matches no row and stays libCustom.
void TGeralConf::AtualizarSSLLib() {
  FSSLLib = libCustom;
  for (const Pacote& p : kPacotes)
    if (p.crypt == FSSLCryptLib && p.http == FSSLHttpLib && p.xmlSign == FSSLXmlSignLib) FSSLLib = p.lib;
}

void TGeralConf::setFormaEmissao(TfscTipoEmissao value) {
  FFormaEmissao = value;
  // The numeric code is kept beside the enumeration and must change with it; a text that is not a
  // number gives 1.
  FFormaEmissaoCodigo = static_cast<int>(strToIntDef(TipoEmissaoToStr(value), 1));
}

// A custom format is used only if it has at least one known marker. Without one every alert would
// read the same, so a text such as "Erro" gives the default format.
std::string TGeralConf::FormatoAlerta() const {
  if (FFormatoAlerta.empty()) return kFormatoAlertaPadrao;
  for (const char* marca : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
    if (FFormatoAlerta.find(marca) != std::string::npos) return FFormatoAlerta;
  return kFormatoAlertaPadrao;
}

// FSSLLib is not copied: the three part setters work it out again. The raw FFormatoAlerta is
// copied instead of FormatoAlerta(), so an empty format stays empty in the copy and keeps meaning
// the default.
void TGeralConf::Assign(const TGeralConf& s) {
  setSSLCryptLib(s.SSLCryptLib());
  setSSLHttpLib(s.SSLHttpLib());
  setSSLXmlSignLib(s.SSLXmlSignLib());
  setFormaEmissao(s.FormaEmissao());
  Salvar = s.Salvar;
  ExibirErroSchema = s.ExibirErroSchema;
  FFormatoAlerta = s.FFormatoAlerta;
  RetirarAcentos = s.RetirarAcentos;
  RetirarEspacos = s.RetirarEspacos;
  IdentarXML = s.IdentarXML;
  ValidarDigest = s.ValidarDigest;
}

// Grupo is const when writing and mutable when reading, which is what TrocaIni's constexpr tests
// look at. The three library parts are stored and the package is not, since their setters derive
// it.
template <class Grupo>
void TGeralConf::ChavesIni(TrocaIni& t, Grupo& g) {
  t.secao(kSessaoDFe);
  t.valor("SSLCryptLib", g, g.FSSLCryptLib, &TGeralConf::setSSLCryptLib);
  t.valor("SSLHttpLib", g, g.FSSLHttpLib, &TGeralConf::setSSLHttpLib);
  t.valor("SSLXmlSignLib", g, g.FSSLXmlSignLib, &TGeralConf::setSSLXmlSignLib);
  if (!t.secao(g.FpConfiguracoes.SessaoIni())) return;
  t.valor("FormaEmissao", g, g.FFormaEmissao, &TGeralConf::setFormaEmissao);
  t.valor("SalvarGer", g.Salvar);
  t.valor("ExibirErroSchema", g.ExibirErroSchema);
  t.valor("FormatoAlerta", g.FFormatoAlerta);
  t.valor("RetirarAcentos", g.RetirarAcentos);
  t.valor("RetirarEspacos", g.RetirarEspacos);
  t.valor("IdentarXML", g.IdentarXML);
  t.valor("ValidarDigest", g.ValidarDigest);
}

void TGeralConf::GravarIni(IniFile& ini) const {
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

void TGeralConf::LerIni(const IniFile& ini) {
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

// Every model other than moNFCe gets code 55.
void TGeralConfNFe::setModeloDF(TfscModeloDF value) {
  FModeloDF = value;
  FModeloDFCodigo = value == moNFCe ? 65 : 55;
}

void TGeralConfNFe::setIdCSC(const std::string& value) {
  if (value == FIdCSC) return;
  long long numero = 0;
  // A text that is not a number, or a negative one, becomes zero and so "000000". "1" gives
  // "000001", and "1234567" stays as it is.
  if (!tryStrToInt(value, numero) || numero < 0) numero = 0;
  // Zeros fill the id up to six digits; a longer id is kept whole, since cutting
  // it would silently name another token in every QR code.
  std::string digitos = std::to_string(numero);
  FIdCSC = digitos.size() >= 6 ? digitos : std::string(6 - digitos.size(), '0') + digitos;
}

void TGeralConfNFe::setCSC(const std::string& value) {
  if (value != FCSC) FCSC = trim(value);
}

// The source may be a plain TGeralConf, and then only the common settings are copied. FIdCSC and
// FCSC are taken directly because the source's setters have already normalized them.
void TGeralConfNFe::Assign(const TGeralConf& source) {
  TGeralConf::Assign(source);
  if (const auto* s = dynamic_cast<const TGeralConfNFe*>(&source)) {
    setModeloDF(s->ModeloDF());
    VersaoDF = s->VersaoDF;
    AtualizarXMLCancelado = s->AtualizarXMLCancelado;
    FIdCSC = s->FIdCSC;
    FCSC = s->FCSC;
    VersaoQRCode = s->VersaoQRCode;
    CamposFatObrigatorios = s->CamposFatObrigatorios;
  }
}

template <class Grupo>
void TGeralConfNFe::ChavesIni(TrocaIni& t, Grupo& g) {
  if (!t.secao(g.FpConfiguracoes.SessaoIni())) return;
  t.valor("IdCSC", g, g.FIdCSC, &TGeralConfNFe::setIdCSC);
  t.valor("CSC", g, g.FCSC, &TGeralConfNFe::setCSC);
  t.valor("ModeloDF", g, g.FModeloDF, &TGeralConfNFe::setModeloDF);
  t.valor("VersaoDF", g.VersaoDF);
  t.valor("AtualizarXMLCancelado", g.AtualizarXMLCancelado);
  t.valor("VersaoQRCode", g.VersaoQRCode);
  t.valor("CamposFatObrigatorios", g.CamposFatObrigatorios);
}

// The base class writes first, then this class adds its own keys to the same family section.
// LerIni has to make the same two steps, or the base settings would be lost.
void TGeralConfNFe::GravarIni(IniFile& ini) const {
  TGeralConf::GravarIni(ini);
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

void TGeralConfNFe::LerIni(const IniFile& ini) {
  TGeralConf::LerIni(ini);
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

// ---------------------------------------------------------------- web services

void TWebServicesConf::setUF(const std::string& value) {
  // A state that is silently kept as it was sends every document to the wrong
  // authority, so a bad value is refused aloud.
  const std::string uf = asciiUpper(trim(value));
  // The sigla is trimmed and upper-cased first, so " sp " is accepted as "SP". Both fields change
  // only after the check, and a refused value leaves the previous state and its code together.
  const int codigo = SiglaUFToCodigoUF(uf);
  if (codigo <= 0) throw EOrvaDFeException("UF inválida: \"" + value + "\"");
  FUF = uf;
  FUFCodigo = codigo;
}

void TWebServicesConf::setAmbiente(TfscTipoAmbiente value) {
  FAmbiente = value;
  // Anything but production gets code 2.
  FAmbienteCodigo = value == taProducao ? 1 : 2;
}

void TWebServicesConf::setProxyHost(const std::string& value) {
  // An unchanged value returns before reaching the SSL object, so calling this setter again does
  // not restore a host that was changed directly there.
  if (value == FProxyHost) return;
  FProxyHost = value;
  if (TDFeSSL* ssl = SSL()) ssl->ProxyHost = value;
}

void TWebServicesConf::setProxyPort(const std::string& value) {
  if (value == FProxyPort) return;
  FProxyPort = value;
  if (TDFeSSL* ssl = SSL()) ssl->ProxyPort = value;
}

void TWebServicesConf::setProxyUser(const std::string& value) {
  if (value == FProxyUser) return;
  FProxyUser = value;
  if (TDFeSSL* ssl = SSL()) ssl->ProxyUser = value;
}

void TWebServicesConf::setProxyPass(const std::string& value) {
  if (value == FProxyPass) return;
  FProxyPass = value;
  if (TDFeSSL* ssl = SSL()) ssl->ProxyPass = value;
}

void TWebServicesConf::setArquivoCertificadosCA(const std::string& value) {
  // This setter and the next forward even an unchanged value, unlike the proxy ones.
  FArquivoCertificadosCA = value;
  if (TDFeSSL* ssl = SSL()) ssl->ArquivoCertificadosCA = value;
}

void TWebServicesConf::setIgnorarCertificadoServidor(bool value) {
  FIgnorarCertificadoServidor = value;
  if (TDFeSSL* ssl = SSL()) ssl->IgnorarCertificadoServidor = value;
}

void TWebServicesConf::setTimeOut(int value) {
  if (value == FTimeOut) return;
  FTimeOut = value;
  if (TDFeSSL* ssl = SSL()) ssl->TimeOut = value;
}

void TWebServicesConf::setTimeOutPorThread(bool value) {
  if (value == FTimeOutPorThread) return;
  FTimeOutPorThread = value;
  if (TDFeSSL* ssl = SSL()) ssl->TimeOutPorThread = value;
}

void TWebServicesConf::setSSLType(TSSLType value) {
  if (value == FSSLType) return;
  FSSLType = value;
  if (TDFeSSL* ssl = SSL()) ssl->SSLType = value;
}

void TWebServicesConf::Assign(const TWebServicesConf& s) {
  setUF(s.UF());
  setAmbiente(s.Ambiente());
  Visualizar = s.Visualizar;
  setProxyHost(s.ProxyHost());
  setProxyPort(s.ProxyPort());
  setProxyUser(s.ProxyUser());
  setProxyPass(s.ProxyPass());
  setArquivoCertificadosCA(s.ArquivoCertificadosCA());
  setIgnorarCertificadoServidor(s.IgnorarCertificadoServidor());
  AguardarConsultaRet = s.AguardarConsultaRet;
  setTentativas(s.Tentativas());
  setIntervaloTentativas(s.IntervaloTentativas());
  AjustaAguardaConsultaRet = s.AjustaAguardaConsultaRet;
  Salvar = s.Salvar;
  // The table is copied along with the record of where its sections came from, and no file is read
  // again. These five fields belong together: ArquivoDaSecao would give wrong answers if the text
  // were copied without its origins.
  FParams = s.FParams;
  FOrigemParams = s.FOrigemParams;
  FArquivoDaLoja = s.FArquivoDaLoja;
  FSecoesDaLoja = s.FSecoesDaLoja;
  FDefeitoDaLoja = s.FDefeitoDaLoja;
  setTimeOut(s.TimeOut());
  setTimeOutPorThread(s.TimeOutPorThread());
  QuebradeLinha = s.QuebradeLinha;
  TimeZoneConf.Assign(s.TimeZoneConf);
  setSSLType(s.SSLType());
  ResourceName = s.ResourceName;
}

template <class Grupo>
void TWebServicesConf::ChavesIni(TrocaIni& t, Grupo& g) {
  t.secao(kSessaoDFe);
  t.valor("UF", g, g.FUF, &TWebServicesConf::setUF);
  t.valor("TimeZone.Modo", g.TimeZoneConf, g.TimeZoneConf.ModoDeteccao(), &TTimeZoneConf::setModoDeteccao);
  t.valor("TimeZone.Str", g.TimeZoneConf, g.TimeZoneConf.TimeZoneStr(), &TTimeZoneConf::setTimeZoneStr);
  // Must stay above "Proxy.Pass": the decoder uses g.FProxyHost at the moment it runs, so reading
  // the password first would apply the previous host as key.
  t.valor("Proxy.Host", g, g.FProxyHost, &TWebServicesConf::setProxyHost);
  t.valor("Proxy.Port", g, g.FProxyPort, &TWebServicesConf::setProxyPort);
  t.valor("Proxy.User", g, g.FProxyUser, &TWebServicesConf::setProxyUser);
  // Scrambled with the host (read just before) as its key.
  t.codificado(
      "Proxy.Pass", g, g.FProxyPass, &TWebServicesConf::setProxyPass,
      [&g](const std::string& v) { return BytesParaBase64(EmbaralharComChave(v, g.FProxyHost)); },
      [&g](const std::string& v) { return EmbaralharComChave(Base64ParaBytes(v), g.FProxyHost); });
  t.valor("ArquivoCertificadosCA", g, g.FArquivoCertificadosCA, &TWebServicesConf::setArquivoCertificadosCA);
  t.valor("IgnorarCertificadoServidor", g, g.FIgnorarCertificadoServidor,
          &TWebServicesConf::setIgnorarCertificadoServidor);
  // What comes before this line is shared by every configuration; what follows belongs to one
  // family and is left out when it has no section.
  if (!t.secao(g.FpConfiguracoes.SessaoIni())) return;
  t.valor("Ambiente", g, g.FAmbiente, &TWebServicesConf::setAmbiente);
  t.valor("SalvarWS", g.Salvar);
  t.valor("Timeout", g, g.FTimeOut, &TWebServicesConf::setTimeOut);
  t.valor("TimeoutPorThread", g, g.FTimeOutPorThread, &TWebServicesConf::setTimeOutPorThread);
  t.valor("Visualizar", g.Visualizar);
  t.valor("AjustaAguardaConsultaRet", g.AjustaAguardaConsultaRet);
  t.valor("AguardarConsultaRet", g.AguardarConsultaRet);
  t.valor("IntervaloTentativas", g, g.FIntervaloTentativas, &TWebServicesConf::setIntervaloTentativas);
  t.valor("Tentativas", g, g.FTentativas, &TWebServicesConf::setTentativas);
  t.valor("SSLType", g, g.FSSLType, &TWebServicesConf::setSSLType);
  t.valor("QuebradeLinha", g.QuebradeLinha);
}

void TWebServicesConf::GravarIni(IniFile& ini) const {
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

void TWebServicesConf::LerIni(const IniFile& ini) {
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

// Replaces the whole table. What was recorded about the shop's file described the previous table,
// so it is cleared here, including its defect message.
void TWebServicesConf::setParams(const std::string& value, const std::string& origem) {
  FParams = value;
  FOrigemParams = origem;
  FArquivoDaLoja.clear();
  FSecoesDaLoja.clear();
  FDefeitoDaLoja.clear();
}

// Tells where a section's services come from, which helps when an address is wrong: the shop's
// file if it supplied the section, else the file the table was read from, else the name of the
// built-in resource. Section names are compared without regard to case.
std::string TWebServicesConf::ArquivoDaSecao(const std::string& secao) const {
  for (const std::string& s : FSecoesDaLoja)
    if (equalsIgnoreCase(s, secao)) return FArquivoDaLoja;
  return FOrigemParams.empty() ? ResourceName : FOrigemParams;
}

// Builds the table in layers. The IniServicos file, when it exists, replaces the built-in table
// completely; the shop's file then replaces single sections of whichever was loaded.
void TWebServicesConf::LerParams() {
  const std::string arquivo = FpConfiguracoes.Arquivos().IniServicos();
  // The error_code overloads answer false on a file system error instead of throwing, so an
  // unreachable file counts as missing.
  std::error_code ec;
  if (!arquivo.empty() && std::filesystem::exists(arquivo, ec))
    setParams(TextoServicosDoArquivo(), arquivo);
  else
    setParams(TextoServicosDoRecurso());
  // An authority that moves an address: the shop writes only the sections it
  // changes, and the rest of the table keeps following the program's updates.
  const std::filesystem::path daLoja = FpConfiguracoes.Arquivos().IniServicosDaLoja();
  // When both names lead to the same file, its text is already the whole table and there is
  // nothing to merge. If arquivo does not exist, equivalent answers false and the merge goes on.
  if (!std::filesystem::is_regular_file(daLoja, ec) || std::filesystem::equivalent(daLoja, arquivo, ec)) return;
  const IniFile loja(daLoja);
  std::vector<std::string> secoes = loja.sections();
  // Keys before any section, a "[" never closed or no INI text at all: a
  // file the shop meant to use, which must not pass unnoticed.
  if (std::none_of(secoes.begin(), secoes.end(), [&](const std::string& secao) { return !loja.keys(secao).empty(); })) {
    // The defect is kept as text and not raised here. The table loaded above stays in use, with no
    // section credited to the shop.
    FDefeitoDaLoja = "O arquivo de serviços \"" + daLoja.string() +
                     "\" não tem nenhuma seção utilizável (\"[Seção]\" seguida de linhas \"Chave=valor\"): "
                     "corrija-o ou remova-o.";
    return;
  }
  IniFile tabela;
  tabela.setText(FParams);
  for (const std::string& secao : secoes) {
    // A shop section replaces the old one as a whole instead of being mixed with it. If the table
    // has keys A and B and the shop writes only A, B is gone, so the shop has to repeat every key
    // it still needs.
    tabela.eraseSection(secao);
    for (const std::string& chave : loja.keys(secao)) tabela.writeString(secao, chave, loja.readString(secao, chave));
  }
  // Assigned directly and not through setParams, which would also replace FOrigemParams; that
  // still names the source of the sections the shop did not supply.
  FParams = tabela.text();
  FArquivoDaLoja = daLoja.string();
  FSecoesDaLoja = std::move(secoes);
}

std::string TWebServicesConf::TextoServicosDoArquivo() const {
  return readTextFile(FpConfiguracoes.Arquivos().IniServicos());
}

std::string TWebServicesConf::TextoServicosDoRecurso() const {
  // The built-in tables never change while the program runs: each is
  // converted once, not for every component made.
  static std::mutex m;
  static std::map<std::string, std::string, std::less<>> convertidos;
  // Held through the search, the conversion and the insertion, so two threads cannot change the
  // map at once. The returned copy is also made before the lock is released.
  std::lock_guard<std::mutex> trava(m);
  // Keyed by resource name, as configurations of different families can ask for different tables.
  auto it = convertidos.find(ResourceName);
  if (it == convertidos.end())
    it = convertidos.emplace(ResourceName, codePageToUtf8(BytesDoRecurso(ResourceName), CodePage::Cp1252)).first;
  return it->second;
}

// ---------------------------------------------------------------- certificates

void TCertificadosConf::setArquivoPFX(const std::string& value) {
  if (value == FArquivoPFX) return;
  FArquivoPFX = value;
  if (TDFeSSL* ssl = SSL()) ssl->setArquivoPFX(value);
}

void TCertificadosConf::setDadosPFX(const std::string& value) {
  if (value == FDadosPFX) return;
  FDadosPFX = value;
  if (TDFeSSL* ssl = SSL()) ssl->setDadosPFX(value);
}

void TCertificadosConf::setNumeroSerie(const std::string& value) {
  // Normalized before the comparison, so "12 ab 3f" and "12AB3F" count as the same number and the
  // SSL object is not told of a change.
  const std::string numero = asciiUpper(trim(replaceAll(value, " ", "")));
  if (numero == FNumeroSerie) return;
  FNumeroSerie = numero;
  if (TDFeSSL* ssl = SSL()) ssl->setNumeroSerie(numero);
}

// Scrambling is its own inverse: the same function with the same key gives the plain password
// back. FSenha is meaningless without the FK it was made with.
std::string TCertificadosConf::Senha() const { return EmbaralharComChave(FSenha, FK); }

void TCertificadosConf::setSenha(const std::string& value) {
  if (value == Senha()) return;
  // Each new password gets a new key. The key and the scrambled text must be replaced together,
  // and only after Senha() above has used the old pair.
  FK = NovaChave();
  FSenha = EmbaralharComChave(value, FK);
  if (TDFeSSL* ssl = SSL()) ssl->setSenha(value);
}

void TCertificadosConf::Assign(const TCertificadosConf& s) {
  setArquivoPFX(s.ArquivoPFX());
  setDadosPFX(s.DadosPFX());
  setNumeroSerie(s.NumeroSerie());
  // Passes through the plain password, so a copy that changes makes its own key instead of sharing
  // the source's.
  setSenha(s.Senha());
  VerificarValidade = s.VerificarValidade;
}

// Written without TrocaIni, because the password and its key depend on each other. Data, password
// and key are raw bytes and go out as Base64 so that they fit on an INI line.
void TCertificadosConf::GravarIni(IniFile& ini) const {
  ini.writeString(kSessaoDFe, "ArquivoPFX", FArquivoPFX);
  ini.writeString(kSessaoDFe, "DadosPFX", BytesParaBase64(FDadosPFX));
  ini.writeString(kSessaoDFe, "NumeroSerie", FNumeroSerie);
  ini.writeString(kSessaoDFe, "Senha", BytesParaBase64(FSenha));
  ini.writeString(kSessaoDFe, "FK", BytesParaBase64(FK));
  ini.writeBool(kSessaoDFe, "VerificarValidade", VerificarValidade);
}

void TCertificadosConf::LerIni(const IniFile& ini) {
  setArquivoPFX(ini.readString(kSessaoDFe, "ArquivoPFX", FArquivoPFX));
  // Read only when present, because the current value is raw bytes and not Base64; without the
  // key, the loaded PFX stays.
  if (ini.valueExists(kSessaoDFe, "DadosPFX")) setDadosPFX(Base64ParaBytes(ini.readString(kSessaoDFe, "DadosPFX")));
  setNumeroSerie(ini.readString(kSessaoDFe, "NumeroSerie", FNumeroSerie));
  if (ini.valueExists(kSessaoDFe, "Senha")) {
    // The file's key serves only to undo the file's text. setSenha then scrambles a changed
    // password under a fresh key, so FK does not become the stored one.
    const std::string chave = Base64ParaBytes(ini.readString(kSessaoDFe, "FK"));
    setSenha(EmbaralharComChave(Base64ParaBytes(ini.readString(kSessaoDFe, "Senha")), chave));
  }
  VerificarValidade = ini.readBool(kSessaoDFe, "VerificarValidade", VerificarValidade);
}

// ---------------------------------------------------------------- files

std::string TagOrdenacaoPathToStr(TTagOrdenacaoPath value) {
  switch (value) {
    case opCNPJ: return "CNPJ";
    case opModelo: return "Modelo";
    case opData: return "Data";
    case opLiteral: return "Literal";
    default: return "(nenhum)";
  }
}

// The item is added before it has its value; the caller sets Item through the returned reference.
TOrdenacaoPathItem& TOrdenacaoPath::Add() {
  FItems.emplace_back();
  return FItems.back();
}

// A blank setting means the "Docs" folder beside the executable. The result ends with a separator,
// unlike what GetPath returns.
std::string TArquivosConf::PathSalvar() const {
  const std::string p = trim(FPathSalvar);
  return PastaComBarraFinal(p.empty() ? PastaDoExecutavel("Docs") : p);
}

std::string TArquivosConf::PathSchemas() const {
  const std::string p = trim(FPathSchemas);
  return PastaComBarraFinal(p.empty() ? PastaDoExecutavel("Schemas") : p);
}

// The default name follows ResourceName, so the NF-e configuration looks for "OrvaNFeServicos.ini"
// beside the executable.
std::string TArquivosConf::IniServicos() const {
  if (!FIniServicos.empty()) return FIniServicos;
  return PastaDoExecutavel(FpConfiguracoes.WebServices().ResourceName + ".ini");
}

// The same file name, but in the Talvora folder and found whatever its case. The file need not
// exist; LerParams checks.
std::string TArquivosConf::IniServicosDaLoja() const {
  return findCaseInsensitive(talvoraHome(), FpConfiguracoes.WebServices().ResourceName + ".ini").string();
}

// Keeps the rule that separation by day implies separation by month: turning the month off turns
// the day off, and turning the day on turns the month on. GetPath relies on it, since it adds the
// day folder only inside the month's.
void TArquivosConf::setSepararPorMes(bool value) {
  FSepararPorMes = value;
  if (!value) FSepararPorDia = false;
}

void TArquivosConf::setSepararPorDia(bool value) {
  FSepararPorDia = value;
  if (value) FSepararPorMes = true;
}

// Builds a folder path level by level, in the order of OrdenacaoPath, creates it and returns it
// without a final separator. An empty APath starts from PathSalvar().
std::string TArquivosConf::GetPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ,
                                   TDateTime Data, const std::string& ModeloDescr) {
  std::string path = APath.empty() ? PathSalvar() : APath;

  // The flags fill the list only while it is empty, and the list is a member: the order made here
  // stays for later calls, and a list filled by the caller takes precedence. An opData item still
  // looks at the year, month and day flags on every call.
  if (OrdenacaoPath.Count() == 0) {
    if (SepararPorCNPJ) OrdenacaoPath.Add().Item = opCNPJ;
    if (SepararPorModelo) OrdenacaoPath.Add().Item = opModelo;
    if (SepararPorAno || FSepararPorMes || FSepararPorDia) OrdenacaoPath.Add().Item = opData;
    if (AdicionarLiteral) OrdenacaoPath.Add().Item = opLiteral;
  }

  auto acrescentar = [&path](const std::string& parte) { path = PastaComBarraFinal(path) + parte; };
  for (int i = 0; i < OrdenacaoPath.Count(); ++i) {
    switch (OrdenacaoPath.Items(i).Item) {
      case opCNPJ: {
        std::string doc = onlyDigits(CNPJ);
        // Without a CNPJ from the caller, the certificate's is used, but only if a certificate has
        // already been read. If neither gives digits, the level is left out.
        if (doc.empty())
          if (TDFeSSL* ssl = SSL(); ssl && ssl->CertificadoLido()) doc = onlyDigits(ssl->CertCNPJ());
        if (!doc.empty()) acrescentar(doc);
        break;
      }
      case opModelo: {
        std::string modelo = ModeloDescr;
        if (modelo.empty() && Owner()) modelo = Owner()->GetNomeModeloDFe();
        acrescentar(modelo);
        break;
      }
      case opData: {
        int ano = 0, mes = 0, dia = 0;
        // A date of 0 means none was given, and today's is used.
        DecodeDate(Data == 0 ? Now() : Data, ano, mes, dia);
        const std::string sAno = FormatDateTime("yyyy", EncodeDate(ano, mes, dia));
        const std::string sMes = FormatDateTime("mm", EncodeDate(ano, mes, dia));
        if (SepararPorAno) acrescentar(sAno);
        if (FSepararPorMes) {
          // Under a year folder the month is just "mm". Without one it is "yyyymm", or the same
          // month of different years would share a folder.
          acrescentar(SepararPorAno ? sMes : sAno + sMes);
          if (FSepararPorDia) acrescentar(FormatDateTime("dd", EncodeDate(ano, mes, dia)));
        }
        break;
      }
      case opLiteral:
        // Avoids doubling the literal when the configured folder already ends with it:
        // "/docs/NFe/" with the literal "NFe" stays as it is. The final separator is removed first
        // so that the comparison can match.
        if (!ALiteral.empty() && !endsWith(SemBarraFinal(path), ALiteral)) acrescentar(ALiteral);
        break;
      default: break;
    }
  }

  path = SemBarraFinal(path);
  // Creates the missing parents too and accepts a folder that exists; it throws
  // std::filesystem::filesystem_error when a folder cannot be made.
  std::filesystem::create_directories(path);
  return path;
}

// The month and day flags are copied directly, since the source already keeps their rule. The
// order list is emptied first, or the source's levels would be added after the old ones.
void TArquivosConf::Assign(const TArquivosConf& s) {
  FPathSalvar = s.FPathSalvar;
  FPathSchemas = s.FPathSchemas;
  FIniServicos = s.FIniServicos;
  Salvar = s.Salvar;
  AdicionarLiteral = s.AdicionarLiteral;
  SepararPorCNPJ = s.SepararPorCNPJ;
  SepararPorModelo = s.SepararPorModelo;
  SepararPorAno = s.SepararPorAno;
  FSepararPorMes = s.FSepararPorMes;
  FSepararPorDia = s.FSepararPorDia;
  OrdenacaoPath.Clear();
  for (int i = 0; i < s.OrdenacaoPath.Count(); ++i) OrdenacaoPath.Add().Item = s.OrdenacaoPath.Items(i).Item;
}

// OrdenacaoPath has no key here, so a reading does not change a list that is already filled.
template <class Grupo>
void TArquivosConf::ChavesIni(TrocaIni& t, Grupo& g) {
  if (!t.secao(g.FpConfiguracoes.SessaoIni())) return;
  t.valor("PathSalvar", g.FPathSalvar);
  t.valor("PathSchemas", g.FPathSchemas);
  t.valor("IniServicos", g.FIniServicos);
  t.valor("SalvarArq", g.Salvar);
  t.valor("AdicionarLiteral", g.AdicionarLiteral);
  t.valor("SepararPorCNPJ", g.SepararPorCNPJ);
  t.valor("SepararPorModelo", g.SepararPorModelo);
  t.valor("SepararPorAno", g.SepararPorAno);
  // The month must come before the day. With month 0 and day 1 in the file, this order ends with
  // both on; the reverse order would turn both off.
  t.valor("SepararPorMes", g, g.FSepararPorMes, &TArquivosConf::setSepararPorMes);
  t.valor("SepararPorDia", g, g.FSepararPorDia, &TArquivosConf::setSepararPorDia);
}

void TArquivosConf::GravarIni(IniFile& ini) const {
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

void TArquivosConf::LerIni(const IniFile& ini) {
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

// The literal also serves as the model's name. Model 55 gives "NFe", 65 gives "NFCe", and 0 takes
// the component's model. Any other number leaves it empty: no literal folder is added, and a model
// level falls back to the component's name.
std::string TArquivosConfNFe::GetPathNFe(TDateTime Data, const std::string& CNPJ, int Modelo) {
  std::string literal;
  if (Modelo == 55)
    literal = "NFe";
  else if (Modelo == 65)
    literal = "NFCe";
  else if (Modelo == 0)
    literal = Owner() ? Owner()->GetNomeModeloDFe() : "NFe";
  return GetPath(PathNFe, literal, CNPJ, Data, literal);
}

std::string TArquivosConfNFe::GetPathInu(const std::string& CNPJ) { return GetPath(PathInu, "Inu", CNPJ, Now(), ""); }

std::string TArquivosConfNFe::GetPathEvento(TfscTpEvento tipoEvento, const std::string& CNPJ, TDateTime Data) {
  std::string path = GetPath(PathEvento, "Evento", CNPJ, Data, "");
  // GetPath has created the path only as far as "Evento", so the folder of the event type needs
  // its own creation.
  if (AdicionarLiteral) {
    path = PastaComBarraFinal(path) + TpEventoToNome(tipoEvento);
    std::filesystem::create_directories(path);
  }
  return path;
}

std::string TArquivosConfNFe::GetPathDownload(const std::string& xNome, const std::string& CNPJ, TDateTime Data) {
  // The default is stored in the setting and not just used here: later calls keep this folder even
  // if PathSalvar changes, and GravarIni will write it.
  if (DownloadNFe.PathDownload.empty()) DownloadNFe.PathDownload = PathSalvar();
  std::string base = DownloadNFe.PathDownload;
  // The name is reduced to letters and digits because a person's or firm's name may hold
  // characters, such as "/", that would break the path.
  if (DownloadNFe.SepararPorNome && !xNome.empty()) base = PastaComBarraFinal(base) + ApenasLetrasEDigitos(xNome);
  return GetPath(base, "Down", CNPJ, Data, "");
}

void TArquivosConfNFe::Assign(const TArquivosConf& source) {
  TArquivosConf::Assign(source);
  // With a source of the base type only the common file settings are copied, and the NF-e paths
  // stay as they were.
  if (const auto* s = dynamic_cast<const TArquivosConfNFe*>(&source)) {
    EmissaoPathNFe = s->EmissaoPathNFe;
    SalvarEvento = s->SalvarEvento;
    SalvarApenasNFeProcessadas = s->SalvarApenasNFeProcessadas;
    NormatizarMunicipios = s->NormatizarMunicipios;
    PathNFe = s->PathNFe;
    PathInu = s->PathInu;
    PathEvento = s->PathEvento;
    PathArquivoMunicipios = s->PathArquivoMunicipios;
    DownloadNFe = s->DownloadNFe;
  }
}

template <class Grupo>
void TArquivosConfNFe::ChavesIni(TrocaIni& t, Grupo& g) {
  if (!t.secao(g.FpConfiguracoes.SessaoIni())) return;
  t.valor("SalvarEvento", g.SalvarEvento);
  t.valor("SalvarApenasNFeProcessadas", g.SalvarApenasNFeProcessadas);
  t.valor("EmissaoPathNFe", g.EmissaoPathNFe);
  t.valor("NormatizarMunicipios", g.NormatizarMunicipios);
  t.valor("PathNFe", g.PathNFe);
  t.valor("PathInu", g.PathInu);
  t.valor("PathEvento", g.PathEvento);
  t.valor("PathArquivoMunicipios", g.PathArquivoMunicipios);
  t.valor("Download.PathDownload", g.DownloadNFe.PathDownload);
  t.valor("Download.SepararPorNome", g.DownloadNFe.SepararPorNome);
}

void TArquivosConfNFe::GravarIni(IniFile& ini) const {
  TArquivosConf::GravarIni(ini);
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

void TArquivosConfNFe::LerIni(const IniFile& ini) {
  TArquivosConf::LerIni(ini);
  TrocaIni t(ini);
  ChavesIni(t, *this);
}

// ---------------------------------------------------------------- configuration

TConfiguracoes::TConfiguracoes(TOrvaDFe* AOwner) : FOwner(AOwner) { CriarGrupos(); }

// Leaves the groups uncreated for a derived class, whose constructor must call CriarGrupos before
// any group is used. A virtual call made while the base is being built would not reach the derived
// class's factories.
TConfiguracoes::TConfiguracoes(TOrvaDFe* AOwner, AdiarCriacao) : FOwner(AOwner) {}

TConfiguracoes::~TConfiguracoes() = default;

// Each group gets this configuration and reaches its siblings and the component through it, so a
// group must not outlive it.
void TConfiguracoes::CriarGrupos() {
  FPGeral = NovaGeralConf();
  FPWebServices = NovaWebServicesConf();
  FPCertificados = NovaCertificadosConf();
  FPArquivos = NovaArquivosConf();
}

std::unique_ptr<TGeralConf> TConfiguracoes::NovaGeralConf() { return std::make_unique<TGeralConf>(*this); }
std::unique_ptr<TWebServicesConf> TConfiguracoes::NovaWebServicesConf() {
  return std::make_unique<TWebServicesConf>(*this);
}
std::unique_ptr<TCertificadosConf> TConfiguracoes::NovaCertificadosConf() {
  return std::make_unique<TCertificadosConf>(*this);
}
std::unique_ptr<TArquivosConf> TConfiguracoes::NovaArquivosConf() { return std::make_unique<TArquivosConf>(*this); }

// Copies the settings only; the owner and the INI section stay this configuration's own. Values
// reach the SSL object of this owner through the setters.
void TConfiguracoes::Assign(const TConfiguracoes& s) {
  Geral().Assign(s.Geral());
  WebServices().Assign(s.WebServices());
  Certificados().Assign(s.Certificados());
  Arquivos().Assign(s.Arquivos());
}

void TConfiguracoes::GravarIni(IniFile& ini) const {
  Geral().GravarIni(ini);
  WebServices().GravarIni(ini);
  Certificados().GravarIni(ini);
  Arquivos().GravarIni(ini);
}

// An invalid UF raises in the web services group, when the general group has already been read and
// the certificate and file groups have not.
void TConfiguracoes::LerIni(const IniFile& ini) {
  Geral().LerIni(ini);
  WebServices().LerIni(ini);
  Certificados().LerIni(ini);
  Arquivos().LerIni(ini);
}

// Loads the whole table from a named file, without the shop's file on top: setParams also forgets
// an earlier merge. Unlike the web services' own LerParams, a missing file is an error and not a
// reason to use the built-in table.
void TConfiguracoes::LerParams(const std::string& NomeArq) {
  std::error_code ec;
  if (!std::filesystem::exists(NomeArq, ec)) throw EOrvaDFeException("Arquivo de Parâmetro não encontrado: " + NomeArq);
  WebServices().setParams(readTextFile(NomeArq), NomeArq);
}

TConfiguracoesNFe::TConfiguracoesNFe(TOrvaDFe* AOwner) : TConfiguracoes(AOwner, AdiarCriacao{}) {
  // Called from this body, where the object is already a TConfiguracoesNFe, so the NF-e versions
  // of the general and file groups are made. It must come before WebServices() is used below.
  CriarGrupos();
  FSessaoIni = "NFe";
  // This one name selects the built-in table and also gives both service INI files their names, so
  // changing it changes all three.
  WebServices().ResourceName = "OrvaNFeServicos";
}

std::unique_ptr<TGeralConf> TConfiguracoesNFe::NovaGeralConf() { return std::make_unique<TGeralConfNFe>(*this); }
std::unique_ptr<TArquivosConf> TConfiguracoesNFe::NovaArquivosConf() {
  return std::make_unique<TArquivosConfNFe>(*this);
}

}  // namespace talvora::fiscal
