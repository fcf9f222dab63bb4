#include "fiscal/services/configuracoes.h"

#include <filesystem>
#include <random>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/orva_dfe.h"
#include "fiscal/services/services_table.h"
#include "platform/base64.h"
#include "platform/codepage.h"
#include "platform/executable_path.h"
#include "platform/scramble.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace {

constexpr char kSep = std::filesystem::path::preferred_separator;
constexpr const char* kSessaoDFe = "DFe";
constexpr const char* kFormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

std::string PastaComBarraFinal(const std::string& pasta) {
  if (pasta.empty() || pasta.back() == kSep) return pasta;
  return pasta + kSep;
}

std::string SemBarraFinal(std::string pasta) {
  while (pasta.size() > 1 && pasta.back() == kSep) pasta.pop_back();
  return pasta;
}

std::string PastaDoExecutavel(const std::string& nome) { return (executableDir() / nome).string(); }

std::string ApenasDigitosDe(const std::string& texto) {
  std::string r;
  for (char c : texto)
    if (c >= '0' && c <= '9') r += c;
  return r;
}

// Letters (Portuguese accented ones too) and digits: a folder name from a person's name.
std::string ApenasLetrasEDigitos(const std::string& texto) {
  std::u32string r;
  for (char32_t c : utf8Decode(texto)) {
    const bool ascii = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool latina = c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
    if (ascii || latina) r += c;
  }
  return utf8Encode(r);
}

// A fresh key for the in-memory scrambling of a password.
std::string NovaChave() {
  static std::random_device rd;
  std::mt19937 gen(rd());
  std::uniform_int_distribution<int> d('!', '~');
  std::string k(16, ' ');
  for (char& c : k) c = static_cast<char>(d(gen));
  return k;
}

// The NF-e family's own keys are written only when the configuration has a section for them.
bool TemSessao(const std::string& sessao) { return !sessao.empty(); }

}  // namespace

// ---------------------------------------------------------------- groups

TDFeSSL* TConfiguracoesGrupo::SSL() const { return FpConfiguracoes.Owner() ? FpConfiguracoes.Owner()->SSL() : nullptr; }
TOrvaDFe* TConfiguracoesGrupo::Owner() const { return FpConfiguracoes.Owner(); }

// ---------------------------------------------------------------- general

namespace {
struct Pacote {
  TSSLLib lib;
  TSSLCryptLib crypt;
  TSSLHttpLib http;
  TSSLXmlSignLib xmlSign;
};
constexpr Pacote kPacotes[] = {
    {libNone, cryNone, httpNone, xsNone},
    {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
    {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
    {libCapicomSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
    {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
};
}  // namespace

void TGeralConf::setSSLLib(TSSLLib value) {
  FSSLLib = value;
  for (const Pacote& p : kPacotes) {
    if (p.lib != value) continue;
    setSSLCryptLib(p.crypt);
    setSSLHttpLib(p.http);
    setSSLXmlSignLib(p.xmlSign);
  }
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

void TGeralConf::AtualizarSSLLib() {
  FSSLLib = libCustom;
  for (const Pacote& p : kPacotes)
    if (p.crypt == FSSLCryptLib && p.http == FSSLHttpLib && p.xmlSign == FSSLXmlSignLib) FSSLLib = p.lib;
}

void TGeralConf::setFormaEmissao(TfscTipoEmissao value) {
  FFormaEmissao = value;
  FFormaEmissaoCodigo = static_cast<int>(strToIntDef(TipoEmissaoToStr(value), 1));
}

std::string TGeralConf::FormatoAlerta() const {
  if (FFormatoAlerta.empty()) return kFormatoAlertaPadrao;
  for (const char* marca : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
    if (FFormatoAlerta.find(marca) != std::string::npos) return FFormatoAlerta;
  return kFormatoAlertaPadrao;
}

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

void TGeralConf::GravarIni(IniFile& ini) const {
  ini.writeInteger(kSessaoDFe, "SSLCryptLib", FSSLCryptLib);
  ini.writeInteger(kSessaoDFe, "SSLHttpLib", FSSLHttpLib);
  ini.writeInteger(kSessaoDFe, "SSLXmlSignLib", FSSLXmlSignLib);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  ini.writeInteger(s, "FormaEmissao", FFormaEmissao);
  ini.writeBool(s, "SalvarGer", Salvar);
  ini.writeBool(s, "ExibirErroSchema", ExibirErroSchema);
  ini.writeString(s, "FormatoAlerta", FFormatoAlerta);
  ini.writeBool(s, "RetirarAcentos", RetirarAcentos);
  ini.writeBool(s, "RetirarEspacos", RetirarEspacos);
  ini.writeBool(s, "IdentarXML", IdentarXML);
  ini.writeBool(s, "ValidarDigest", ValidarDigest);
}

void TGeralConf::LerIni(const IniFile& ini) {
  setSSLCryptLib(static_cast<TSSLCryptLib>(ini.readInteger(kSessaoDFe, "SSLCryptLib", FSSLCryptLib)));
  setSSLHttpLib(static_cast<TSSLHttpLib>(ini.readInteger(kSessaoDFe, "SSLHttpLib", FSSLHttpLib)));
  setSSLXmlSignLib(static_cast<TSSLXmlSignLib>(ini.readInteger(kSessaoDFe, "SSLXmlSignLib", FSSLXmlSignLib)));
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  setFormaEmissao(static_cast<TfscTipoEmissao>(ini.readInteger(s, "FormaEmissao", FFormaEmissao)));
  Salvar = ini.readBool(s, "SalvarGer", Salvar);
  ExibirErroSchema = ini.readBool(s, "ExibirErroSchema", ExibirErroSchema);
  FFormatoAlerta = ini.readString(s, "FormatoAlerta", FFormatoAlerta);
  RetirarAcentos = ini.readBool(s, "RetirarAcentos", RetirarAcentos);
  RetirarEspacos = ini.readBool(s, "RetirarEspacos", RetirarEspacos);
  IdentarXML = ini.readBool(s, "IdentarXML", IdentarXML);
  ValidarDigest = ini.readBool(s, "ValidarDigest", ValidarDigest);
}

void TGeralConfNFe::setModeloDF(TfscModeloDF value) {
  FModeloDF = value;
  FModeloDFCodigo = value == moNFCe ? 65 : 55;
}

void TGeralConfNFe::setIdCSC(const std::string& value) {
  if (value == FIdCSC) return;
  long long numero = 0;
  if (!tryStrToInt(value, numero) || numero < 0) numero = 0;
  // Zeros fill the id up to six digits; a longer id is kept whole, since cutting
  // it would silently name another token in every QR code.
  std::string digitos = std::to_string(numero);
  FIdCSC = digitos.size() >= 6 ? digitos : std::string(6 - digitos.size(), '0') + digitos;
}

void TGeralConfNFe::setCSC(const std::string& value) {
  if (value != FCSC) FCSC = trim(value);
}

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

void TGeralConfNFe::GravarIni(IniFile& ini) const {
  TGeralConf::GravarIni(ini);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  ini.writeString(s, "IdCSC", FIdCSC);
  ini.writeString(s, "CSC", FCSC);
  ini.writeInteger(s, "ModeloDF", FModeloDF);
  ini.writeInteger(s, "VersaoDF", VersaoDF);
  ini.writeBool(s, "AtualizarXMLCancelado", AtualizarXMLCancelado);
  ini.writeInteger(s, "VersaoQRCode", VersaoQRCode);
  ini.writeBool(s, "CamposFatObrigatorios", CamposFatObrigatorios);
}

void TGeralConfNFe::LerIni(const IniFile& ini) {
  TGeralConf::LerIni(ini);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  setIdCSC(ini.readString(s, "IdCSC", FIdCSC));
  setCSC(ini.readString(s, "CSC", FCSC));
  setModeloDF(static_cast<TfscModeloDF>(ini.readInteger(s, "ModeloDF", FModeloDF)));
  VersaoDF = static_cast<TfscVersaoDF>(ini.readInteger(s, "VersaoDF", VersaoDF));
  AtualizarXMLCancelado = ini.readBool(s, "AtualizarXMLCancelado", AtualizarXMLCancelado);
  VersaoQRCode = static_cast<TfscVersaoQrCode>(ini.readInteger(s, "VersaoQRCode", VersaoQRCode));
  CamposFatObrigatorios = ini.readBool(s, "CamposFatObrigatorios", CamposFatObrigatorios);
}

// ---------------------------------------------------------------- web services

void TWebServicesConf::setUF(const std::string& value) {
  // A state that is silently kept as it was sends every document to the wrong
  // authority, so a bad value is refused aloud.
  const std::string uf = asciiUpper(trim(value));
  const int codigo = SiglaUFToCodigoUF(uf);
  if (codigo <= 0) throw EOrvaDFeException("UF inválida: \"" + value + "\"");
  FUF = uf;
  FUFCodigo = codigo;
}

void TWebServicesConf::setAmbiente(TfscTipoAmbiente value) {
  FAmbiente = value;
  FAmbienteCodigo = value == taProducao ? 1 : 2;
}

void TWebServicesConf::setProxyHost(const std::string& value) {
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
  AguardarConsultaRet = s.AguardarConsultaRet;
  setTentativas(s.Tentativas());
  setIntervaloTentativas(s.IntervaloTentativas());
  AjustaAguardaConsultaRet = s.AjustaAguardaConsultaRet;
  Salvar = s.Salvar;
  FParams = s.FParams;
  setTimeOut(s.TimeOut());
  setTimeOutPorThread(s.TimeOutPorThread());
  QuebradeLinha = s.QuebradeLinha;
  TimeZoneConf.Assign(s.TimeZoneConf);
  setSSLType(s.SSLType());
  ResourceName = s.ResourceName;
}

void TWebServicesConf::GravarIni(IniFile& ini) const {
  ini.writeString(kSessaoDFe, "UF", FUF);
  ini.writeInteger(kSessaoDFe, "TimeZone.Modo", static_cast<int>(TimeZoneConf.ModoDeteccao()));
  ini.writeString(kSessaoDFe, "TimeZone.Str", TimeZoneConf.TimeZoneStr());
  ini.writeString(kSessaoDFe, "Proxy.Host", FProxyHost);
  ini.writeString(kSessaoDFe, "Proxy.Port", FProxyPort);
  ini.writeString(kSessaoDFe, "Proxy.User", FProxyUser);
  ini.writeString(kSessaoDFe, "Proxy.Pass", BytesParaBase64(EmbaralharComChave(FProxyPass, FProxyHost)));
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  ini.writeInteger(s, "Ambiente", FAmbiente);
  ini.writeBool(s, "SalvarWS", Salvar);
  ini.writeInteger(s, "Timeout", FTimeOut);
  ini.writeBool(s, "TimeoutPorThread", FTimeOutPorThread);
  ini.writeBool(s, "Visualizar", Visualizar);
  ini.writeBool(s, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
  ini.writeInteger(s, "AguardarConsultaRet", AguardarConsultaRet);
  ini.writeInteger(s, "IntervaloTentativas", FIntervaloTentativas);
  ini.writeInteger(s, "Tentativas", FTentativas);
  ini.writeInteger(s, "SSLType", FSSLType);
  ini.writeString(s, "QuebradeLinha", QuebradeLinha);
}

void TWebServicesConf::LerIni(const IniFile& ini) {
  setUF(ini.readString(kSessaoDFe, "UF", FUF));
  TimeZoneConf.setModoDeteccao(static_cast<TTimeZoneModoDeteccao>(
      ini.readInteger(kSessaoDFe, "TimeZone.Modo", static_cast<int>(TimeZoneConf.ModoDeteccao()))));
  TimeZoneConf.setTimeZoneStr(ini.readString(kSessaoDFe, "TimeZone.Str", TimeZoneConf.TimeZoneStr()));
  setProxyHost(ini.readString(kSessaoDFe, "Proxy.Host", FProxyHost));
  setProxyPort(ini.readString(kSessaoDFe, "Proxy.Port", FProxyPort));
  setProxyUser(ini.readString(kSessaoDFe, "Proxy.User", FProxyUser));
  if (ini.valueExists(kSessaoDFe, "Proxy.Pass"))
    setProxyPass(EmbaralharComChave(Base64ParaBytes(ini.readString(kSessaoDFe, "Proxy.Pass")), FProxyHost));
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  setAmbiente(static_cast<TfscTipoAmbiente>(ini.readInteger(s, "Ambiente", FAmbiente)));
  Salvar = ini.readBool(s, "SalvarWS", Salvar);
  setTimeOut(static_cast<int>(ini.readInteger(s, "Timeout", FTimeOut)));
  setTimeOutPorThread(ini.readBool(s, "TimeoutPorThread", FTimeOutPorThread));
  Visualizar = ini.readBool(s, "Visualizar", Visualizar);
  AjustaAguardaConsultaRet = ini.readBool(s, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
  AguardarConsultaRet = static_cast<unsigned>(ini.readInteger(s, "AguardarConsultaRet", AguardarConsultaRet));
  setIntervaloTentativas(static_cast<unsigned>(ini.readInteger(s, "IntervaloTentativas", FIntervaloTentativas)));
  setTentativas(static_cast<int>(ini.readInteger(s, "Tentativas", FTentativas)));
  setSSLType(static_cast<TSSLType>(ini.readInteger(s, "SSLType", FSSLType)));
  QuebradeLinha = ini.readString(s, "QuebradeLinha", QuebradeLinha);
}

void TWebServicesConf::LerParams() {
  const std::string arquivo = FpConfiguracoes.Arquivos().IniServicos();
  std::error_code ec;
  if (!arquivo.empty() && std::filesystem::exists(arquivo, ec))
    FParams = TextoServicosDoArquivo();
  else
    FParams = TextoServicosDoRecurso();
}

std::string TWebServicesConf::TextoServicosDoArquivo() const {
  return readTextFile(FpConfiguracoes.Arquivos().IniServicos());
}

std::string TWebServicesConf::TextoServicosDoRecurso() const {
  return codePageToUtf8(BytesDoRecurso(ResourceName), CodePage::Cp1252);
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
  const std::string numero = asciiUpper(trim(replaceAll(value, " ", "")));
  if (numero == FNumeroSerie) return;
  FNumeroSerie = numero;
  if (TDFeSSL* ssl = SSL()) ssl->setNumeroSerie(numero);
}

std::string TCertificadosConf::Senha() const { return EmbaralharComChave(FSenha, FK); }

void TCertificadosConf::setSenha(const std::string& value) {
  if (value == Senha()) return;
  FK = NovaChave();
  FSenha = EmbaralharComChave(value, FK);
  if (TDFeSSL* ssl = SSL()) ssl->setSenha(value);
}

void TCertificadosConf::Assign(const TCertificadosConf& s) {
  setArquivoPFX(s.ArquivoPFX());
  setDadosPFX(s.DadosPFX());
  setNumeroSerie(s.NumeroSerie());
  setSenha(s.Senha());
  VerificarValidade = s.VerificarValidade;
}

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
  if (ini.valueExists(kSessaoDFe, "DadosPFX")) setDadosPFX(Base64ParaBytes(ini.readString(kSessaoDFe, "DadosPFX")));
  setNumeroSerie(ini.readString(kSessaoDFe, "NumeroSerie", FNumeroSerie));
  if (ini.valueExists(kSessaoDFe, "Senha")) {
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

TOrdenacaoPathItem& TOrdenacaoPath::Add() {
  FItems.emplace_back();
  return FItems.back();
}

std::string TArquivosConf::PathSalvar() const {
  const std::string p = trim(FPathSalvar);
  return PastaComBarraFinal(p.empty() ? PastaDoExecutavel("Docs") : p);
}

std::string TArquivosConf::PathSchemas() const {
  const std::string p = trim(FPathSchemas);
  return PastaComBarraFinal(p.empty() ? PastaDoExecutavel("Schemas") : p);
}

std::string TArquivosConf::IniServicos() const {
  if (!FIniServicos.empty()) return FIniServicos;
  return PastaDoExecutavel(FpConfiguracoes.WebServices().ResourceName + ".ini");
}

void TArquivosConf::setSepararPorMes(bool value) {
  FSepararPorMes = value;
  if (!value) FSepararPorDia = false;
}

void TArquivosConf::setSepararPorDia(bool value) {
  FSepararPorDia = value;
  if (value) FSepararPorMes = true;
}

std::string TArquivosConf::GetPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ,
                                   TDateTime Data, const std::string& ModeloDescr) {
  std::string path = APath.empty() ? PathSalvar() : APath;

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
        std::string doc = ApenasDigitosDe(CNPJ);
        if (doc.empty())
          if (TDFeSSL* ssl = SSL(); ssl && ssl->CertificadoLido()) doc = ApenasDigitosDe(ssl->CertCNPJ());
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
        DecodeDate(Data == 0 ? Now() : Data, ano, mes, dia);
        const std::string sAno = FormatDateTime("yyyy", EncodeDate(ano, mes, dia));
        const std::string sMes = FormatDateTime("mm", EncodeDate(ano, mes, dia));
        if (SepararPorAno) acrescentar(sAno);
        if (FSepararPorMes) {
          acrescentar(SepararPorAno ? sMes : sAno + sMes);
          if (FSepararPorDia) acrescentar(FormatDateTime("dd", EncodeDate(ano, mes, dia)));
        }
        break;
      }
      case opLiteral:
        if (!ALiteral.empty() && !endsWith(SemBarraFinal(path), ALiteral)) acrescentar(ALiteral);
        break;
      default: break;
    }
  }

  path = SemBarraFinal(path);
  std::filesystem::create_directories(path);
  return path;
}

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

void TArquivosConf::GravarIni(IniFile& ini) const {
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  ini.writeString(s, "PathSalvar", FPathSalvar);
  ini.writeString(s, "PathSchemas", FPathSchemas);
  ini.writeString(s, "IniServicos", FIniServicos);
  ini.writeBool(s, "SalvarArq", Salvar);
  ini.writeBool(s, "AdicionarLiteral", AdicionarLiteral);
  ini.writeBool(s, "SepararPorCNPJ", SepararPorCNPJ);
  ini.writeBool(s, "SepararPorModelo", SepararPorModelo);
  ini.writeBool(s, "SepararPorAno", SepararPorAno);
  ini.writeBool(s, "SepararPorMes", FSepararPorMes);
  ini.writeBool(s, "SepararPorDia", FSepararPorDia);
}

void TArquivosConf::LerIni(const IniFile& ini) {
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  FPathSalvar = ini.readString(s, "PathSalvar", FPathSalvar);
  FPathSchemas = ini.readString(s, "PathSchemas", FPathSchemas);
  FIniServicos = ini.readString(s, "IniServicos", FIniServicos);
  Salvar = ini.readBool(s, "SalvarArq", Salvar);
  AdicionarLiteral = ini.readBool(s, "AdicionarLiteral", AdicionarLiteral);
  SepararPorCNPJ = ini.readBool(s, "SepararPorCNPJ", SepararPorCNPJ);
  SepararPorModelo = ini.readBool(s, "SepararPorModelo", SepararPorModelo);
  SepararPorAno = ini.readBool(s, "SepararPorAno", SepararPorAno);
  setSepararPorMes(ini.readBool(s, "SepararPorMes", FSepararPorMes));
  setSepararPorDia(ini.readBool(s, "SepararPorDia", FSepararPorDia));
}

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
  if (AdicionarLiteral) {
    path = PastaComBarraFinal(path) + TpEventoToNome(tipoEvento);
    std::filesystem::create_directories(path);
  }
  return path;
}

std::string TArquivosConfNFe::GetPathDownload(const std::string& xNome, const std::string& CNPJ, TDateTime Data) {
  if (DownloadNFe.PathDownload.empty()) DownloadNFe.PathDownload = PathSalvar();
  std::string base = DownloadNFe.PathDownload;
  if (DownloadNFe.SepararPorNome && !xNome.empty()) base = PastaComBarraFinal(base) + ApenasLetrasEDigitos(xNome);
  return GetPath(base, "Down", CNPJ, Data, "");
}

void TArquivosConfNFe::Assign(const TArquivosConf& source) {
  TArquivosConf::Assign(source);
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

void TArquivosConfNFe::GravarIni(IniFile& ini) const {
  TArquivosConf::GravarIni(ini);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  ini.writeBool(s, "SalvarEvento", SalvarEvento);
  ini.writeBool(s, "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
  ini.writeBool(s, "EmissaoPathNFe", EmissaoPathNFe);
  ini.writeBool(s, "NormatizarMunicipios", NormatizarMunicipios);
  ini.writeString(s, "PathNFe", PathNFe);
  ini.writeString(s, "PathInu", PathInu);
  ini.writeString(s, "PathEvento", PathEvento);
  ini.writeString(s, "PathArquivoMunicipios", PathArquivoMunicipios);
  ini.writeString(s, "Download.PathDownload", DownloadNFe.PathDownload);
  ini.writeBool(s, "Download.SepararPorNome", DownloadNFe.SepararPorNome);
}

void TArquivosConfNFe::LerIni(const IniFile& ini) {
  TArquivosConf::LerIni(ini);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (!TemSessao(s)) return;
  SalvarEvento = ini.readBool(s, "SalvarEvento", SalvarEvento);
  SalvarApenasNFeProcessadas = ini.readBool(s, "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
  EmissaoPathNFe = ini.readBool(s, "EmissaoPathNFe", EmissaoPathNFe);
  NormatizarMunicipios = ini.readBool(s, "NormatizarMunicipios", NormatizarMunicipios);
  PathNFe = ini.readString(s, "PathNFe", PathNFe);
  PathInu = ini.readString(s, "PathInu", PathInu);
  PathEvento = ini.readString(s, "PathEvento", PathEvento);
  PathArquivoMunicipios = ini.readString(s, "PathArquivoMunicipios", PathArquivoMunicipios);
  DownloadNFe.PathDownload = ini.readString(s, "Download.PathDownload", DownloadNFe.PathDownload);
  DownloadNFe.SepararPorNome = ini.readBool(s, "Download.SepararPorNome", DownloadNFe.SepararPorNome);
}

// ---------------------------------------------------------------- configuration

TConfiguracoes::TConfiguracoes(TOrvaDFe* AOwner) : FOwner(AOwner) { CriarGrupos(); }

TConfiguracoes::TConfiguracoes(TOrvaDFe* AOwner, AdiarCriacao) : FOwner(AOwner) {}

TConfiguracoes::~TConfiguracoes() = default;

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

void TConfiguracoes::LerIni(const IniFile& ini) {
  Geral().LerIni(ini);
  WebServices().LerIni(ini);
  Certificados().LerIni(ini);
  Arquivos().LerIni(ini);
}

void TConfiguracoes::LerParams(const std::string& NomeArq) {
  std::error_code ec;
  if (!std::filesystem::exists(NomeArq, ec)) throw EOrvaDFeException("Arquivo de Parâmetro não encontrado: " + NomeArq);
  WebServices().setParams(readTextFile(NomeArq));
}

TConfiguracoesNFe::TConfiguracoesNFe(TOrvaDFe* AOwner) : TConfiguracoes(AOwner, AdiarCriacao{}) {
  CriarGrupos();
  FSessaoIni = "NFe";
  WebServices().ResourceName = "OrvaNFeServicos";
}

std::unique_ptr<TGeralConf> TConfiguracoesNFe::NovaGeralConf() { return std::make_unique<TGeralConfNFe>(*this); }
std::unique_ptr<TArquivosConf> TConfiguracoesNFe::NovaArquivosConf() {
  return std::make_unique<TArquivosConfNFe>(*this);
}

}  // namespace talvora::fiscal
