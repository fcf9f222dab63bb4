/*
 * Builds the portrait A4 DANFE as a list of report bands. MontarRelatorio drives it: it sets the
 * page and the line limits, splits the additional information, then calls the section builders in
 * print order, and these append bands of boxes to RLNFe.bands. Whatever depends on measured text
 * is left to beforePrint callbacks, which find their boxes by name or index. Item rows travel
 * through FDados["itens"], the contingency notice through FAvisos, and the wrapped texts through
 * FDadosAdicionais and FContinuacao, so each producer must run before its consumer. Positions are
 * pixels at 96 to the inch; font settings in points are converted by Fonte.
 */
#include "fiscal/issue/layouts/frl_danfe_rl_retrato.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/document/conversao.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/formatacao.h"
#include "fiscal/document/nfe.h"
#include "fiscal/issue/layouts/danfe_caixas.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/datetime.h"
#include "platform/report/barcode.h"
#include "platform/report/report_engine.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace {

using report::Align;
using report::Band;
using report::BandKind;
using report::Box;
using report::BoxKind;
using report::VAlign;

// Box roles: they decide the font each box gets from the settings.
enum Tag {
  // Has no case of its own in Fonte and so gets the default 7 pixels, yet it is named in the
  // Courier New branch, where it loses one point like the values do.
  kLinha = 0,
  kCanhoto = 1,
  kNomeEmitente = 4,
  kRotulo = 10,
  // The one role that ignores the family chosen in the settings: its lines are wrapped by
  // character count, which holds only in a fixed-width face.
  kMemoCourier = 20,
  kTitulo = 30,
  kDado = 703,
  kConsulta = 704,
  kItem = 705,
  kEndereco = 9000,
  // Callers take the family from Fonte and then set height and weight themselves, so the 7 pixels
  // Fonte returns for this role are just a starting value.
  kLivre = 9001,  // a design size of its own (DANFE box, notices)
};

// The right edge of the frames, and the last column boundary of the framed rows. Changing it alone
// is not enough: the inner dividers are absolute positions, such as 647 or 714, and do not scale
// with it.
constexpr double W = 740;  // frames
constexpr double kLarguraBanda = 742;
constexpr uint32_t kCinza = 0xDDDDDD;  // 14540253
constexpr uint32_t kCinzaEscuro = 0xC0C0C0;
// At 96 pixels to the inch a pixel is 0.75 point, so dividing points by this gives pixels: 9
// points / 0.75 = 12 pixels. One point is therefore 1.33 pixels wherever a font is made a point
// smaller.
constexpr double kPontosPorPixel = 0.75;

// A line is a box with one side zero: height 0 draws it across, width 0 draws it down. The
// callbacks rely on this when they stretch a divider by setting its height, or turn a horizontal
// line into a vertical one.
Box linha(double x, double y, double w, double h, double pen = 1) {
  Box b;
  b.kind = BoxKind::Line;
  b.left = x;
  b.top = y;
  b.width = w;
  b.height = h;
  b.pen = pen;
  return b;
}
Box horizontal(double x, double y, double w, std::string nome = "") {
  Box b = linha(x, y, w, 0);
  b.name = std::move(nome);
  return b;
}
Box vertical(double x, double y, double h, std::string nome = "") {
  Box b = linha(x, y, 0, h);
  b.name = std::move(nome);
  return b;
}
Box moldura(double x, double y, double w, double h, std::string nome = "") {
  Box b;
  b.kind = BoxKind::Frame;
  b.name = std::move(nome);
  b.left = x;
  b.top = y;
  b.width = w;
  b.height = h;
  return b;
}
Box faixa(double x, double y, double w, double h, uint32_t cor) {
  Box b;
  b.kind = BoxKind::Strip;
  b.left = x;
  b.top = y;
  b.width = w;
  b.height = h;
  b.background = cor;
  return b;
}

// The text cut at the last character that still fits the width: a value never
// runs into the box beside it.
std::string cortarNaLargura(const report::Font& f, const std::string& texto, double largura) {
  // The 0.01 of tolerance keeps rounding in the measured width from cutting a text that fits
  // exactly. The same tolerance is used in the search below, so both tests agree.
  if (texto.empty() || report::textWidth(f, texto) <= largura + 0.01) return texto;
  // The cut is made on code points, not bytes, so an accented letter such as "Ç", two bytes in
  // UTF-8, is kept or dropped whole.
  std::u32string s = utf8Decode(texto);
  size_t lo = 0, hi = s.size();
  // Binary search for the longest prefix that fits: lo is a length known to fit, or 0, and lengths
  // above hi are ruled out. Rounding the middle up is what ends the loop: with lo = 4 and hi = 5
  // it tries 5, while rounding down would try 4 again and again. If not even one character fits,
  // the result is the empty string.
  while (lo < hi) {
    const size_t meio = (lo + hi + 1) / 2;
    if (report::textWidth(f, utf8Encode(s.substr(0, meio))) <= largura + 0.01)
      lo = meio;
    else
      hi = meio - 1;
  }
  return utf8Encode(s.substr(0, lo));
}

// The largest Courier height at which the count of characters fits the width:
// the lines were wrapped by count, so the memo must not wrap them again.
double alturaCourierPara(int caracteres, double largura) {
  static std::map<std::pair<int, int>, double> cache;
  // The width goes into the key in hundredths of a pixel, so the key compares as an integer: 129
  // characters in 673 pixels are stored under (129, 67300). Searching costs one text measurement
  // for each 0.05 pixel step, which is why the result is kept.
  const auto chave = std::make_pair(caracteres, static_cast<int>(largura * 100));
  auto it = cache.find(chave);
  if (it != cache.end()) return it->second;
  report::Font f;
  f.family = "Courier New";
  double h = 9;
  // In a fixed-width face each character advances by the same amount, so a run of "W" stands for
  // any line of that count. At least one character is measured, even for a count of zero or less.
  const std::string amostra(static_cast<size_t>(std::max(1, caracteres)), 'W');
  while (h > 1 && report::textWidth(f, amostra) > largura) {
    h -= 0.05;
    f.height = h;
  }
  cache.emplace(chave, h);
  return h;
}

// A date of 0 means that none was given and prints as blank; without the test it would come out as
// the zero day of TDateTime.
std::string data(TDateTime d) { return d == 0 ? "" : DateToStr(d); }
std::string dataHora(TDateTime d) { return d == 0 ? "" : DateTimeToStr(d); }
std::string valor(Currency c) { return FormatarComVirgula(c.toDouble()); }
std::string valor(double d) { return FormatarComVirgula(d); }
std::string semPontoVirgula(const std::string& s) { return replaceAll(s, ";", ""); }

}  // namespace

// Cells of a framed row: a caption at the top and its value ending on the row's bottom line.
struct TfrlDANFeRLRetrato::Celulas {
  // Both members are references: the helper writes straight into the band's own box vector and
  // reads fonts from the form. It must be used while that band is still the local variable,
  // because RLNFe.bands receives a copy.
  const TfrlDANFeRLRetrato& f;
  std::vector<Box>& caixas;

  // Adds exactly two boxes, the caption first and the value last. MontarEmitente hides the pair
  // through the last two elements and MontarTransportador refits the value through back(), so this
  // order and count must stay. In a cell from 522 to 647 the caption starts at 525 and may take
  // 121 pixels before it is cut.
  void celula(const std::string& nome, const std::string& rotulo, const std::string& texto, double x0, double x1,
              double topo, double altura, Align a = Align::Left) const {
    Box r;
    r.kind = BoxKind::Label;
    r.name = nome + "_Descricao";
    r.text = rotulo;
    r.font = f.Fonte(kRotulo);
    r.left = x0 + 3;
    r.top = topo + 1;
    r.width = std::max(0.0, x1 - x0 - 4);
    r.height = report::lineHeight(r.font);
    r.text = cortarNaLargura(r.font, rotulo, r.width);
    caixas.push_back(r);
    caixas.push_back(dado(nome, texto, x0, x1, topo + altura, a));
  }

  // A value whose box ends at `base`.
  Box dado(const std::string& nome, const std::string& texto, double x0, double x1, double base, Align a) const {
    // The box is placed from its bottom: top is base minus the height of a value line. A taller
    // row therefore opens space between caption and value and leaves the value on the line.
    // MontarTransportador calls this directly for further volumes, which have no caption.
    Box v;
    v.kind = BoxKind::Label;
    v.name = nome;
    v.font = f.Fonte(kDado);
    v.align = a;
    v.height = f.AlturaDado();
    v.top = base - v.height;
    // Figures end 10 pixels before the next divider: between 429 and 573 the box runs from 436 to
    // 563, 127 wide. Other alignments keep 3 pixels on each side, and left-aligned text gives up
    // vAuxDiferencaPDF pixels more. A cell too narrow for its margins gets width 0, not a negative
    // one.
    if (a == Align::Right) {
      v.left = x0 + 7;
      v.width = std::max(0.0, x1 - 10 - v.left);
    } else {
      v.left = x0 + 3;
      v.width = std::max(0.0, x1 - x0 - 6 - (a == Align::Left ? f.vAuxDiferencaPDF : 0));
    }
    v.text = cortarNaLargura(v.font, texto, v.width);
    return v;
  }
};

TfrlDANFeRLRetrato::TfrlDANFeRLRetrato() {
  // MontarRelatorio sets the three limits to these same values again, so a limit changed between
  // construction and assembly does not last. iLinhasUtilizadas gets its real value in
  // DividirDadosAdicionais.
  iLimiteLinhas = 10;
  iLinhasUtilizadas = 0;
  iLimiteCaracteresLinha = 81;
  iLimiteCaracteresContinuacao = 129;
}

// Turns a box role into a font: the first switch sets size and weight, the second the family from
// the settings. Sizes that come from the settings are points and are divided by kPontosPorPixel;
// literal sizes are pixels already.
report::Font TfrlDANFeRLRetrato::Fonte(int ATag) const {
  report::Font f;
  f.family = "Arial";
  const TOrvaNFeDANFeRL& c = Componente();
  switch (ATag) {
    case kRotulo: f.height = 7; break;
    case kTitulo: f.height = 8, f.bold = true; break;
    case kDado:
      // A form with no printer keeps the design's 11 pixels.
      f.height = FOwner ? c.TamanhoFonte_DemaisCampos / kPontosPorPixel : 11;
      f.bold = P.ANegrito;
      break;
    case kConsulta: f.height = 9; break;
    case kItem: f.height = 8; break;  // the item cells in the family chosen, at their design size
    case kNomeEmitente:
      f.height = P.ATamanhoFonte_RazaoSocial / kPontosPorPixel;
      f.bold = true;
      break;
    case kEndereco:
      // A configured size below 1 counts as not set and becomes 7 points, which is 9.33 pixels.
      f.height = (c.TamanhoFonteEndereco >= 1 ? c.TamanhoFonteEndereco : 7) / kPontosPorPixel;
      f.bold = true;
      break;
    // Returns before the family switch, so that Times New Roman or Arial cannot replace the
    // fixed-width face the wrapped lines need.
    case kMemoCourier: f.family = "Courier New", f.height = 9; return f;
    default: f.height = 7; break;
  }
  switch (P.ANomeFonte) {
    case nfTimesNewRoman: f.family = "Times New Roman"; break;
    case nfCourierNew:
      f.family = "Courier New";
      // These three roles drop one point in Courier New, whose characters are wide: a value set at
      // 10 points goes from 13.33 to 12 pixels. The other roles keep their size.
      if (ATag == kLinha || ATag == kDado || ATag == kConsulta) f.height -= 1 / kPontosPorPixel;
      break;
    case nfArial: f.family = "Arial"; break;
  }
  return f;
}

// Rounded up to whole pixels because it is also the step between volume lines in
// MontarTransportador: the value boxes and the frame grow by the same number there.
double TfrlDANFeRLRetrato::AlturaDado() const { return std::ceil(report::lineHeight(Fonte(kDado))); }

namespace {

// Height and cut both come from the font passed in, so the font must be final before the call.
// Whoever changes the font afterwards has to set the height again, and a text that must stay whole
// has to be assigned after the call.
Box rotuloLivre(std::string nome, const std::string& texto, double x, double y, double w, report::Font f,
                Align a = Align::Left) {
  Box b;
  b.kind = BoxKind::Label;
  b.name = std::move(nome);
  b.font = f;
  b.left = x;
  b.top = y;
  b.width = w;
  b.height = report::lineHeight(f);
  b.align = a;
  b.text = cortarNaLargura(f, texto, w);
  return b;
}

Band banda(BandKind tipo, std::string nome, double altura) {
  Band b;
  b.kind = tipo;
  b.name = std::move(nome);
  b.height = altura;
  return b;
}

}  // namespace

// The order of the calls is the order of the bands on paper, and some calls feed later ones:
// MontarEmitente leaves the contingency notice for MontarAvisos, and the stub goes first or last
// depending on APosCanhoto. The sections read FNFe, so it must point to a document.
void TfrlDANFeRLRetrato::MontarRelatorio() {
  const TNFe& nfe = *FNFe;
  q = 0;
  iLimiteLinhas = 10;
  iLimiteCaracteresLinha = 81;
  iLimiteCaracteresContinuacao = 129;
  // Must be set before MontarItens, because the item descriptions and details are joined with this
  // separator as the rows are built.
  sQuebraLinha = QuebraLinha();
  RLNFe.page = report::PageSetup::a4();
  // The page margins are millimetres, as the 297 in the watermark calculation shows, and the
  // settings are a tenth of that scale: 0.8 becomes 8.
  RLNFe.page.marginTop = P.AMargemSuperior * 10;
  RLNFe.page.marginBottom = P.AMargemInferior * 10;
  RLNFe.page.marginLeft = P.AMargemEsquerda * 10;
  RLNFe.page.marginRight = P.AMargemDireita * 10;
  // Drops the three characters "NFe" in front of the 44-digit access key, so the job title is the
  // bare key. An ID of three characters or fewer gives an empty title, and substr is not called
  // beyond the end.
  RLNFe.title = nfe.infNFe.ID.size() > 3 ? nfe.infNFe.ID.substr(3, 44) : "";
  // Has to come before the sections: MontarContinuacao decides from FContinuacao whether its band
  // shows, and MontarDadosAdicionais prints FDadosAdicionais.
  DividirDadosAdicionais();

  FAvisos.clear();
  const bool rodape = P.APosCanhoto == prRodape;
  // At the top the stub is the first header band; at the foot it is appended after the additional
  // data, so that it ends the page.
  if (!rodape) MontarCanhoto(RLNFe.bands, false);
  MontarEmitente();
  MontarDestinatario();
  if (!trim(nfe.Entrega.xLgr).empty()) MontarLocal(true);
  if (!trim(nfe.Retirada.xLgr).empty()) MontarLocal(false);
  MontarFaturaReal();
  MontarDuplicatas();
  MontarImposto();
  MontarTransportador();
  MontarAvisos();
  MontarItens();
  MontarContinuacao();
  MontarISSQN();
  MontarDadosAdicionais();
  if (rodape) MontarCanhoto(RLNFe.bands, true);
  iQuantItens = nfe.Det.Count();

  // The watermark sits in the middle of the first page's item area, and high on the others.
  if (!P.AMarcaDagua.empty() && std::filesystem::is_regular_file(P.AMarcaDagua)) {
    Box m;
    m.kind = BoxKind::Image;
    m.name = "rliMarcaDagua1";
    m.imageFile = P.AMarcaDagua;
    m.width = 327;
    m.height = 234;
    m.left = (kLarguraBanda - m.width) / 2;
    double topoItens = 0, rodapes = 0;
    // Adds up what stands above the items and what stands below them on the first page, skipping
    // hidden bands. The item caption band counts as 0, so its height is part of the area the
    // picture is centred in.
    for (const Band& b : RLNFe.bands) {
      if (!b.visible) continue;
      if (b.kind == BandKind::PageHeader || b.kind == BandKind::Title || b.kind == BandKind::ColumnHeader)
        topoItens += b.kind == BandKind::ColumnHeader && b.name == "rlbCabecalhoItens" ? 0 : b.height;
      if (b.kind == BandKind::PageFooter) rodapes += b.height;
    }
    // The printable height in pixels. With 8 mm at top and bottom it is 281 * 96 / 25.4 = 1062.05.
    // If 500 pixels stand above the items and 169 below, the item area ends at 893.05 and the
    // picture's top is 500 + 196 - 117 = 579.
    const double util = (297 - RLNFe.page.marginTop - RLNFe.page.marginBottom) * 96 / 25.4;
    const double topoDados = util - rodapes;
    m.top = topoItens + std::floor((topoDados - topoItens) / 2) - std::floor(m.height / 2);
    RLNFe.watermark = m;
    // Later pages lack the first-page bands, so the position worked out above does not suit them
    // and a fixed one is used. The callback reaches the watermark through the event and captures
    // nothing from the form.
    RLNFe.beforePage = [](report::PageEvent& ev) {
      if (ev.page >= 2 && ev.report.watermark) ev.report.watermark->top = 300;
    };
  }
}

// ---- receipt stub ----

void TfrlDANFeRLRetrato::MontarCanhoto(std::vector<Band>& AOnde, bool ARodape) {
  const TNFe& nfe = *FNFe;
  const bool continuo = P.AFormularioContinuo;
  Band canhoto = banda(ARodape ? BandKind::PageFooter : BandKind::PageHeader, "rlbReciboHeader", 57);
  canhoto.pages = report::PageRule::FirstOnly;
  std::vector<Box>& c = canhoto.boxes;
  const report::Font rotulo = Fonte(kRotulo);
  // The default fills in just when no text was set before. The "%s" is replaced by the issuer's
  // name at print assembly, so FRecebemoDe itself keeps the placeholder and serves the next
  // document too.
  if (FRecebemoDe.empty())
    FRecebemoDe = "RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADA AO LADO";
  // Height of the line under the receipt text. The summary is printed at 13, so with it the line
  // moves from 15 down to 25, and the date and signature captions, placed at interna + 3, move
  // along.
  const double interna = P.AResumoCanhoto ? 25 : 15;
  if (!continuo) {
    c.push_back(moldura(0, 0, W, 57, "rliCanhoto"));
    c.push_back(vertical(602, 0, 57, "rliCanhoto1"));
    c.push_back(horizontal(0, interna, 602, "rliCanhoto2"));
    c.push_back(vertical(102, interna, 57 - interna, "rliCanhoto3"));
    c.push_back(rotuloLivre("rllRecebemosDe", replaceAll(FRecebemoDe, "%s", nfe.Emit.xNome), 3, 3, 596, rotulo));
    c.push_back(rotuloLivre("rllDataRecebimento", "DATA DE RECEBIMENTO", 3, interna + 3, 96, rotulo));
    c.push_back(
        rotuloLivre("rllIdentificacao", "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", 105, interna + 3, 494, rotulo));
    c.push_back(rotuloLivre("rllNFe", "NF-e", 602, 3, 138, Fonte(kLivre), Align::Center));
    // The label was made with the 7-pixel font, so its height has to be computed again after the
    // size is raised to 15; otherwise the box would be too low for its text.
    c.back().font.height = 15;
    c.back().height = report::lineHeight(c.back().font);
  }
  if (P.AResumoCanhoto && !continuo) {
    const std::string resumo = !P.AResumoCanhoto_Texto.empty()
                                   ? P.AResumoCanhoto_Texto
                                   : "EMISSÃO: " + data(nfe.Ide.dEmi) + "  -  " + "DEST. / REM.: " + nfe.Dest.xNome +
                                         "  -  " + "VALOR TOTAL: R$ " + valor(nfe.Total.ICMSTot.vNF);
    c.push_back(rotuloLivre("rllResumo", resumo, 3, 13, 596, rotulo));
  }
  report::Font numero = Fonte(kLivre);
  numero.height = caixas::kNumeroDANFE;
  numero.bold = true;
  c.push_back(rotuloLivre("rllNumNF0", "Nº " + PreencherZeros(nfe.Ide.nNF, 9), 602, 21, 138, numero, Align::Center));
  c.push_back(
      rotuloLivre("rllSERIE0", "SÉRIE " + PreencherZeros(nfe.Ide.serie, 3), 602, 37, 138, numero, Align::Center));
  Band divisao = banda(canhoto.kind, "rlbDivisaoRecibo", 16);
  divisao.pages = report::PageRule::FirstOnly;
  if (!continuo) {
    Box corte = horizontal(0, 8, W);
    corte.dotted = true;
    corte.name = "rliDivisao";
    divisao.boxes.push_back(corte);
  }
  // The cut line has to lie between the stub and the rest of the page: below a stub at the top,
  // above a stub at the foot.
  if (ARodape) {
    AOnde.push_back(divisao);
    AOnde.push_back(canhoto);
  } else {
    AOnde.push_back(canhoto);
    AOnde.push_back(divisao);
  }
}

// ---- issuer, DANFE box, key and protocol ----

void TfrlDANFeRLRetrato::MontarEmitente() {
  const TNFe& nfe = *FNFe;
  const double A = P.AAltLinhaComun;
  const bool continuo = P.AFormularioContinuo;
  // The boxes take 117 pixels, then come a gap of 2 and two rows of height A with a closing line.
  // With A = 30 the frame of the rows runs from 119 to 180, which is the band's height before any
  // status strip.
  Band b = banda(BandKind::PageHeader, "rlbEmitente", 117 + 2 + 2 * A + 1);
  std::vector<Box>& c = b.boxes;
  const Celulas cel{*this, c};
  const report::Font rotulo = Fonte(kRotulo);

  // Issuer box.
  const bool temLogo = !P.ALogo.empty();
  Box logo;
  logo.kind = BoxKind::Image;
  logo.name = "rliLogo";
  logo.left = 8, logo.top = 48, logo.width = 67, logo.height = 63;
  if (temLogo) {
    if (std::filesystem::is_regular_file(P.ALogo))
      logo.imageFile = P.ALogo;
    else
      logo.imageBytes = P.ALogo;  // not a picture: the engine leaves the box empty
  }
  logo.visible = temLogo && !continuo;
  Box nome;
  nome.kind = BoxKind::Memo;
  nome.name = "rlmEmitente";
  // One pixel is enough here because the memo grows with its text; the real height is known when
  // the band is printed and is then used to place the address.
  nome.left = 8, nome.top = 18, nome.width = 258, nome.height = 1;
  nome.grow = true;
  nome.align = Align::Center;
  nome.font = Fonte(kNomeEmitente);
  nome.text = Componente().ManterNomeImpresso(nfe.Emit.xNome, nfe.Emit.xFant);
  const TenderEmit& e = nfe.Emit.EnderEmit;
  // Parts that may be missing bring their own separators, so nothing is left dangling: a number of
  // "0" drops the ", " as well, and fax, site and e-mail add their text just when filled.
  std::string endereco = trim(e.xLgr) + (e.nro != "0" ? ", " + e.nro : "") + " " +
                         (!e.xCpl.empty() ? trim(e.xCpl) : "") + " - " + trim(e.xBairro) +
                         " - CEP:" + FormatarCEP(e.CEP) + " - " + e.xMun + " - " + e.UF;
  endereco += "\nTEL: " + FormatarFone(e.fone) + (!P.AFax.empty() ? " - FAX: " + FormatarFone(P.AFax) : "");
  if (!P.ASite.empty()) endereco += "\n" + P.ASite;
  if (!P.AEmail.empty()) endereco += "\n" + P.AEmail;
  Box ender;
  ender.kind = BoxKind::Memo;
  ender.name = "rlmEndereco";
  ender.left = temLogo ? 80 : 8;
  ender.width = temLogo ? 185 : 258;
  ender.font = Fonte(kEndereco);
  ender.align = Align::Center;
  ender.text = endereco;
  // The two logo settings are applied in this order on purpose: with both on, the expanded logo
  // overwrites the position set for a logo on top and hides name and address.
  if (P.ALogoemCima) {
    logo.left = 8, logo.top = 16, logo.width = 258, logo.height = 42;
    nome.left = 8, nome.top = 58, nome.width = 255, nome.height = 28, nome.grow = false;
    ender.left = 8, ender.top = 80, ender.width = 255, ender.height = 25;
  }
  if (P.AExpandirLogoMarca) {
    nome.visible = ender.visible = false;
    logo.left = 2, logo.top = 14, logo.width = 268, logo.height = 101;
    logo.stretch = true;
  }
  if (continuo) nome.visible = ender.visible = false;
  if (!continuo) {
    c.push_back(moldura(0, 0, 273, 117, "rliEmitente"));
    c.push_back(rotuloLivre("rllIdentificacaoEmitente", "IDENTIFICAÇÃO DO EMITENTE", 3, 2, 267, rotulo, Align::Center));
  }
  c.push_back(logo);
  c.push_back(nome);
  c.push_back(ender);

  // DANFE box.
  auto livre = [&](double altura, bool negrito) {
    report::Font f = Fonte(kLivre);
    f.height = altura;
    f.bold = negrito;
    return f;
  };
  if (!continuo) {
    c.push_back(rotuloLivre("rllDANFE", "DANFE", 276, 1, 150, livre(19, true), Align::Center));
    c.push_back(rotuloLivre("rllDocumento1", "DOCUMENTO AUXILIAR DA", 276, 24, 150, livre(9, true), Align::Center));
    c.push_back(rotuloLivre("rllDocumento2", "NOTA FISCAL ELETRÔNICA", 276, 35, 150, livre(9, true), Align::Center));
    c.push_back(rotuloLivre("rllTipoEntrada", "0 - ENTRADA", 284, 50, 90, livre(8, false)));
    c.push_back(rotuloLivre("rllTipoSaida", "1 - SAÍDA", 284, 62, 90, livre(8, false)));
    c.push_back(moldura(385, 50, 25, 25, "rliTipoEntrada"));
  }
  c.push_back(rotuloLivre("rllEntradaSaida", TipoNFeToStr(nfe.Ide.tpNF), 385, 53, 25, livre(16, true), Align::Center));
  // Number, series and sheet in bold, never below the 10 points the DANFE asks of them.
  c.push_back(rotuloLivre("rllNumNF1", "Nº " + PreencherZeros(nfe.Ide.nNF, 9), 276, 74, 150, livre(caixas::kNumeroDANFE, true),
                          Align::Center));
  c.push_back(rotuloLivre("rllSERIE1", "SÉRIE " + PreencherZeros(nfe.Ide.serie, 3), 276, 88, 150,
                          livre(caixas::kNumeroDANFE, true), Align::Center));
  {
    Box fl = rotuloLivre("rllPageNumber", "FL. {page}/{pages}", 276, 102, 150, livre(caixas::kNumeroDANFE, true), Align::Center);
    // Assigned again because rotuloLivre may have cut the text: the placeholders are longer than
    // the numbers that replace them, and a shortened "{pages}" would no longer be recognised.
    fl.text = "FL. {page}/{pages}";  // page numbers are filled in once the job is laid out
    c.push_back(fl);
  }

  // Access-key box.
  const std::string chave = ApenasDigitos(nfe.infNFe.ID);
  if (!continuo) {
    c.push_back(moldura(429, 0, 311, 117, "rliChave"));
    c.push_back(horizontal(429, 48, 311, "rliChave1"));
    c.push_back(horizontal(429, 78, 311, "rliChave2"));
    c.push_back(rotuloLivre("rllChaveAcesso", "CHAVE DE ACESSO", 432, 50, 305, rotulo));
  }
  // Status of the document. The key's bar code fills the top of the access-key
  // box, so the status of a DANFE that is not authorised goes on a strip of its
  // own below the header's rows, where nothing covers it.
  std::string status;
  bool mostrarProtocolo = true;
  const int cStat = nfe.procNFe.cStat;
  const TfscTipoEmissao tpEmis = nfe.Ide.tpEmis;
  bool mostrarStatus = true;
  // The first matching branch wins: the cancelled setting comes before whatever code the document
  // carries, and 100 shows no status at all. Codes without a branch print the reason text
  // received. mostrarProtocolo is a first answer here, since the contingency cases below can turn
  // it back on.
  if (P.ANFECancelada) {
    status = "NF-e CANCELADA";
  } else if (cStat < 1 && (tpEmis == teNormal || tpEmis == teSCAN)) {
    status = "NF-E NÃO ENVIADA PARA SEFAZ";
    mostrarProtocolo = false;
  } else if (cStat == 100) {
    mostrarStatus = false;
  } else if (cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155) {
    status = "NF-e CANCELADA";
  } else if (cStat == 110 || cStat == 205 || cStat == 301 || cStat == 302) {
    status = "NF-e DENEGADA";
  } else {
    status = nfe.procNFe.xMotivo;
    mostrarProtocolo = false;
  }
  Box barras;
  barras.kind = BoxKind::Code128;
  barras.name = "rlbCodigoBarras";
  barras.text = chave;
  // The bars take the access-key box's whole width inside its frame, with the
  // quiet zone a scanner needs on each side: at the 132 pixels of old a bar
  // was 0.13 mm, thinner than a 300 dpi printer draws and a scanner reads.
  barras.left = 430, barras.top = 5, barras.width = 309, barras.height = 40;
  barras.quietZone = report::kCode128QuietZone;
  barras.visible = !chave.empty();
  c.push_back(barras);
  {
    report::Font f = Fonte(kDado);
    f.bold = true;
    if (P.ANomeFonte == nfCourierNew) f.height -= 1 / kPontosPorPixel;
    Box k = rotuloLivre("rllChave", "", 439, 61, 291, f, Align::Center);
    // Set after the call with an empty text, so the key is not cut at the box width: all of its
    // digits must be readable, and the font shrinks instead. In Courier New this font has lost a
    // second point by now, so 10 points become 13.33, 12 and then 10.67 pixels.
    k.text = FormatarChaveEmGrupos(chave);
    k.fitFloor = 1;  // a point smaller at a time until it keeps 10 pixels inside the box
    c.push_back(k);
  }
  std::vector<std::string> consulta = {"Consulta de autenticidade no portal nacional da NF-e",
                                       "www.nfe.fazenda.gov.br/portal", "ou no site da Sefaz Autorizadora"};
  bool consultas[3] = {false, false, false};
  // A copy of the first bar code, keeping its kind and quiet zone, moved to the lower part of the
  // key box. That is also where the consultation lines go; the switch below turns on one or the
  // other, never both.
  Box barrasFS = barras;
  barrasFS.name = "rlbCodigoBarrasFS";
  barrasFS.left = 430, barrasFS.top = 81, barrasFS.width = 309, barrasFS.height = 33;
  barrasFS.visible = false;

  // Block step: protocol box and contingency.
  std::string legenda = "PROTOCOLO DE AUTORIZAÇÃO DE USO";
  std::string protocolo;
  const std::string protocoloDoc =
      nfe.procNFe.nProt + " " + (nfe.procNFe.dhRecbto == 0 ? "" : DateTimeToStr(nfe.procNFe.dhRecbto));
  // A first answer for the notice band: any emission type other than normal shows it. The DPEC
  // case decides again, from whether a protocol has arrived.
  bool aviso = tpEmis != teNormal;
  std::string textoAviso = "DANFE em Contingência - Impresso em decorrência de problemas técnicos";
  switch (tpEmis) {
    case teContingencia:
    case teFSDA: {
      // The second bar code takes the place of the consultation lines, and the protocol cell shows
      // the same contingency data in groups of digits. The protocol of an authorised note then has
      // no place here and is printed by LinhasDadosAdicionais.
      legenda = "DADOS DA NF-E";
      TOrvaNFe* orva = Componente().OrvaNFe();
      // Without a component to ask, a temporary TOrvaNFe computes the key, so the form can also be
      // assembled on its own.
      const std::string chaveFS = orva ? orva->GerarChaveContingencia(nfe) : TOrvaNFe().GerarChaveContingencia(nfe);
      barrasFS.text = chaveFS;
      barrasFS.visible = true;
      protocolo = FormatarChaveEmGrupos(chaveFS);
      mostrarProtocolo = true;
      break;
    }
    case teDPEC:
      consultas[0] = consultas[1] = true;
      // Once a protocol is present the note prints like an ordinary one, with its protocol and no
      // notice. Without it, the cell changes its caption and shows the registration number from
      // the settings.
      aviso = trim(nfe.procNFe.nProt).empty();
      if (aviso) {
        textoAviso = "DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil";
        legenda = "NÚMERO DE REGISTRO DO EPEC";
        protocolo = P.AProtocoloNFe;
        mostrarProtocolo = true;
      } else {
        protocolo = protocoloDoc;
      }
      break;
    case teNormal:
    case teSCAN:
    case teSVCAN:
    case teSVCRS:
    case teSVCSP:
      // The three lines appear after an answer with a status code above 0. A protocol given in the
      // settings takes precedence over the one in the document.
      consultas[0] = consultas[1] = consultas[2] = cStat > 0;
      protocolo = !P.AProtocoloNFe.empty() ? P.AProtocoloNFe : protocoloDoc;
      break;
    default: break;
  }
  // Names the labels rllDadosVariaveis1a to 1c and places them at 80, 91.5 and 103. Lines not
  // wanted are added too, as invisible boxes.
  for (int i = 0; i < 3; ++i) {
    Box l = rotuloLivre("rllDadosVariaveis1" + std::string(1, static_cast<char>('a' + i)),
                        consulta[static_cast<size_t>(i)], 429, 80 + i * 11.5, 311, Fonte(kConsulta), Align::Center);
    l.visible = consultas[i];
    c.push_back(l);
  }
  c.push_back(barrasFS);

  // Rows 1 and 2.
  const double topo = 119;
  c.push_back(moldura(0, topo, W, 2 * A + 1));
  c.push_back(horizontal(0, topo + A, W));
  c.push_back(vertical(429, topo, A + 1));
  c.push_back(vertical(247, topo + A, A + 1));
  c.push_back(vertical(493, topo + A, A + 1));
  cel.celula("rllNatOperacao", "NATUREZA DE OPERAÇÃO", nfe.Ide.natOp, 0, 429, topo, A);
  cel.celula("rllDadosVariaveis3", legenda, protocolo, 429, W, topo, A, Align::Center);
  // Reaches the caption and the value that celula has just added. It must directly follow that
  // call: any box pushed in between would be hidden in their place.
  for (Box* x : {&c[c.size() - 2], &c.back()}) x->visible = mostrarProtocolo;
  cel.celula("rllInscricaoEstadual", "INSCRIÇÃO ESTADUAL", nfe.Emit.IE, 0, 247, topo + A, A);
  cel.celula("rllInscrEstSubst", "INSCRIÇÃO ESTADUAL DO SUBST. TRIB.", nfe.Emit.IEST, 247, 493, topo + A, A);
  cel.celula("rllCNPJ", "CNPJ", FormatarCNPJouCPF(nfe.Emit.CNPJCPF), 493, W, topo + A, A);
  {
    // On every page, in bold on grey across the whole width; a long reason
    // wraps and the band grows with it. A DANFE the printer marks cancelled
    // says so on its own banner above the items: once is enough.
    Box xmotivo;
    xmotivo.kind = BoxKind::Memo;
    xmotivo.name = "rllXmotivo";
    xmotivo.text = status;
    xmotivo.font = livre(16, true);
    // Uses the band's height as it stands, so it must run before the height is raised below. With
    // A = 30 the strip starts at 182, two pixels under the rows, and the band gains the line
    // height plus 4.
    xmotivo.left = 0, xmotivo.top = b.height + 2, xmotivo.width = W, xmotivo.height = 0;
    xmotivo.grow = true;
    xmotivo.align = Align::Center;
    xmotivo.background = kCinza;
    xmotivo.visible = mostrarStatus && !status.empty() && !P.ANFECancelada;
    if (xmotivo.visible) b.height += 2 + report::lineHeight(xmotivo.font) + 2;
    c.push_back(xmotivo);
  }

  // The address follows the name, however many lines the name took.
  const bool logoEmCima = P.ALogoemCima;
  // Runs when the band is printed, after this method has returned, so it captures a copy of the
  // flag and finds the boxes by name. With the name at 18 and 30 pixels tall, the address starts
  // at 48 and is 54 high, ending 15 above the bottom of the box. A hidden name takes no space, and
  // a logo on top keeps its fixed places.
  b.beforePrint = [logoEmCima](report::BandEvent& ev) {
    Box* n = ev.box("rlmEmitente");
    Box* en = ev.box("rlmEndereco");
    if (!n || !en || logoEmCima) return;
    en->top = n->top + (n->visible ? ev.measuredHeight(*n) : 0);
    en->height = std::max(0.0, 117 - en->top - 15);
  };
  RLNFe.bands.push_back(b);

  // The contingency notice band.
  Band av = banda(BandKind::ColumnHeader, "rlbAvisoContingencia", 36);
  av.visible = aviso;
  av.boxes.push_back(faixa(0, 0, W, 20, kCinzaEscuro));
  av.boxes.push_back(rotuloLivre("rllAvisoContingencia", textoAviso, 0, 1, W, livre(16, true), Align::Center));
  std::string entrada = "Data / Hora da entrada em contingência: 00/00/0000 00:00:00  Motivo: ";
  // Date and reason are shown together or not at all; if one is missing, the line keeps its zeros
  // and an empty reason.
  if (nfe.Ide.dhCont > 0 && !nfe.Ide.xJust.empty())
    entrada = "Data / Hora da entrada em contingência: " + FormatDateTime("dd/mm/yyyy hh:nn:ss", nfe.Ide.dhCont) +
              " Motivo contingência: " + nfe.Ide.xJust;
  av.boxes.push_back(rotuloLivre("rllContingencia", entrada, 0, 22, W, livre(8, false), Align::Center));
  FAvisos.push_back(av);  // placed with the column headers
}

// ---- recipient ----

void TfrlDANFeRLRetrato::MontarDestinatario() {
  const TNFe& nfe = *FNFe;
  const double A = P.AAltLinhaComun;
  const double T = 14;
  Band b = banda(BandKind::Title, "rlbDestinatario", T + 3 * A + 2 + 2);
  std::vector<Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(rotuloLivre("", "DESTINATÁRIO / REMETENTE", 0, 1, 300, Fonte(kTitulo)));
  c.push_back(moldura(0, T, W, 3 * A + 2));
  // Tops of the three rows, one pixel inside the frame. With A = 30 they are 15, 45 and 75, and
  // the frame ends at 106. Each vertical divider is drawn for its own row, except the one at 647,
  // which crosses all three.
  const double r1 = T + 1, r2 = T + 1 + A, r3 = T + 1 + 2 * A;
  c.push_back(horizontal(0, r2, W));
  c.push_back(horizontal(0, r3, W));
  c.push_back(vertical(647, r1, 3 * A + 1));
  c.push_back(vertical(522, r1, A + 1));
  c.push_back(vertical(410, r2, A + 1));
  c.push_back(vertical(574, r2, A + 1));
  for (double x : {316.0, 473.0, 522.0}) c.push_back(vertical(x, r3, A + 1));
  const TDest& d = nfe.Dest;
  const TenderDest& e = d.EnderDest;
  cel.celula("rllDestNome", "NOME / RAZÃO SOCIAL", d.xNome, 0, 522, r1, A);
  // A foreign identification, when present, takes the place of the CNPJ or CPF and is printed as
  // it stands, without the formatting.
  cel.celula("rllDestCNPJ", "CNPJ / CPF", !d.idEstrangeiro.empty() ? d.idEstrangeiro : FormatarCNPJouCPF(d.CNPJCPF),
             522, 647, r1, A, Align::Center);
  cel.celula("rllEmissao", "DATA DA EMISSÃO", data(nfe.Ide.dEmi), 647, W, r1, A, Align::Center);
  cel.celula("rllDestEndereco", "ENDEREÇO",
             e.xLgr + (e.nro != "0" ? ", " + e.nro : "") + (!e.xCpl.empty() ? " " + e.xCpl : ""), 0, 410, r2, A);
  cel.celula("rllDestBairro", "BAIRRO / DISTRITO", e.xBairro, 410, 574, r2, A);
  cel.celula("rllDestCEP", "CEP", FormatarCEP(e.CEP), 574, 647, r2, A, Align::Center);
  cel.celula("rllSaida", "DATA SAÍDA / ENTRADA", data(nfe.Ide.dSaiEnt), 647, W, r2, A, Align::Center);
  cel.celula("rllDestCidade", "MUNICÍPIO", e.xMun, 0, 316, r3, A);
  cel.celula("rllDestFone", "FONE / FAX", FormatarFone(e.fone), 316, 473, r3, A);
  cel.celula("rllDestUF", "UF", e.UF, 473, 522, r3, A, Align::Center);
  cel.celula("rllDestIE", "INSCRIÇÃO ESTADUAL", d.IE, 522, 647, r3, A);
  std::string hora;
  // Layout 2.0 carries the time of departure in a field of its own; for other versions it is the
  // time part of the departure date. A time of zero counts as not given, so midnight prints as
  // blank.
  if (nfe.infNFe.Versao() == 2.0) {
    if (nfe.Ide.hSaiEnt != 0) hora = TimeToStr(nfe.Ide.hSaiEnt);
  } else if (TimeOf(nfe.Ide.dSaiEnt) != 0) {
    hora = TimeToStr(TimeOf(nfe.Ide.dSaiEnt));
  }
  cel.celula("rllHoraSaida", "HORA DA SAÍDA", hora, 647, W, r3, A, Align::Center);
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLRetrato::MontarLocal(bool AEntrega) {
  // The casts give both sides of the choice the same reference type, so l refers to the document's
  // own object. The caller has checked that the street is filled, and it puts the delivery place
  // before the pick-up place.
  const TLocal& l = AEntrega ? static_cast<const TLocal&>(FNFe->Entrega) : static_cast<const TLocal&>(FNFe->Retirada);
  const double A = P.AAltLinhaComun;
  Band b = banda(BandKind::Title, AEntrega ? "rlbEntrega" : "rlbRetirada", 46);
  std::vector<Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(rotuloLivre("", AEntrega ? "LOCAL ENTREGA" : "LOCAL RETIRADA", 0, 1, 300, Fonte(kTitulo)));
  c.push_back(faixa(1, 15, W - 2, 9, kCinza));
  c.push_back(moldura(0, 14, W, A + 1));
  c.push_back(vertical(125, 14, A + 1));
  cel.celula("", "CNPJ / CPF", FormatarCNPJouCPF(l.CNPJCPF), 0, 125, 14, A);
  cel.celula("", "ENDEREÇO",
             l.xLgr + (l.nro != "0" ? ", " + l.nro : "") + (!l.xCpl.empty() ? " - " + l.xCpl : "") + " - " + l.xBairro +
                 " - " + l.xMun + "-" + l.UF,
             125, W, 14, A);
  // Replaces the height given when the band was created, so that it follows the row height: 47
  // pixels with A = 30.
  b.height = 14 + A + 1 + 2;
  RLNFe.bands.push_back(b);
}

// ---- invoice and instalments ----

void TfrlDANFeRLRetrato::MontarFaturaReal() {
  const TNFe& nfe = *FNFe;
  const double A = P.AAltLinhaComun;
  const TFat& fat = nfe.Cobr.Fat;
  const bool v4 = nfe.infNFe.Versao() >= 4.0;
  // From version 4.0 the section needs an invoice number. In earlier versions it needs one just
  // for payment kind 2; cash and credit notes show the kind of payment even without a number.
  bool mostrar = P.AdExibeCampoFatura;
  if (v4) mostrar = mostrar && !fat.nFat.empty();
  if (!v4 && nfe.Ide.indPag == 2) mostrar = mostrar && !fat.nFat.empty();
  Band b = banda(BandKind::Title, "rlbFaturaReal", 14 + A + 1 + 2);
  b.visible = mostrar;
  std::vector<Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(rotuloLivre("", "FATURA", 0, 1, 300, Fonte(kTitulo)));
  c.push_back(moldura(0, 14, W, A + 1));
  c.push_back(horizontal(0, 14 + 10, W));
  std::string pagamento = "DADOS DA FATURA";
  if (!v4) pagamento = nfe.Ide.indPag == 0 ? "PAGAMENTO À VISTA" : nfe.Ide.indPag == 1 ? "PAGAMENTO A PRAZO" : "OUTROS";
  const bool comNumero = !fat.nFat.empty();
  const double xs[] = {0, 264, 439, 541, 652, W};
  cel.celula("rllFaturaPagamento", "PAGAMENTO", pagamento, xs[0], xs[1], 14, A);
  const char* rotulos[] = {"NÚMERO", "VALOR ORIGINAL", "VALOR DESCONTO", "VALOR LÍQUIDO"};
  const std::string valores[] = {fat.nFat, valor(fat.vOrig), valor(fat.vDesc), valor(fat.vLiq)};
  for (int i = 0; i < 4; ++i) {
    // Without a number the amounts and their dividers are left out, and the row holds the payment
    // cell alone.
    if (!comNumero) continue;
    c.push_back(vertical(xs[i + 1], 14, A + 1));
    cel.celula("", rotulos[i], valores[i], xs[i + 1], xs[i + 2], 14, A, i == 0 ? Align::Left : Align::Right);
  }
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLRetrato::MontarDuplicatas() {
  const TNFe& nfe = *FNFe;
  // Sixty instalments at most, four to a line, so the band has at most 15 lines; further ones are
  // not printed. Adding 3 before dividing rounds up: 5 instalments take 2 lines and the frame is
  // 27 + 13 = 40 high.
  const int total = std::min(60, nfe.Cobr.Dup.Count());
  const int linhas = (total + 3) / 4;
  const double T = 15;
  const double altura = 27 + 13 * std::max(0, linhas - 1);
  Band b = banda(BandKind::Title, "rlbFatura", altura + 17);
  b.visible = total > 0;
  std::vector<Box>& c = b.boxes;
  c.push_back(rotuloLivre("", "DUPLICATAS", 0, 1, 300, Fonte(kTitulo)));
  c.push_back(faixa(1, T + 1, W - 2, 11, kCinza));
  c.push_back(moldura(0, T, W, altura, "rliFatura"));
  const report::Font rotulo = Fonte(kRotulo);
  report::Font celula = Fonte(kDado);
  celula.height = 9;
  celula.bold = false;
  for (int g = 0; g < 4; ++g) {
    const double x = 185.0 * g;
    if (g > 0) c.push_back(vertical(x, T, altura));
    c.push_back(rotuloLivre("", "Nº DUPLICATA", x + 3, T + 2, 60, rotulo));
    c.push_back(rotuloLivre("", "VENC.", x + 63, T + 2, 55, rotulo, Align::Right));
    c.push_back(rotuloLivre("", "VALOR", x + 118, T + 2, 64, rotulo, Align::Right));
  }
  for (int i = 0; i < total; ++i) {
    const TDupCollectionItem& d = nfe.Cobr.Dup.Items(i);
    // Instalments run across before they go down. The sixth, i = 5, stands in the second group at
    // x = 185 and on the second line at y = 15 + 14 + 13 = 42.
    const double x = 185.0 * (i % 4);
    const double y = T + 14 + 13.0 * (i / 4);
    c.push_back(rotuloLivre("", d.nDup, x + 3, y, 60, celula));
    c.push_back(rotuloLivre("", data(d.dVenc), x + 63, y, 55, celula, Align::Right));
    c.push_back(rotuloLivre("", valor(d.vDup), x + 118, y, 64, celula, Align::Right));
  }
  RLNFe.bands.push_back(b);
}

// ---- tax totals ----

void TfrlDANFeRLRetrato::MontarImposto() {
  const TICMSTot& t = FNFe->Total.ICMSTot;
  const double A = P.AAltLinhaComun;
  const double T = 16;
  Band b = banda(BandKind::Title, "rlbImposto", T + 2 * A + 1 + 2);
  std::vector<Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(rotuloLivre("", "CÁLCULO DO IMPOSTO", 0, 1, 300, Fonte(kTitulo)));
  c.push_back(moldura(0, T, W, 2 * A + 1));
  c.push_back(horizontal(0, T + A, W));
  const bool aprox = t.vTotTrib.toDouble() > 0;
  struct Coluna {
    const char* rotulo;
    std::string valor;
  };
  std::vector<Coluna> linha1 = {{"BASE DE CÁLCULO DO ICMS", valor(t.vBC)},
                                {"VALOR DO ICMS", valor(t.vICMS)},
                                {"BASE CÁLC. ICMS SUBST.", valor(t.vBCST)},
                                {"VALOR DO ICMS SUBST.", valor(t.vST)}};
  // The boundaries need one entry more than there are cells, because each cell reads its own and
  // the next: 6 for 5 cells. When the approximate taxes add a cell, the list is replaced by one of
  // 7; a cell added in one place must be matched in the other.
  std::vector<double> x1 = {0, 141, 285, 429, 573, W};
  if (aprox) {
    linha1.push_back({"VALOR APROX. DOS TRIBUTOS", valor(t.vTotTrib)});
    x1 = {0, 112, 228, 344, 460, 573, W};
  }
  linha1.push_back({"VALOR TOTAL DOS PRODUTOS", valor(t.vProd)});
  for (size_t i = 0; i < linha1.size(); ++i) {
    if (i > 0) c.push_back(vertical(x1[i], T, A));
    cel.celula("", linha1[i].rotulo, linha1[i].valor, x1[i], x1[i + 1], T, A, Align::Right);
  }
  const std::vector<double> x2 = {0, 112, 228, 344, 460, 573, W};
  // Shades the total of the note from just right of the divider at 573 to 739, one pixel short of
  // the frame, so the grey does not cover the lines.
  c.push_back(faixa(574, T + A + 1, W - 575, A - 1, kCinza));
  const Coluna linha2[] = {{"VALOR DO FRETE", valor(t.vFrete)}, {"VALOR DO SEGURO", valor(t.vSeg)},
                           {"DESCONTO", valor(t.vDesc)},        {"OUTRAS DESP. ACESS.", valor(t.vOutro)},
                           {"VALOR DO IPI", valor(t.vIPI)},     {"VALOR TOTAL DA NOTA", valor(t.vNF)}};
  for (size_t i = 0; i < 6; ++i) {
    if (i > 0) c.push_back(vertical(x2[i], T + A, A));
    cel.celula(i == 5 ? "rllTotalNF" : "", linha2[i].rotulo, linha2[i].valor, x2[i], x2[i + 1], T + A, A, Align::Right);
  }
  RLNFe.bands.push_back(b);
}

// ---- carrier and volumes ----

void TfrlDANFeRLRetrato::MontarTransportador() {
  const TNFe& nfe = *FNFe;
  const TTransp& tr = nfe.Transp;
  const double A = P.AAltLinhaComun;
  const double T = 17;
  const int volumes = tr.Vol.Count();
  // The frame has room for the first volume in its third row and grows by one value line for each
  // further one. With A = 30, lines of 16 and three volumes it is 90 + 1 + 32 = 123 high, and the
  // dividers of the third row grow by the same 32.
  const double linhaVolume = AlturaDado();
  const double extra = linhaVolume * std::max(0, volumes - 1);
  const double altura = 3 * A + 1 + extra;
  Band b = banda(BandKind::Title, "rlbTransp", T + altura + 2);
  std::vector<Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(rotuloLivre("", "TRANSPORTADOR / VOLUMES TRANSPORTADOS", 0, 1, 400, Fonte(kTitulo)));
  c.push_back(moldura(0, T, W, altura, "rliTransp"));
  const double r1 = T, r2 = T + A, r3 = T + 2 * A;
  c.push_back(horizontal(0, r2, W));
  c.push_back(horizontal(0, r3, W));
  for (double x : {316.0, 424.0, 501.0, 581.0, 614.0}) c.push_back(vertical(x, r1, A));
  for (double x : {380.0, 581.0, 614.0}) c.push_back(vertical(x, r2, A));
  for (double x : {91.0, 226.0, 356.0, 487.0, 614.0}) c.push_back(vertical(x, r3, A + 1 + extra));
  bool ok = true;
  const TfscVersaoDF versao = DblToVersaoDF(ok, nfe.infNFe.Versao());
  const TTransporta& t = tr.Transporta;
  cel.celula("rllTransNome", "RAZÃO SOCIAL", t.xNome, 0, 316, r1, A);
  cel.celula("rllTransModFrete", "FRETE POR CONTA", ModalidadeFreteToDescricao(tr.modFrete, versao), 316, 424, r1, A);
  // Works on the value box just added by celula, so it has to stay right after that call. The full
  // description is passed again because the box may hold a text already cut.
  caixas::inteiroNaLargura(c.back(), ModalidadeFreteToDescricao(tr.modFrete, versao));
  cel.celula("rllTransCodigoANTT", "CÓDIGO ANTT", tr.veicTransp.RNTC, 424, 501, r1, A);
  cel.celula("rllTransPlaca", "PLACA DO VEÍCULO", tr.veicTransp.placa, 501, 581, r1, A);
  cel.celula("rllTransUFPlaca", "UF", tr.veicTransp.UF, 581, 614, r1, A);
  cel.celula("rllTransCNPJ", "CNPJ / CPF", FormatarCNPJouCPF(t.CNPJCPF), 614, W, r1, A, Align::Center);
  cel.celula("rllTransEndereco", "ENDEREÇO", t.xEnder, 0, 380, r2, A);
  cel.celula("rllTransCidade", "MUNICÍPIO", t.xMun, 380, 581, r2, A);
  cel.celula("rllTransUF", "UF", t.UF, 581, 614, r2, A);
  cel.celula("rllTransIE", "INSCRIÇÃO ESTADUAL", t.IE, 614, W, r2, A);
  const double xs[] = {0, 91, 226, 356, 487, 614, W};
  const char* rotulos[] = {"QUANTIDADE", "ESPÉCIE", "MARCA", "NUMERAÇÃO", "PESO BRUTO", "PESO LÍQUIDO"};
  const char* nomes[] = {"rllTransQTDE",      "rllTransEspecie",   "rllTransMarca",
                         "rllTransNumeracao", "rllTransPesoBruto", "rllTransPesoLiq"};
  const Align alinhamentos[] = {Align::Right, Align::Left, Align::Left, Align::Left, Align::Right, Align::Right};
  auto valores = [&](int v) {
    const TVolCollectionItem& vol = tr.Vol.Items(v);
    // Quantities and weights of zero print as blank, so an undeclared figure is not shown as a
    // declared zero.
    return std::vector<std::string>{vol.qVol > 0 ? std::to_string(vol.qVol) : "",
                                    vol.esp,
                                    vol.marca,
                                    vol.nVol,
                                    vol.pesoB.toDouble() > 0 ? FormatarComVirgula(vol.pesoB.toDouble(), ",0.000") : "",
                                    vol.pesoL.toDouble() > 0 ? FormatarComVirgula(vol.pesoL.toDouble(), ",0.000") : ""};
  };
  // With no volumes, six empty strings stand in, so the loop below still draws the captions and
  // can index the list.
  const std::vector<std::string> primeiro = volumes > 0 ? valores(0) : std::vector<std::string>(6);
  for (int i = 0; i < 6; ++i)
    cel.celula(nomes[i], rotulos[i], primeiro[static_cast<size_t>(i)], xs[i], xs[i + 1], r3, A, alinhamentos[i]);
  // Each further volume: a line of boxes like the first, one box height lower each.
  for (int v = 1; v < volumes; ++v) {
    const std::vector<std::string> linha = valores(v);
    for (int i = 0; i < 6; ++i) {
      // Each line's base is one step lower than the last. With A = 30 and lines of 16 the first
      // volume ends at 107, the second at 123 and the third at 139, one pixel above the bottom of
      // the frame. The number added to the name keeps it apart from the first volume's box.
      Box caixa = cel.dado(nomes[i] + std::to_string(v), linha[static_cast<size_t>(i)], xs[i], xs[i + 1],
                           r3 + A + linhaVolume * v, alinhamentos[i]);
      c.push_back(caixa);
    }
  }
  RLNFe.bands.push_back(b);
}

// ---- column headers: cancelled banner, contingency notice, item captions ----

void TfrlDANFeRLRetrato::MontarAvisos() {
  Band cancelada = banda(BandKind::ColumnHeader, "rlbCancelada", 30);
  cancelada.visible = P.ANFECancelada;
  report::Font f = Fonte(kLivre);
  f.height = 16;
  f.bold = true;
  cancelada.boxes.push_back(faixa(0, 3, W, 24, kCinzaEscuro));
  cancelada.boxes.push_back(rotuloLivre("rllCancelada", "NF-e CANCELADA", 0, 5, W, f, Align::Center));
  RLNFe.bands.push_back(cancelada);
  // The notice built by MontarEmitente goes under the cancelled banner and above the item
  // captions. Hidden bands are added as well, and the list is emptied so the notice is not added
  // twice.
  for (Band& b : FAvisos) RLNFe.bands.push_back(b);  // the contingency notice
  FAvisos.clear();
}

namespace {

struct ColunaItem {
  const char* coluna;
  double x, w;
  Align a;
  bool cresce;
};

// Item cells; the code and description columns move with the code's width.
std::vector<ColunaItem> colunasDosItens(double larguraCodigo) {
  const double xDesc = larguraCodigo + 4;
  return {{"CODIGO", 1, larguraCodigo, Align::Left, true},
          {"DESCRICAO", xDesc, std::max(10.0, 243 - 24 - xDesc), Align::Left, true},
          {"NCM", 244, 38, Align::Center, false},
          {"CST", 284, 22, Align::Center, false},
          {"CFOP", 308, 21, Align::Left, false},
          {"UNIDADE", 331, 27, Align::Left, true},
          {"QUANTIDADE", 359, 45, Align::Right, true},
          {"VALORUNIT", 404, 50, Align::Right, true},
          {"TOTAL", 455, 52, Align::Right, false},
          {"DESCONTO", 509, 44, Align::Right, false},
          {"BCICMS", 556, 52, Align::Right, false},
          {"VICMS", 611, 38, Align::Right, false},
          {"VIPI", 652, 37, Align::Right, false},
          {"PICMS", 692, 22, Align::Right, false},
          {"PIPI", 716, 22, Align::Right, false}};
}

std::vector<double> divisoresDosItens(double larguraCodigo) {
  // The vertical lines between the cells above. Captions and rows both draw them from here, so
  // they meet on paper; moving a column means changing this list, the cell list and the caption
  // positions in MontarItens together.
  return {larguraCodigo + 2, 243, 282, 307, 330, 359, 404, 455, 508, 554, 609, 650, 690, 714};
}

}  // namespace

std::string TfrlDANFeRLRetrato::SituacaoTributariaDoItem(int i) const {
  const TICMS& icms = FNFe->Det.Items(i).Imposto.ICMS;
  // Issuers under Simples Nacional print the CSOSN after the origin digit, others the CST: origin
  // 0 with CST 00 gives "000", with CSOSN 102 "0102". The column's caption is chosen by the same
  // test on CRT.
  if (FNFe->Emit.CRT == crtSimplesNacional) return OrigemMercadoriaToStr(icms.orig) + CSOSNIcmsToStr(icms.CSOSN);
  return OrigemMercadoriaToStr(icms.orig) + CSTIcmsToStr(icms.CST);
}

std::string TfrlDANFeRLRetrato::InfAdProdDoItem(int i) const {
  return replaceAll(trim(FNFe->Det.Items(i).infAdProd), ";", sQuebraLinha);
}

std::string TfrlDANFeRLRetrato::DescricaoDoItem(int i) const {
  std::string r = FNFe->Det.Items(i).Prod.xProd;
  // The item's additional text is added here just when it has no band of its own, so that it is
  // printed in one place and not in two. The detail texts start with the separator themselves, and
  // are empty when the item has no such detail.
  if (!Componente().ExibirBandInforAdicProduto) {
    const std::string inf = InfAdProdDoItem(i);
    if (!inf.empty()) r += sQuebraLinha + inf;
  }
  if (P.AImprimirDetalhamentoEspecifico)
    r += TextoVeiculo(i) + TextoMedicamento(i) + TextoRastro(i) + TextoArma(i) + TextoCombustivel(i);
  return r;
}

void TfrlDANFeRLRetrato::MontarItens() {
  const TNFe& nfe = *FNFe;
  const TOrvaNFeDANFeRL& comp = Componente();
  const double lc = P.ALarguraCodProd;
  bool totalLiquido = P.AImprimirTotalLiquido;
  // Percentage discount and net total both use the two columns after the unit price, so they
  // cannot be shown together; the percentage wins, and captions and values below follow this one
  // flag.
  if (P.AImprimirDescPorc) totalLiquido = false;

  // Captions.
  Band cab = banda(BandKind::ColumnHeader, "rlbCabecalhoItens", 31);
  {
    std::vector<Box>& c = cab.boxes;
    c.push_back(rotuloLivre("rlbCabecalhoItensTitulo", "DADOS DO PRODUTO / SERVIÇOS", 0, 1, 400, Fonte(kTitulo)));
    c.push_back(faixa(1, 13, W - 2, 17, kCinza));
    c.push_back(moldura(0, 12, W, 19));
    // The two rates share the caption "ALÍQUOTAS" above their divider.
    for (double x : divisoresDosItens(lc)) c.push_back(x == 714 ? vertical(x, 21, 10) : vertical(x, 12, 19));
    c.push_back(horizontal(690, 21, W - 690));
    const report::Font r = Fonte(kRotulo);
    auto legenda = [&](const std::string& t, double x, double w, double y = 18) {
      Box b = rotuloLivre("", t, x, y, w, r, Align::Center);
      c.push_back(b);
    };
    auto duas = [&](const std::string& a, const std::string& b, double x, double w) {
      legenda(a, x, w, 14);
      legenda(b, x, w, 22);
    };
    // Caption texts depend on the space the code width leaves. With 54 the short code caption is
    // used and wraps, while the description has 182 pixels and stays on one line. With 120 the
    // code caption fits in full, and the description, left with 116, wraps.
    const std::string codigo = lc < 114 ? "CÓDIGO DO PROD. / SERV." : "CÓDIGO DO PRODUTO / SERVIÇO";
    if (lc < 91) {
      Box b;
      b.kind = BoxKind::Memo;
      b.text = codigo;
      b.font = r;
      b.left = 1, b.top = 14, b.width = lc, b.height = 16;
      b.align = Align::Center;
      c.push_back(b);
    } else {
      legenda(codigo, 1, lc);
    }
    const double xDesc = lc + 4, wDesc = std::max(0.0, 243 - 3 - xDesc);
    const std::string desc = wDesc < 73 ? "DESCR. PROD. / SERV." : "DESCRIÇÃO DO PRODUTO / SERVIÇO";
    if (wDesc < 129) {
      Box b;
      b.kind = BoxKind::Memo;
      b.text = desc;
      b.font = r;
      b.left = xDesc, b.top = 14, b.width = wDesc, b.height = 16;
      b.align = Align::Center;
      c.push_back(b);
    } else {
      legenda(desc, xDesc, wDesc);
    }
    legenda("NCM / SH", 244, 38);
    legenda(nfe.Emit.CRT == crtSimplesNacional ? "CSOSN" : "CST", 283, 24);
    legenda("CFOP", 307, 23);
    legenda("UNID.", 330, 29);
    legenda("QUANT.", 359, 45);
    duas("VALOR", "UNITÁRIO", 404, 51);
    duas("VALOR", totalLiquido ? "DESCONTO" : "TOTAL", 455, 53);
    duas(P.AImprimirDescPorc ? "PERC.(%)" : "VALOR", totalLiquido ? "LÍQUIDO" : "DESCONTO", 508, 46);
    duas("BASE", "CÁLC. ICMS", 554, 55);
    duas("VALOR", "I.C.M.S.", 609, 41);
    duas("VALOR", "I.P.I.", 650, 40);
    legenda("ALÍQUOTAS", 690, 50, 13);
    legenda("ICMS", 690, 24, 22);
    legenda("IPI", 714, 26, 22);
  }
  const bool temItens = nfe.Det.Count() > 0;
  // From the second page on, the captions are dropped if the note has no items, and otherwise the
  // title says that the table continues. The flag is captured by value because the callback runs
  // after this method has ended.
  cab.beforePrint = [temItens](report::BandEvent& ev) {
    if (ev.page < 2) return;
    if (!temItens) {
      ev.print = false;
      return;
    }
    if (Box* t = ev.box("rlbCabecalhoItensTitulo")) t->text = "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS";
  };
  RLNFe.bands.push_back(cab);

  // The rows' data.
  report::DataSet itens;
  const std::vector<ColunaItem> colunas = colunasDosItens(lc);
  for (const ColunaItem& c : colunas) itens.columns.push_back(c.coluna);
  itens.columns.push_back("INFAD");
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    FNumItem = i;
    const TDetCollectionItem& det = nfe.Det.Items(i);
    const TProd& p = det.Prod;
    std::string un = p.uCom, qt = comp.FormatQuantidade(p.qCom.toDouble(), true),
                vu = comp.FormatValorUnitario(p.vUnCom);
    switch (comp.ImprimirUnQtVlComercial) {
      case iuTributavel:
        un = p.uTrib;
        qt = comp.FormatQuantidade(p.qTrib.toDouble(), true);
        vu = comp.FormatValorUnitario(p.vUnTrib);
        break;
      case iuComercialETributavel:
        // Both sets are printed just when the commercial and the taxable unit differ; with equal
        // units the commercial values chosen above remain.
        if (p.uCom != p.uTrib) {
          un = comp.ManterUnidades(p.uCom, p.uTrib);
          qt = comp.ManterQuantidades(p.qCom.toDouble(), p.qTrib.toDouble());
          vu = comp.ManterValoresUnitarios(p.vUnCom, p.vUnTrib);
        }
        break;
      default: break;
    }
    const double vDesc = p.vDesc.toDouble(), vProd = p.vProd.toDouble();
    // With a product value of 100 and a discount of 10, the net layout prints 10,00 and 90,00
    // under "VALOR DESCONTO" and "VALOR LÍQUIDO". Otherwise the first column is the gross 100,00
    // and the second the result of ManterDesPro.
    const std::string total = totalLiquido ? valor(vDesc) : valor(vProd);
    const std::string desconto = totalLiquido ? valor(vProd - vDesc) : valor(ManterDesPro(vDesc, vProd));
    const TICMS& icms = det.Imposto.ICMS;
    const TIPI& ipi = *det.Imposto.IPI;
    // Values are matched to columns by position: this order must be that of colunasDosItens, with
    // INFAD last.
    itens.rows.push_back({comp.ManterCodigo(p.cEAN, p.cProd), DescricaoDoItem(i), p.NCM, SituacaoTributariaDoItem(i),
                          p.CFOP, un, qt, vu, total, desconto, valor(icms.vBC), valor(icms.vICMS), valor(ipi.vIPI),
                          valor(icms.pICMS), valor(ipi.pIPI), InfAdProdDoItem(i)});
  }
  FDados["itens"] = std::move(itens);

  Band linhaItem = banda(BandKind::Detail, "rlbItens", 12);
  linhaItem.dataSet = "itens";
  {
    // The names given here are what the callback below works with: dividers share the name
    // "divisor", and the shading and the bottom line have one each. A new vertical line needs the
    // shared name to stretch with the row.
    std::vector<Box>& c = linhaItem.boxes;
    Box fundo = faixa(0, 0, W, 12, P.ACorDestaqueProdutos);
    fundo.name = "FundoItem";
    fundo.visible = false;
    c.push_back(fundo);
    const report::Font f = Fonte(kItem);
    for (const ColunaItem& col : colunas) {
      Box b;
      b.kind = col.cresce ? BoxKind::Memo : BoxKind::Field;
      b.name = std::string("txt") + col.coluna;
      b.column = col.coluna;
      b.left = col.x;
      b.top = 1;
      b.width = col.w;
      b.height = 10;
      b.grow = col.cresce;
      b.align = col.a;
      b.font = f;
      c.push_back(b);
    }
    for (double x : divisoresDosItens(lc)) {
      Box d = vertical(x, 0, 12);
      d.name = "divisor";
      c.push_back(d);
    }
    Box esq = vertical(0, 0, 12), dir = vertical(W, 0, 12), base = horizontal(0, 12, W);
    esq.name = dir.name = "divisor";
    base.name = "rliBaseItem";
    c.push_back(esq);
    c.push_back(dir);
    c.push_back(base);
  }
  const bool alternar = P.AAlternaCoresProdutos;
  // A row is as tall as its tallest cell; its dividers and shading follow.
  linhaItem.beforePrint = [alternar](report::BandEvent& ev) {
    double alto = 0;
    for (const Box& b : ev.band.boxes)
      if (b.grow) alto = std::max(alto, b.top + ev.measuredHeight(b));
    const double h = std::max(12.0, std::ceil(alto + 1));
    ev.band.height = h;
    for (Box& b : ev.band.boxes) {
      if (b.name == "divisor") b.height = h;
      if (b.name == "rliBaseItem") b.top = h;
      if (b.name == "FundoItem") {
        b.height = h;
        b.visible = alternar && ev.record % 2 == 1;
      }
    }
  };
  RLNFe.bands.push_back(linhaItem);

  Band infAd = banda(BandKind::Detail, "RLBandInfAd", 14);
  infAd.dataSet = "itens";
  {
    Box m;
    m.kind = BoxKind::Memo;
    m.name = "rlmObsItem";
    m.column = "INFAD";
    m.left = 4, m.top = 1, m.width = 736, m.height = 12;
    m.grow = true;
    m.font = Fonte(kItem);
    // The callback takes the memo as boxes[0], and the lines below are named by index, so the
    // order of this list must be kept.
    infAd.boxes = {m, vertical(0, 0, 14), vertical(W, 0, 14), horizontal(0, 14, W)};
    infAd.boxes[1].name = infAd.boxes[2].name = "divisor";
    infAd.boxes[3].name = "rliBaseItem";
  }
  // From here on the name banda means this flag and hides the helper function, so bands have to be
  // created above this line.
  const bool banda = comp.ExibirBandInforAdicProduto;
  infAd.visible = banda;
  infAd.beforePrint = [](report::BandEvent& ev) {
    // Items without additional text get no band at all. For the others the frame closes around the
    // measured memo, with 14 pixels as the least height.
    ev.print = !ev.value("INFAD").toString().empty();
    if (!ev.print) return;
    const double h = std::max(14.0, std::ceil(1 + ev.measuredHeight(ev.band.boxes[0]) + 1));
    ev.band.height = h;
    for (Box& b : ev.band.boxes) {
      if (b.name == "divisor") b.height = h;
      if (b.name == "rliBaseItem") b.top = h;
    }
  };
  RLNFe.bands.push_back(infAd);
}

// ---- continuation, ISSQN, additional data ----

void TfrlDANFeRLRetrato::MontarContinuacao() {
  Band b = banda(BandKind::Summary, "rlbContinuacaoInformacoesComplementares", 41);
  b.visible = !FContinuacao.empty();
  b.boxes.push_back(rotuloLivre("", "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES", 0, 1, 400, Fonte(kTitulo)));
  Box m;
  m.kind = BoxKind::Memo;
  m.name = "rlmContinuacaoDadosAdicionais";
  m.font = Fonte(kMemoCourier);
  // Picks the Courier size at which the 129 characters of a wrapped line fit the 673 pixels of the
  // memo. Limit and width belong together: changing one changes the size of the print.
  m.font.height = alturaCourierPara(iLimiteCaracteresContinuacao, 673);
  m.left = 4, m.top = 16, m.width = 673, m.height = 1;
  m.grow = true;
  m.wrap = false;  // the lines were wrapped by count already
  std::string texto;
  for (const std::string& l : FContinuacao) texto += (texto.empty() ? "" : "\n") + l;
  m.text = texto;
  b.boxes.push_back(m);
  // All four sides start as the same horizontal line. The top stays as it is; the callback moves
  // the base and turns the other two upright, once the height of the text is known.
  for (const char* n : {"topo", "base", "esquerda", "direita"}) {
    Box l = horizontal(0, 14, W);
    l.name = n;
    b.boxes.push_back(l);
  }
  b.beforePrint = [](report::BandEvent& ev) {
    Box* memo = ev.box("rlmContinuacaoDadosAdicionais");
    // With a text 60 pixels tall the base lies at 16 + 60 + 2 = 78, the sides are 64 long and the
    // band is 79 high. The height does not go below 41.
    const double fundo = memo->top + ev.measuredHeight(*memo) + 2;
    ev.box("base")->top = fundo;
    Box* e = ev.box("esquerda");
    e->width = 0, e->height = fundo - 14;
    Box* d = ev.box("direita");
    d->left = W, d->width = 0, d->height = fundo - 14;
    ev.band.height = std::max(41.0, fundo + 1);
  };
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLRetrato::MontarISSQN() {
  const TNFe& nfe = *FNFe;
  const TISSQNtot& s = nfe.Total.ISSQNtot;
  const bool valores = s.vServ.toDouble() > 0 || s.vBC.toDouble() > 0 || s.vISS.toDouble() > 0;
  Band b = banda(BandKind::PageFooter, "rlbISSQN", 52);
  b.pages = report::PageRule::FirstOnly;
  // Needs an amount above zero and a municipal registration, unless the setting asks for the
  // section in any case. Being a footer band, it takes its room from the item area of the first
  // page.
  b.visible = (valores && !nfe.Emit.IM.empty()) || P.AMostraDadosISSQN;
  const double A = P.AAltLinhaComun;
  std::vector<Box>& c = b.boxes;
  const Celulas cel{*this, c};
  c.push_back(rotuloLivre("", "CÁLCULO DO ISSQN", 0, 4, 300, Fonte(kTitulo)));
  c.push_back(moldura(0, 17, W, A + 1));
  for (double x : {185.0, 370.0, 555.0}) c.push_back(vertical(x, 17, A + 1));
  cel.celula("rllISSQNInscricao", "INSCRIÇÃO MUNICIPAL", nfe.Emit.IM, 0, 185, 17, A);
  cel.celula("rllISSQNValorServicos", "VALOR TOTAL DOS SERVIÇOS", valor(s.vServ), 185, 370, 17, A, Align::Right);
  cel.celula("rllISSQNBaseCalculo", "BASE DE CÁLCULO DO ISSQN", valor(s.vBC), 370, 555, 17, A, Align::Right);
  cel.celula("rllISSQNValorISSQN", "VALOR DO ISSQN", valor(s.vISS), 555, W, 17, A, Align::Right);
  // Rows of up to 30 keep the band at 52 pixels; a taller row makes it grow, for example 57 with a
  // row of 35.
  b.height = std::max(52.0, 17 + A + 1 + 4);
  RLNFe.bands.push_back(b);
}

void TfrlDANFeRLRetrato::MontarDadosAdicionais() {
  const TNFe& nfe = *FNFe;
  Band b = banda(BandKind::PageFooter, "rlbDadosAdicionais", 169);
  b.pages = report::PageRule::FirstOnly;
  std::vector<Box>& c = b.boxes;
  const report::Font rotulo = Fonte(kRotulo);
  c.push_back(rotuloLivre("", "DADOS ADICIONAIS", 0, 2, 300, Fonte(kTitulo)));
  c.push_back(moldura(0, 14, W, 136));
  c.push_back(vertical(468, 14, 136));
  c.push_back(rotuloLivre("", "INFORMAÇÕES COMPLEMENTARES", 3, 15, 400, rotulo));
  c.push_back(rotuloLivre("", "RESERVADO AO FISCO", 471, 15, 260, rotulo));
  Box m;
  m.kind = BoxKind::Memo;
  m.name = "rlmDadosAdicionais";
  m.font = Fonte(kMemoCourier);
  // Same rule as in the continuation, for the narrower box: the 81 characters of a line must fit
  // 417 pixels, since wrapping is off.
  m.font.height = alturaCourierPara(iLimiteCaracteresLinha, 417);
  m.left = 3, m.top = 25, m.width = 417;
  // Whole lines only, and room for every one of the box's lines.
  m.height = std::max(119.0, std::ceil(report::lineHeight(m.font) * iLimiteLinhas) + 0.5);
  m.wrap = false;
  std::string texto;
  for (const std::string& l : FDadosAdicionais) texto += (texto.empty() ? "" : "\n") + l;
  m.text = texto;
  c.push_back(m);
  report::Font homolog = Fonte(kLivre);
  homolog.height = 19;
  homolog.bold = true;
  Box h = rotuloLivre("rllHomologacao", "AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL", 0, 70, W, homolog,
                      Align::Center);
  // The notice for the test environment is laid across the whole width of this section, over both
  // boxes, and is printed just for documents of that environment.
  h.visible = nfe.Ide.tpAmb == taHomologacao;
  c.push_back(h);
  report::Font pe = Fonte(kLivre);
  pe.height = 7;
  // The time is read while the report is being assembled, so a report printed again without a new
  // assembly repeats it. The line appears when a user name is set.
  Box usuario = rotuloLivre("rllUsuario", "DATA / HORA DA IMPRESSÃO: " + DateTimeToStr(Now()) + " - " + P.AUsuario, 0,
                            152, 400, pe);
  usuario.visible = !P.AUsuario.empty();
  c.push_back(usuario);
  Box sistema = rotuloLivre("rllSistema", P.ASistema, 400, 152, 340, pe, Align::Right);
  sistema.visible = !P.ASistema.empty();
  c.push_back(sistema);
  RLNFe.bands.push_back(b);
}

// ---- additional information ----

std::vector<std::string> TfrlDANFeRLRetrato::LinhasDadosAdicionais() const {
  const TNFe& nfe = *FNFe;
  std::vector<std::string> linhas;
  const int L = iLimiteCaracteresLinha;
  // For these two emission types the protocol cell of the header shows the contingency data
  // instead, so an authorised note states its protocol here, ahead of the other lines.
  if ((nfe.Ide.tpEmis == teContingencia || nfe.Ide.tpEmis == teFSDA) && nfe.procNFe.cStat == 100)
    InsereLinhas("PROTOCOLO DE AUTORIZAÇÃO DE USO: " + nfe.procNFe.nProt + " " + dataHora(nfe.procNFe.dhRecbto), L,
                 linhas);
  if (!nfe.Dest.ISUF.empty()) InsereLinhas("INSCRIÇÃO SUFRAMA: " + nfe.Dest.ISUF, L, linhas);
  const std::string texto = Componente().ManterDocreferenciados(nfe, P.AImprimirDadosDocReferenciados, " ") +
                            ManterInfAdFisco() + ManterObsFisco() + ManterProcreferenciado() + ManterInfContr() +
                            ManterInfCompl();
  InsereLinhas(texto, L, linhas);
  return linhas;
}

// The first lines, up to iLimiteLinhas, go to the box on the first page. The rest is joined and
// wrapped again at the wider count: with 14 lines and a limit of 10, the last 4, at up to 81
// characters each, are laid out anew in lines of 129. Both lists are cleared first, so a second
// run does not add to the first.
void TfrlDANFeRLRetrato::DividirDadosAdicionais() {
  const std::vector<std::string> linhas = LinhasDadosAdicionais();
  FDadosAdicionais.clear();
  FContinuacao.clear();
  const size_t limite = static_cast<size_t>(std::max(0, iLimiteLinhas));
  std::string resto;
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (i < limite)
      FDadosAdicionais.push_back(linhas[i]);
    else
      resto += linhas[i];
  }
  if (linhas.size() > limite) InsereLinhas(resto, iLimiteCaracteresContinuacao, FContinuacao);
  // Semicolons are removed after the wrapping, so InsereLinhas still receives them in the text. A
  // line can become shorter by this but not longer, and the widths still hold.
  for (std::string& l : FDadosAdicionais) l = semPontoVirgula(l);
  for (std::string& l : FContinuacao) l = semPontoVirgula(l);
  iLinhasUtilizadas = static_cast<int>(FDadosAdicionais.size());
}

// ---- item details ----

std::string TfrlDANFeRLRetrato::TextoVeiculo(int i) const {
  const TveicProd& v = *FNFe->Det.Items(i).Prod.veicProd;
  // An empty chassis number means the item is not a vehicle. Otherwise the text begins with a
  // separator and each selected field ends with one: with just the colour code selected and a
  // value of 12, it is the separator, "CÓDIGO DA COR: 12" and the separator again.
  if (v.chassi.empty()) return "";
  const std::string& S = sQuebraLinha;
  const TDetVeiculos& sel = P.ADetVeiculos;
  std::string r = S;
  auto add = [&](TDetVeiculo m, const std::string& rotulo, const std::string& valor) {
    if (sel.count(m)) r += rotulo + valor + S;
  };
  add(dv_tpOp, "TIPO DA OPERAÇÃO: ", TipoOperacaoToDescricao(v.tpOP));
  add(dv_chassi, "CHASSI: ", v.chassi);
  add(dv_cCor, "CÓDIGO DA COR: ", v.cCor);
  add(dv_xCor, "NOME DA COR: ", v.xCor);
  add(dv_pot, "POTÊNCIA DO MOTOR: ", v.pot);
  add(dv_cilin, "CILINDRADAS: ", v.Cilin);
  add(dv_pesoL, "PESO LÍQUIDO: ", v.pesoL);
  add(dv_pesoB, "PESO BRUTO: ", v.pesoB);
  add(dv_nSerie, "NÚMERO DE SÉRIE: ", v.nSerie);
  add(dv_tpComb, "COMBUSTÍVEL: ", TpCombToDescricao(v.tpComb));
  add(dv_nMotor, "NÚMERO DO MOTOR: ", v.nMotor);
  add(dv_CMT, "CAP. MÁX. TRAÇÃO: ", v.CMT);
  add(dv_dist, "DISTÂNCIA ENTRE EIXOS: ", v.dist);
  add(dv_anoMod, "ANO DO MODELO: ", std::to_string(v.anoMod));
  add(dv_anoFab, "ANO DE FABRICAÇÃO: ", std::to_string(v.anoFab));
  add(dv_tpPint, "TIPO DE PINTURA: ", v.tpPint);
  add(dv_tpVeic, "TIPO DE VEÍCULO: ", TpVeicToDescricao(v.tpVeic));
  add(dv_espVeic, "ESPÉCIE DO VEÍCULO: ", EspVeicToDescricao(v.espVeic));
  add(dv_VIN, "VIN (CHASSI): ", VINToDescricao(v.VIN));
  add(dv_condVeic, "CONDIÇÃO DO VEÍCULO: ", CondicaoVeiculoToDescricao(v.condVeic));
  add(dv_cMod, "CÓDIGO MARCA MODELO: ", v.cMod);
  add(dv_cCorDENATRAN, "CÓDIGO COR DENATRAN: ", CorDENATRANToDescricao(v.cCorDENATRAN));
  add(dv_lota, "CAPACIDADE MÁXIMA DE LOTAÇÃO: ", std::to_string(v.lota));
  add(dv_tpRest, "RESTRIÇÃO: ", TpRestToDescricao(v.tpRest));
  return r;
}

std::string TfrlDANFeRLRetrato::TextoMedicamento(int i) const {
  const TmedCollection& med = FNFe->Det.Items(i).Prod.med;
  if (med.Count() == 0) return "";
  const std::string& S = sQuebraLinha;
  const TDetMedicamentos& sel = P.ADetMedicamentos;
  std::string r = S;
  for (const TmedCollectionItem& m : med) {
    // From version 4.0 an item's medicine group gives the ANVISA code, and batches are printed by
    // TextoRastro; before that the batch data are here, each by its own setting. The maximum price
    // is printed for both, when selected and above zero.
    if (FNFe->infNFe.Versao() >= 4.0) {
      r += "C.P. ANVISA " + m.cProdANVISA + S;
    } else {
      if (sel.count(dm_nLote)) r += "LOTE: " + m.nLote + S;
      if (sel.count(dm_qLote)) r += "QTD: " + FormatarComVirgula(m.qLote.toDouble(), ",0.000") + S;
      if (sel.count(dm_dFab)) r += "FAB: " + DateToStr(m.dFab) + S;
      if (sel.count(dm_dVal)) r += "VAL: " + DateToStr(m.dVal) + S;
    }
    if (sel.count(dm_vPMC) && m.vPMC.toDouble() > 0) r += "PMC: R$" + valor(m.vPMC) + S;
  }
  return r;
}

std::string TfrlDANFeRLRetrato::TextoRastro(int i) const {
  const TrastroCollection& rastro = FNFe->Det.Items(i).Prod.rastro;
  if (rastro.Count() == 0) return "";
  const std::string& S = sQuebraLinha;
  // Unlike the other details, batches have no field selection: each batch prints its number,
  // quantity, both dates and aggregation code.
  std::string r = S;
  for (const TrastroCollectionItem& x : rastro)
    r += "LOTE: " + x.nLote + S + "QTD: " + valor(x.qLote) + S + "FAB: " + DateToStr(x.dFab) + S +
         "VAL: " + DateToStr(x.dVal) + S + "C.AGREGAÇÃO: " + x.cAgreg + S;
  return r;
}

std::string TfrlDANFeRLRetrato::TextoArma(int i) const {
  const TarmaCollection& arma = FNFe->Det.Items(i).Prod.arma;
  if (arma.Count() == 0) return "";
  const std::string& S = sQuebraLinha;
  const TDetArmamentos& sel = P.ADetArmamentos;
  std::string r = S;
  for (const TarmaCollectionItem& a : arma) {
    if (sel.count(da_tpArma)) r += "TIPO DE ARMA: " + TipoArmaToDescricao(a.tpArma) + S;
    if (sel.count(da_nSerie)) r += "No. SÉRIE ARMA: " + a.nSerie + S;
    if (sel.count(da_nCano)) r += "No. SÉRIE CANO: " + a.nCano + S;
    if (sel.count(da_descr)) r += "DESCRIÇÃO ARMA: " + a.descr + S;
  }
  return r;
}

std::string TfrlDANFeRLRetrato::TextoCombustivel(int i) const {
  const TComb& c = *FNFe->Det.Items(i).Prod.comb;
  // An ANP product code of zero or less means the item is not fuel, and the whole text is left
  // out, whatever the selection says.
  if (c.cProdANP <= 0) return "";
  const std::string& S = sQuebraLinha;
  const TDetCombustiveis& sel = P.ADetCombustiveis;
  std::string r = S;
  if (sel.count(dc_cProdANP)) r += "CÓD. PRODUTO ANP: " + std::to_string(c.cProdANP) + S;
  if (sel.count(dc_CODIF) && !c.CODIF.empty()) r += "AUTORIZAÇÃO/CODIF: " + c.CODIF + S;
  if (sel.count(dc_qTemp) && c.qTemp.toDouble() > 0)
    r += "QTD. FATURADA TEMP. AMBIENTE: " + FormatarComVirgula(c.qTemp.toDouble(), ",0.0000") + S;
  if (sel.count(dc_UFCons)) r += "UF DE CONSUMO: " + c.UFcons + S;
  // The CIDE fields depend on the group having a quantity as well as on the selection, so a fuel
  // without CIDE does not print zeros.
  if (c.CIDE.qBCProd.toDouble() > 0) {
    if (sel.count(dc_qBCProd))
      r += "BASE DE CÁLCULO CIDE: " + FormatarComVirgula(c.CIDE.qBCProd.toDouble(), ",0.0000") + S;
    if (sel.count(dc_vAliqProd))
      r += "ALÍQUOTA CIDE: " + FormatarComVirgula(c.CIDE.vAliqProd.toDouble(), ",0.0000") + S;
    if (sel.count(dc_vCIDE)) r += "VALOR CIDE: " + valor(c.CIDE.vCIDE) + S;
  }
  const Tencerrante& e = c.encerrante;
  // Without a nozzle number there is no meter reading and the text ends here with one more
  // separator. The reading itself follows no selection; just the pump is left out when its number
  // is zero.
  if (e.nBico <= 0) return r + S;
  r += "ENCERRANTE" + S + "BICO: " + std::to_string(e.nBico) + S;
  if (e.nBomba > 0) r += "BOMBA: " + std::to_string(e.nBomba) + S;
  r += "TANQUE: " + std::to_string(e.nTanque) + S + "NO INÍCIO: " + FormatarComVirgula(e.vEncIni.toDouble(), ",0.000") +
       S + "NO FINAL: " + FormatarComVirgula(e.vEncFin.toDouble(), ",0.000") + S;
  return r;
}

}  // namespace talvora::fiscal
