// The base of the fiscal-document components: configuration, security facade,
// the services table with its address lookup, schema files, the XML file writer,
// e-mail, the log hook and the one path every fiscal error is raised through.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/document/conversao.h"
#include "fiscal/services/configuracoes.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/orva_dfe_mail.h"
#include "platform/ini.h"

namespace talvora::fiscal {

using TOrvaDFeOnTransmit = std::function<void(const std::string& Dados, const std::string& URL,
                                              const std::string& SoapAction, const std::string& MimeType,
                                              std::string& Resposta, int& HTTPResultCode, int& InternalErrorCode)>;
using TOrvaDFeOnTransmitError =
    std::function<void(int HttpError, int InternalError, const std::string& URL, const std::string& DadosEnviados,
                       const std::string& SoapAction, bool& Retentar, bool& Tratado)>;
using TOrvaGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;

class TOrvaDFe {
 public:
  TOrvaDFe();
  virtual ~TOrvaDFe();
  TOrvaDFe(const TOrvaDFe&) = delete;
  TOrvaDFe& operator=(const TOrvaDFe&) = delete;

  // Linked mail component; not owned, so whoever frees it unlinks it first.
  TOrvaMail* MAIL = nullptr;
  TOrvaDFeOnTransmit OnTransmit;
  TOrvaDFeOnTransmitError OnTransmitError;
  std::function<void(TOrvaDFe&)> OnStatusChange;
  TOrvaGravarLog OnGerarLog;
  // Called before each call to a web service, before its request is built:
  // whoever sends for something held for a while (an order a station
  // finishes) renews its hold here. What it raises ends the send there, with
  // nothing sent by that call.
  std::function<void()> AntesDeCadaChamada;

  TConfiguracoes& Configuracoes() const { return *FPConfiguracoes; }
  TDFeSSL* SSL() const { return FSSL.get(); }
  // Kept by the facade, which calls it before signing.
  const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return FSSL->AntesDeAssinar; }
  void setOnAntesDeAssinar(TDFeSSLAntesDeAssinar handler) { FSSL->AntesDeAssinar = std::move(handler); }

  virtual std::string About() const;
  virtual void CarregarParamsIni(bool ApenasSeNecessario = true);
  // The schema stem of a service; none in the base.
  virtual std::string SchemaDoServico(const std::string& NomeServico) const;
  // "4.00" of "nfe_v4.00.xsd"; empty without "_v".
  virtual std::string ExtrairVersaoSchema(const std::string& NomeArquivo) const;
  // Empty for 0 or less, else two decimals with ".".
  virtual std::string VersaoParaTexto(double Versao) const;
  // "." or "," as decimal mark; 0 for a text that is no number.
  virtual double TextoParaVersao(const std::string& Texto) const;
  // The full path of the schema file of `Stem` for `Versao` (or the newest one
  // below it, which then becomes `Versao`); empty when none fits.
  virtual std::string LocalizarSchema(const std::string& Stem, double& Versao);
  // The file name the last LocalizarSchema looked for ("nfe_v4.00.xsd") and
  // the folder it looked in, for the message when it found none.
  const std::string& SchemaProcurado() const { return FSchemaProcurado; }
  const std::string& PastaDeSchemas() const { return FPathSchemas; }
  virtual std::string GetNomeModeloDFe() const;
  virtual std::string GetNameSpaceURI() const;
  virtual void EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                           const std::vector<std::string>& sCC = {}, const std::vector<std::string>& Anexos = {},
                           const std::string* StreamNFe = nullptr, const std::string& NomeArq = "",
                           const std::vector<std::string>& sReplyTo = {});
  virtual double LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                                   const std::string& NomeServico, double VersaoBase);
  virtual std::string LerURLDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                                     const std::string& NomeServico, double VersaoBase);

  // Writes an XML file in UTF-8 form; false only when the log hook took the error.
  bool Gravar(const std::string& NomeArquivo, const std::string& ConteudoXML, const std::string& aPath = "",
              bool ConteudoEhUTF8 = true);

  void FazerLog(const std::string& Msg, bool& Tratado);
  // "ERRO: " + message to the log hook, then EOrvaDFeException unless it was taken.
  void GerarException(const std::string& Msg, const std::exception* E = nullptr);

  void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                          const std::string& NomeServico, double& Versao, std::string& URL);
  void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                          const std::string& NomeServico, double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);
  void LerServicoChaveDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                               std::string& URL);
  void LerDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                   std::string& Servico) {
    LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Servico);
  }

 protected:
  // Descendants with their own configuration construct through this one and call
  // Inicializar() in their constructor, so their CriarConfiguracoes is used.
  struct AdiarCriacao {};
  explicit TOrvaDFe(AdiarCriacao) {}
  void Inicializar();
  virtual std::unique_ptr<TConfiguracoes> CriarConfiguracoes();

  // The services table as read; shared by the components that read the same text.
  std::shared_ptr<const IniFile> FPIniParams = std::make_shared<const IniFile>();
  bool FPIniParamsCarregado = false;
  std::string FPSeparadorVersaoSchema = "_v";

 private:
  std::unique_ptr<TConfiguracoes> FPConfiguracoes;
  std::unique_ptr<TDFeSSL> FSSL;
  std::shared_ptr<const std::vector<std::string>> FListaDeSchemas;
  std::string FPathSchemas;
  std::string FSchemaProcurado;
  // The key of the last value LerServicoChaveDeParams read, for a message.
  std::string FChaveLida;
};

}  // namespace talvora::fiscal
