// What the NF-e component's tests share: a stand-in for the web-service container
// that records each call and answers as told, a component set up as the
// application sets it (test certificate, SP homologation, the schema folder, a
// temporary folder for files) and an NFC-e the schema accepts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/services/orva_nfe.h"
#include "tests/fiscal/document/nfe_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal::teste {

class WebServicesDeTeste : public IWebServicesNFe {
 public:
  std::vector<std::string> chamadas;
  bool resultadoEnvia = true;
  // The protocol the consultation finds for a key; other keys are not found.
  std::map<std::string, std::string> protocolos;
  TResultadoServico resultadoEvento{true, ""};
  std::string xMotivoEvento;
  // The event batch as the service received it.
  std::vector<TInfEvento> eventosEnviados;
  TEventoNFe* eventos = nullptr;

  void LimparEnvio() override { chamadas.push_back("LimparEnvio"); }
  bool Envia(const std::string& ALote, bool ASincrono, bool) override {
    chamadas.push_back("Envia " + ALote + (ASincrono ? " sincrono" : ""));
    return resultadoEnvia;
  }
  void Inutiliza(const std::string& ACNPJ, const std::string&, int Ano, int Modelo, int Serie, int NumeroInicial,
                 int NumeroFinal) override {
    chamadas.push_back("Inutiliza " + ACNPJ + " " + std::to_string(Ano) + " " + std::to_string(Modelo) + " " +
                       std::to_string(Serie) + " " + std::to_string(NumeroInicial) + "-" + std::to_string(NumeroFinal));
  }
  TResultadoServico Consulta(const std::string& AChave, std::string& Protocolo) override {
    chamadas.push_back("Consulta " + AChave);
    const auto it = protocolos.find(AChave);
    if (it == protocolos.end()) return {false, "Rejeicao: NF-e nao consta na base de dados da SEFAZ"};
    Protocolo = it->second;
    return {true, ""};
  }
  TResultadoServico EnvEvento(int idLote) override {
    chamadas.push_back("EnvEvento " + std::to_string(idLote));
    eventosEnviados.clear();
    if (eventos)
      for (const auto& e : eventos->Evento) eventosEnviados.push_back(e.InfEvento);
    return resultadoEvento;
  }
  std::string EventoRetornoXMotivo() const override { return xMotivoEvento; }
  TResultadoServico AdministrarCSCNFCe(const std::string& RaizCNPJ, TfscIndOperacao, int idCsc,
                                       const std::string&) override {
    chamadas.push_back("AdministrarCSCNFCe " + RaizCNPJ + " " + std::to_string(idCsc));
    return {false, "Rejeicao: CSC nao administrado"};
  }
  TResultadoServico DistribuicaoDFe(int cUFAutor, const std::string& CNPJCPF, const std::string& ultNSU,
                                    const std::string& NSU, const std::string& chNFe) override {
    chamadas.push_back("DistribuicaoDFe " + std::to_string(cUFAutor) + " " + CNPJCPF + " [" + ultNSU + "] [" + NSU +
                       "] [" + chNFe + "]");
    return {true, ""};
  }
};

// CSC and token id of the QR-code tests.
inline const char* const kCSC = "0123456789ABCDEF0123456789ABCDEF0123";

// An NF-e component for SP homologation that signs with the test certificate,
// validates against the shipped schemas and saves under a temporary folder; its
// web services are the stand-in.
struct ComponenteDeTeste {
  FusoDeBrasilia fuso;
  testing::TempDir pasta;
  TOrvaNFe orva;
  WebServicesDeTeste* ws = nullptr;

  explicit ComponenteDeTeste(TfscModeloDF modelo = moNFCe, TfscVersaoDF versao = ve400) {
    TConfiguracoesNFe& c = orva.Configuracoes();
    c.Geral().setSSLCryptLib(cryOpenSSL);
    c.Geral().setSSLXmlSignLib(xsLibXml2);
    c.Geral().setModeloDF(modelo);
    c.Geral().VersaoDF = versao;
    c.Geral().VersaoQRCode = veqr200;
    c.Geral().setIdCSC("000001");
    c.Geral().setCSC(kCSC);
    c.WebServices().setUF("SP");
    c.WebServices().setAmbiente(taHomologacao);
    c.WebServices().TimeZoneConf.setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    c.WebServices().TimeZoneConf.setTimeZoneStr("-03:00");
    c.Certificados().setArquivoPFX((testing::certificadosDeTeste() / "empresa.pfx").string());
    c.Certificados().setSenha(testing::kSenhaPFX);
    c.Arquivos().setPathSchemas(TALVORA_SCHEMA_DIR);
    c.Arquivos().setPathSalvar((pasta / "docs").string());
    c.Arquivos().PathNFe = (pasta / "nfe").string();
    auto stand_in = std::make_unique<WebServicesDeTeste>();
    ws = stand_in.get();
    ws->eventos = &orva.EventoNFe();
    orva.SetWebServices(std::move(stand_in));
  }
};

// A counter sale in SP homologation that the layout's schema accepts.
inline void preencherNFCeValida(TNFe& nfe) {
  preencherNFCeMinima(nfe);
  nfe.Ide.tpAmb = taHomologacao;
  nfe.Ide.nNF = 456;
  nfe.Ide.cNF = 70809010;  // a code the authorities accept (not a run, not the number)
  TDetCollectionItem& item =
      adicionarItem(nfe, 1, "101", "SEM GTIN", "FILE A PARMEGIANA", "21069090", "5102", "UN", 1, 25.5, 25.5);
  item.Imposto.ICMS.CSOSN = csosn102;
  item.Imposto.PIS.CST = pis49;
  item.Imposto.COFINS.CST = cof49;
  nfe.Total.ICMSTot.vProd = 25.5;
  nfe.Total.ICMSTot.vNF = 25.5;
  nfe.Transp.modFrete = mfSemFrete;
  TpagCollectionItem& dinheiro = nfe.pag.Add();
  dinheiro.tPag = fpDinheiro;
  dinheiro.vPag = 25.5;
}

// A valid NFC-e added to the component's list.
inline NotaFiscal& novaNFCe(ComponenteDeTeste& t, int nNF = 456) {
  NotaFiscal& nota = t.orva.NotasFiscais().Add();
  preencherNFCeValida(nota.NFe());
  nota.NFe().Ide.nNF = nNF;
  return nota;
}

}  // namespace talvora::fiscal::teste
