// The NF-e services of the national environment and the free call: documents
// addressed to a CNPJ, download of authorised documents, NFC-e security code
// (CSC) administration, distribution of the documents and events that concern
// a CNPJ or CPF, and a caller's XML sent to a caller's address. Names of saved
// files come from the server's text only when that text is what it should be.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fiscal/document/adm_csc_nfce.h"
#include "fiscal/document/cons_nfe_dest.h"
#include "fiscal/document/dist_dfe.h"
#include "fiscal/document/download_nfe.h"
#include "fiscal/services/nfe_web_services.h"

namespace talvora::fiscal {

class TNFeConsNFeDest : public TNFeWebService {
 public:
  explicit TNFeConsNFeDest(TOrvaNFe& AOwner);
  std::string ClassName() const override { return "TNFeConsNFeDest"; }
  void Clear() override;

  std::string CNPJ;
  TfscIndicadorNFe indNFe = inTodas;
  TfscIndicadorEmissor indEmi = ieTodos;
  std::string ultNSU;
  const TRetConsNFeDest& retConsNFeDest() const { return *FretConsNFeDest; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarMsgErro(const std::exception&) override;

 private:
  std::unique_ptr<TRetConsNFeDest> FretConsNFeDest;
};

class TNFeDownloadNFe : public TNFeWebService {
 public:
  TNFeDownloadNFe(TOrvaNFe& AOwner, TDownloadNFe& ADownload);
  std::string ClassName() const override { return "TNFeDownloadNFe"; }
  void Clear() override;

  std::string CNPJ;
  const TRetDownloadNFe& retDownloadNFe() const { return *FretDownloadNFe; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  // Each document the authority hands over (140) is saved as its key + "-nfe.xml".
  bool TratarResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarMsgErro(const std::exception&) override;

 private:
  TDownloadNFe& FDownload;
  std::unique_ptr<TRetDownloadNFe> FretDownloadNFe;
};

class TAdministrarCSCNFCe : public TNFeWebService {
 public:
  explicit TAdministrarCSCNFCe(TOrvaNFe& AOwner);
  std::string ClassName() const override { return "TAdministrarCSCNFCe"; }
  void Clear() override;

  std::string RaizCNPJ;
  TfscIndOperacao indOP = ioConsultaCSC;
  int idCsc = 0;
  std::string codigoCsc;
  const TRetAdmCSCNFCe& retAdmCSCNFCe() const { return *FretAdmCSCNFCe; }

 protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarMsgErro(const std::exception&) override;

 private:
  std::unique_ptr<TRetAdmCSCNFCe> FretAdmCSCNFCe;
};

// Never sends a SOAP header, whatever the layout.
class TDistribuicaoDFe : public TNFeWebService {
 public:
  explicit TDistribuicaoDFe(TOrvaNFe& AOwner);
  std::string ClassName() const override { return "TDistribuicaoDFe"; }
  void Clear() override;

  int cUFAutor = 0;
  std::string CNPJCPF, ultNSU, NSU, chNFe;
  const std::string& NomeArq() const { return FNomeArq; }
  // The names of the documents the answer brought, saved or not.
  const std::vector<std::string>& ListaArqs() const { return FlistaArqs; }
  const TRetDistDFeInt& retDistDFeInt() const { return *FretDistDFeInt; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MontarMsgLog() override;
  std::string MontarMsgErro(const std::exception&) override;

 private:
  // The file name of a document by its schema; "" when it has none or when
  // the server's key, Id or CNPJ/CPF could not safely name a file.
  std::string nomeDoDocumento(const TdocZipCollectionItem& doc);
  void salvarDocumento(const TdocZipCollectionItem& doc);

  std::string FNomeArq;
  std::vector<std::string> FlistaArqs;
  std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;
};

// A caller's XML to a caller's address: the namespace is the SOAP action up to
// its last "/", the action is the SOAP action whole.
class TNFeEnvioWebService : public TNFeWebService {
 public:
  explicit TNFeEnvioWebService(TOrvaNFe& AOwner);
  std::string ClassName() const override { return "TNFeEnvioWebService"; }
  void Clear() override;

  std::string XMLEnvio, URLEnvio, SoapActionEnvio;
  const std::string& Versao() const { return FVersao; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string GerarVersaoDadosSoap() override;
  bool TratarResposta() override;
  std::string MontarMsgErro(const std::exception&) override;

 private:
  std::string FVersao;
};

}  // namespace talvora::fiscal
