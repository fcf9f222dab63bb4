// The NF-e/NFC-e document writer: turns a document tree into the XML text of the
// document (layouts 2.00 to 4.00) through the field writer, which checks every
// value and collects the alerts. It also builds the access key and writes it,
// with its check digit and numeric code, back into the tree.
#pragma once

#include <string>

#include "fiscal/document/conversao.h"
#include "fiscal/document/gerador.h"
#include "fiscal/document/nfe.h"

namespace talvora::fiscal {

class TNFeW {
 public:
  // The writer's own options (not the field writer's options of the same name).
  class TGeradorOpcoes {
   public:
    // Street numbers of one or two digits get leading zeros to three.
    bool AjustarTagNro() const { return true; }
    bool GerarTagIPIparaNaoTributado() const { return true; }
    // Fill the TXT twin beside the XML; the owner always leaves it off.
    bool GerarTXTSimultaneamente = false;
    // Complete municipality codes and names from the municipality files.
    bool NormatizarMunicipios = false;
    TfscTagAssinatura GerarTagAssinatura() const { return taSomenteSeAssinada; }
    std::string PathArquivoMunicipios;
    bool ValidarInscricoes() const { return false; }
    bool ValidarListaServicos() const { return false; }
    bool CamposFatObrigatorios = true;
  };

  // The tree stays with its owner and must outlive the writer.
  explicit TNFeW(TNFe& AOwner);
  TNFeW(const TNFeW&) = delete;
  TNFeW& operator=(const TNFeW&) = delete;

  TGerador Gerador;
  TNFe& NFe;
  TGeradorOpcoes Opcoes;
  // Set by GerarXml: four-decimal percentages in the ICMS group from 3.10 on.
  bool Usar_tcDe4 = false;
  // Set by GerarXml: the version number of the layout ("4.00").
  std::string Versao;

  // Writes the whole document into Gerador.ArquivoFormatoXML; true when no alert
  // was collected. Content problems are alerts, never exceptions; only a numeric
  // code below -2 raises, from the key routine, before anything is written.
  bool GerarXml();
  // The digits of infNFe.ID followed by "-nfe.xml".
  std::string ObterNomeArquivo() const;

 private:
  // What the address rule leaves for an address group to write.
  struct TEnderecoMunicipio {
    int cMun = 0;
    std::string xMun;
    std::string UF;
  };
  TEnderecoMunicipio AjustarMunicipio(int cMun, const std::string& xMun, const std::string& UF, int cPais) const;

  double versaoLayout() const { return NFe.infNFe.Versao(); }
  bool modeloNFCe() const { return NFe.Ide.modelo == 65; }
  std::string dataHoraComFuso(TDateTime dataHora) const;

  void GerarInfNFe();
  void GerarIde();
  void GerarIdeNFref();
  void GerarRefNF(const TRefNF& ref);
  void GerarRefNFP(const TRefNFP& ref);
  void GerarRefECF(const TRefECF& ref);
  void GerarIdeContingencia();
  void GerarEmit();
  void GerarEnderEmit();
  void GerarAvulsa();
  void GerarDest();
  void GerarEnderDest();
  void GerarRetirada();
  void GerarEntrega();
  void GerarAutXML();
  void GerarInfNFeSupl();
  void GerarSignature();
  void GerarProtNFe();

  // Items and their taxes (nfe_writer_itens.cpp, nfe_writer_impostos.cpp).
  void GerarDet();
  void GerarImposto(const TDetCollectionItem& det);
  // Totals and the closing groups (nfe_writer_fechamento.cpp).
  void GerarTotal();
  void GerarTransp();
  void GerarCobr();
  void GerarPag();
  void GerarInfAdic();
  void GerarExporta();
  void GerarCompra();
  void GerarCana();
};

}  // namespace talvora::fiscal
