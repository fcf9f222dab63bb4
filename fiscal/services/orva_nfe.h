// The NF-e fiscal component: the one object through which NF-e and NFC-e are
// signed, sent, queried, cancelled, voided and printed. It owns the NF-e
// settings, the document list, the event, voiding, correction-letter and
// download documents and the web-service container, and links one receipt printer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fiscal/document/cce_nfe.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/dist_dfe.h"
#include "fiscal/document/download_nfe.h"
#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/inut_nfe.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_dfe.h"
#include "fiscal/services/orva_nfe_danfe.h"
#include "fiscal/services/web_services_nfe.h"
#include "platform/currency.h"

namespace talvora::fiscal {

// Holder of a correction-letter batch.
class TCartaCorrecao {
 public:
  TCCeNFe CCe;
};

// Holder of a download request.
class TDownload {
 public:
  TDownloadNFe Download;
};

class TOrvaNFe : public TOrvaDFe {
 public:
  TOrvaNFe();
  // Unlinks the printer, so it never points at a component that is gone.
  ~TOrvaNFe() override;

  TConfiguracoesNFe& Configuracoes() const { return static_cast<TConfiguracoesNFe&>(TOrvaDFe::Configuracoes()); }

  TOrvaNFeDANFEClass* DANFE() const { return FDANFE; }
  // Links both ways; the printer linked before is unlinked.
  void SetDANFE(TOrvaNFeDANFEClass* AValue);

  TNotasFiscais& NotasFiscais() { return *FNotasFiscais; }
  IWebServicesNFe& WebServices() { return *FWebServices; }
  // Puts another container in place (the real services, or a test's stand-in).
  void SetWebServices(std::unique_ptr<IWebServicesNFe> AValue) { FWebServices = std::move(AValue); }
  TEventoNFe& EventoNFe() { return *FEventoNFe; }
  TinutNFe& InutNFe() { return *FInutNFe; }
  TCartaCorrecao& CartaCorrecao() { return *FCartaCorrecao; }
  TDownload& DownloadNFe() { return *FDownloadNFe; }
  TRetDownloadNFe& RetDownloadNFe() { return *FRetDownloadNFe; }
  TRetDistDFeInt& RetDistDFeInt() { return *FRetDistDFeInt; }

  TStatusOrvaNFe Status() const { return FStatus; }
  // Tells OnStatusChange of a change only.
  void SetStatus(TStatusOrvaNFe stNewStatus);

  std::string About() const override;
  std::string SchemaDoServico(const std::string& NomeServico) const override;
  std::string GetNomeModeloDFe() const override;
  std::string GetNameSpaceURI() const override;
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                   const std::vector<std::string>& sCC = {}, const std::vector<std::string>& Anexos = {},
                   const std::string* StreamNFe = nullptr, const std::string& NomeArq = "",
                   const std::vector<std::string>& sReplyTo = {}) override;

  // Sincrono left out: the synchronous answer for a batch of one document
  // (the authorities refuse such a batch sent for the asynchronous one, 452),
  // the asynchronous one for a batch of more.
  bool Enviar(int ALote, bool Imprimir = true, std::optional<bool> Sincrono = std::nullopt, bool Zipado = false);
  bool Enviar(const std::string& ALote, bool Imprimir = true, std::optional<bool> Sincrono = std::nullopt,
              bool Zipado = false);
  bool EnviarEvento(int idLote);
  bool EnviarCartaCorrecao(int idLote);
  bool Cancelamento(const std::string& AJustificativa, int ALote = 0);
  bool Consultar(const std::string& AChave = "");
  bool Inutilizar(const std::string& ACNPJ, const std::string& AJustificativa, int AAno, int ASerie, int ANumInicial,
                  int ANumFinal);
  bool ConsultaNFeDest(const std::string& CNPJ, TfscIndicadorNFe IndNFe, TfscIndicadorEmissor IndEmi,
                       const std::string& ultNSU);
  bool Download();
  bool AdministrarCSC(const std::string& ARaizCNPJ, TfscIndOperacao AIndOP, int AIdCSC, const std::string& ACodigoCSC);
  bool DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU, const std::string& ANSU,
                       const std::string& AchNFe = "");
  bool DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU);
  bool DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU);
  bool DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchNFe);

  void ImprimirEvento();
  void ImprimirEventoPDF();
  void ImprimirInutilizacao();
  void ImprimirInutilizacaoPDF();
  void EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                         const std::vector<std::string>& sCC = {}, const std::vector<std::string>& Anexos = {},
                         const std::vector<std::string>& sReplyTo = {});

  // Status classes of the authority's answer codes.
  bool CstatConfirmada(int AValue) const;
  bool CstatProcessado(int AValue) const;
  bool CstatCancelada(int AValue) const;
  // True when a batch goes to the authorisation services rather than reception.
  bool EhAutorizacao(TfscVersaoDF AVersao, TfscModeloDF AModelo, int AUFCodigo) const;
  TSchemaNFe IdentificaSchema(const std::string& AXML) const;
  // Full path of the layout's schema file for the version; empty when none.
  std::string GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
  // The 36 digits printed on paper contingency forms.
  std::string GerarChaveContingencia(const TNFe& FNFe) const;

  using TOrvaDFe::LerServicoDeParams;
  using TOrvaDFe::LerVersaoDeParams;
  // The version of the configured state's service, "4.00".
  std::string LerVersaoDeParams(TLayOut LayOutServico);
  // The section follows the emission form: "SVC-AN", "SVC-RS" or the configured state.
  void LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);

  // NFC-e QR code and consultation address (nfce_qrcode.cpp).
  TfscVersaoQrCode AjustarVersaoQRCode(TfscVersaoQrCode AVersaoQRCode, TfscVersaoDF AVersaoXML) const;
  std::string GetURLQRCode(int CUF, TfscTipoAmbiente TipoAmbiente, const std::string& AChaveNFe,
                           const std::string& Destinatario, TDateTime DataHoraEmissao, Currency ValorTotalNF,
                           Currency ValorTotalICMS, const std::string& DigestValue, double Versao);
  std::string GetURLConsultaNFCe(int CUF, TfscTipoAmbiente TipoAmbiente, double Versao);

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override;

 private:
  friend class TOrvaNFeDANFEClass;
  // The QR-code version a document of layout version Versao gets.
  TfscVersaoQrCode versaoQRCodeDoLayout(double Versao) const;
  // The linked printer; without one "Componente DANFE não associado." goes
  // through the error path, and a handled error gives none.
  TOrvaNFeDANFEClass* danfeAssociado();

  TOrvaNFeDANFEClass* FDANFE = nullptr;
  TStatusOrvaNFe FStatus = stIdle;
  std::unique_ptr<TNotasFiscais> FNotasFiscais;
  std::unique_ptr<TCartaCorrecao> FCartaCorrecao;
  std::unique_ptr<TEventoNFe> FEventoNFe;
  std::unique_ptr<TinutNFe> FInutNFe;
  std::unique_ptr<TDownload> FDownloadNFe;
  std::unique_ptr<TRetDistDFeInt> FRetDistDFeInt;
  std::unique_ptr<IWebServicesNFe> FWebServices;
  std::unique_ptr<TRetDownloadNFe> FRetDownloadNFe;
};

}  // namespace talvora::fiscal
