/*
 * Builds the page of an NF-e event as boxes at fixed positions and sends it to print or to a PDF.
 * RLEvento walks down the page with a running y: each block helper of Pagina adds its boxes to the
 * body band and returns the height it took, which the caller adds to y. The event's type settles
 * the title and which text blocks show before anything is placed. Band heights and the watermark's
 * place come from the same y, so a change in a block's height must reach the value its helper
 * returns. Imprimir and SavePDF both go through RLEvento, so paper and file carry the same page.
 */
#include "fiscal/issue/layouts/frl_danfe_evento_rl_retrato.h"

#include <filesystem>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/formatacao.h"
#include "fiscal/document/nfe.h"
#include "fiscal/issue/layouts/danfe_caixas.h"
#include "fiscal/issue/layouts/danfe_saida.h"
#include "platform/datetime.h"
#include "platform/number_format.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace evento_rl {

namespace cx = caixas;
using report::Align;
using report::Box;

// Measured in pixels of 96 to the inch, as the watermark's sum below shows: 740 is about 196 mm of
// the 210 of an A4 sheet, which leaves some 14 mm for both side margins together.
constexpr double W = 740;
constexpr double A = 26;  // a row of caption and value

// The part of the key from 1-based position `de`, `n` characters; shorter keys give shorter parts.
std::string parte(const std::string& chave, size_t de, size_t n) {
  // The test keeps substr from throwing when the key ends before `de`; a `de` of 0 wraps to a huge
  // number and gives an empty part too.
  return de - 1 < chave.size() ? chave.substr(de - 1, n) : "";
}

// Zero stands for a date not informed and prints blank instead of the calendar's day zero.
std::string dataHora(TDateTime d) { return d == 0 ? "" : DateTimeToStr(d); }

// Every ";" a line break; then every ": I", in any letter case, a break after the colon.
std::string clausulas(const std::string& texto) {
  // The search for ": I" runs on the text already broken at ";". A match takes three characters,
  // two by the jump and one by the loop, and writes the letter as a capital: "uso: i - x" becomes
  // "uso:" and, on the next line, "I - x".
  std::string r = replaceAll(texto, ";", "\r\n");
  std::string saida;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r.compare(i, 2, ": ") == 0 && i + 2 < r.size() && (r[i + 2] == 'I' || r[i + 2] == 'i')) {
      saida += ":\r\nI";
      i += 2;
      continue;
    }
    saida += r[i];
  }
  return saida;
}

// The fonts and drawing helpers of one page. `c` refers to the body band's own list, so the const
// methods can still add boxes, and that band has to outlive the Pagina.
struct Pagina {
  TNomeFonte nome;
  bool negrito;
  std::vector<Box>& c;

  report::Font legenda() const { return cx::fonte(nome, 8, false); }
  report::Font valor() const { return cx::fonte(nome, 12, negrito); }
  report::Font titulo() const { return cx::fonte(nome, 13, true); }

  void celula(const std::string& rot, const std::string& texto, double x0, double x1, double topo) const {
    c.push_back(cx::rotulo("", rot, x0 + 3, topo + 1, x1 - x0 - 6, legenda()));
    report::Font v = valor();
    // The label's height is known only once it is built from the font, so it starts at top 0 and
    // is then moved to rest on the row's bottom edge, whatever the font's size.
    Box b = cx::rotulo("", texto, x0 + 3, 0, x1 - x0 - 6, v);
    b.top = topo + A - b.height;
    c.push_back(b);
  }
  // A framed block of rows: each row a list of (caption, value, right edge).
  struct Celula {
    const char* rotulo;
    std::string valor;
    double ate;
  };
  // Draws at `y` without moving it and returns the height used: 20 for the title, 26 a row and a
  // gap of 6, so three rows give 104.
  double bloco(const std::string& tituloBloco, const std::vector<std::vector<Celula>>& linhas, double y) const {
    c.push_back(cx::rotulo("", tituloBloco, 0, y + 2, W, titulo()));
    const double topo = y + 20;
    c.push_back(cx::moldura(0, topo, W, A * static_cast<double>(linhas.size())));
    for (size_t l = 0; l < linhas.size(); ++l) {
      const double ty = topo + A * static_cast<double>(l);
      if (l > 0) c.push_back(cx::horizontal(0, ty, W));
      double x = 0;
      for (const Celula& cel : linhas[l]) {
        // The first cell needs no divider, as the frame already draws that edge. Each cell starts
        // where the one before ended, so the `ate` values of a row must rise, and the last one is
        // W.
        if (x > 0) c.push_back(cx::vertical(x, ty, A));
        celula(cel.rotulo, cel.valor, x, cel.ate, ty);
        x = cel.ate;
      }
    }
    return 20 + A * static_cast<double>(linhas.size()) + 6;
  }
  // The memo is made with growth off, so the block takes 20 + h + 2 + 6 whatever the text's
  // length; an h of 44 gives 72.
  double caixaDeTexto(const std::string& tituloBloco, const std::string& nomeMemo, const std::string& texto, double h,
                      double y, const report::Font& f) const {
    c.push_back(cx::rotulo("", tituloBloco, 0, y + 2, W, titulo()));
    c.push_back(cx::moldura(0, y + 20, W, h + 2));
    c.push_back(cx::memo(nomeMemo, texto, 9, y + 21, 721, h, f, false));
    return 20 + h + 2 + 6;
  }
};

}  // namespace evento_rl

report::Report TfrlDANFeEventoRLRetrato::RLEvento(const TOrvaNFeDANFeRL& AOwner,
                                                  const TInfEventoCollectionItem& AEvento, const TNFe* ANFe) {
  namespace ev = evento_rl;
  namespace cx = caixas;
  using report::Align;
  using report::Box;
  constexpr double W = ev::W;
  const TInfEvento& inf = AEvento.InfEvento;
  const TRetInfEvento& ret = AEvento.RetInfEvento;
  const TNomeFonte nome = AOwner.Fonte().Nome;
  report::Report r;
  r.title = "Danfe Retrato";
  r.page = report::PageSetup::a4();
  // The margins come in centimetres and the page takes millimetres.
  r.page.marginTop = AOwner.MargemSuperior * 10;
  r.page.marginBottom = AOwner.MargemInferior * 10;
  r.page.marginLeft = AOwner.MargemEsquerda * 10;
  r.page.marginRight = AOwner.MargemDireita * 10;

  report::Band corpo = cx::banda(report::BandKind::Title, "rlbCorpo", 0);
  ev::Pagina p{nome, AOwner.Fonte().Negrito, corpo.boxes};
  std::vector<Box>& c = corpo.boxes;

  // Title by the event's type; the blocks it shows.
  std::string titulo = "NOME DO EVENTO";
  // An event type the switch does not name keeps this title and all three text blocks, with empty
  // texts.
  std::string justificativa, condicoes, correcao, tituloCondicoes = "CONDIÇÕES DE USO";
  bool mostraJust = true, mostraCond = true, mostraCorr = true;
  const TDetEvento& det = inf.detEvento;
  switch (inf.tpEvento) {
    case teCCe:
      titulo = "CARTA DE CORREÇÃO ELETRÔNICA";
      condicoes = ev::clausulas(det.xCondUso());
      correcao = replaceAll(det.xCorrecao, ";", "\r\n");
      mostraJust = false;
      break;
    case teCancelamento: titulo = "CANCELAMENTO DE NF-E"; break;
    case teManifDestConfirmacao: titulo = "CONFIRMAÇÃO DA OPERAÇÃO"; break;
    case teManifDestCiencia: titulo = "CIÊNCIA DA EMISSÃO/OPERAÇÃO"; break;
    case teManifDestDesconhecimento: titulo = "DESCONHECIMENTO DA OPERAÇÃO"; break;
    case teManifDestOperNaoRealizada: titulo = "OPERAÇÃO NÃO REALIZADA"; break;
    case teEPECNFe: {
      titulo = "EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC";
      tituloCondicoes = "DESCRIÇÃO";
      // The labels are padded with spaces to one length, which lines the colons up only in a font
      // of fixed width.
      auto v = [](Currency x) { return FormatFloat("#,###,###,###,##0.00", x.toDouble()); };
      condicoes = "Destinatário    : " + det.dest.CNPJCPF + "\r\nValor da Nota   : " + v(det.vNF) +
                  "\r\nValor do ICMS   : " + v(det.vICMS) + "\r\nValor do ICMS ST: " + v(det.vST);
      mostraJust = mostraCorr = false;
      break;
    }
    default: break;
  }
  // Compares the enumeration's order: the cancellation and the recipient's manifestations must
  // stay together between these two, and a type added between them would lose both blocks here.
  // Only the cancellation and the operation not carried out bring a reason; the others print that
  // box empty.
  if (inf.tpEvento >= teCancelamento && inf.tpEvento <= teManifDestOperNaoRealizada) {
    mostraCond = mostraCorr = false;
    if (inf.tpEvento == teCancelamento || inf.tpEvento == teManifDestOperNaoRealizada) justificativa = det.xJust;
  }

  // Header.
  const bool temLogo = !AOwner.Logo.empty() && std::filesystem::is_regular_file(AOwner.Logo);
  c.push_back(cx::moldura(0, 0, W, 84, "rliCabecalho"));
  if (temLogo) {
    Box logo;
    logo.kind = report::BoxKind::Image;
    logo.name = "rliLogo";
    logo.imageFile = AOwner.Logo;
    logo.left = 4, logo.top = 9, logo.width = 100, logo.height = 66;
    c.push_back(logo);
  }
  // A logo path that names no file counts as no logo, and the header's texts then take nearly the
  // whole width.
  const double xt = temLogo ? 88 : 8, wt = temLogo ? 650 : 730;
  c.push_back(cx::rotulo("rllTituloEvento", titulo, xt, 6, wt, cx::fonte(nome, 16, true), Align::Center));
  c.push_back(cx::rotulo("", "Não possui valor fiscal. Simples representação do evento indicado abaixo.", xt, 34, wt,
                         cx::fonte(nome, 13, false), Align::Center));
  c.push_back(cx::rotulo("", "CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA.", xt, 56, wt,
                         cx::fonte(nome, 13, false), Align::Center));
  double y = 90;

  // Document.
  const std::string& chave = inf.chNFe;
  // Model, series, number and month come from the access key, not from ANFe, so they print even
  // without the document. The number's nine digits go in groups of three: 000001234 reads
  // 000.001.234. The year stands before the month in the key, so the two parts are swapped.
  y += p.bloco(
      "NOTA FISCAL ELETRÔNICA",
      {{{"MODELO", ev::parte(chave, 21, 2), 70},
        {"SÉRIE", ev::parte(chave, 23, 3), 140},
        {"NÚMERO", ev::parte(chave, 26, 3) + "." + ev::parte(chave, 29, 3) + "." + ev::parte(chave, 32, 3), 260},
        {"MÊS / ANO DA EMISSÃO", ev::parte(chave, 5, 2) + "/" + ev::parte(chave, 3, 2), 400},
        {"CHAVE DE ACESSO", FormatarChaveEmGrupos(chave), W}}},
      y);
  Box barras;
  barras.kind = report::BoxKind::Code128;
  barras.name = "rlbCodigoBarras";
  barras.text = chave;
  barras.left = 210, barras.top = y - 2, barras.width = 320, barras.height = 40;
  // A key that cannot be drawn hides the bars but still takes its 42 of height, so the blocks
  // below keep their place.
  barras.visible = cx::codigoDeBarrasValido(chave);
  c.push_back(barras);
  y += 42;

  // Event and the authority's answer.
  const std::string ambiente = inf.tpAmb == taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL";
  y += p.bloco(
      titulo,
      {{{"ORGAO", std::to_string(inf.cOrgao()), 80},
        {"EVENTO", inf.TipoEvento(), 180},
        {"STATUS", std::to_string(ret.cStat) + " - " + ret.xMotivo, W}},
       {{"PROTOCOLO", ret.nProt, 160}, {"DESCRIÇÃO DO EVENTO", inf.DescEvento(), 440}, {"AMBIENTE", ambiente, W}},
       {{"SEQUÊNCIA DO EVENTO", std::to_string(inf.nSeqEvento), 130},
        {"DATA / HORA DO REGISTRO", ev::dataHora(ret.dhRegEvento), 330},
        {"VERSÃO DO EVENTO", inf.versaoEvento, 460},
        {"DATA / HORA DO EVENTO", ev::dataHora(inf.dhEvento), W}}},
      y);
  if (mostraJust) y += p.caixaDeTexto("JUSTIFICATIVA", "rlmJustificativa", justificativa, 44, y, p.valor());

  // Issuer and recipient, with the document only.
  double fundoDestinatario = y;
  // Takes the address as a generic type, so that one body serves both EnderEmit and EnderDest. `y`
  // is captured by reference: the second call sees the height the first one added.
  auto pessoa = [&](const std::string& bloco, const std::string& nomeP, const std::string& doc, const auto& e,
                    const std::string& ie) {
    std::string endereco = e.xLgr + ", " + e.nro + (!e.xCpl.empty() ? " " + e.xCpl : "");
    return p.bloco(
        bloco,
        {{{"NOME / RAZÃO SOCIAL", nomeP, 560}, {"CNPJ / CPF", FormatarCNPJouCPF(doc), W}},
         {{"ENDEREÇO", endereco, 400}, {"BAIRRO / DISTRITO", e.xBairro, 610}, {"CEP", FormatarCEP(e.CEP), W}},
         {{"MUNICÍPIO", e.xMun, 330},
          {"FONE / FAX", FormatarFone(e.fone), 500},
          {"UF", e.UF, 560},
          {"INSCRIÇÃO ESTADUAL", ie, W}}},
        y);
  };
  if (ANFe) {
    y += pessoa("EMITENTE", ANFe->Emit.xNome, ANFe->Emit.CNPJCPF, ANFe->Emit.EnderEmit, ANFe->Emit.IE);
    y += pessoa("DESTINATÁRIO / REMETENTE", ANFe->Dest.xNome, ANFe->Dest.CNPJCPF, ANFe->Dest.EnderDest, ANFe->Dest.IE);
    // Takes off the gap after the block, so the value is the lower edge of the recipient's frame.
    // Without the document the same edge is worked out as y + 2 * 104 - 6, while y itself stays,
    // and the texts below move up.
    fundoDestinatario = y - 6;
  } else {
    // Hidden, the blocks keep their designed place: the recipient's bottom is two blocks down.
    fundoDestinatario = y + 2 * (20 + 3 * ev::A + 6) - 6;
  }
  double fundoCorrecao = y;
  report::Font memo = p.valor();
  memo.bold = false;
  if (mostraCond) y += p.caixaDeTexto(tituloCondicoes, "rlmCondUso", condicoes, 139, y, memo);
  if (mostraCorr) {
    y += p.caixaDeTexto("CORREÇÃO", "rlmCorrecao", correcao, 254, y, memo);
    fundoCorrecao = y - 6;
  } else {
    // The lower edge the correction's frame would have, 276 below y; the drawn block gives the
    // same, 282 less its gap of 6. The watermark of the EPEC, which hides that block, relies on
    // it.
    fundoCorrecao = y + 20 + 254 + 2;
  }
  // The band is copied into the report here, so its height and boxes must be complete: a box added
  // to `corpo` afterwards would not print.
  corpo.height = y;
  r.bands.push_back(corpo);

  // Print and system lines at the foot.
  report::Band rodape = cx::banda(report::BandKind::PageFooter, "rlbRodape", 16);
  // The time is taken when the page is built, not when the printer gets it. Both foot boxes stay
  // in the band even when hidden.
  Box impressao =
      cx::rotulo("rllDataHoraImpressao", "DATA / HORA DA IMPRESSÃO: " + DateTimeToStr(Now()) + " - " + AOwner.Usuario,
                 0, 2, 440, cx::fonte(nome, 7, false));
  impressao.visible = !AOwner.Usuario.empty();
  Box sistema = cx::rotulo("rllSistema", AOwner.Sistema, 440, 2, 300, cx::fonte(nome, 8, false), Align::Right);
  sistema.visible = !AOwner.Sistema.empty();
  rodape.boxes = {impressao, sistema};
  r.bands.push_back(rodape);

  // The watermark behind the blocks, centred on the page and on the block its event type names.
  if (!AOwner.MarcadAgua.empty() && std::filesystem::is_regular_file(AOwner.MarcadAgua)) {
    Box m;
    m.kind = report::BoxKind::Image;
    m.name = "rliMarcaDagua";
    m.imageFile = AOwner.MarcadAgua;
    m.width = 353, m.height = 245;
    // Millimetres to pixels, rounded: 210 mm gives 794. The left is then 397 - 176 = 221, less the
    // left margin, because boxes are placed from the margin and not from the paper's edge.
    const int largura = static_cast<int>(r.page.widthMm * 96 / 25.4 + 0.5);
    m.left = largura / 2 - 353 / 2 - r.page.marginLeft * 96 / 25.4;
    // Stays -1 for an event type that names no block, and the image then goes to a fixed top of
    // 300.
    int referencia = -1;
    if (inf.tpEvento == teCCe || inf.tpEvento == teEPECNFe) referencia = static_cast<int>(fundoCorrecao);
    if (inf.tpEvento >= teCancelamento && inf.tpEvento <= teManifDestOperNaoRealizada)
      referencia = static_cast<int>(fundoDestinatario);
    // Centres the image between the body's top and the chosen edge. A correction letter with its
    // document ends at 939, so the top is 469 - 122 = 347.
    m.top = referencia >= 0 ? referencia / 2 - 245 / 2 : 300;
    r.watermark = m;
  }
  return r;
}

namespace {

report::JobInfo informacoesDoEvento(const report::Report& r) {
  report::JobInfo info;
  info.title = r.title;
  info.creator = "Projeto Orva (Componente NF-e)";
  return info;
}

}  // namespace

void TfrlDANFeEventoRLRetrato::Imprimir(const TOrvaNFeDANFeRL& AOwner, const TInfEventoCollectionItem& AEvento,
                                        const TNFe* ANFe) {
  // ANFe may be null here and in SavePDF: the page then leaves out issuer and recipient.
  const report::Report r = RLEvento(AOwner, AEvento, ANFe);
  ImprimirRelatorioDANFe(AOwner, r, informacoesDoEvento(r));
}

void TfrlDANFeEventoRLRetrato::SavePDF(const TOrvaNFeDANFeRL& AOwner, const TInfEventoCollectionItem& AEvento,
                                       const TNFe* ANFe, const std::string& AFile) {
  const report::Report r = RLEvento(AOwner, AEvento, ANFe);
  GravarRelatorioDANFePDF(r, informacoesDoEvento(r), AFile);
}

}  // namespace talvora::fiscal
