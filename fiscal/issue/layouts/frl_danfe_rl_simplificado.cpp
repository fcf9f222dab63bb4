/*
 * Lays out the simplified DANFE of an NF-e on a narrow 90 x 180 mm label. MontarRelatorio sets the
 * page, derives one usable width and passes it to the Montar methods, which append their bands to
 * RLNFe in print order. They read the invoice through FNFe and the print options through P, so
 * both must be filled beforehand. Item rows take a second path: their texts go into the "itens"
 * data set in FDados, and a detail band picks them up by column name. Positions and widths are in
 * units of 96 to the inch, while the page and its margins are in millimetres.
 */
#include "fiscal/issue/layouts/frl_danfe_rl_simplificado.h"

#include <filesystem>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/formatacao.h"
#include "fiscal/document/nfe.h"
#include "fiscal/issue/layouts/danfe_caixas.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "platform/datetime.h"
#include "platform/number_format.h"
#include "platform/report/barcode.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

namespace simplificado_rl {

namespace cx = caixas;

// Fixes the typeface, so the bands below choose only height and weight.
report::Font times(double altura, bool negrito = false) { return cx::fonte(nfTimesNewRoman, altura, negrito); }

// A template because issuer and recipient addresses both go through it. A number of exactly "0" is
// left out, as are an empty complement and district, while city and state are always written: "Rua
// A", "0", no complement, "Centro" gives "Rua A, Centro, Campinas/ SP".
template <class Endereco>
std::string linhaEndereco(const Endereco& e) {
  std::string r = e.xLgr;
  if (e.nro != "0") r += ", " + e.nro;
  if (!e.xCpl.empty()) r += ", " + e.xCpl;
  if (!e.xBairro.empty()) r += ", " + e.xBairro;
  return r + ", " + e.xMun + "/ " + e.UF;
}

// Decides both the emission label in MontarDadosGerais and the warning in MontarDestinatario, so
// the two agree.
bool contingencia(const TNFe& n) { return n.Ide.tpEmis == teContingencia || n.Ide.tpEmis == teFSDA; }

}  // namespace simplificado_rl

// The two CRs leave a blank line between the product name and its additional information.
// MontarItens turns them into line feeds before the text reaches the memo.
std::string TfrlDANFeRLSimplificado::DescricaoComInfAd(int i) const {
  const TDetCollectionItem& det = FNFe->Det.Items(i);
  if (det.infAdProd.empty()) return det.Prod.xProd;
  return det.Prod.xProd + "\r\rInfAd: " + det.infAdProd;
}

void TfrlDANFeRLSimplificado::MontarRelatorio() {
  const TNFe& nfe = *FNFe;
  // The number is padded to nine digits in groups of three.
  RLNFe.title = "NF-e: " + FormatFloat("000,000,000", nfe.Ide.nNF);
  // 90 mm at 96 units to the inch is about 340, the figure the width below starts from. The margin
  // options are multiplied by 10 to get millimetres: 0.5 on each side gives 5 + 5 mm, about 37.8
  // units, and leaves W near 302.2. W doesn't drop under 100, however wide the margins.
  RLNFe.page = report::PageSetup::custom(90, 180);
  RLNFe.page.marginTop = P.AMargemSuperior * 10;
  RLNFe.page.marginBottom = P.AMargemInferior * 10;
  RLNFe.page.marginLeft = P.AMargemEsquerda * 10;
  RLNFe.page.marginRight = P.AMargemDireita * 10;
  // The bands fill the paper between the margins.
  const double W = std::max(100.0, 340 - (RLNFe.page.marginLeft + RLNFe.page.marginRight) * 96 / 25.4);
  // Each call appends to the same list, so changing this order moves the sections on the label.
  MontarChave(W);
  MontarEmitente(W);
  MontarDadosGerais(W);
  MontarDestinatario(W);
  MontarItens(W);
  MontarTotais(W);
  report::Band rodape = caixas::banda(report::BandKind::PageFooter, "rlbRodape", 4);
  rodape.boxes.push_back(caixas::horizontal(0, 2, W));
  RLNFe.bands.push_back(rodape);
}

void TfrlDANFeRLSimplificado::MontarChave(double W) {
  namespace cx = caixas;
  namespace sr = simplificado_rl;
  using report::Align;
  const TNFe& nfe = *FNFe;
  // The height is a placeholder; the real one is set once the boxes are placed.
  report::Band b = cx::banda(report::BandKind::Title, "rlbChave", 0);
  std::vector<report::Box>& c = b.boxes;
  c.push_back(cx::rotulo("", "DANFE Simplificado da NF-e", 0, 2, W, sr::times(13, true), Align::Center));
  // Keeps the digits alone, so the bars and the printed key come from the same string.
  const std::string chave = ApenasDigitos(nfe.infNFe.ID);
  report::Box barras;
  barras.kind = report::BoxKind::Code128;
  barras.name = "rlbCodigoBarras";
  barras.text = chave;
  // The band's whole width, quiet zones included: the narrow label is where a
  // bar is thinnest.
  barras.width = W, barras.height = 34;
  barras.left = 0, barras.top = 20;
  barras.quietZone = report::kCode128QuietZone;
  // A key that can't be encoded hides the bars, while the key text below is still printed.
  barras.visible = cx::codigoDeBarrasValido(chave);
  c.push_back(barras);
  c.push_back(cx::rotulo("", "CHAVE DE ACESSO", 0, 58, W, sr::times(13, true)));
  c.push_back(cx::rotulo("rllChave", FormatarChaveEmGrupos(chave), 0, 76, W, sr::times(9), Align::Center));

  // This legend, with its colon, stays for other emission types and for status codes not tested
  // below. A normal emission with cStat 101, for example, reads "Protocolo de Homologação de
  // Cancelamento".
  std::string legenda = "Protocolo de Autorização:";
  const int cStat = nfe.procNFe.cStat;
  if (nfe.Ide.tpEmis == teNormal || nfe.Ide.tpEmis == teSCAN) {
    if (cStat == 100) legenda = "Protocolo de Autorização";
    if (cStat == 101 || cStat == 151 || cStat == 155) legenda = "Protocolo de Homologação de Cancelamento";
    if (cStat == 110) legenda = "Protocolo de Denegação de Uso";
  }
  // A protocol given in the options replaces the one in the invoice. Otherwise number and receipt
  // time are joined, and a receipt time of zero counts as unset and prints nothing.
  const std::string protocolo =
      !P.AProtocoloNFe.empty()
          ? P.AProtocoloNFe
          : nfe.procNFe.nProt + " " + (nfe.procNFe.dhRecbto == 0 ? "" : DateTimeToStr(nfe.procNFe.dhRecbto));
  c.push_back(cx::rotulo("rllProtocoloDescricao", legenda, 0, 90, W, sr::times(13), Align::Center));
  c.push_back(cx::rotulo("rllProtocolo", protocolo, 0, 107, W, sr::times(13), Align::Center));
  b.height = 126;
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLSimplificado::MontarEmitente(double W) {
  namespace cx = caixas;
  namespace sr = simplificado_rl;
  const TNFe& nfe = *FNFe;
  report::Band b = cx::banda(report::BandKind::Title, "rlbEmitente", 70);
  report::Box logo;
  logo.kind = report::BoxKind::Image;
  logo.name = "rliLogo";
  logo.stretch = true;
  logo.left = 0, logo.top = 2, logo.width = 88, logo.height = 65;
  // A path that is empty or doesn't name a regular file counts as no logo.
  const bool temLogo = !P.ALogo.empty() && std::filesystem::is_regular_file(P.ALogo);
  if (temLogo) logo.imageFile = P.ALogo;
  logo.visible = temLogo;
  const TOrvaNFeDANFeRL& comp = Componente();
  const std::string texto = comp.ManterNomeImpresso(nfe.Emit.xNome, nfe.Emit.xFant) + "\n" +
                            sr::linhaEndereco(nfe.Emit.EnderEmit) + "\nCNPJ: " + FormatarCNPJouCPF(nfe.Emit.CNPJCPF) +
                            " IE: " + nfe.Emit.IE;
  // The text starts 4 units after the 88-wide logo, or at the left edge without one. With W at
  // 302.2 it gets 210.2 units beside a logo.
  const double xm = temLogo ? 92 : 0;
  report::Box memo = cx::memo("rlmEmitente", texto, xm, 2, W - xm, 65, sr::times(11), true);
  // The enlarged logo takes the place of the issuer text. It ends at 13 + 108 = 121, hence the
  // taller band.
  if (P.AExpandirLogoMarca) {
    logo.left = 2, logo.top = 13, logo.width = std::min(284.0, W - 2), logo.height = 108;
    memo.visible = false;
    b.height = 124;
  }
  // The boxes are copied into the band here, so any change to logo or memo has to come before this
  // line.
  b.boxes = {logo, memo};
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLSimplificado::MontarDadosGerais(double W) {
  namespace cx = caixas;
  namespace sr = simplificado_rl;
  using report::Align;
  const TNFe& nfe = *FNFe;
  report::Band b = cx::banda(report::BandKind::ColumnHeader, "rlbDadosGerais", 86);
  std::vector<report::Box>& c = b.boxes;
  c.push_back(cx::horizontal(0, 1, W));
  c.push_back(cx::rotulo("rllTipoEmissao", sr::contingencia(nfe) ? "CONTINGENCIA FS-DA" : "EMISSÃO NORMAL", 0, 4, W,
                         sr::times(16, true), Align::Center));
  c.push_back(cx::rotulo(
      "rllNumero",
      "Número: " + FormatFloat("000,000,000", nfe.Ide.nNF) + " - Série: " + FormatFloat("000", nfe.Ide.serie), 0, 24, W,
      sr::times(13), Align::Center));
  c.push_back(cx::rotulo("rllEmissao", "Emissão: " + FormatDateTime("dd/mm/yyyy hh:nn:ss", nfe.Ide.dEmi), 0, 41, W,
                         sr::times(13), Align::Center));
  // The caption ends 6 units before the square that holds the operation type: with W at 302.2 the
  // square starts at 191.1 and the caption stops at 185.1.
  const double xCaixa = W / 2 + 40;
  c.push_back(cx::rotulo("", "0 - ENTRADA / 1 - SAÍDA", 0, 64, xCaixa - 6, sr::times(9), Align::Right));
  c.push_back(cx::moldura(xCaixa, 59, 22, 22));
  c.push_back(cx::rotulo("rllTipoNF", TipoNFeToStr(nfe.Ide.tpNF), xCaixa, 63, 22, sr::times(11, true), Align::Center));
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLSimplificado::MontarDestinatario(double W) {
  namespace cx = caixas;
  namespace sr = simplificado_rl;
  using report::Align;
  const TNFe& nfe = *FNFe;
  report::Band b = cx::banda(report::BandKind::ColumnHeader, "rlbDestinatario", 0);
  std::vector<report::Box>& c = b.boxes;
  b.stack = true;  // the message goes under the recipient, however many lines it took
  c.push_back(cx::horizontal(0, 0, W));
  c.push_back(cx::rotulo("", "DESTINATÁRIO", 0, 0, W, sr::times(13, true)));
  const TDest& d = nfe.Dest;
  // Both texts keep top 0, since stacking places them one under the other.
  c.push_back(cx::memo(
      "rlmDestinatario",
      d.xNome + "\n" + sr::linhaEndereco(d.EnderDest) + "\nCPF/CNPJ: " + FormatarCNPJouCPF(d.CNPJCPF) + " IE: " + d.IE,
      0, 0, W, 1, sr::times(11), true));
  // One message is printed and later tests overwrite earlier ones: contingency wins over denied,
  // denied over cancelled, cancelled over the homologation notice. A homologation invoice with
  // cStat 110 therefore shows "NF-e DENEGADA" unless it was issued in contingency.
  std::string mensagem;
  if (nfe.Ide.tpAmb == taHomologacao) mensagem = "HOMOLOGAÇÂO - SEM VALOR FISCAL";
  const int cStat = nfe.procNFe.cStat;
  if (cStat > 0) {
    if (cStat == 101 || cStat == 151 || cStat == 155 || P.ANFECancelada) mensagem = "NF-e CANCELADA";
    if (cStat == 110) mensagem = "NF-e DENEGADA";
  }
  if (sr::contingencia(nfe)) mensagem = "DANFE em Contingencia - impresso em decorrencia de problemas tecnicos";
  report::Box m = cx::memo("rllMensagem", mensagem, 0, 0, W, 1, sr::times(13, true), true, Align::Center);
  m.visible = !mensagem.empty();
  c.push_back(m);
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLSimplificado::MontarItens(double W) {
  namespace cx = caixas;
  namespace sr = simplificado_rl;
  using report::Align;
  const TNFe& nfe = *FNFe;
  const TOrvaNFeDANFeRL& comp = Componente();
  // Two lines a row: item, code and description over unit, quantity and values.
  struct Coluna {
    // The name serves as data set column, as suffix of the box name and as the test for the
    // wrapping description, so renaming one affects all three.
    const char* nome;
    const char* legenda;
    double x, w;
    Align a;
    // 0 puts the column on the upper line, 1 on the lower, for the headings and the rows alike.
    int linha;
  };
  // The four value columns are 32 + 48 + 69 + 67 = 216 wide together, so the last one ends exactly
  // at W.
  const double x2 = W - 216;
  const Coluna colunas[] = {{"ITEM", "ITEM", 0, 30, Align::Left, 0},
                            {"CODIGO", "CÓDIGO", 30, 55, Align::Left, 0},
                            {"DESCRICAO", "DESCRIÇÃO DO PRODUTO", 85, W - 85, Align::Left, 0},
                            {"UNIDADE", "UNID.", x2, 32, Align::Center, 1},
                            {"QUANTIDADE", "QTDE", x2 + 32, 48, Align::Right, 1},
                            {"VALORUNIT", "V. UNIT. (R$)", x2 + 80, 69, Align::Right, 1},
                            {"TOTAL", "V. ITEM (R$)", x2 + 149, 67, Align::Right, 1}};
  report::Band cab = cx::banda(report::BandKind::ColumnHeader, "rlbCabecalhoItens", 34);
  cab.boxes.push_back(cx::horizontal(0, 1, W));
  for (const Coluna& col : colunas)
    cab.boxes.push_back(cx::rotulo("", col.legenda, col.x, 3 + 14.0 * col.linha, col.w, sr::times(11), col.a));
  cab.boxes.push_back(cx::horizontal(0, 32, W));
  RLNFe.bands.push_back(cab);

  report::DataSet itens;
  for (const Coluna& col : colunas) itens.columns.push_back(col.nome);
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    FNumItem = i;
    const TProd& p = nfe.Det.Items(i).Prod;
    // Same order as colunas, because the loop below pairs them by index; a new column needs its
    // value at the same position.
    const std::string valores[] = {FormatFloat("000", i + 1),
                                   comp.ManterCodigo(p.cEAN, p.cProd),
                                   DescricaoComInfAd(i),
                                   p.uCom,
                                   comp.FormatQuantidade(p.qCom.toDouble(), true),
                                   comp.FormatValorUnitario(p.vUnCom),
                                   FormatarComVirgula(p.vProd.toDouble())};
    std::vector<Variant> linhaDados;
    for (size_t k = 0; k < std::size(colunas); ++k) {
      // One-line cells are cut at their width; the description wraps.
      const bool memo = std::string(colunas[k].nome) == "DESCRICAO";
      // A lone CR breaks the line as a CR LF does.
      linhaDados.emplace_back(memo ? replaceAll(replaceAll(valores[k], "\r\n", "\n"), "\r", "\n")
                                   : report::cutToWidth(sr::times(11), valores[k], colunas[k].w));
    }
    itens.rows.push_back(std::move(linhaDados));
  }
  // The detail band below finds its rows under this key.
  FDados["itens"] = std::move(itens);

  // The row is as tall as its description; the values go under it.
  report::Band linha = cx::banda(report::BandKind::Detail, "rlbItens", 30);
  linha.dataSet = "itens";
  linha.stack = true;
  report::Box topo;
  topo.kind = report::BoxKind::Panel;
  topo.grow = true;
  topo.width = W;
  topo.height = 14;
  // Copied while topo has no children yet, so the lower panel starts empty with the same width,
  // height and growth.
  report::Box baixo = topo;
  for (const Coluna& col : colunas) {
    report::Box b;
    b.kind = col.linha == 0 && std::string(col.nome) == "DESCRICAO" ? report::BoxKind::Memo : report::BoxKind::Field;
    b.name = std::string("txt") + col.nome;
    b.column = col.nome;
    b.left = col.x, b.top = 1, b.width = col.w, b.height = 13;
    // Only the description grows; it pushes the panel taller, and the stacked values move down
    // with it.
    b.grow = b.kind == report::BoxKind::Memo;
    b.align = col.a;
    b.font = sr::times(11);
    (col.linha == 0 ? topo : baixo).children.push_back(b);
  }
  // Closes each item with a rule at the foot of the lower panel.
  baixo.children.push_back(cx::horizontal(0, 14, W));
  linha.boxes = {topo, baixo};
  RLNFe.bands.push_back(linha);
}

void TfrlDANFeRLSimplificado::MontarTotais(double W) {
  namespace cx = caixas;
  namespace sr = simplificado_rl;
  using report::Align;
  const TNFe& nfe = *FNFe;
  const TICMSTot& t = nfe.Total.ICMSTot;
  report::Band totais = cx::banda(report::BandKind::Summary, "rlbTotais", 40);
  // Labels and values are two memos side by side, matched line by line, so both texts must list
  // the totals in the same order. The first value counts the item rows, not the quantities sold.
  totais.boxes = {
      cx::memo("rlmTotaisRotulos", "Qtde Total de Itens\nValor Total", 0, 3, W / 2, 34, sr::times(13), false),
      cx::memo("rlmTotaisValores",
               std::to_string(nfe.Det.Count()) + "\n" + FormatFloat("###,###,###,##0.00", t.vNF.toDouble()), W / 2, 3,
               W / 2, 34, sr::times(13), false, Align::Right)};
  RLNFe.bands.push_back(totais);
  const double vNF = t.vNF.toDouble();
  // A zero invoice total gives 0 percent instead of a division by zero. Taxes of 30 on a total of
  // 200 print as 15 percent.
  const double perc = vNF == 0 ? 0 : t.vTotTrib.toDouble() / vNF * 100;
  report::Band tributos = cx::banda(report::BandKind::Summary, "rlbTributos", 18);
  tributos.boxes = {cx::rotulo("rllTributos",
                               "Valor aprox. dos tributos: " + FormatarComVirgula(t.vTotTrib.toDouble()) + "(" +
                                   FormatarComVirgula(perc) + "%)(Fonte: IBPT)",
                               0, 2, W, sr::times(11))};
  RLNFe.bands.push_back(tributos);
}

}  // namespace talvora::fiscal
