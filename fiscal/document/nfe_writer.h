// The NF-e/NFC-e document writer: turns a document tree into the XML text of the
// document (layouts 2.00 to 4.00) through the field writer, which checks every
// value and collects the alerts. It also builds the access key and writes it,
// with its check digit and numeric code, back into the tree.
#pragma once

#include <optional>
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
    // Fill the TXT twin beside the XML; only the TXT export turns it on.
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
  // After a GerarXml of this tree, writes again only what follows infNFe
  // (infNFeSupl, the signature, the protocol), with the alerts of the writing
  // up to there kept: signing fills those groups and nothing of infNFe, so the
  // text comes out as a whole writing would give it, and infNFe, which the
  // signature covers, stays the very bytes that were signed. Without such a
  // writing before (or after one with the TXT twin), the whole document is
  // written.
  bool GerarXmlAposInfNFe();
  // The digits of infNFe.ID followed by "-nfe.xml".
  std::string ObterNomeArquivo() const;

 private:
  // Where GerarXml stood right after infNFe; empty before a writing.
  std::optional<TGerador::Marca> aposInfNFe_;
  bool processadaNaMarca_ = false;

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

  // The rest of the document after infNFe, and the end of the writing.
  bool GerarAposInfNFe(bool processada);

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
  void GerarProd(const TDetCollectionItem& det);
  void GerarDI(const TProd& prod);
  void GerarDetExport(const TProd& prod);
  void GerarRastro(const TProd& prod);
  void GerarVeicProd(const TveicProd& veic);
  void GerarMed(const TProd& prod);
  void GerarArma(const TProd& prod);
  void GerarComb(const TComb& comb);
  void GerarCIDE(const TCIDE& cide);
  void GerarEncerrante(const Tencerrante& encerrante);
  void GerarICMSCombAntigo(const TComb& comb);
  void GerarImposto(TDetCollectionItem& det);
  void GerarICMS(const TICMS& icms);
  void GerarICMSCST(const TICMS& icms);
  void GerarICMSSN(const TICMS& icms);
  void GerarIPI(TIPI& ipi);
  void GerarII(const TDetCollectionItem& det);
  void GerarPIS(const TPIS& pis);
  void GerarPISST(const TPISST& pisst);
  void GerarCOFINS(const TCOFINS& cofins);
  void GerarCOFINSST(const TCOFINSST& cofinsst);
  void GerarISSQN(const TISSQN& issqn);
  void GerarICMSUFDest(const TICMSUFDest& uf);
  void GerarImpostoDevol(const TDetCollectionItem& det);
  // A percentage of the ICMS family: four decimals when Usar_tcDe4, two before.
  void wPercentual(const std::string& ID, const std::string& TAG, Currency valor, const std::string& Descricao,
                   int ocorrencias = 1);
  // A money value: two decimals, size 1-15.
  void wValor(const std::string& ID, const std::string& TAG, Currency valor, const std::string& Descricao,
              int ocorrencias = 1);
  void wAlertaOcorrencias(const std::string& ID, const std::string& TAG, const std::string& Descricao, int maximo);
  // Totals and the closing groups (nfe_writer_fechamento.cpp).
  void GerarTotal();
  void GerarICMSTot();
  void GerarISSQNtot();
  void GerarRetTrib();
  void GerarTransp();
  void GerarTransporta();
  void GerarRetTransp();
  void GerarVeicReboque();
  void GerarVol();
  void GerarCobr();
  void GerarPag();
  void GerarCard(const TpagCollectionItem& pag);
  void GerarInfAdic();
  void GerarExporta();
  void GerarCompra();
  void GerarCana();
};

// The recipient's name as the document carries it: in homologation the
// authorities' standard text in place of the registered name. What is printed
// of a document shows this, whether its tree was built or read back.
std::string NomeDoDestinatarioNoDocumento(const TNFe& nfe);

}  // namespace talvora::fiscal
