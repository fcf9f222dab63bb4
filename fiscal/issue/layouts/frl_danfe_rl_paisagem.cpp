/*
 * Builds the landscape DANFE as report bands and boxes with fixed coordinates. MontarRelatorio
 * first prepares a portrait form for the same document, and later steps copy texts, item data and
 * visibility from it, so both layouts decide alike. It then splits the additional information
 * between the first-page box and a continuation band, and calls the Montar methods, which append
 * to RLNFe. The receipt stub is a side panel of page 1; bands passed through aposOCanhoto widen
 * from page 2 on, guided by the first character of their box names.
 */
#include "fiscal/issue/layouts/frl_danfe_rl_paisagem.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/document/conversao.h"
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

namespace paisagem_rl {

namespace cx = caixas;
using report::Align;
using report::Band;
using report::BandKind;
using report::Box;
using report::BoxKind;

// Width of a framed row while the stub is beside it. With the 73 the panels free, a "+" frame
// becomes 1070 wide from page 2 on.
constexpr double W = 997;       // frames
constexpr double kPainel = 73;  // stub 57 and cut line 16: the room later pages gain
// tituloDeLado draws its dividing line at this x. Several celula calls and the instalment columns
// write the same 32 as a literal, so a new width has to be changed there too.
constexpr double kTitulo = 32;  // the strip of the upright section titles
constexpr uint32_t kCinza = 0xDDDDDD;
constexpr uint32_t kCinzaEscuro = 0xC0C0C0;

// Boxes named with a mark change when the stub is gone, from page 2 on: "+"
// grows by the panels' width, ">" moves right by it, "~" by half of it.
void soltarPaineis(std::vector<Box>& caixas) {
  // Changes the boxes in place and adds on each call, so running it twice on a band would widen it
  // twice. A "+" frame of 361 becomes 434, a ">" divider at 398 moves to 471, and a "~" box at 646
  // moves to 682, since half of 73 is floored to 36. Boxes without a name, or with an unmarked
  // one, stay where they are, but their children are still visited.
  for (Box& b : caixas) {
    if (!b.name.empty()) {
      if (b.name[0] == '+') b.width += kPainel;
      if (b.name[0] == '>') b.left += kPainel;
      if (b.name[0] == '~') b.left += std::floor(kPainel / 2);
    }
    soltarPaineis(b.children);
  }
}

// Runs the band's own handler after widening it once the stub has gone.
void aposOCanhoto(Band& b) {
  // Wraps the handler the band has at this moment, so call it after beforePrint is assigned; a
  // later assignment would throw the widening away. Call it before the band is pushed too, because
  // RLNFe.bands receives a copy. The flag sits in a shared_ptr so that copies of the handler share
  // it and the additive widening happens once.
  auto proprio = b.beforePrint;
  auto feito = std::make_shared<bool>(false);
  b.beforePrint = [proprio, feito](report::BandEvent& ev) {
    if (ev.page >= 2 && !*feito) {
      *feito = true;
      // Widening comes before the band's own handler, so a handler that measures text, such as the
      // item row's, measures it at the new width and not at that of page 1.
      soltarPaineis(ev.band.boxes);
    }
    if (proprio) proprio(ev);
  };
}

// A section title turned upright in the strip left of its frame, in one or two lines.
void tituloDeLado(std::vector<Box>& c, const std::string& a, const std::string& b, double topo, double altura,
                  const report::Font& f) {
  // Two lines share the 28 units left in the strip, 14 each; a single line takes all 28. Because
  // the box is rotated, its height is the room along the text, which is why the title is cut to
  // the height and not to the width. In a recipient frame 91 high the titles are cut at 89.
  const double largura = b.empty() ? kTitulo - 4 : (kTitulo - 4) / 2;
  Box l1 = cx::rotulo("", "", 2, topo + 1, largura, f, Align::Center);
  l1.rotation = 90;
  l1.height = std::max(1.0, altura - 2);
  l1.text = report::cutToWidth(f, a, l1.height);
  c.push_back(l1);
  if (!b.empty()) {
    Box l2 = l1;
    l2.left = 2 + largura;
    l2.text = report::cutToWidth(f, b, l2.height);
    c.push_back(l2);
  }
  c.push_back(cx::vertical(kTitulo, topo, altura));
}

std::string valor(Currency c) { return FormatarComVirgula(c.toDouble()); }
std::string valor(double d) { return FormatarComVirgula(d); }
// A date of zero stands for "not given" and prints as an empty cell.
std::string data(TDateTime d) { return d == 0 ? "" : DateToStr(d); }
// The ";" is the line-end mark that InsereLinhas acts on. Strip it only after the last wrapping of
// a text, or the forced breaks are lost.
std::string semPontoVirgula(const std::string& s) { return replaceAll(s, ";", ""); }

}  // namespace paisagem_rl

// Cells of a framed row: a caption at the top and its value ending on the row's bottom line.
struct TfrlDANFeRLPaisagem::Celulas {
  // Holds references to the form and to the caller's box list, so it must not outlive either. One
  // call of celula appends exactly two boxes, first the caption and then the value. Callers count
  // on that order when they reach for back() or the last but one.
  const TfrlDANFeRLPaisagem& f;
  std::vector<report::Box>& caixas;

  void celula(const std::string& nome, const std::string& rotulo, const std::string& texto, double x0, double x1,
              double topo, double altura, report::Align a = report::Align::Left) const {
    caixas.push_back(caixas::rotulo(nome.empty() ? "" : nome + "_Descricao", rotulo, x0 + 3, topo + 1,
                                    std::max(0.0, x1 - x0 - 4), f.FonteRotulo()));
    report::Box v;
    v.kind = report::BoxKind::Label;
    v.name = nome;
    v.font = f.FonteDado();
    v.align = a;
    v.height = std::ceil(report::lineHeight(v.font));
    v.top = topo + altura - v.height;
    // Right-aligned values stop 6 short of the divider, others 2 short. A cell from 756 to 997
    // puts a right-aligned value at 760 to 991. A left-aligned one from 32 to 738 is 700 wide, or
    // 690 when a PDF is written, because vAuxDiferencaPDF is taken off only there. The floor of
    // zero keeps a very narrow cell from getting a negative width.
    if (a == report::Align::Right) {
      v.left = x0 + 4;
      v.width = std::max(0.0, x1 - 6 - v.left);
    } else {
      v.left = x0 + 4;
      v.width = std::max(0.0, x1 - x0 - 6 - (a == report::Align::Left ? f.vAuxDiferencaPDF : 0));
    }
    v.text = report::cutToWidth(v.font, texto, v.width);
    caixas.push_back(v);
  }
};

TfrlDANFeRLPaisagem::TfrlDANFeRLPaisagem() {
  // Replaces the base limits with those of the wider page. The two character counts also set the
  // font size, since MontarDadosAdicionais and MontarContinuacao compute a height that fits that
  // many columns. Raising a count makes the print smaller, and raising the line limit makes the
  // footer box taller.
  iLimiteLinhas = 12;
  iLimiteCaracteresLinha = 142;
  iLimiteCaracteresContinuacao = 204;
  iLinhasUtilizadas = 0;
}

report::Font TfrlDANFeRLPaisagem::FonteDado() const {
  // caixas::fonte takes a height in pixels, so the points are divided by kPontosPorPixel. With an
  // owner the size is the configured one plus one point; without an owner the two conversions
  // cancel out and the height is 9 pixels.
  const double pontos = FOwner ? Componente().TamanhoFonte_DemaisCampos + 1 : 9 * caixas::kPontosPorPixel;
  return caixas::fonte(P.ANomeFonte, pontos / caixas::kPontosPorPixel, P.ANegrito, false);
}

// Captions, titles, the stub, the DANFE box and the notices take the chosen
// font at their own size: Courier New shrinks only the lines and frames and the
// address, which is a point smaller in every font.
report::Font TfrlDANFeRLPaisagem::FonteLivre(double AAltura, bool ANegrito) const {
  return caixas::fonte(P.ANomeFonte, AAltura, ANegrito, false);
}

// Captions stay light even when the bold setting is on; that setting reaches FonteDado only.
report::Font TfrlDANFeRLPaisagem::FonteRotulo() const { return FonteLivre(7, false); }

// Returns null when the portrait has no band of that name, which callers treat as hidden. The
// pointer leads into FRetrato's report and dies when MontarRelatorio replaces that form.
const report::Band* TfrlDANFeRLPaisagem::BandaDoRetrato(const std::string& ANome) const {
  for (const report::Band& b : FRetrato->Relatorio().bands)
    if (b.name == ANome) return &b;
  return nullptr;
}

// Looks at the boxes directly inside the bands, not at their children or at side panels, and
// returns the first match. Callers must handle null; they then use an empty text or hide their own
// box. As with bands, the pointer lasts only as long as the current FRetrato.
const report::Box* TfrlDANFeRLPaisagem::DoRetrato(const std::string& ANome) const {
  for (const report::Band& b : FRetrato->Relatorio().bands)
    for (const report::Box& x : b.boxes)
      if (x.name == ANome) return &x;
  return nullptr;
}

std::string TfrlDANFeRLPaisagem::TextoLocal(bool AEntrega) const {
  const TLocal& l = AEntrega ? static_cast<const TLocal&>(FNFe->Entrega) : static_cast<const TLocal&>(FNFe->Retirada);
  // The street decides whether the place exists: without it the result is empty and
  // LinhasDadosAdicionais adds no line. A number of "0" is left out, so street RUA A, number 0,
  // district CENTRO, town SANTOS, state SP gives "RUA A - CENTRO - SANTOS-SP" after the heading.
  // The result of TrataDocumento is appended with no separator of its own.
  if (l.xLgr.empty()) return "";
  return std::string(AEntrega ? "LOCAL DE ENTREGA: " : "LOCAL DE RETIRADA: ") + l.xLgr +
         (l.nro != "0" ? ", " + l.nro : "") + (!l.xCpl.empty() ? " - " + l.xCpl : "") + " - " + l.xBairro + " - " +
         l.xMun + "-" + l.UF + TrataDocumento(l.CNPJCPF);
}

std::vector<std::string> TfrlDANFeRLPaisagem::LinhasDadosAdicionais() const {
  // The order here decides what stays on page 1, because DividirDadosAdicionais keeps the first
  // lines and moves the rest to the continuation. Protocol, SUFRAMA registration, pickup and
  // delivery places come first, then the free texts.
  const TNFe& nfe = *FNFe;
  std::vector<std::string> linhas;
  const int L = iLimiteCaracteresLinha;
  // Applies to the two contingency emission types, and only once the document carries status 100,
  // authorised. A receipt time of zero leaves the protocol number without a date.
  if ((nfe.Ide.tpEmis == teContingencia || nfe.Ide.tpEmis == teFSDA) && nfe.procNFe.cStat == 100)
    InsereLinhas("PROTOCOLO DE AUTORIZAÇÃO DE USO: " + nfe.procNFe.nProt + " " +
                     (nfe.procNFe.dhRecbto == 0 ? "" : DateTimeToStr(nfe.procNFe.dhRecbto)),
                 L, linhas);
  if (!nfe.Dest.ISUF.empty()) InsereLinhas("INSCRIÇÃO SUFRAMA: " + nfe.Dest.ISUF, L, linhas);
  for (bool entrega : {false, true}) {
    const std::string local = TextoLocal(entrega);
    if (!local.empty()) InsereLinhas(local, L, linhas);
  }
  // The blocks are joined into one string before wrapping, so the end of one and the start of the
  // next can share a line. A ";" inside them is what forces a break.
  InsereLinhas(Componente().ManterDocreferenciados(nfe, P.AImprimirDadosDocReferenciados, " ") + ManterInfAdFisco() +
                   ManterObsFisco() + ManterProcreferenciado() + ManterInfContr() + ManterInfCompl(),
               L, linhas);
  return linhas;
}

void TfrlDANFeRLPaisagem::DividirDadosAdicionais() {
  const std::vector<std::string> linhas = LinhasDadosAdicionais();
  FDadosAdicionais.clear();
  FContinuacao.clear();
  // A negative limit would turn into a huge value in the cast and keep all lines in the first box;
  // the floor of zero sends them to the continuation instead.
  const size_t limite = static_cast<size_t>(std::max(0, iLimiteLinhas));
  std::string resto;
  // The first lines are finished here, so they lose their ";" at once. The remaining ones are
  // joined raw, because the marks must still break lines when the text is wrapped again at the
  // wider count. With 20 full lines of 142 characters, 12 stay and 8 are joined into 1136
  // characters, which need at least 6 lines of 204.
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (i < limite)
      FDadosAdicionais.push_back(paisagem_rl::semPontoVirgula(linhas[i]));
    else
      resto += linhas[i];
  }
  if (linhas.size() > limite) InsereLinhas(resto, iLimiteCaracteresContinuacao, FContinuacao);
  for (std::string& l : FContinuacao) l = paisagem_rl::semPontoVirgula(l);
  iLinhasUtilizadas = static_cast<int>(FDadosAdicionais.size());
}

void TfrlDANFeRLPaisagem::MontarRelatorio() {
  const TNFe& nfe = *FNFe;
  // The portrait must be ready before any Montar method runs: they look up its boxes by name and
  // ask it for each item's description, tax situation and extra information. It gets the same
  // owner, document, settings and PDF choice, the latter read back from vAuxDiferencaPDF, so its
  // answers match this print.
  FRetrato = std::make_unique<TfrlDANFeRLRetrato>();
  FRetrato->Preparar(FOwner, nfe, P, vAuxDiferencaPDF > 0);
  q = 0;
  sQuebraLinha = QuebraLinha();
  // The ID is the three letters "NFe" followed by the 44 digits of the access key; the title keeps
  // the digits. The length test also prevents substr from throwing on an ID shorter than three
  // characters.
  RLNFe.title = nfe.infNFe.ID.size() > 3 ? nfe.infNFe.ID.substr(3, 44) : "";
  RLNFe.page = report::PageSetup::a4(true);
  // The margin settings are scaled by ten for the page setup: the default 0.7 becomes 7.
  RLNFe.page.marginTop = P.AMargemSuperior * 10;
  RLNFe.page.marginBottom = P.AMargemInferior * 10;
  RLNFe.page.marginLeft = P.AMargemEsquerda * 10;
  RLNFe.page.marginRight = P.AMargemDireita * 10;
  // Must run before MontarContinuacao and MontarDadosAdicionais, which only lay out the two lists
  // filled here.
  DividirDadosAdicionais();
  MontarCanhoto();
  MontarEmitente();
  MontarDestinatario();
  MontarFaturaReal();
  MontarDuplicatas();
  MontarImposto();
  MontarTransportador();
  MontarAvisos();
  MontarItens();
  MontarContinuacao();
  MontarISSQN();
  MontarDadosAdicionais();
  iQuantItens = nfe.Det.Count();

  // A path that does not name a regular file gives a report without a watermark and no error. Its
  // left edge works out as 498 - 163 = 335.
  if (!P.AMarcaDagua.empty() && std::filesystem::is_regular_file(P.AMarcaDagua)) {
    report::Box m;
    m.kind = report::BoxKind::Image;
    m.name = "rliMarcaDagua1";
    m.imageFile = P.AMarcaDagua;
    m.width = 327, m.height = 234;
    // Centred on the item row; high on the page from the second on.
    m.left = std::floor(paisagem_rl::W / 2) - std::floor(m.width / 2);
    m.top = 300;
    RLNFe.watermark = m;
  }
}

// ---- receipt stub and cut line: panels left (or right) of the first page's bands ----

void TfrlDANFeRLPaisagem::MontarCanhoto() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  using report::Align;
  using report::Box;
  const TNFe& nfe = *FNFe;
  const bool continuo = P.AFormularioContinuo;
  constexpr double H = 742;
  const report::Font rotulo = FonteRotulo();
  auto deLado = [](Box b) {
    b.rotation = 90;
    return b;
  };
  Box canhoto;
  canhoto.kind = report::BoxKind::Panel;
  canhoto.name = "pnlCanhoto";
  canhoto.width = 57, canhoto.height = H;
  std::vector<Box>& c = canhoto.children;
  // A text already present is kept. "%s" marks where the issuer's name goes when the receipt line
  // is drawn below.
  if (fRecebemoDe.empty())
    fRecebemoDe = "RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADA AO LADO";
  // The inner line moves from 15 to 25 when the summary is wanted, because rllResumo is drawn at x
  // 12, between the receipt text and that line.
  const double interna = P.AResumoCanhoto ? 25 : 15;
  constexpr double kNumeros = 150;  // the stub's top holds the number; the rest, bottom up, the receipt
  // Places a text that reads upwards: base is its lower end and comprimento the length it may
  // take. Height and width therefore swap roles, and the text is cut to the length. The receipt
  // line has base 739 and length 586, so it ends at 153, just clear of the horizontal line at 150.
  auto vertical = [&](const std::string& nome, const std::string& texto, double x, double base, double comprimento,
                      const report::Font& f, Align a = Align::Left) {
    Box b = cx::rotulo(nome, "", x, base - comprimento, 12, f, a);
    b.height = comprimento;
    b.width = std::ceil(report::lineHeight(f));
    b.text = report::cutToWidth(f, texto, comprimento);
    c.push_back(deLado(b));
  };
  // Pre-printed paper already carries these frames and captions, so they are skipped for a
  // continuous form. The number and series below are still printed, as they differ per document.
  if (!continuo) {
    c.push_back(cx::moldura(0, 0, 57, H, "rliCanhoto"));
    c.push_back(cx::horizontal(0, kNumeros, 57, "rliCanhoto3"));
    c.push_back(cx::vertical(interna, kNumeros, H - kNumeros, "rliCanhoto1"));
    c.push_back(cx::horizontal(interna, H - 102, 57 - interna, "rliCanhoto2"));
    vertical("rllRecebemosDe", replaceAll(fRecebemoDe, "%s", nfe.Emit.xNome), 2, H - 3, H - kNumeros - 6, rotulo);
    vertical("rllDataRecebimento", "DATA DE RECEBIMENTO", interna + 3, H - 3, 96, rotulo);
    vertical("rllIdentificacao", "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", interna + 3, H - 105, H - kNumeros - 108,
             rotulo);
    report::Font nfeF = FonteLivre(13, false);
    vertical("rllNFe", "NF-e", 3, kNumeros - 3, kNumeros - 6, nfeF, Align::Center);
  }
  if (P.AResumoCanhoto && !continuo) {
    const std::string resumo = !P.AResumoCanhoto_Texto.empty()
                                   ? P.AResumoCanhoto_Texto
                                   : "EMISSÃO: " + pr::data(nfe.Ide.dEmi) + "  -  " +
                                         "DEST. / REM.: " + nfe.Dest.xNome + "  -  " + "VALOR TOTAL: R$ " +
                                         pr::valor(nfe.Total.ICMSTot.vNF);
    vertical("rllResumo", resumo, 12, H - 3, H - kNumeros - 6, rotulo);
  }
  const report::Font numero = FonteLivre(caixas::kNumeroDANFE, true);
  vertical("rllNumNF0", "Nº " + FormatFloat("000,000,000", nfe.Ide.nNF), 22, kNumeros - 3, kNumeros - 6, numero,
           Align::Center);
  vertical("rllSERIE0", "SÉRIE " + std::to_string(nfe.Ide.serie), 38, kNumeros - 3, kNumeros - 6, numero,
           Align::Center);

  Box divisao;
  divisao.kind = report::BoxKind::Panel;
  divisao.name = "pnlDivisao";
  divisao.width = 16, divisao.height = H;
  if (!continuo) {
    Box corte = cx::vertical(8, 0, H, "rliDivisao");
    corte.dotted = true;
    divisao.children.push_back(corte);
  }
  // Stub first at the left; at the foot (the right) the cut line comes first.
  const bool direita = P.APosCanhoto == prRodape;
  Box paineis;
  paineis.kind = report::BoxKind::Panel;
  paineis.name = "pnlPaineis";
  paineis.width = pr::kPainel, paineis.height = H;
  // This rule and the page test in aposOCanhoto belong together: the bands take over the 73 units
  // on page 2 because the panel is gone there. Changing one alone would leave a gap or an overlap.
  paineis.pages = report::PageRule::FirstOnly;
  if (direita) {
    paineis.align = Align::Right;
    divisao.left = 0, canhoto.left = 16;
  } else {
    canhoto.left = 0, divisao.left = 57;
  }
  paineis.children = {canhoto, divisao};
  RLNFe.sidePanels.push_back(paineis);
}

// ---- issuer, DANFE box, key and protocol ----

void TfrlDANFeRLPaisagem::MontarEmitente() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  using report::Align;
  using report::Box;
  const TNFe& nfe = *FNFe;
  const double A = P.AAltLinhaComun;
  const bool continuo = P.AFormularioContinuo;
  // The 105 high boxes, a gap of 2, two common rows with their closing line and 2 below: 170 with
  // the default row height of 30. The rows start at 107, which must stay in step with this sum.
  report::Band b = cx::banda(report::BandKind::PageHeader, "rlbEmitente", 105 + 2 + 2 * A + 1 + 2);
  std::vector<Box>& c = b.boxes;
  const Celulas cel{*this, c};
  const TOrvaNFeDANFeRL& comp = Componente();

  // Issuer.
  const bool temLogo = !P.ALogo.empty();
  Box logo;
  logo.kind = report::BoxKind::Image;
  logo.name = "rliLogo";
  logo.left = 8, logo.top = 16, logo.width = 89, logo.height = 81;
  // The logo setting holds either a file path or the image data itself. What does not name a
  // regular file is passed on as image bytes.
  if (temLogo) {
    if (std::filesystem::is_regular_file(P.ALogo))
      logo.imageFile = P.ALogo;
    else
      logo.imageBytes = P.ALogo;
  }
  logo.visible = temLogo && !continuo;
  report::Font fNome = cx::fonte(P.ANomeFonte, 13, true, false);
  Box nome = cx::memo("rlmEmitente", comp.ManterNomeImpresso(nfe.Emit.xNome, nfe.Emit.xFant), 116, 12, 342, 26, fNome,
                      false, Align::Center);
  const TenderEmit& e = nfe.Emit.EnderEmit;
  std::string endereco = trim(e.xLgr) + (e.nro != "0" ? ", " + e.nro : "") + " " +
                         (!e.xCpl.empty() ? trim(e.xCpl) : "") + " - " + trim(e.xBairro) +
                         " CEP:" + FormatarCEP(e.CEP) + " - " + e.xMun + " - " + e.UF;
  endereco += "\nTEL: " + FormatarFone(e.fone) + (!P.AFax.empty() ? " - FAX: " + FormatarFone(P.AFax) : "");
  if (!P.ASite.empty()) endereco += "\n" + P.ASite;
  if (!P.AEmail.empty()) endereco += "\n" + P.AEmail;
  // The component's size counts only from 1 up; otherwise 7 is used. One point is then taken off,
  // so the default address prints at 6 points, converted to pixels for caixas::fonte.
  const double pontosEndereco = comp.TamanhoFonteEndereco >= 1 ? comp.TamanhoFonteEndereco : 7;
  report::Font fEndereco = cx::fonte(P.ANomeFonte, (pontosEndereco - 1) / cx::kPontosPorPixel, true, false);
  Box ender = cx::memo("rlmEndereco", endereco, 116, 38, 342, 64, fEndereco, false, Align::Center);
  // The expanded logo takes over the space of the issuer's name and address, 450 wide and
  // stretched. Those two boxes are still added to the band, only hidden.
  if (P.AExpandirLogoMarca) {
    nome.visible = ender.visible = false;
    logo.width = 450;
    logo.stretch = true;
  }
  if (continuo) nome.visible = ender.visible = false;
  if (!continuo) c.push_back(cx::moldura(0, 0, 465, 105, "rliEmitente"));
  c.push_back(logo);
  c.push_back(nome);
  c.push_back(ender);

  // DANFE box.
  auto livre = [&](double altura, bool negrito) { return FonteLivre(altura, negrito); };
  // A pre-printed form brings the captions and frames of the header; the DANFE
  // box's own frame is still drawn.
  c.push_back(cx::moldura(465, 0, 171, 105, "rliDANFE"));
  if (!continuo) {
    c.push_back(cx::rotulo("rllDANFE", "DANFE", 465, 2, 171, livre(16, true), Align::Center));
    c.push_back(cx::rotulo("rllDocumento1", "DOCUMENTO AUXILIAR DA", 465, 21, 171, livre(9, true), Align::Center));
    c.push_back(cx::rotulo("rllDocumento2", "NOTA FISCAL ELETRÔNICA", 465, 31, 171, livre(9, true), Align::Center));
    c.push_back(cx::rotulo("rllTipoEntrada", "0 - ENTRADA", 480, 43, 90, livre(8, false)));
    c.push_back(cx::rotulo("rllTipoSaida", "1 - SAÍDA", 480, 53, 90, livre(8, false)));
    c.push_back(cx::moldura(590, 42, 22, 22, "rliTipoEntrada"));
  }
  c.push_back(cx::rotulo("rllEntradaSaida", TipoNFeToStr(nfe.Ide.tpNF), 590, 45, 22, livre(14, true), Align::Center));
  // Number, series and sheet in bold, never below the 10 points the DANFE asks of them.
  c.push_back(cx::rotulo("rllNumNF1", "Nº " + FormatFloat("000,000,000", nfe.Ide.nNF), 465, 64, 171,
                         livre(caixas::kNumeroDANFE, true), Align::Center));
  c.push_back(cx::rotulo("rllSERIE1", "SÉRIE " + std::to_string(nfe.Ide.serie), 465, 77, 171,
                         livre(caixas::kNumeroDANFE, true), Align::Center));
  {
    Box fl = cx::rotulo("rllPageNumber", "", 465, 90, 171, livre(caixas::kNumeroDANFE, true), Align::Center);
    // The sheet count is not known while the bands are being built, so the text keeps placeholders
    // to be filled in on each page.
    fl.text = "FL. {page}/{pages}";
    c.push_back(fl);
  }

  // Access-key box: what it shows is the portrait's, placed in the landscape's geometry.
  const std::string chave = ApenasDigitos(nfe.infNFe.ID);
  if (!continuo) {
    c.push_back(cx::moldura(636, 0, 361, 105, "+rliChave"));
    c.push_back(cx::horizontal(636, 40, 361, "+rliChave1"));
    c.push_back(cx::horizontal(636, 66, 361, "+rliChave2"));
    c.push_back(cx::rotulo("rllChaveAcesso", "CHAVE DE ACESSO", 639, 42, 200, FonteRotulo()));
  }
  Box barras;
  barras.kind = report::BoxKind::Code128;
  // The frame around the key is marked "+" and grows by 73, so its contents are marked "~" and
  // move by 36. On page 2 the bar code then covers 673 to 1032 inside 636 to 1070, still centred.
  barras.name = "~rlbCodigoBarras";
  barras.text = chave;
  // As on the portrait: the whole width of the access-key box, quiet zones included.
  barras.left = 637, barras.top = 3, barras.width = 359, barras.height = 35;
  barras.quietZone = report::kCode128QuietZone;
  // A key that cannot be encoded hides the bar code only; the digits below it are printed all the
  // same.
  barras.visible = cx::codigoDeBarrasValido(chave);
  c.push_back(barras);
  {
    report::Font f = FonteDado();
    f.bold = true;
    f.height = 9 / cx::kPontosPorPixel;
    Box k = cx::rotulo("~rllChave", "", 646, 52, 341, f, Align::Center);
    k.text = FormatarChaveEmGrupos(chave);
    k.fitFloor = 1;
    c.push_back(k);
  }
  const std::string consultas[2] = {"Consulta de autenticidade no portal nacional da NF-e",
                                    "www.nfe.fazenda.gov.br/portal ou no site da Sefaz autorizadora"};
  for (int i = 0; i < 2; ++i) {
    // The suffix a or b selects the matching portrait line. Only its visibility is taken; wording
    // and place are set here. A line missing on the portrait stays hidden.
    const report::Box* r = DoRetrato("rllDadosVariaveis1" + std::string(1, static_cast<char>('a' + i)));
    Box l = cx::rotulo("~rllDadosVariaveis1" + std::string(1, static_cast<char>('a' + i)), consultas[i], 640,
                       69 + i * 13, 353, livre(11, false), Align::Center);
    l.visible = r && r->visible;
    c.push_back(l);
  }
  // This second bar code uses the strip from 69 to 102, the same one as the two consultation
  // lines. The portrait's visibility settles what appears there, and the code must also be
  // encodable.
  if (const report::Box* fs = DoRetrato("rlbCodigoBarrasFS"); fs && fs->visible && cx::codigoDeBarrasValido(fs->text)) {
    Box barrasFS = barras;
    barrasFS.name = "~rlbCodigoBarrasFS";
    barrasFS.text = fs->text;
    barrasFS.left = 637, barrasFS.top = 69, barrasFS.width = 359, barrasFS.height = 33;
    c.push_back(barrasFS);
  }

  // Rows 1 and 2.
  const double topo = 107;
  c.push_back(cx::moldura(0, topo, pr::W, 2 * A + 1, "+rliNatOpe"));
  c.push_back(cx::horizontal(0, topo + A, pr::W, "+rliNatOpe1"));
  c.push_back(cx::vertical(636, topo, A + 1));
  c.push_back(cx::vertical(332, topo + A, A + 1));
  c.push_back(cx::vertical(664, topo + A, A + 1));
  cel.celula("rllNatOperacao", "NATUREZA DE OPERAÇÃO", nfe.Ide.natOp, 0, 636, topo, A);
  const report::Box* legenda = DoRetrato("rllDadosVariaveis3_Descricao");
  const report::Box* protocolo = DoRetrato("rllDadosVariaveis3");
  const std::string textoProtocolo = protocolo ? protocolo->text : "";
  cel.celula("rllDadosVariaveis3", legenda ? legenda->text : "", textoProtocolo, 636, 997, topo, A, Align::Center);
  // Hides the caption and value that the celula call above has just appended. The pointers are
  // good only until the next push_back, which may move the vector's storage, so this has to follow
  // that call directly.
  for (Box* x : {&c[c.size() - 2], &c.back()}) x->visible = protocolo && protocolo->visible;
  cel.celula("rllInscricaoEstadual", "INSCRIÇÃO ESTADUAL", nfe.Emit.IE, 0, 332, topo + A, A);
  cel.celula("rllInscrEstSubst", "INSCRIÇÃO ESTADUAL DO SUBST. TRIB.", nfe.Emit.IEST, 332, 664, topo + A, A);
  cel.celula("rllCNPJ", "CNPJ", FormatarCNPJouCPF(nfe.Emit.CNPJCPF), 664, 997, topo + A, A);
  // The status of a DANFE that is not authorised: as on the portrait, on a
  // strip of its own below the rows, clear of the key's bar code.
  const report::Box* xmotivo = DoRetrato("rllXmotivo");
  // The strip starts at the band's current height, so the box must be created before the height
  // grows two statements below. The band becomes taller only when there is a status to show;
  // otherwise the hidden box takes no room.
  Box status = cx::memo("+rllXmotivo", xmotivo ? xmotivo->text : "", 0, b.height, pr::W, 0, livre(16, true), true,
                        Align::Center);
  status.background = pr::kCinza;
  status.visible = xmotivo && xmotivo->visible && !status.text.empty();
  if (status.visible) b.height += report::lineHeight(status.font) + 4;
  c.push_back(status);
  pr::aposOCanhoto(b);
  RLNFe.bands.push_back(b);
}

// ---- recipient, invoice, instalments, taxes, carrier ----

void TfrlDANFeRLPaisagem::MontarDestinatario() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  const TNFe& nfe = *FNFe;
  const double A = P.AAltLinhaComun;
  // This band and the other title bands carry no marked box names and do not go through
  // aposOCanhoto: they are laid out for the width beside the stub.
  report::Band b = cx::banda(report::BandKind::Title, "rlbDestinatario", 3 * A + 1 + 2);
  std::vector<report::Box>& c = b.boxes;
  const Celulas cel{*this, c};
  const double r1 = 0, r2 = A, r3 = 2 * A;
  c.push_back(cx::moldura(0, 0, pr::W, 3 * A + 1));
  pr::tituloDeLado(c, "DESTINATÁRIO", "/ REMETENTE", 0, 3 * A + 1, FonteRotulo());
  c.push_back(cx::horizontal(pr::kTitulo, r2, pr::W - pr::kTitulo));
  c.push_back(cx::horizontal(pr::kTitulo, r3, pr::W - pr::kTitulo));
  // The dividers and the cells below repeat the same x values as literals. Moving a column means
  // changing its divider and the end of one cell and the start of the next. The line at 879
  // crosses all three rows; the others belong to a single row.
  c.push_back(cx::vertical(879, 0, 3 * A + 1));
  c.push_back(cx::vertical(738, r1, A));
  for (double x : {586.0, 790.0}) c.push_back(cx::vertical(x, r2, A));
  for (double x : {500.0, 681.0, 738.0}) c.push_back(cx::vertical(x, r3, A));
  const TDest& d = nfe.Dest;
  const TenderDest& e = d.EnderDest;
  cel.celula("rllDestNome", "NOME / RAZÃO SOCIAL", d.xNome, 32, 738, r1, A);
  // A foreign recipient's identification takes precedence, printed as it stands; only a CNPJ or
  // CPF is formatted.
  cel.celula("rllDestCNPJ", "CNPJ / CPF", !d.idEstrangeiro.empty() ? d.idEstrangeiro : FormatarCNPJouCPF(d.CNPJCPF),
             738, 879, r1, A);
  cel.celula("rllEmissao", "DATA DA EMISSÃO", pr::data(nfe.Ide.dEmi), 879, pr::W, r1, A, report::Align::Center);
  cel.celula("rllDestEndereco", "ENDEREÇO",
             e.xLgr + (e.nro != "0" ? ", " + e.nro : "") + (!e.xCpl.empty() ? " " + e.xCpl : ""), 32, 586, r2, A);
  cel.celula("rllDestBairro", "BAIRRO / DISTRITO", e.xBairro, 586, 790, r2, A);
  cel.celula("rllDestCEP", "CEP", FormatarCEP(e.CEP), 790, 879, r2, A);
  cel.celula("rllSaida", "DATA SAÍDA / ENTRADA", pr::data(nfe.Ide.dSaiEnt), 879, pr::W, r2, A, report::Align::Center);
  cel.celula("rllDestCidade", "MUNICÍPIO", e.xMun, 32, 500, r3, A);
  cel.celula("rllDestFone", "FONE / FAX", FormatarFone(e.fone), 500, 681, r3, A);
  cel.celula("rllDestUF", "UF", e.UF, 681, 738, r3, A, report::Align::Center);
  cel.celula("rllDestIE", "INSCRIÇÃO ESTADUAL", d.IE, 738, 879, r3, A);
  const report::Box* hora = DoRetrato("rllHoraSaida");
  cel.celula("rllHoraSaida", "HORA DA SAÍDA", hora ? hora->text : "", 879, pr::W, r3, A, report::Align::Center);
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLPaisagem::MontarFaturaReal() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  const TNFe& nfe = *FNFe;
  const double A = P.AAltLinhaComun;
  const TFat& fat = nfe.Cobr.Fat;
  const report::Band* retrato = BandaDoRetrato("rlbFaturaReal");
  report::Band b = cx::banda(report::BandKind::Title, "rlbFaturaReal", A + 4 + 2);
  b.visible = retrato && retrato->visible;
  std::vector<report::Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(cx::moldura(0, 0, pr::W, A + 4));
  pr::tituloDeLado(c, "FATURA", "", 0, A + 4, FonteRotulo());
  const report::Box* pag = DoRetrato("rllFaturaPagamento");
  const bool comNumero = !fat.nFat.empty();
  // Six edges bound five cells: payment and the four invoice values. Without an invoice number the
  // dividers move to a second set of positions and the four cells stay blank, captions included,
  // while the payment cell is still filled.
  const double xs[] = {pr::kTitulo,
                       comNumero ? 264.0 : 300.0,
                       comNumero ? 439.0 : 384.0,
                       comNumero ? 541.0 : 518.0,
                       comNumero ? 652.0 : 642.0,
                       pr::W};
  cel.celula("rllFaturaPagamento", "PAGAMENTO", pag ? pag->text : "", xs[0], xs[1], 0, A + 4);
  const char* rotulos[] = {"NÚMERO", "VALOR ORIGINAL", "VALOR DESCONTO", "VALOR LÍQUIDO"};
  const std::string valores[] = {fat.nFat, pr::valor(fat.vOrig), pr::valor(fat.vDesc), pr::valor(fat.vLiq)};
  for (int i = 0; i < 4; ++i) {
    c.push_back(cx::vertical(xs[i + 1], 0, A + 4));
    cel.celula("", comNumero ? rotulos[i] : "", comNumero ? valores[i] : "", xs[i + 1], xs[i + 2], 0, A + 4,
               i == 0 ? report::Align::Left : report::Align::Right);
  }
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLPaisagem::MontarDuplicatas() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  using report::Align;
  const TNFe& nfe = *FNFe;
  // At most 15 instalments are drawn, in up to three rows of five. Adding 4 before the division
  // rounds up: 5 instalments give 1 row, 6 give 2, 11 give 3. The height is 27 for one row and 51
  // for three. With none, the row count is 0, the max keeps the height at 27, and the band is
  // hidden.
  const int total = std::min(15, nfe.Cobr.Dup.Count());
  const int linhas = (total + 4) / 5;
  const double altura = 27 + 12.0 * std::max(0, linhas - 1);
  report::Band b = cx::banda(report::BandKind::Title, "rlbFatura", altura + 1);
  b.visible = total > 0;
  std::vector<report::Box>& c = b.boxes;
  c.push_back(cx::moldura(0, 0, pr::W, altura, "rliFatura"));
  // Up to five instalments mean a single row, where the upright title has only 25 units of length;
  // the short form is used there.
  pr::tituloDeLado(c, total < 6 ? "DUPL" : "DUPLICATA", "", 0, altura, FonteRotulo());
  const report::Font rotulo = FonteRotulo();
  report::Font celula = FonteDado();
  celula.height = 9;
  celula.bold = false;
  const double xs[] = {32, 225, 418, 611, 804};
  c.push_back(cx::faixa(pr::kTitulo + 1, 1, pr::W - pr::kTitulo - 2, 10, pr::kCinza));
  for (double x : xs) {
    c.push_back(cx::vertical(x, 0, altura));
    c.push_back(cx::rotulo("", "Nº DUPLICATA", x + 3, 2, 64, rotulo));
    c.push_back(cx::rotulo("", "VENC.", x + 67, 2, 58, rotulo, Align::Right));
    c.push_back(cx::rotulo("", "VALOR", x + 125, 2, 64, rotulo, Align::Right));
  }
  for (int i = 0; i < total; ++i) {
    const TDupCollectionItem& d = nfe.Cobr.Dup.Items(i);
    // Fills each row from left to right. Index 7 lands in column 2, at x 418, and row 1, at y 25.
    const double x = xs[i % 5];
    const double y = 13 + 12.0 * (i / 5);
    c.push_back(cx::rotulo("", d.nDup, x + 3, y, 64, celula));
    c.push_back(cx::rotulo("", pr::data(d.dVenc), x + 67, y, 58, celula, Align::Right));
    c.push_back(cx::rotulo("", pr::valor(d.vDup), x + 125, y, 64, celula, Align::Right));
  }
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLPaisagem::MontarImposto() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  using report::Align;
  const TICMSTot& t = FNFe->Total.ICMSTot;
  const double A = P.AAltLinhaComun;
  report::Band b = cx::banda(report::BandKind::Title, "rlbImposto", 2 * A + 2);
  std::vector<report::Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(cx::moldura(0, 0, pr::W, 2 * A + 1));
  pr::tituloDeLado(c, "CÁLCULO", "DO IMPOSTO", 0, 2 * A + 1, FonteRotulo());
  c.push_back(cx::horizontal(pr::kTitulo, A, pr::W - pr::kTitulo));
  // The approximate tax total adds a sixth column before the products total. x1 must hold one edge
  // more than linha1 has entries: 6 for five cells, 7 for six. The loop reads x1[i + 1] without
  // checking.
  const bool aprox = t.vTotTrib.toDouble() > 0;
  struct Coluna {
    const char* rotulo;
    std::string valor;
  };
  std::vector<Coluna> linha1 = {{"BASE DE CÁLCULO DO ICMS", pr::valor(t.vBC)},
                                {"VALOR DO ICMS", pr::valor(t.vICMS)},
                                {"BASE CÁLC. ICMS SUBSTITUIÇÃO", pr::valor(t.vBCST)},
                                {"VALOR DO ICMS SUBSTITUIÇÃO", pr::valor(t.vST)}};
  std::vector<double> x1 = {pr::kTitulo, 219, 409, 599, 789, pr::W};
  if (aprox) {
    linha1.push_back({"VALOR APROXIMADO DOS TRIBUTOS", pr::valor(t.vTotTrib)});
    x1 = {pr::kTitulo, 182, 334, 486, 638, 789, pr::W};
  }
  linha1.push_back({"VALOR TOTAL DOS PRODUTOS", pr::valor(t.vProd)});
  for (size_t i = 0; i < linha1.size(); ++i) {
    if (i > 0) c.push_back(cx::vertical(x1[i], 0, A));
    cel.celula("", linha1[i].rotulo, linha1[i].valor, x1[i], x1[i + 1], 0, A, Align::Right);
  }
  const double x2[] = {pr::kTitulo, 182, 334, 486, 638, 789, pr::W};
  c.push_back(cx::faixa(790, A + 1, pr::W - 791, A - 1, pr::kCinza));
  const Coluna linha2[] = {{"VALOR DO FRETE", pr::valor(t.vFrete)}, {"VALOR DO SEGURO", pr::valor(t.vSeg)},
                           {"DESCONTO", pr::valor(t.vDesc)},        {"OUTRAS DESPESAS ACESSÓRIAS", pr::valor(t.vOutro)},
                           {"VALOR DO IPI", pr::valor(t.vIPI)},     {"VALOR TOTAL DA NOTA", pr::valor(t.vNF)}};
  for (size_t i = 0; i < 6; ++i) {
    if (i > 0) c.push_back(cx::vertical(x2[i], A, A));
    cel.celula(i == 5 ? "rllTotalNF" : "", linha2[i].rotulo, linha2[i].valor, x2[i], x2[i + 1], A, A, Align::Right);
  }
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLPaisagem::MontarTransportador() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  using report::Align;
  const TNFe& nfe = *FNFe;
  const TTransp& tr = nfe.Transp;
  const double A = P.AAltLinhaComun;
  const int volumes = tr.Vol.Count();
  const double linhaVolume = std::ceil(report::lineHeight(FonteDado()));
  const double extra = linhaVolume * std::max(0, volumes - 1);
  const double altura = 3 * A + 2 + extra;
  report::Band b = cx::banda(report::BandKind::Title, "rlbTransp", altura + 2);
  std::vector<report::Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(cx::moldura(0, 0, pr::W, altura, "rliTransp"));
  pr::tituloDeLado(c, "TRANSPORTADOR", "VOL. TRANSP.", 0, altura, FonteRotulo());
  const double r1 = 0, r2 = A, r3 = 2 * A;
  c.push_back(cx::horizontal(pr::kTitulo, r2, pr::W - pr::kTitulo));
  c.push_back(cx::horizontal(pr::kTitulo, r3, pr::W - pr::kTitulo));
  for (double x : {500.0, 616.0, 693.0, 773.0, 806.0}) c.push_back(cx::vertical(x, r1, A));
  for (double x : {500.0, 773.0, 806.0}) c.push_back(cx::vertical(x, r2, A));
  const double xs[] = {32, 123, 290, 500, 615, 806, pr::W};
  for (int i = 1; i < 6; ++i) c.push_back(cx::vertical(xs[i], r3, altura - r3));
  bool ok = true;
  // The document's layout version selects the wording for the freight type; the conversion flag is
  // not looked at.
  const TfscVersaoDF versao = DblToVersaoDF(ok, nfe.infNFe.Versao());
  const TTransporta& t = tr.Transporta;
  cel.celula("rllTransNome", "RAZÃO SOCIAL", t.xNome, 32, 500, r1, A);
  cel.celula("rllTransModFrete", "FRETE POR CONTA", ModalidadeFreteToDescricao(tr.modFrete, versao), 500, 616, r1, A);
  // Works on the value box celula has just appended, so no other box may be added in between. The
  // full description is handed over again because celula has already cut its own copy to the cell.
  caixas::inteiroNaLargura(c.back(), ModalidadeFreteToDescricao(tr.modFrete, versao));
  cel.celula("rllTransCodigoANTT", "CÓDIGO ANTT", tr.veicTransp.RNTC, 616, 693, r1, A);
  cel.celula("rllTransPlaca", "PLACA DO VEÍCULO", tr.veicTransp.placa, 693, 773, r1, A);
  cel.celula("rllTransUFPlaca", "UF", tr.veicTransp.UF, 773, 806, r1, A);
  cel.celula("rllTransCNPJ", "CNPJ / CPF", trim(t.CNPJCPF).empty() ? "" : FormatarCNPJouCPF(t.CNPJCPF), 806, pr::W, r1,
             A);
  cel.celula("rllTransEndereco", "ENDEREÇO", t.xEnder, 32, 500, r2, A);
  cel.celula("rllTransCidade", "MUNICÍPIO", t.xMun, 500, 773, r2, A);
  cel.celula("rllTransUF", "UF", t.UF, 773, 806, r2, A);
  cel.celula("rllTransIE", "INSCRIÇÃO ESTADUAL", t.IE, 806, pr::W, r2, A);
  const char* rotulos[] = {"QUANTIDADE", "ESPÉCIE", "MARCA", "NUMERAÇÃO", "PESO BRUTO", "PESO LÍQUIDO"};
  const Align alinhamentos[] = {Align::Right, Align::Left, Align::Left, Align::Left, Align::Right, Align::Right};
  // Quantities and weights that are not above zero come back as empty strings, so the cells stay
  // blank and do not show 0.
  auto valores = [&](int v) {
    const TVolCollectionItem& vol = tr.Vol.Items(v);
    auto peso = [](Currency p) { return p.toDouble() > 0 ? FormatarComVirgula(p.toDouble(), ",0.000") : ""; };
    return std::vector<std::string>{
        vol.qVol > 0 ? std::to_string(vol.qVol) : "", vol.esp, vol.marca, vol.nVol, peso(vol.pesoB), peso(vol.pesoL)};
  };
  // Without volumes six empty strings stand in, so the captions are still drawn over an empty row.
  const std::vector<std::string> primeiro = volumes > 0 ? valores(0) : std::vector<std::string>(6);
  for (int i = 0; i < 6; ++i)
    cel.celula("", rotulos[i], primeiro[static_cast<size_t>(i)], xs[i], xs[i + 1], r3, A + 1, alinhamentos[i]);
  for (int v = 1; v < volumes; ++v) {
    const std::vector<std::string> linha = valores(v);
    for (int i = 0; i < 6; ++i) {
      // celula also appends a caption, which further volumes must not repeat. Building the cell in
      // a scratch list and keeping only its last box leaves the value alone, one text line lower
      // for each volume.
      std::vector<report::Box> tmp;
      const Celulas um{*this, tmp};
      um.celula("", "", linha[static_cast<size_t>(i)], xs[i], xs[i + 1], r3 + linhaVolume * v, A + 1, alinhamentos[i]);
      c.push_back(tmp.back());
    }
  }
  RLNFe.bands.push_back(b);
}

// ---- column headers: cancelled banner, contingency notice, item captions ----

void TfrlDANFeRLPaisagem::MontarAvisos() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  using report::Align;
  // Both notice bands are added in all cases and only switched by their visibility. The cancelled
  // banner follows the settings, while the contingency notice follows the portrait's band and
  // texts.
  report::Band cancelada = cx::banda(report::BandKind::ColumnHeader, "rlbCancelada", 30);
  cancelada.visible = P.ANFECancelada;
  cancelada.boxes = {cx::faixa(0, 3, pr::W, 24, pr::kCinzaEscuro, "+fundo"),
                     cx::rotulo("+rllCancelada", "NF-e CANCELADA", 0, 5, pr::W, FonteLivre(16, true), Align::Center)};
  pr::aposOCanhoto(cancelada);
  RLNFe.bands.push_back(cancelada);
  const report::Band* aviso = BandaDoRetrato("rlbAvisoContingencia");
  const report::Box* texto = DoRetrato("rllAvisoContingencia");
  const report::Box* entrada = DoRetrato("rllContingencia");
  report::Band av = cx::banda(report::BandKind::ColumnHeader, "rlbAvisoContingencia", 32);
  av.visible = aviso && aviso->visible;
  av.boxes = {
      cx::faixa(0, 0, pr::W, 18, pr::kCinzaEscuro, "+fundo"),
      cx::rotulo("+rllAvisoContingencia", texto ? texto->text : "", 0, 1, pr::W, FonteLivre(13, true), Align::Center),
      cx::rotulo("+rllContingencia", entrada ? entrada->text : "", 0, 19, pr::W, FonteLivre(9, false), Align::Center)};
  pr::aposOCanhoto(av);
  RLNFe.bands.push_back(av);
}

namespace paisagem_rl {

// Describes one item column for both the data and the row's boxes. coluna names the data set
// column. Where cresce is set the text wraps in a memo and may make the row taller; elsewhere it
// is cut to w, so an overlong value loses its end.
struct ColunaItem {
  const char* coluna;
  double x, w;
  Align a;
  bool cresce;
};

// The columns right of the description: the right caption panel starts at x 398.
const ColunaItem kColunasDireita[] = {
    {"NCM", 401, 42, Align::Center, false},      {"CST", 446, 22, Align::Center, false},
    {"CFOP", 470, 22, Align::Center, false},     {"UNIDADE", 494, 22, Align::Left, true},
    {"QUANTIDADE", 518, 50, Align::Right, true}, {"VALORUNIT", 570, 50, Align::Right, true},
    {"TOTAL", 622, 50, Align::Right, false},     {"DESCONTO", 674, 44, Align::Right, false},
    {"BCICMS", 721, 52, Align::Right, false},    {"VICMS", 775, 38, Align::Right, false},
    {"BCST", 815, 50, Align::Right, false},      {"VST", 867, 40, Align::Right, false},
    {"VIPI", 909, 38, Align::Right, false},      {"PICMS", 949, 22, Align::Right, false},
    {"PIPI", 973, 22, Align::Right, false}};
// The first divider, 398, is also the limit MontarItens uses: columns at or beyond it get the ">"
// mark and move right when the page widens. It also bounds the description's width. A change here
// has to reach those literals.
const double kDivisoresDireita[] = {398, 444, 468, 492, 516, 568, 620, 672, 719, 773, 813, 865, 907, 947, 971};

}  // namespace paisagem_rl

void TfrlDANFeRLPaisagem::MontarItens() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  using report::Align;
  using report::Box;
  const TNFe& nfe = *FNFe;
  const TOrvaNFeDANFeRL& comp = Componente();
  const double lc = P.ALarguraCodProd;
  const bool ean = P.AExibirEAN;
  bool totalLiquido = P.AImprimirTotalLiquido;
  // With discounts shown as a percentage, the two value columns go back to total and discount,
  // whatever the net-total setting says.
  if (P.AImprimirDescPorc) totalLiquido = false;
  // The description takes what the code and EAN columns leave before 398. With the default code
  // width of 54 the divider is at 56, and the description starts at 58 and is 337 wide. With EAN,
  // that column starts at 58, its divider is at 130, and the description starts at 132 with 263.
  // The floor of 10 keeps a width even for a very wide code column.
  const double divCodigo = lc + 2;
  const double xEan = divCodigo + 2, divEan = xEan + 70 + 2;
  const double xDesc = (ean ? divEan : divCodigo) + 2;
  const double wDesc = std::max(10.0, 398 - 3 - xDesc);

  // Captions.
  report::Band cab = cx::banda(report::BandKind::ColumnHeader, "rlbCabecalhoItens", 35);
  {
    std::vector<Box>& c = cab.boxes;
    c.push_back(cx::rotulo("rlbCabecalhoItensTitulo", "DADOS DO PRODUTO / SERVIÇOS", 0, 1, 400, FonteLivre(8, true)));
    constexpr double T = 12;  // the caption strip's top
    c.push_back(cx::faixa(1, T + 1, pr::W - 2, 21, pr::kCinza, "+fundo"));
    c.push_back(cx::moldura(0, T, pr::W, 23, "+moldura"));
    c.push_back(cx::vertical(divCodigo, T, 23));
    if (ean) c.push_back(cx::vertical(divEan, T, 23));
    // The divider at 971 covers only the lower half, because it separates ICMS from IPI beneath
    // the shared caption for the rates.
    for (double x : pr::kDivisoresDireita)
      c.push_back(x == 971 ? cx::vertical(x, T + 11, 12, ">div") : cx::vertical(x, T, 23, ">div"));
    c.push_back(cx::horizontal(947, T + 11, pr::W - 947, ">aliq"));
    const report::Font r = FonteRotulo();
    auto legenda = [&](const std::string& t, double x, double w, double y, const std::string& nome = ">cap",
                       const report::Font* f = nullptr) {
      c.push_back(cx::rotulo(nome, t, x, T + y, w, f ? *f : r, Align::Center));
    };
    auto duasLinhas = [&](const std::string& nome, const std::string& t, double x, double w) {
      c.push_back(cx::memo(nome, t, x, T + 3, w, 16, r, false, Align::Center));
    };
    // Wording and number of lines depend on the width separately. Below 91 the short caption goes
    // on two lines, as with the default 54; from 91 to 113 it fits on one; from 114 on the full
    // wording is used. The description caption follows the same scheme with its own limits.
    const std::string codigo = lc < 114 ? "CÓDIGO DO PROD. / SERV." : "CÓDIGO DO PRODUTO / SERVIÇO";
    if (lc < 91)
      duasLinhas("", codigo, 1, lc);
    else
      legenda(codigo, 1, lc, 3, "");
    if (ean) legenda("EAN", xEan, 70, 8, "");
    const std::string desc = wDesc < 73 ? "DESCR. PROD. / SERV." : "DESCRIÇÃO DO PRODUTO / SERVIÇO";
    if (wDesc < 129)
      duasLinhas("+desc", desc, xDesc, wDesc);
    else
      legenda(desc, xDesc, wDesc, 8, "+desc");
    legenda("NCM / SH", 399, 45, 8);
    // An issuer under Simples Nacional reports a CSOSN in place of the CST. The longer caption is
    // set one point smaller to fit the same 24 units.
    const bool simples = nfe.Emit.CRT == crtSimplesNacional;
    report::Font situacao = r;
    situacao.height = (simples ? 4 : 5) / cx::kPontosPorPixel;
    legenda(simples ? "CSOSN" : "CST", 444, 24, 8, ">cap", &situacao);
    legenda("CFOP", 468, 24, 8);
    legenda("UNID.", 492, 24, 8);
    legenda("QUANTIDADE", 516, 52, 8);
    auto duas = [&](const std::string& a, const std::string& b, double x, double w) {
      legenda(a, x, w, 3);
      legenda(b, x, w, 12);
    };
    duas("VALOR", "UNITÁRIO", 568, 52);
    duas("VALOR", totalLiquido ? "DESCONTO" : "TOTAL", 620, 52);
    duas(P.AImprimirDescPorc ? "PERC.(%)" : "VALOR", totalLiquido ? "LÍQUIDO" : "DESCONTO", 672, 47);
    duas("BASE", "CÁLC. ICMS", 719, 54);
    duas("VALOR", "I.C.M.S.", 773, 40);
    duas("BASE CALC", "ICMS S.T.", 813, 52);
    duas("VALOR", "ICMS S.T.", 865, 42);
    duas("VALOR", "I.P.I.", 907, 40);
    legenda("ALÍQUOTAS", 947, 50, 2);
    legenda("ICMS", 947, 24, 12);
    legenda("IPI", 971, 26, 12);
  }
  const bool temItens = nfe.Det.Count() > 0;
  // On page 1 the captions print as built. Later pages get the continuation title, or no caption
  // band at all when the document has no items. The count is captured by value, because the
  // handler runs after this method has returned.
  cab.beforePrint = [temItens](report::BandEvent& ev) {
    if (ev.page < 2) return;
    if (!temItens) {
      ev.print = false;
      return;
    }
    ev.band.height = 35;
    if (Box* t = ev.box("rlbCabecalhoItensTitulo")) t->text = "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS";
  };
  pr::aposOCanhoto(cab);
  RLNFe.bands.push_back(cab);

  // The rows' data.
  std::vector<pr::ColunaItem> colunas = {{"CODIGO", 1, lc, Align::Left, false}};
  if (ean) colunas.push_back({"EAN", xEan, 70, Align::Left, false});
  colunas.push_back({"DESCRICAO", xDesc, wDesc, Align::Left, true});
  for (const pr::ColunaItem& c : pr::kColunasDireita) colunas.push_back(c);
  const report::Font fItem = FonteLivre(8, false);  // the family chosen, at the design size
  report::DataSet itens;
  for (const pr::ColunaItem& c : colunas) itens.columns.push_back(c.coluna);
  itens.columns.push_back("INFAD");
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    fNumItem = i;
    const TDetCollectionItem& det = nfe.Det.Items(i);
    const TProd& p = det.Prod;
    std::string un = p.uCom, qt = comp.FormatQuantidade(p.qCom.toDouble(), true),
                vu = comp.FormatValorUnitario(p.vUnCom);
    // The taxable setting replaces all three commercial values. The combined setting shows both
    // sets only when the units differ; with equal units the commercial values stand alone.
    if (comp.ImprimirUnQtVlComercial == iuTributavel) {
      un = p.uTrib;
      qt = comp.FormatQuantidade(p.qTrib.toDouble(), true);
      vu = comp.FormatValorUnitario(p.vUnTrib);
    } else if (comp.ImprimirUnQtVlComercial == iuComercialETributavel && p.uCom != p.uTrib) {
      un = comp.ManterUnidades(p.uCom, p.uTrib);
      qt = comp.ManterQuantidades(p.qCom.toDouble(), p.qTrib.toDouble());
      vu = comp.ManterValoresUnitarios(p.vUnCom, p.vUnTrib);
    }
    // The two value columns change content with totalLiquido, though their data names stay TOTAL
    // and DESCONTO. For a product of 100 with a discount of 10, net mode puts 10 in TOTAL and 90
    // in DESCONTO; otherwise TOTAL holds 100 and DESCONTO the result of ManterDesPro. The captions
    // above switch on the same flag.
    const double vDesc = p.vDesc.toDouble(), vProd = p.vProd.toDouble();
    const TICMS& icms = det.Imposto.ICMS;
    const TIPI& ipi = *det.Imposto.IPI;
    std::vector<std::string> v = {p.cProd};
    if (ean) v.push_back(p.cEAN);
    std::vector<std::string> resto = {FRetrato->DescricaoDoItem(i),
                                      p.NCM,
                                      FRetrato->SituacaoTributariaDoItem(i),
                                      p.CFOP,
                                      un,
                                      qt,
                                      vu,
                                      totalLiquido ? pr::valor(vDesc) : pr::valor(vProd),
                                      totalLiquido ? pr::valor(vProd - vDesc) : pr::valor(ManterDesPro(vDesc, vProd)),
                                      pr::valor(icms.vBC),
                                      pr::valor(icms.vICMS),
                                      pr::valor(icms.vBCST),
                                      pr::valor(icms.vICMSST),
                                      pr::valor(ipi.vIPI),
                                      pr::valor(icms.pICMS),
                                      pr::valor(ipi.pIPI)};
    v.insert(v.end(), resto.begin(), resto.end());
    std::vector<Variant> linha;
    // Fixed columns are cut here with fItem, the same font their boxes use; with another font the
    // cut would not match the printed width. Growing columns keep their whole text and wrap.
    for (size_t k = 0; k < colunas.size(); ++k)
      linha.emplace_back(colunas[k].cresce ? v[k] : report::cutToWidth(fItem, v[k], colunas[k].w));
    linha.emplace_back(FRetrato->InfAdProdDoItem(i));
    itens.rows.push_back(std::move(linha));
  }
  FDados["itens"] = std::move(itens);

  // Smallest row height, one unit less for Courier New. The handler below raises it when a cell
  // wraps.
  const double alturaLinha = P.ANomeFonte == nfCourierNew ? 10 : 11;
  report::Band linhaItem = cx::banda(report::BandKind::Detail, "rlbItens", alturaLinha);
  linhaItem.dataSet = "itens";
  {
    std::vector<Box>& c = linhaItem.boxes;
    Box fundo = cx::faixa(0, 0, pr::W, alturaLinha, P.ACorDestaqueProdutos, "+FundoItem");
    fundo.visible = false;
    c.push_back(fundo);
    for (const pr::ColunaItem& col : colunas) {
      Box b;
      b.kind = col.cresce ? report::BoxKind::Memo : report::BoxKind::Field;
      const bool direita = col.x >= 398;
      const bool descricao = std::string(col.coluna) == "DESCRICAO";
      b.name = std::string(direita ? ">" : descricao ? "+" : "") + "txt" + col.coluna;
      b.column = col.coluna;
      b.left = col.x, b.top = 0, b.width = col.w, b.height = alturaLinha;
      b.grow = col.cresce;
      b.align = col.a;
      b.font = fItem;
      c.push_back(b);
    }
    c.push_back(cx::vertical(0, 0, alturaLinha, "divisor"));
    c.push_back(cx::vertical(divCodigo, 0, alturaLinha, "divisor"));
    if (ean) c.push_back(cx::vertical(divEan, 0, alturaLinha, "divisor"));
    for (double x : pr::kDivisoresDireita) c.push_back(cx::vertical(x, 0, alturaLinha, ">divisor"));
    c.push_back(cx::vertical(pr::W, 0, alturaLinha, ">divisor"));
    c.push_back(cx::horizontal(0, alturaLinha, pr::W, "+rliBaseItem"));
  }
  const bool alternar = P.AAlternaCoresProdutos;
  // The row takes the height of its tallest growing cell, rounded up: 21.3 becomes 22, and 9 stays
  // at the minimum. Dividers and background are stretched and the base line is moved to that
  // height on each record, because the previous one may have been taller. When alternation is on,
  // the background shows on odd record numbers.
  linhaItem.beforePrint = [alternar, alturaLinha](report::BandEvent& ev) {
    double alto = 0;
    for (const Box& b : ev.band.boxes)
      if (b.grow) alto = std::max(alto, b.top + ev.measuredHeight(b));
    const double h = std::max(alturaLinha, std::ceil(alto));
    ev.band.height = h;
    for (Box& b : ev.band.boxes) {
      // Removes the position mark, so "divisor" and ">divisor" are treated alike. Renaming one of
      // these boxes needs the same change here.
      const std::string n = b.name.empty() ? "" : (b.name[0] == '+' || b.name[0] == '>' ? b.name.substr(1) : b.name);
      if (n == "divisor") b.height = h;
      if (n == "rliBaseItem") b.top = h;
      if (n == "FundoItem") {
        b.height = h;
        b.visible = alternar && ev.record % 2 == 1;
      }
    }
  };
  pr::aposOCanhoto(linhaItem);
  RLNFe.bands.push_back(linhaItem);

  report::Band infAd = cx::banda(report::BandKind::Detail, "RLBandInfAd", 14);
  infAd.dataSet = "itens";
  {
    // Unlike the item cells, the item's own information takes the font setting.
    Box m = cx::memo("+rlmObsItem", "", 4, 1, pr::W - 6, 12, FonteLivre(8, false), true);
    m.column = "INFAD";
    infAd.boxes = {m, cx::vertical(0, 0, 14, "divisor"), cx::vertical(pr::W, 0, 14, ">divisor"),
                   cx::horizontal(0, 14, pr::W, "+rliBaseItem")};
  }
  fTamanhoBandInf = static_cast<int>(pr::W);
  infAd.visible = comp.ExibirBandInforAdicProduto;
  infAd.beforePrint = [](report::BandEvent& ev) {
    // Both detail bands read the same data set, so each item offers this one too; it is skipped
    // for items without additional information. ev.value takes the INFAD column that MontarItens
    // puts last in each row.
    ev.print = !ev.value("INFAD").toString().empty();
    if (!ev.print) return;
    const double h = std::max(14.0, std::ceil(1 + ev.measuredHeight(ev.band.boxes[0]) + 1));
    ev.band.height = h;
    // Lines are told apart by width: those of width 0 are the vertical sides and are stretched,
    // the others are horizontal and move down to the new base. One unit is kept above and below
    // the text.
    for (Box& b : ev.band.boxes) {
      if (b.kind == report::BoxKind::Line && b.width == 0) b.height = h;
      if (b.kind == report::BoxKind::Line && b.width > 0) b.top = h;
    }
  };
  pr::aposOCanhoto(infAd);
  RLNFe.bands.push_back(infAd);
}

// ---- continuation, ISSQN, additional data ----

void TfrlDANFeRLPaisagem::MontarContinuacao() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  report::Band b = cx::banda(report::BandKind::Summary, "rlbContinuacaoInformacoesComplementares", 41);
  // Prints only when the first-page box could not hold all lines.
  b.visible = !FContinuacao.empty();
  b.boxes.push_back(cx::rotulo("", "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES", 0, 1, 400, FonteLivre(8, true)));
  report::Font f;
  f.family = "Courier New";
  const double largura = 955;
  // The text was wrapped by counting characters, which gives equal widths only in a fixed-pitch
  // font. Courier New is therefore used whatever font is chosen, at a height where 204 characters
  // fit in 955.
  f.height = report::heightForColumns("Courier New", iLimiteCaracteresContinuacao, largura);
  std::string texto;
  for (const std::string& l : FContinuacao) texto += (texto.empty() ? "" : "\n") + l;
  report::Box m = cx::memo("+rlmContinuacaoDadosAdicionais", texto, 4, 16, largura, 1, f, true);
  m.wrap = false;  // wrapped by count already, at a size where every line fits
  b.boxes.push_back(m);
  b.boxes.push_back(cx::horizontal(0, 14, pr::W, "+topo"));
  b.boxes.push_back(cx::horizontal(0, 14, pr::W, "+base"));
  b.boxes.push_back(cx::vertical(0, 14, 1, "esquerda"));
  b.boxes.push_back(cx::vertical(pr::W, 14, 1, ">direita"));
  // Closes the frame around the measured text. A memo 60 high ends at 16 + 60 + 2 = 78, so the
  // sides become 64 high and the band 79; a short text keeps the band at 41. The boxes are fetched
  // by their full names and used without a null test, so the names must match those added above.
  b.beforePrint = [](report::BandEvent& ev) {
    report::Box* memo = ev.box("+rlmContinuacaoDadosAdicionais");
    const double fundo = memo->top + ev.measuredHeight(*memo) + 2;
    ev.box("+base")->top = fundo;
    ev.box("esquerda")->height = fundo - 14;
    ev.box(">direita")->height = fundo - 14;
    ev.band.height = std::max(41.0, fundo + 1);
  };
  pr::aposOCanhoto(b);
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLPaisagem::MontarISSQN() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  const TNFe& nfe = *FNFe;
  const TISSQNtot& s = nfe.Total.ISSQNtot;
  const double A = P.AAltLinhaComun;
  const report::Band* retrato = BandaDoRetrato("rlbISSQN");
  // Prints at the foot of page 1 only, and only if the portrait shows its own ISSQN band. The
  // contents start at 2, which leaves a small gap above the frame.
  report::Band b = cx::banda(report::BandKind::PageFooter, "rlbISSQN", A + 1 + 4);
  b.pages = report::PageRule::FirstOnly;
  b.visible = retrato && retrato->visible;
  std::vector<report::Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(cx::moldura(0, 2, pr::W, A + 1));
  pr::tituloDeLado(c, "ISSQN", "", 2, A + 1, FonteRotulo());
  for (double x : {273.0, 514.0, 756.0}) c.push_back(cx::vertical(x, 2, A + 1));
  cel.celula("rllISSQNInscricao", "INSCRIÇÃO MUNICIPAL", nfe.Emit.IM, 32, 273, 2, A);
  cel.celula("rllISSQNValorServicos", "VALOR TOTAL DOS SERVIÇOS", pr::valor(s.vServ), 273, 514, 2, A,
             report::Align::Right);
  cel.celula("rllISSQNBaseCalculo", "BASE DE CÁLCULO DO ISSQN", pr::valor(s.vBC), 514, 756, 2, A, report::Align::Right);
  cel.celula("rllISSQNValorISSQN", "VALOR DO ISSQN", pr::valor(s.vISS), 756, pr::W, 2, A, report::Align::Right);
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLPaisagem::MontarDadosAdicionais() {
  namespace cx = caixas;
  namespace pr = paisagem_rl;
  using report::Align;
  report::Font f;
  f.family = "Courier New";
  // Sized so that 142 fixed-pitch characters fit the width, the count LinhasDadosAdicionais
  // wrapped at. That is why the memo's own wrapping is turned off below.
  f.height = report::heightForColumns("Courier New", iLimiteCaracteresLinha, 706);
  // Room for every line the box takes: a shorter memo would drop the last ones.
  const double alturaMemo = std::max(92.0, std::ceil(report::lineHeight(f) * iLimiteLinhas) + 0.5);
  const double alturaMoldura = std::max(112.0, alturaMemo + 14);
  report::Band b = cx::banda(report::BandKind::PageFooter, "rlbDadosAdicionais", alturaMoldura + 16);
  b.pages = report::PageRule::FirstOnly;
  std::vector<report::Box>& c = b.boxes;
  const report::Font rotulo = FonteRotulo();
  c.push_back(cx::moldura(0, 2, pr::W, alturaMoldura));
  pr::tituloDeLado(c, "DADOS ADICIONAIS", "", 2, alturaMoldura, rotulo);
  c.push_back(cx::vertical(724, 2, alturaMoldura));
  c.push_back(cx::rotulo("", "INFORMAÇÕES COMPLEMENTARES", 35, 3, 689, rotulo));
  c.push_back(cx::rotulo("", "RESERVADO AO FISCO", 727, 3, 260, rotulo));
  std::string texto;
  for (const std::string& l : FDadosAdicionais) texto += (texto.empty() ? "" : "\n") + l;
  report::Box m = cx::memo("rlmDadosAdicionais", texto, 36, 13, 706, alturaMemo, f, false);
  m.wrap = false;
  c.push_back(m);
  // The portrait decides whether the test-environment notice shows, while its wording and size are
  // set here for the full width.
  const report::Box* homolog = DoRetrato("rllHomologacao");
  report::Box h = cx::rotulo("rllHomologacao", "AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL", 0, 45, pr::W,
                             FonteLivre(19, true), Align::Center);
  h.visible = homolog && homolog->visible;
  c.push_back(h);
  // Takes both the text and the visibility from the portrait, so the two layouts print the same
  // user line.
  const report::Box* usuario = DoRetrato("rllUsuario");
  report::Font pe = FonteLivre(7, false);
  report::Box u = cx::rotulo("rllUsuario", usuario ? usuario->text : "", 0, alturaMoldura + 4, 500, pe);
  u.visible = usuario && usuario->visible;
  c.push_back(u);
  report::Box sistema = cx::rotulo("rllSistema", P.ASistema, 500, alturaMoldura + 4, pr::W - 500, pe, Align::Right);
  sistema.visible = !P.ASistema.empty();
  c.push_back(sistema);
  RLNFe.bands.push_back(b);
}

}  // namespace talvora::fiscal
