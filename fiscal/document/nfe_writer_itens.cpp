// The items of the document: det with prod and its sub-groups (import and export
// details, batches, vehicles, medicines, weapons, fuels).
#include "fiscal/common/codigo_uf.h"
#include "fiscal/common/conferir_numeros.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/nfe_writer.h"
#include "fiscal/document/nfe_writer_valores.h"
#include "fiscal/document/validador.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

namespace {

// This text goes as the description of the count alerts, whichever group overflowed; the id and
// tag passed beside it tell the groups apart.
const char* const kNumeroDoItem = "Numero do item";
// Replaces the description of item 1 of an NFC-e written in the homologation environment; see
// GerarProd.
const char* const kProdutoHomologacao = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
// GerarComb compares cProdANP with this number to decide whether the GLP percentages and vPart are
// written.
constexpr int kCodigoGLP = 210203001;

}  // namespace

using escrita::positivo;

// Puts the limit into the message, so a maximum of 990 ends it with "Máximo 990". The callers here
// run it after their loop has written every occurrence: the surplus groups stay in the XML and the
// alert is what reports them.
void TNFeW::wAlertaOcorrencias(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                               int maximo) {
  Gerador.wAlerta(ID, TAG, Descricao,
                  "Número de ocorrências maior que o máximo permitido - Máximo " + std::to_string(maximo));
}

// Written after autXML and before total; the item number is the tree's own.
void TNFeW::GerarDet() {
  // The calls inside the loop fix the order of the children: prod, the taxes, the returned tax,
  // then infAdProd. The NF-e schema declares these as a sequence, so moving a call makes the XML
  // invalid even when the values are right.
  for (TDetCollectionItem& det : NFe.Det) {
    // The attribute is part of the opening text, while the closing call below names the bare tag.
    // The number comes from the product and not from the loop position, so a gap or a duplicate in
    // the tree reaches the XML unchanged.
    Gerador.wGrupo("det nItem=\"" + std::to_string(det.Prod.nItem) + "\"", "H01");
    GerarProd(det);
    GerarImposto(det);
    // A returned percentage of zero or below leaves the whole group out.
    if (positivo(det.pDevol)) GerarImpostoDevol(det);
    Gerador.wCampo(tcStr, "V01", "infAdProd", 1, 500, 0, det.infAdProd, "Informações adicionais do Produto");
    Gerador.wGrupo("/det");
  }
  // The test is on the number of items, not on the highest nItem: 990 items pass and 991 raise the
  // alert.
  if (NFe.Det.Count() > 990) wAlertaOcorrencias("H02", "nItem", kNumeroDoItem, 990);
}

// Writes the product fields in schema order and hands the nested groups to the other Gerar methods
// at the point where each group belongs. The layout version decides which fields exist, which tag
// or id they carry and how many decimals they get. A layout of 3.10, for instance, takes the
// branches for 2.00 and 3.00 but not those for 4.00. Values that fail a check are still passed to
// the generator; the check only adds an alert.
void TNFeW::GerarProd(const TDetCollectionItem& det) {
  const TProd& prod = det.Prod;
  const double v = versaoLayout();
  // The codes are written as given; only a real code is checked, and the
  // validator's own message is the alert.
  auto gtin = [this](const std::string& id, const std::string& tag, const std::string& codigo,
                     const std::string& descricao) {
    Gerador.wCampo(tcStr, id, tag, 0, 14, 1, codigo, descricao);
    // An empty code and the literal "SEM GTIN", which the standard uses for a product without a
    // bar code, skip the validator because neither has check digits to test.
    if (!codigo.empty() && codigo != "SEM GTIN") Gerador.wAlerta(id, tag, descricao, ValidarGTIN(codigo));
  };

  Gerador.wGrupo("prod", "I01");
  Gerador.wCampo(tcStr, "I02", "cProd", 1, 60, 1, prod.cProd, "Código do produto ou serviço");
  gtin("I03", "cEAN", prod.cEAN, "Código de Barra do Item");
  // All three conditions must hold. From item 2 on, in an NF-e, or in production, the product's
  // own description is written.
  const bool homologacaoNFCe = prod.nItem == 1 && modeloNFCe() && NFe.Ide.tpAmb == taHomologacao;
  Gerador.wCampo(tcStr, "I04", "xProd", 1, 120, 1, homologacaoNFCe ? kProdutoHomologacao : prod.xProd,
                 "Descrição do Produto ou Serviço");
  // NCM turns from optional to required at layout 2.00.
  Gerador.wCampo(tcStr, "I05", "NCM", 2, 8, v >= 2.00 ? 1 : 0, prod.NCM, "Código NCM");
  for (const TNVECollectionItem& nve : prod.NVE) {
    Gerador.wCampo(tcStr, "I05a", "NVE", 6, 6, 0, nve.NVE, "Nomenclatura de Valor Aduaneiro e Estatística");
    // The check follows the write, code by code, so one bad NVE gives one alert and does not stop
    // the others from being written.
    if (!ConferirCodigoNVE(nve.NVE))
      Gerador.wAlerta("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatística", "Conteúdo inválido");
  }
  if (prod.NVE.Count() > 8) wAlertaOcorrencias("I05a", "NVE", kNumeroDoItem, 8);
  // Punctuation is dropped before the length matters: "01.001.00" becomes "0100100", the seven
  // characters the field asks for.
  const std::string cest = ApenasDigitos(prod.CEST);
  // From 4.00 on, the CEST opens a small sequence: indEscala and CNPJFab qualify it and are
  // skipped when it has no digits. cBenef stands outside that test and goes out with or without a
  // CEST. Older layouts have the CEST alone, under another id.
  if (v >= 4.00) {
    if (!cest.empty()) {
      Gerador.wCampo(tcStr, "I05c", "CEST", 7, 7, 1, cest, "Código Identificador da Substitução Tributária");
      Gerador.wCampo(tcStr, "I05d", "indEscala", 1, 1, 0, IndEscalaToStr(prod.indEscala),
                     "Indicador de Escala de Produção");
      Gerador.wCampo(tcStr, "I05e", "CNPJFab", 14, 14, 0, prod.CNPJFab, "CNPJ do Fabricante da Mercadoria");
    }
    Gerador.wCampo(tcStr, "I05f", "cBenef", 8, 10, 0, prod.cBenef, "Código de Benefício Fiscal na UF aplicado ao item");
  } else {
    Gerador.wCampo(tcStr, "I05w", "CEST", 7, 7, 0, cest, "Código Identificador da Substitução Tributária");
  }
  Gerador.wCampo(tcStr, "I06", "EXTIPI", 2, 3, 0, prod.EXTIPI, "EX_TIPI");
  // Reduced to digits first, so "5.102" is written as the four characters 5102.
  Gerador.wCampo(tcEsp, "I08", "CFOP", 4, 4, 1, ApenasDigitos(prod.CFOP), "CFOP");
  Gerador.wCampo(tcStr, "I09", "uCom", 1, 6, 1, prod.uCom, "Unidade Comercial");
  Gerador.wCampo(tcDe4, "I10", "qCom", 0, 15, 1, prod.qCom, "Quantidade Comercial");
  // Shared by the commercial and the taxable unit value, so both change together from four to ten
  // decimals at layout 2.00. The totals below keep two decimals in every layout.
  const TfscTipoCampo tipoUnitario = v >= 2.00 ? tcDe10 : tcDe4;
  Gerador.wCampo(tipoUnitario, "I10a", "vUnCom", 0, 21, 1, prod.vUnCom, "Valor Unitário de Comercialização");
  Gerador.wCampo(tcDe2, "I11", "vProd", 0, 15, 1, prod.vProd, "Valor Total Bruto dos Produtos ou Serviços");
  gtin("I12", "cEANTrib", prod.cEANTrib, "Código de Barra do Item Tributação");
  Gerador.wCampo(tcStr, "I13", "uTrib", 1, 6, 1, prod.uTrib, "Unidade Tributável");
  Gerador.wCampo(tcDe4, "I14", "qTrib", 0, 15, 1, prod.qTrib, "Quantidade Tributável");
  Gerador.wCampo(tipoUnitario, "I14a", "vUnTrib", 0, 21, 1, prod.vUnTrib, "Valor unitário de Tributação");
  Gerador.wCampo(tcDe2, "I15", "vFrete", 0, 15, 0, prod.vFrete, "Valor Total do Frete");
  Gerador.wCampo(tcDe2, "I16", "vSeg", 0, 15, 0, prod.vSeg, "Valor Total do Seguro");
  Gerador.wCampo(tcDe2, "I17", "vDesc", 0, 15, 0, prod.vDesc, "Valor do desconto");
  Gerador.wCampo(tcDe2, "I17a", "vOutro", 0, 15, 0, prod.vOutro, "Outras Despesas Acessórias");
  if (v >= 2.00)
    Gerador.wCampo(tcStr, "I17b", "indTot", 1, 1, 1, IndicadorTotalToStr(prod.IndTot),
                   "Indicador de soma no total da NFe");
  // Import and export details come between the totals and the purchase order fields, as the schema
  // orders them. Both methods loop over lists, so an item without such details writes nothing
  // here.
  GerarDI(prod);
  GerarDetExport(prod);
  Gerador.wCampo(tcStr, "I30", "xPed", 1, 15, 0, prod.xPed, "Pedido");
  Gerador.wCampo(tcStr, "I31", "nItemPed", 6, 6, 0, ApenasDigitos(prod.nItemPed),
                 "Item do Pedido de Compra da DI – adição");
  Gerador.wCampo(tcStr, "I70", "nFCI", 36, 36, 0, prod.nFCI, "Número de Controle da FCI");
  // Batches have a group of their own from 4.00 on. Before that GerarMed writes batch number,
  // quantity and dates inside med, so the two version tests must stay in step or batch data is
  // lost or written twice.
  if (v >= 4.00) GerarRastro(prod);
  // The chassis number marks an item as a vehicle. If it is blank, the other vehicle fields are
  // ignored even when they are filled.
  if (!trim(prod.veicProd->chassi).empty()) GerarVeicProd(*prod.veicProd);
  GerarMed(prod);
  GerarArma(prod);
  // A positive ANP code marks an item as fuel; with zero, no comb group is written whatever else
  // the fuel data holds.
  if (prod.comb->cProdANP > 0) GerarComb(*prod.comb);
  Gerador.wCampo(tcStr, "L109", "nRECOPI", 20, 20, 0, prod.nRECOPI, "Número do RECOPI");
  // Blank means that the item has no RECOPI number, so the check is skipped and an ordinary
  // product raises no alert.
  if (!trim(prod.nRECOPI).empty() && !ConferirNumeroRECOPI(prod.nRECOPI))
    Gerador.wAlerta("L109", "nRECOPI", "Número do RECOPI", "Conteúdo inválido");
  Gerador.wGrupo("/prod");
}

// Writes one DI group per import declaration, with its additions nested inside. The additions are
// counted per declaration and the declarations per item, each against a limit of 100.
void TNFeW::GerarDI(const TProd& prod) {
  const double v = versaoLayout();
  for (const TDICollectionItem& di : prod.DI) {
    Gerador.wGrupo("DI", "I18");
    const char* const descNDI = "Numero do Documento de Importação DI/DSI/DA";
    Gerador.wCampo(tcStr, "I19", "nDI", 1, 12, 1, di.nDi, descNDI);
    // Two number formats are accepted, and the alert is raised only if the number fits neither.
    if (!ConferirNumeroDI(di.nDi) && !ConferirNumeroDIDV(di.nDi))
      Gerador.wAlerta("I19", "nDI", descNDI, "Conteúdo inválido");
    Gerador.wCampo(tcDat, "I20", "dDI", 10, 10, 1, di.dDi, "Data de registro da DI/DSI/DA");
    Gerador.wCampo(tcStr, "I21", "xLocDesemb", 1, 60, 1, di.xLocDesemb, "Local de Desembaraço");
    const char* const descUF = "Sigla da UF onde ocorreu o Desembaraço Aduaneiro";
    Gerador.wCampo(tcStr, "I22", "UFDesemb", 2, 2, 1, di.UFDesemb, descUF);
    if (!UFValida(di.UFDesemb)) Gerador.wAlerta("I22", "UFDesemb", descUF, "Conteúdo inválido");
    Gerador.wCampo(tcDat, "I23", "dDesemb", 10, 10, 1, di.dDesemb, "Data do Desembaraço Aduaneiro");
    // These fields entered the layout at 3.00 and sit between the clearance date and the exporter
    // code. A document in layout 2.00 goes straight from dDesemb to cExportador.
    if (v >= 3.00) {
      Gerador.wCampo(tcStr, "I23a", "tpViaTransp", 2, 2, 1, TipoViaTranspToStr(di.tpViaTransp),
                     "Via de Transporte Internacional");
      // AFRMM is a charge on sea freight, so the value is required when the transport is maritime
      // and optional for the other routes.
      Gerador.wCampo(tcDe2, "I23b", "vAFRMM", 0, 15, di.tpViaTransp == tvMaritima ? 1 : 0, di.vAFRMM, "Valor da AFRMM");
      Gerador.wCampo(tcStr, "I23c", "tpIntermedio", 1, 1, 1, TipoIntermedioToStr(di.tpIntermedio),
                     "Forma de Importação");
      Gerador.wCampo(tcStr, "I23d", "CNPJ", 14, 14, 0, di.CNPJ, "CNPJ(MF)");
      Gerador.wCampo(tcStr, "I23e", "UFTerceiro", 2, 2, 0, di.UFTerceiro, "Sigla da UF");
      // The third party's state is optional, so an empty one is not checked. UFDesemb above is
      // required and gets its check unconditionally.
      if (!di.UFTerceiro.empty() && !UFValida(di.UFTerceiro))
        Gerador.wAlerta("I23e", "UFTerceiro", "Sigla da UF", "Conteúdo inválido");
    }
    Gerador.wCampo(tcStr, "I24", "cExportador", 1, 60, 1, di.cExportador, "Código do exportador");
    for (const TAdiCollectionItem& adi : di.adi) {
      Gerador.wGrupo("adi", "I25");
      Gerador.wCampo(tcInt, "I26", "nAdicao", 1, 3, 1, adi.nAdicao, "Numero da Adição");
      Gerador.wCampo(tcInt, "I27", "nSeqAdic", 1, 3, 1, adi.nSeqAdi, "Numero seqüencial do item dentro da adição");
      Gerador.wCampo(tcStr, "I28", "cFabricante", 1, 60, 1, adi.cFabricante, "Fabricante");
      Gerador.wCampo(tcDe2, "I29", "vDescDI", 0, 15, 0, adi.vDescDI, "Valor do desconto do item da DI – adição");
      Gerador.wCampo(tcStr, "I29a", "nDraw", 9, 11, 0, adi.nDraw, "Número do Drawback");
      // Drawback is optional; a number made of blanks counts as absent and is not checked.
      if (!trim(adi.nDraw).empty() && !ConferirNumeroDrawback(adi.nDraw))
        Gerador.wAlerta("I29a", "nDraw", "Número do Drawback", "Conteúdo inválido");
      Gerador.wGrupo("/adi");
    }
    // Must stay inside the outer loop, since the limit belongs to one declaration: two
    // declarations with 60 additions each pass, while a single one with 101 raises the alert.
    if (di.adi.Count() > 100) wAlertaOcorrencias("I25", "adi", kNumeroDoItem, 100);
    Gerador.wGrupo("/DI");
  }
  if (prod.DI.Count() > 100) wAlertaOcorrencias("I18", "DI", kNumeroDoItem, 100);
}

// Writes one detExport group per entry. The group is written even if the entry has no drawback
// number, and the indirect export data is nested in it only when present.
void TNFeW::GerarDetExport(const TProd& prod) {
  for (const TdetExportCollectionItem& exp : prod.detExport) {
    Gerador.wGrupo("detExport", "I50");
    Gerador.wCampo(tcStr, "I51", "nDraw", 9, 11, 0, exp.nDraw, "Número do Drawback");
    if (!trim(exp.nDraw).empty() && !ConferirNumeroDrawback(exp.nDraw))
      Gerador.wAlerta("I51", "nDraw", "Número do Drawback", "Conteúdo inválido");
    // Either the export registration or the referenced key is enough to open the group. Once it is
    // open, all three fields are required and both identifiers are checked, so an entry with just
    // one of them gets an alert for the other if that fails its check.
    if (!exp.nRE.empty() || !exp.chNFe.empty()) {
      Gerador.wGrupo("exportInd", "I52");
      const char* const descRE = "Número do Registro de Exportação";
      Gerador.wCampo(tcStr, "I53", "nRE", 12, 12, 1, exp.nRE, descRE);
      if (!ConferirNumeroRE(exp.nRE)) Gerador.wAlerta("I53", "nRE", descRE, "Conteúdo inválido");
      const char* const descChave = "Chave de acesso das NF-e referenciadas";
      // Formatting such as spaces between the blocks of the key is removed, because the field is
      // exactly 44 digits long.
      Gerador.wCampo(tcEsp, "I54", "chNFe", 44, 44, 1, ApenasDigitos(exp.chNFe), descChave);
      if (!ChaveAcessoValida(exp.chNFe)) Gerador.wAlerta("I54", "chNFe", descChave, "Conteúdo inválido");
      Gerador.wCampo(tcDe4, "I55", "qExport", 0, 15, 1, exp.qExport, "Qtde Exportada");
      Gerador.wGrupo("/exportInd");
    }
    Gerador.wGrupo("/detExport");
  }
  if (prod.detExport.Count() > 500) wAlertaOcorrencias("I50", "detExport", kNumeroDoItem, 500);
}

// Writes the batches of an item; GerarProd calls it from layout 4.00 on. Quantities carry three
// decimals, and the aggregation code is the one optional field.
void TNFeW::GerarRastro(const TProd& prod) {
  for (const TrastroCollectionItem& lote : prod.rastro) {
    Gerador.wGrupo("rastro", "I80");
    Gerador.wCampo(tcStr, "I81", "nLote", 1, 20, 1, lote.nLote, "Número do Lote do medicamento");
    Gerador.wCampo(tcDe3, "I82", "qLote", 0, 11, 1, lote.qLote, "Quantidade de produto no Lote do medicamento");
    Gerador.wCampo(tcDat, "I83", "dFab", 10, 10, 1, lote.dFab, "Data de fabricação");
    Gerador.wCampo(tcDat, "I84", "dVal", 10, 10, 1, lote.dVal, "Data de validade");
    Gerador.wCampo(tcStr, "I85", "cAgreg", 1, 20, 0, lote.cAgreg, "Código de Agregação");
    Gerador.wGrupo("/rastro");
  }
  if (prod.rastro.Count() > 500) wAlertaOcorrencias("I80", "rastro", kNumeroDoItem, 500);
}

// Expects a vehicle whose chassis is filled, which GerarProd tests before the call. Apart from the
// tag names and the three closing fields that depend on layout 2.00, every field is required, so a
// vehicle has to be described in full.
void TNFeW::GerarVeicProd(const TveicProd& veic) {
  const bool atual = versaoLayout() >= 2.00;
  Gerador.wGrupo("veicProd", "J01");
  Gerador.wCampo(tcStr, "J02", "tpOp", 1, 1, 1, TipoOperacaoToStr(veic.tpOP), "Tipo da operação");
  Gerador.wCampo(tcStr, "J03", "chassi", 17, 17, 1, veic.chassi, "Número do chassi");
  Gerador.wCampo(tcStr, "J04", "cCor", 4, 4, 1, veic.cCor, "Cor do Veículo");
  Gerador.wCampo(tcStr, "J05", "xCor", 1, 40, 1, veic.xCor, "Descrição da Cor");
  Gerador.wCampo(tcStr, "J06", "pot", 1, 4, 1, veic.pot, "Potência Motor");
  // Same id, width and value in both cases; the layout changes just the tag, from CM3 to cilin.
  // CMT below follows the same pattern with CMKG as its older tag.
  Gerador.wCampo(tcStr, "J07", atual ? "cilin" : "CM3", 4, 4, 1, veic.Cilin, "Cilindradas");
  Gerador.wCampo(tcStr, "J08", "pesoL", 0, 9, 1, veic.pesoL, "Peso Líquido (em kg)");
  Gerador.wCampo(tcStr, "J09", "pesoB", 0, 9, 1, veic.pesoB, "Peso Bruto (em kg)");
  Gerador.wCampo(tcStr, "J10", "nSerie", 0, 9, 1, veic.nSerie, "Número de série");
  Gerador.wCampo(tcStr, "J11", "tpComb", 2, 2, 1, veic.tpComb, "Tipo de combustível");
  Gerador.wCampo(tcStr, "J12", "nMotor", 0, 21, 1, veic.nMotor, "Número de Motor");
  Gerador.wCampo(tcStr, "J13", atual ? "CMT" : "CMKG", 9, 9, 1, veic.CMT, "Capacidade Máxima de Tração");
  Gerador.wCampo(tcStr, "J14", "dist", 0, 4, 1, veic.dist, "Distância entre os eixos");
  Gerador.wCampo(tcInt, "J16", "anoMod", 0, 4, 1, veic.anoMod, "Ano do Modelo de Fabricação");
  Gerador.wCampo(tcInt, "J17", "anoFab", 0, 4, 1, veic.anoFab, "Ano de Fabricação");
  Gerador.wCampo(tcStr, "J18", "tpPint", 0, 1, 1, veic.tpPint, "Tipo de Pintura");
  Gerador.wCampo(tcInt, "J19", "tpVeic", 0, 2, 1, veic.tpVeic, "Tipo de Veículo");
  Gerador.wCampo(tcInt, "J20", "espVeic", 0, 1, 1, veic.espVeic, "Espécie de veículo");
  Gerador.wCampo(tcStr, "J21", "VIN", 0, 1, 1, veic.VIN, "Condição do VIN");
  Gerador.wCampo(tcStr, "J22", "condVeic", 0, 1, 1, CondicaoVeiculoToStr(veic.condVeic), "Condições do Veículo");
  Gerador.wCampo(tcStr, "J23", "cMod", 0, 6, 1, veic.cMod, "Modelo do Veículo");
  // These three fields exist from 2.00 on and close the group, so they have to stay after cMod.
  if (atual) {
    Gerador.wCampo(tcStr, "J24", "cCorDENATRAN", 0, 2, 1, veic.cCorDENATRAN, "Código da Cor DENATRAN");
    Gerador.wCampo(tcInt, "J25", "lota", 1, 3, 1, veic.lota, "Indicador de lotação");
    Gerador.wCampo(tcInt, "J26", "tpRest", 1, 1, 1, veic.tpRest, "Restrição");
  }
  Gerador.wGrupo("/veicProd");
}

// The group changes shape at 4.00: the ANVISA code takes the place of the batch fields, which
// GerarRastro then writes. The maximum consumer price is common to both shapes and stays last.
void TNFeW::GerarMed(const TProd& prod) {
  const bool atual = versaoLayout() >= 4.00;
  for (const TmedCollectionItem& med : prod.med) {
    Gerador.wGrupo("med", "K01");
    if (atual) {
      Gerador.wCampo(tcStr, "K01a", "cProdANVISA", 13, 13, 1, med.cProdANVISA, "Código de Produto da ANVISA");
    } else {
      Gerador.wCampo(tcStr, "K02", "nLote", 1, 20, 1, med.nLote, "Número do Lote do medicamento");
      Gerador.wCampo(tcDe3, "K03", "qLote", 0, 11, 1, med.qLote, "Quantidade de produto no Lote do medicamento");
      Gerador.wCampo(tcDat, "K04", "dFab", 10, 10, 1, med.dFab, "Data de fabricação");
      Gerador.wCampo(tcDat, "K05", "dVal", 10, 10, 1, med.dVal, "Data de validade");
    }
    Gerador.wCampo(tcDe2, "K06", "vPMC", 0, 15, 1, med.vPMC, "Preço Máximo ao Consumidor");
    Gerador.wGrupo("/med");
  }
  // Up to 3.10 each batch was a med group of its own, hence 500. With the batches moved out, one
  // group per item is left: two entries in layout 4.00 are both written and raise the alert with
  // "Máximo 1".
  const int maximo = atual ? 1 : 500;
  if (prod.med.Count() > maximo) wAlertaOcorrencias("K01", "med", kNumeroDoItem, maximo);
}

// An item without weapons has an empty list and writes nothing, which is why GerarProd calls this
// without a test.
void TNFeW::GerarArma(const TProd& prod) {
  for (const TarmaCollectionItem& arma : prod.arma) {
    Gerador.wGrupo("arma", "L01");
    Gerador.wCampo(tcStr, "L02", "tpArma", 1, 1, 1, TipoArmaToStr(arma.tpArma), "Indicador do tipo de arma de fogo");
    Gerador.wCampo(tcStr, "L03", "nSerie", 1, 15, 1, arma.nSerie, "Número de série");
    Gerador.wCampo(tcStr, "L04", "nCano", 1, 15, 1, arma.nCano, "Numero de série do cano");
    Gerador.wCampo(tcStr, "L05", "descr", 1, 256, 1, arma.descr, "Descrição completa");
    Gerador.wGrupo("/arma");
  }
  if (prod.arma.Count() > 500) wAlertaOcorrencias("L01", "arma", kNumeroDoItem, 500);
}

void TNFeW::GerarComb(const TComb& comb) {
  const double v = versaoLayout();
  Gerador.wGrupo("comb", "L01");
  Gerador.wCampo(tcInt, "L102", "cProdANP", 9, 9, 1, comb.cProdANP, "Código do produto ANP");
  if (v >= 4.00) {
    Gerador.wCampo(tcStr, "LA03", "descANP", 2, 95, 1, comb.descANP, "Descrição do produto conforme ANP");
    // The shares of petroleum gas, national and imported natural gas, and the starting value are
    // written for this one product code. For other fuels they are left out even if the tree holds
    // them.
    if (comb.cProdANP == kCodigoGLP) {
      // 100.0000 would not fit the seven characters, so a whole hundred goes
      // with two decimals.
      auto percentualGLP = [this](const std::string& id, const std::string& tag, Currency valor,
                                  const std::string& descricao) {
        // Currency keeps four implied decimals in an integer, so 100 percent is raw 1000000 and
        // the comparison is exact. 99.9999 takes seven characters and keeps its four decimals; 100
        // goes out as 100.00, which takes six. A zero share goes through the second branch, as a
        // required field.
        if (valor == Currency::fromRaw(100 * 10000))
          Gerador.wCampo(tcDe2, id, tag, 1, 7, 0, valor, descricao);
        else
          Gerador.wCampo(tcDe4, id, tag, 1, 7, 1, valor, descricao);
      };
      percentualGLP("LA03a", "pGLP", comb.pGLP, "Percentual do GLP derivado do petróleo no produto GLP");
      percentualGLP("LA03b", "pGNn", comb.pGNn, "Percentual de Gás Natural Nacional – GLGNn para o produto GLP");
      percentualGLP("LA03c", "pGNi", comb.pGNi, "Percentual de Gás Natural Importado – GLGNi para o produto GLP");
      Gerador.wCampo(tcDe2, "LA03d", "vPart", 1, 15, 0, comb.vPart, "Valor de partida");
    }
  } else {
    Gerador.wCampo(tcDe4, "L102a", "pMixGN", 0, 6, 0, comb.pMixGN, "Percentual de Gás Natural");
  }
  // An authorisation code made of blanks counts as absent; a filled one is written as a required
  // field.
  if (!trim(comb.CODIF).empty())
    Gerador.wCampo(tcEsp, "L103", "CODIF", 0, 21, 1, comb.CODIF, "Código de autorização / registro do CODIF");
  // Tests for non-zero instead of positive, so a negative quantity is passed on to the generator
  // and not silently dropped.
  if (comb.qTemp.raw() != 0)
    Gerador.wCampo(tcDe4, "L104", "qTemp", 1, 16, 1, comb.qTemp,
                   "Quantidade de combustível faturada à temperatura ambiente.");
  // True when at least one of the eight old ICMS amounts is above zero; UFcons of ICMSCons plays
  // no part in it.
  const bool icmsAntigo = positivo(comb.ICMS.vBCICMS) || positivo(comb.ICMS.vICMS) || positivo(comb.ICMS.vBCICMSST) ||
                          positivo(comb.ICMS.vICMSST) || positivo(comb.ICMSInter.vBCICMSSTDest) ||
                          positivo(comb.ICMSInter.vICMSSTDest) || positivo(comb.ICMSCons.vBCICMSSTCons) ||
                          positivo(comb.ICMSCons.vICMSSTCons);
  // The consumption state has two places. Normally it comes directly under comb and before CIDE.
  // In a layout below 2.00 with old ICMS amounts it moves into ICMSCons, after CIDE, and is read
  // from ICMSCons instead of from comb. So layout 1.10 with vICMS of 10.00 takes the else branch,
  // and the same layout with all amounts at zero takes this one.
  if (v >= 2.00 || !icmsAntigo) {
    Gerador.wCampo(tcStr, "L120", "UFCons", 2, 2, 1, comb.UFcons, "Sigla da UF de consumo");
    if (!UFValida(comb.UFcons)) Gerador.wAlerta("L120", "UFcons", "Sigla da UF de consumo", "Conteúdo inválido");
    GerarCIDE(comb.CIDE);
    // A nozzle number above zero shows that pump readings were given; without it the group is
    // skipped.
    if (comb.encerrante.nBico > 0) GerarEncerrante(comb.encerrante);
  } else {
    GerarCIDE(comb.CIDE);
    GerarICMSCombAntigo(comb);
  }
  Gerador.wGrupo("/comb");
}

void TNFeW::GerarCIDE(const TCIDE& cide) {
  // One positive amount is enough to write the group, and then all three fields go out as
  // required, including those that are zero.
  if (!positivo(cide.qBCProd) && !positivo(cide.vAliqProd) && !positivo(cide.vCIDE)) return;
  Gerador.wGrupo("CIDE", "L105");
  Gerador.wCampo(tcDe4, "L106", "qBCProd", 1, 16, 1, cide.qBCProd, "BC da CIDE");
  Gerador.wCampo(tcDe4, "L107", "vAliqProd", 1, 15, 1, cide.vAliqProd, "Valor da alíquota (em reais)");
  Gerador.wCampo(tcDe2, "L108", "vCIDE", 1, 15, 1, cide.vCIDE, "Valor da CIDE");
  Gerador.wGrupo("/CIDE");
}

// Writes the pump readings before and after the filling, with three decimals. The pump number is
// optional, while nozzle and tank are required; the caller has already made sure that the nozzle
// number is positive.
void TNFeW::GerarEncerrante(const Tencerrante& encerrante) {
  Gerador.wGrupo("encerrante", "LA11");
  Gerador.wCampo(tcInt, "LA12", "nBico", 1, 3, 1, encerrante.nBico, "Número de identificação do bico");
  Gerador.wCampo(tcInt, "LA13", "nBomba", 1, 3, 0, encerrante.nBomba, "Número de identificação da bomba");
  Gerador.wCampo(tcInt, "LA14", "nTanque", 1, 3, 1, encerrante.nTanque, "Número de identificação do tanque");
  Gerador.wCampo(tcDe3, "LA15", "vEncIni", 1, 15, 1, encerrante.vEncIni,
                 "Valor do Encerrante no início do abastecimento");
  Gerador.wCampo(tcDe3, "LA16", "vEncFin", 1, 15, 1, encerrante.vEncFin,
                 "Valor do Encerrante no final do abastecimento");
  Gerador.wGrupo("/encerrante");
}

// Reached only below layout 2.00 and with at least one old ICMS amount above zero. ICMSComb is
// written without a test of its own, so it appears, possibly with zeros, even when the positive
// amount belongs to one of the two groups after it.
void TNFeW::GerarICMSCombAntigo(const TComb& comb) {
  Gerador.wGrupo("ICMSComb", "L109");
  wValor("L110", "vBCICMS", comb.ICMS.vBCICMS, "BC do ICMS");
  wValor("L111", "vICMS", comb.ICMS.vICMS, "Valor do ICMS");
  wValor("L112", "vBCICMSST", comb.ICMS.vBCICMSST, "BC do ICMS ST retido");
  wValor("L113", "vICMSST", comb.ICMS.vICMSST, "Valor do ICMS Substituição Tributaria");
  Gerador.wGrupo("/ICMSComb");
  const TICMSInter& inter = comb.ICMSInter;
  // Written when either destination amount is positive; otherwise the group is absent, not empty.
  if (positivo(inter.vBCICMSSTDest) || positivo(inter.vICMSSTDest)) {
    Gerador.wGrupo("ICMSInter", "L114");
    wValor("L115", "vBCICMSSTDest", inter.vBCICMSSTDest, "BC do ICMS ST da UF de destino");
    wValor("L116", "vICMSSTDest", inter.vICMSSTDest, "Valor do ICMS Substituição Tributaria da UF de Destino");
    Gerador.wGrupo("/ICMSInter");
  }
  const TICMSCons& cons = comb.ICMSCons;
  // A filled consumption state opens this group even with both amounts at zero, because in this
  // form of the document it is the one place where the state is written.
  if (positivo(cons.vBCICMSSTCons) || positivo(cons.vICMSSTCons) || !trim(cons.UFcons).empty()) {
    Gerador.wGrupo("ICMSCons", "L117");
    wValor("L118", "vBCICMSSTCons", cons.vBCICMSSTCons, "Valor do ICMS ST da UF de consumo");
    wValor("L119", "vICMSSTCons", cons.vICMSSTCons, "Valor do ICMS Substituição Tributaria da UF de Consumo");
    Gerador.wCampo(tcStr, "L120", "UFCons", 2, 2, 1, cons.UFcons, "Sigla da UF de consumo");
    if (!UFValida(cons.UFcons)) Gerador.wAlerta("L120", "UFcons", "Sigla da UF de consumo", "Conteúdo inválido");
    Gerador.wGrupo("/ICMSCons");
  }
}

}  // namespace talvora::fiscal
