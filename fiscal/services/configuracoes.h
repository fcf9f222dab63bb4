// Every setting of the fiscal component in one object: general, web-service,
// certificate and file settings, their copying and INI persistence, and the
// folders where XML files are saved. Settings that the security facade also
// holds are pushed into it as they change, so the two never disagree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fiscal/document/conversao.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/services/ssl_types.h"
#include "platform/datetime.h"
#include "platform/ini.h"

namespace talvora::fiscal {

// The setting that takes the authority's chain of certificates
// (ArquivoCertificadosCA), as the NF-e settings screen labels it and the
// messages that ask for it name it.
inline constexpr const char* kCampoCadeiaCA = "Cadeia de certificados da SEFAZ (CA)";

class TOrvaDFe;
class TDFeSSL;
class TConfiguracoes;
class TrocaIni;

// The three adapter choices as one bundle.
enum TSSLLib : int { libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt, libCustom };

// The base of the four settings groups: each knows its configuration.
class TConfiguracoesGrupo {
 public:
  explicit TConfiguracoesGrupo(TConfiguracoes& AConfiguracoes) : FpConfiguracoes(AConfiguracoes) {}
  virtual ~TConfiguracoesGrupo() = default;
  TConfiguracoesGrupo(const TConfiguracoesGrupo&) = delete;
  TConfiguracoesGrupo& operator=(const TConfiguracoesGrupo&) = delete;

 protected:
  // The owner component's security facade; none without an owner.
  TDFeSSL* SSL() const;
  TOrvaDFe* Owner() const;
  TConfiguracoes& FpConfiguracoes;
};

class TGeralConf : public TConfiguracoesGrupo {
 public:
  using TConfiguracoesGrupo::TConfiguracoesGrupo;

  TSSLLib SSLLib() const { return FSSLLib; }
  void setSSLLib(TSSLLib value);
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void setSSLCryptLib(TSSLCryptLib value);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void setSSLHttpLib(TSSLHttpLib value);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void setSSLXmlSignLib(TSSLXmlSignLib value);

  TfscTipoEmissao FormaEmissao() const { return FFormaEmissao; }
  void setFormaEmissao(TfscTipoEmissao value);
  int FormaEmissaoCodigo() const { return FFormaEmissaoCodigo; }

  // The stored layout, or the default when it is empty or holds no placeholder.
  std::string FormatoAlerta() const;
  void setFormatoAlerta(const std::string& value) { FFormatoAlerta = value; }

  bool Salvar = true;
  bool ExibirErroSchema = true;
  bool RetirarAcentos = true;
  bool RetirarEspacos = true;
  bool IdentarXML = false;
  bool ValidarDigest = true;

  virtual void Assign(const TGeralConf& source);
  virtual void GravarIni(IniFile& ini) const;
  virtual void LerIni(const IniFile& ini);

 private:
  void AtualizarSSLLib();
  // The group's INI keys in file order, walked alike to write and to read.
  template <class Grupo>
  static void ChavesIni(TrocaIni& t, Grupo& g);

  TSSLLib FSSLLib = libNone;
  TSSLCryptLib FSSLCryptLib = cryNone;
  TSSLHttpLib FSSLHttpLib = httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = xsNone;
  TfscTipoEmissao FFormaEmissao = teNormal;
  int FFormaEmissaoCodigo = 1;
  std::string FFormatoAlerta;
};

class TGeralConfNFe : public TGeralConf {
 public:
  using TGeralConf::TGeralConf;

  TfscModeloDF ModeloDF() const { return FModeloDF; }
  void setModeloDF(TfscModeloDF value);
  int ModeloDFCodigo() const { return FModeloDFCodigo; }
  const std::string& IdCSC() const { return FIdCSC; }
  void setIdCSC(const std::string& value);
  const std::string& CSC() const { return FCSC; }
  void setCSC(const std::string& value);

  TfscVersaoDF VersaoDF = ve310;
  bool AtualizarXMLCancelado = false;
  TfscVersaoQrCode VersaoQRCode = veqr000;
  bool CamposFatObrigatorios = true;

  void Assign(const TGeralConf& source) override;
  void GravarIni(IniFile& ini) const override;
  void LerIni(const IniFile& ini) override;

 private:
  // The group's INI keys in file order, walked alike to write and to read.
  template <class Grupo>
  static void ChavesIni(TrocaIni& t, Grupo& g);

  TfscModeloDF FModeloDF = moNFe;
  int FModeloDFCodigo = 55;
  std::string FIdCSC;
  std::string FCSC;
};

class TWebServicesConf : public TConfiguracoesGrupo {
 public:
  using TConfiguracoesGrupo::TConfiguracoesGrupo;

  const std::string& UF() const { return FUF; }
  // Takes any letter case and blanks around; a text that is no state raises.
  void setUF(const std::string& value);
  int UFCodigo() const { return FUFCodigo; }
  TfscTipoAmbiente Ambiente() const { return FAmbiente; }
  void setAmbiente(TfscTipoAmbiente value);
  int AmbienteCodigo() const { return FAmbienteCodigo; }

  const std::string& ProxyHost() const { return FProxyHost; }
  void setProxyHost(const std::string& value);
  const std::string& ProxyPort() const { return FProxyPort; }
  void setProxyPort(const std::string& value);
  const std::string& ProxyUser() const { return FProxyUser; }
  void setProxyUser(const std::string& value);
  const std::string& ProxyPass() const { return FProxyPass; }
  void setProxyPass(const std::string& value);

  // A PEM bundle of authorities trusted beside the system's roots.
  const std::string& ArquivoCertificadosCA() const { return FArquivoCertificadosCA; }
  void setArquivoCertificadosCA(const std::string& value);
  // Sends without checking the server's certificate; every call logs it.
  bool IgnorarCertificadoServidor() const { return FIgnorarCertificadoServidor; }
  void setIgnorarCertificadoServidor(bool value);

  int Tentativas() const { return FTentativas; }
  void setTentativas(int value) { FTentativas = value <= 0 ? 5 : value; }
  unsigned IntervaloTentativas() const { return FIntervaloTentativas; }
  void setIntervaloTentativas(unsigned value) { FIntervaloTentativas = value <= 1000 ? 1000 : value; }

  int TimeOut() const { return FTimeOut; }
  void setTimeOut(int value);
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void setTimeOutPorThread(bool value);
  TSSLType SSLType() const { return FSSLType; }
  void setSSLType(TSSLType value);

  // The services-table text (INI), empty until read. Text set here came from
  // `origem` (a file's name, for messages; the built-in table's when empty).
  const std::string& Params() const { return FParams; }
  void setParams(const std::string& value, const std::string& origem = "");
  // The file a section of Params came from, for a message: the shop's file
  // for the sections it gave, else the services file or the built-in table.
  std::string ArquivoDaSecao(const std::string& secao) const;
  // Why the shop's file in the Talvora folder was left out of Params ("" when
  // it was used or there is none): it holds no section with a key. Every send
  // that reads the table raises it, so it is never ignored without a word.
  const std::string& DefeitoArquivoDaLoja() const { return FDefeitoDaLoja; }

  bool Visualizar = false;
  unsigned AguardarConsultaRet = 0;
  bool AjustaAguardaConsultaRet = false;
  bool Salvar = false;
  std::string QuebradeLinha = "|";
  TTimeZoneConf TimeZoneConf;
  std::string ResourceName = "OrvaServicos";

  virtual void Assign(const TWebServicesConf& source);
  virtual void GravarIni(IniFile& ini) const;
  virtual void LerIni(const IniFile& ini);
  // Params := the services file when it is set and exists, else the built-in
  // table; then each section of the shop's file (IniServicosDaLoja), when it
  // exists, replaces the section of the same name (or is added).
  virtual void LerParams();

 protected:
  virtual std::string TextoServicosDoArquivo() const;
  virtual std::string TextoServicosDoRecurso() const;

 private:
  // The group's INI keys in file order, walked alike to write and to read.
  template <class Grupo>
  static void ChavesIni(TrocaIni& t, Grupo& g);

  std::string FUF = "SP";
  int FUFCodigo = 35;
  TfscTipoAmbiente FAmbiente = taHomologacao;
  int FAmbienteCodigo = 2;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
  std::string FArquivoCertificadosCA;
  bool FIgnorarCertificadoServidor = false;
  int FTentativas = 5;
  unsigned FIntervaloTentativas = 1000;
  int FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  TSSLType FSSLType = LT_all;
  std::string FParams;
  std::string FOrigemParams;
  std::string FArquivoDaLoja;
  std::vector<std::string> FSecoesDaLoja;
  std::string FDefeitoDaLoja;
};

class TCertificadosConf : public TConfiguracoesGrupo {
 public:
  using TConfiguracoesGrupo::TConfiguracoesGrupo;

  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void setArquivoPFX(const std::string& value);
  const std::string& DadosPFX() const { return FDadosPFX; }
  void setDadosPFX(const std::string& value);
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  void setNumeroSerie(const std::string& value);
  // The password in clear; the configuration itself holds it only scrambled.
  std::string Senha() const;
  void setSenha(const std::string& value);

  bool VerificarValidade = true;

  virtual void Assign(const TCertificadosConf& source);
  virtual void GravarIni(IniFile& ini) const;
  virtual void LerIni(const IniFile& ini);

 private:
  std::string FArquivoPFX, FDadosPFX, FNumeroSerie;
  std::string FSenha;  // scrambled with FK
  std::string FK;
};

enum TTagOrdenacaoPath : int { opNenhum, opCNPJ, opModelo, opData, opLiteral };

// "(nenhum)", "CNPJ", "Modelo", "Data", "Literal".
std::string TagOrdenacaoPathToStr(TTagOrdenacaoPath value);

struct TOrdenacaoPathItem {
  TTagOrdenacaoPath Item = opNenhum;
};

class TOrdenacaoPath {
 public:
  TOrdenacaoPathItem& Add();
  TOrdenacaoPathItem& Items(int index) { return FItems.at(static_cast<size_t>(index)); }
  const TOrdenacaoPathItem& Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TOrdenacaoPathItem> FItems;
};

class TArquivosConf : public TConfiguracoesGrupo {
 public:
  using TConfiguracoesGrupo::TConfiguracoesGrupo;

  // Trimmed, with a final separator; the executable's folder + "Docs" when empty.
  std::string PathSalvar() const;
  void setPathSalvar(const std::string& value) { FPathSalvar = value; }
  // Like PathSalvar, default the executable's folder + "Schemas".
  std::string PathSchemas() const;
  void setPathSchemas(const std::string& value) { FPathSchemas = value; }
  // The executable's folder + the resource name + ".ini" when empty.
  std::string IniServicos() const;
  // The shop's services file in the Talvora folder, named like the built-in
  // table ("OrvaNFeServicos.ini"): it survives updates of the program.
  std::string IniServicosDaLoja() const;
  void setIniServicos(const std::string& value) { FIniServicos = value; }

  bool SepararPorMes() const { return FSepararPorMes; }
  void setSepararPorMes(bool value);
  bool SepararPorDia() const { return FSepararPorDia; }
  void setSepararPorDia(bool value);

  bool Salvar = true;
  bool AdicionarLiteral = false;
  bool SepararPorCNPJ = false;
  bool SepararPorModelo = false;
  bool SepararPorAno = false;
  TOrdenacaoPath OrdenacaoPath;

  // Builds (and creates) the folder for a file: the base, then the parts of the
  // order list; the result has no final separator.
  virtual std::string GetPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ = "",
                              TDateTime Data = 0, const std::string& ModeloDescr = "");

  virtual void Assign(const TArquivosConf& source);
  virtual void GravarIni(IniFile& ini) const;
  virtual void LerIni(const IniFile& ini);

 private:
  // The group's INI keys in file order, walked alike to write and to read.
  template <class Grupo>
  static void ChavesIni(TrocaIni& t, Grupo& g);

  std::string FPathSalvar, FPathSchemas, FIniServicos;
  bool FSepararPorMes = false;
  bool FSepararPorDia = false;
};

struct TDownloadConfNFe {
  std::string PathDownload;
  bool SepararPorNome = false;
};

class TArquivosConfNFe : public TArquivosConf {
 public:
  using TArquivosConf::TArquivosConf;

  bool EmissaoPathNFe = false;
  bool SalvarEvento = false;
  bool SalvarApenasNFeProcessadas = false;
  bool NormatizarMunicipios = false;
  std::string PathNFe, PathInu, PathEvento;
  std::string PathArquivoMunicipios;
  TDownloadConfNFe DownloadNFe;

  std::string GetPathNFe(TDateTime Data = 0, const std::string& CNPJ = "", int Modelo = 0);
  std::string GetPathInu(const std::string& CNPJ = "");
  std::string GetPathEvento(TfscTpEvento tipoEvento, const std::string& CNPJ = "", TDateTime Data = 0);
  std::string GetPathDownload(const std::string& xNome = "", const std::string& CNPJ = "", TDateTime Data = 0);

  void Assign(const TArquivosConf& source) override;
  void GravarIni(IniFile& ini) const override;
  void LerIni(const IniFile& ini) override;

 private:
  // The group's INI keys in file order, walked alike to write and to read.
  template <class Grupo>
  static void ChavesIni(TrocaIni& t, Grupo& g);
};

class TConfiguracoes {
 public:
  // The owner, when given, is the component whose facade the settings feed.
  explicit TConfiguracoes(TOrvaDFe* AOwner = nullptr);
  virtual ~TConfiguracoes();
  TConfiguracoes(const TConfiguracoes&) = delete;
  TConfiguracoes& operator=(const TConfiguracoes&) = delete;

  TOrvaDFe* Owner() const { return FOwner; }
  TGeralConf& Geral() const { return *FPGeral; }
  TWebServicesConf& WebServices() const { return *FPWebServices; }
  TCertificadosConf& Certificados() const { return *FPCertificados; }
  TArquivosConf& Arquivos() const { return *FPArquivos; }
  const std::string& SessaoIni() const { return FSessaoIni; }

  virtual void Assign(const TConfiguracoes& source);
  virtual void GravarIni(IniFile& ini) const;
  virtual void LerIni(const IniFile& ini);
  // The services table from a file; raises when the file does not exist.
  void LerParams(const std::string& NomeArq);

 protected:
  // Descendants that replace a settings group construct through this one and
  // call CriarGrupos() in their own constructor, so their factories are used.
  struct AdiarCriacao {};
  TConfiguracoes(TOrvaDFe* AOwner, AdiarCriacao);
  void CriarGrupos();

  virtual std::unique_ptr<TGeralConf> NovaGeralConf();
  virtual std::unique_ptr<TWebServicesConf> NovaWebServicesConf();
  virtual std::unique_ptr<TCertificadosConf> NovaCertificadosConf();
  virtual std::unique_ptr<TArquivosConf> NovaArquivosConf();

  std::string FSessaoIni;

 private:
  TOrvaDFe* FOwner;
  std::unique_ptr<TGeralConf> FPGeral;
  std::unique_ptr<TWebServicesConf> FPWebServices;
  std::unique_ptr<TCertificadosConf> FPCertificados;
  std::unique_ptr<TArquivosConf> FPArquivos;
};

class TConfiguracoesNFe : public TConfiguracoes {
 public:
  explicit TConfiguracoesNFe(TOrvaDFe* AOwner = nullptr);

  TGeralConfNFe& Geral() const { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
  TArquivosConfNFe& Arquivos() const { return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos()); }

 protected:
  std::unique_ptr<TGeralConf> NovaGeralConf() override;
  std::unique_ptr<TArquivosConf> NovaArquivosConf() override;
};

}  // namespace talvora::fiscal
