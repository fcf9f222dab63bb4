/*
 * Builds the two receipts of an NFC-e, sale and cancellation copy, as stacks of bands for the
 * report engine. The constructor fixes the usable width first, because column counts, wrapping and
 * the choice of layout depend on it, then builds both reports whichever one will be printed. Item
 * and payment rows go into Dados, which the sale's bands read by column name at print time, while
 * the other texts are written straight into boxes. Item lines are composed as fixed-pitch text of
 * a counted number of columns, so caption and items must share one font and width.
 */
#include <QImage>
#include <filesystem>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/codigo_uf.h"
#include "fiscal/document/conversao.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/formatacao.h"
#include "fiscal/document/nfe.h"
#include "fiscal/issue/layouts/orva_nfe_danfce_fortes.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/datetime.h"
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

// Pixels at 96 per inch in one millimetre, about 3.78: margins come in millimetres, boxes are laid
// out in pixels.
constexpr double kPxPorMm = 96.0 / 25.4;
constexpr uint32_t kVermelho = 0xFF0000;

// A text that grows to its lines across the whole width.
Box texto(std::string nome, std::string conteudo, double largura, double tamanho = 9, bool negrito = false,
          Align alinhamento = Align::Center) {
  // Starts one pixel high and grows with its lines, so callers in a stack need not know the
  // height.
  Box b;
  b.kind = BoxKind::Memo;
  b.name = std::move(nome);
  b.text = std::move(conteudo);
  b.width = largura;
  b.height = 1;
  b.grow = true;
  b.font.height = tamanho;
  b.font.bold = negrito;
  b.align = alinhamento;
  // An empty text hides its box, which lets callers pass optional texts without testing them. A
  // box filled from a data set column starts empty too, so its caller must set visible back to
  // true.
  b.visible = !b.text.empty();
  return b;
}

// The rule sits in the middle of a panel 8 high: in a stacked band the panel is what takes up the
// room, which keeps blank space above and below the line.
Box linhaHorizontal(double largura) {
  Box b;
  b.kind = BoxKind::Line;
  b.top = 4;
  b.width = largura;
  b.height = 0;
  b.pen = 2;
  Box painel;
  painel.kind = BoxKind::Panel;
  painel.width = largura;
  painel.height = 8;
  painel.children.push_back(b);
  return painel;
}

// Made by hand and not through texto(), which would hide a box that has no text.
Box espaco(double largura, double altura) {
  Box b;
  b.kind = BoxKind::Label;
  b.width = largura;
  b.height = altura;
  return b;
}

// The boxes go one under the other and the band takes its height from them, so their order in the
// list is the order on paper.
Band pilha(BandKind tipo, std::string nome, std::vector<Box> caixas) {
  Band b;
  b.kind = tipo;
  b.name = std::move(nome);
  b.stack = true;
  b.autoHeight = true;
  b.boxes = std::move(caixas);
  return b;
}

// A caption on the left and its value on the right of one line.
Band linhaDupla(BandKind tipo, std::string nome, const std::string& rotulo, const std::string& valor, double largura,
                double tamanho = 9, bool negritoRotulo = true, bool negritoValor = false) {
  // Both boxes span the full width on the same line and only their alignment keeps them apart.
  // They are turned into labels that do not grow, so the band's height is fixed at the font size
  // plus 4: 13 for size 9.
  Box esquerda = texto("", rotulo, largura, tamanho, negritoRotulo, Align::Left);
  esquerda.grow = false;
  esquerda.kind = BoxKind::Label;
  Box direita = texto("", valor, largura, tamanho, negritoValor, Align::Right);
  direita.grow = false;
  direita.kind = BoxKind::Label;
  esquerda.height = direita.height = tamanho + 4;
  Band b;
  b.kind = tipo;
  b.name = std::move(nome);
  b.height = tamanho + 4;
  b.boxes = {esquerda, direita};
  return b;
}

// The logo from its file, or from the option's own bytes; anything else is no
// picture and ends the print rather than printing a receipt without it.
Box imagemDoLogo(const std::string& logo, QImage& figura) {
  // The figure is loaded here as well as referred to in the box, so a bad logo is found before
  // anything prints and the caller can read its natural height. An empty option gives a hidden box
  // and leaves the figure null.
  Box b;
  b.kind = BoxKind::Image;
  b.align = Align::Center;
  b.visible = !logo.empty();
  if (logo.empty()) return b;
  if (std::filesystem::is_regular_file(logo)) {
    b.imageFile = logo;
    figura.load(QString::fromStdString(logo));
  } else {
    b.imageBytes = logo;
    figura.loadFromData(reinterpret_cast<const uchar*>(logo.data()), static_cast<int>(logo.size()));
  }
  if (figura.isNull()) throw report::EReport("Logo não é um arquivo nem uma imagem válida");
  return b;
}

// The item lines' font: a fixed pitch, so columns line up.
report::Font FonteDoItem() {
  // The caption, the item memo, both column counts and the extra right margin of a thermal print
  // use this font. Changing it changes how many columns an item line has.
  report::Font f;
  f.family = "Courier New";
  f.height = 9;
  f.bold = true;
  return f;
}

// Every word of the texts fits its box's width in its font: their lines
// break only between words.
bool palavrasInteirasNaLargura(const std::vector<Box>& caixas) {
  // Hidden boxes are skipped, since their texts take no room. One word too wide is enough to
  // refuse the width, and with no width at all any word does.
  for (const Box& b : caixas) {
    if (!b.visible) continue;
    for (const std::string& linha : split(b.text, '\n'))
      for (const std::string& palavra : split(linha, ' '))
        if (!palavra.empty() && report::textWidth(b.font, palavra) > b.width) return false;
  }
  return true;
}

// A semicolon in the document's free texts stands for a line break: "a;b" prints on two lines.
std::string comLinhas(const std::string& s) { return replaceAll(s, ";", "\n"); }

// Adds while the amounts are still Currency and converts once, so no floating-point error builds
// up between the parts.
double soma(Currency a, Currency b, Currency c) { return (a + b + c).toDouble(); }

}  // namespace

// Keeps references to the printer and the document, so both must outlive the form. The
// initialisers run in the order the fields are declared. A width passed by the caller replaces the
// owner's roll and also widens the right margin by one character.
TOrvaNFeDANFCeFortesFr::TOrvaNFeDANFCeFortesFr(const TOrvaNFeDANFCeFortes& AOwner, const TNFe& ANFe, bool AResumido,
                                               double ALarguraBobina)
    : fOrvaNFeDANFCeFortes(AOwner),
      FNFe(ANFe),
      fResumido(AResumido),
      FLarguraBobina(ALarguraBobina > 0 ? ALarguraBobina : AOwner.LarguraBobina),
      // A head's printable width varies by a few dots between models: the
      // figures aligned to the right keep a character clear of its last dot.
      FMargemDireita(AOwner.MargemDireita +
                     (ALarguraBobina > 0 ? report::textWidth(FonteDoItem(), "0") / kPxPorMm : 0)) {
  // What is left between the margins, in pixels: a 72 mm page with 2 mm on each side gives 68 mm,
  // about 257 pixels. Margins wider than the paper give 0 rather than a negative width.
  const report::PageSetup p = report::PageSetup::roll(FLarguraBobina);
  FLargura = std::max(0.0, (p.widthMm - AOwner.MargemEsquerda - FMargemDireita) * kPxPorMm);
  // FLargura and the margins must be set by now, since every box below is sized from them.
  MontarVenda();
  MontarCancelamento();
}

// Takes the same roll width and side margins the constructor used for FLargura. If one changes
// without the other, boxes no longer match the printable area.
report::PageSetup TOrvaNFeDANFCeFortesFr::Pagina(double margemInferior) const {
  report::PageSetup p = report::PageSetup::roll(FLarguraBobina);
  p.marginLeft = fOrvaNFeDANFCeFortes.MargemEsquerda;
  p.marginRight = FMargemDireita;
  p.marginTop = fOrvaNFeDANFCeFortes.MargemSuperior;
  p.marginBottom = margemInferior;
  return p;
}

// Each missing part goes away together with its separator. Street "Rua A", number "10", no
// complement, district "Centro", city "Santos" and state "SP" give "Rua A, 10 Centro - Santos -
// SP". The state also selects the format of the state registration.
std::string TOrvaNFeDANFCeFortesFr::MontarEnderecoEmitente() const {
  const TenderEmit& e = FNFe.Emit.EnderEmit;
  std::string r = e.xLgr;
  if (!e.nro.empty()) r += ", " + e.nro;
  if (!e.xCpl.empty()) r += " " + e.xCpl;
  if (!e.xBairro.empty()) r += " " + e.xBairro;
  if (!e.xMun.empty()) r += " - " + e.xMun;
  if (!e.UF.empty()) r += " - " + e.UF;
  if (e.CEP > 0) r += " " + FormatarCEP(e.CEP);
  if (!e.fone.empty()) r += " Fone: " + FormatarFone(e.fone);
  if (!FNFe.Emit.IE.empty()) r += " I.E.: " + FormatarIE(FNFe.Emit.IE, e.UF);
  return r;
}

// Used by the cancellation copy, with the numbers as the document holds them. The sale's header
// formats the CNPJ itself instead.
std::string TOrvaNFeDANFCeFortesFr::MontarDocumentosEmitente() const {
  std::string r = "CNPJ:" + FNFe.Emit.CNPJCPF;
  if (!FNFe.Emit.IE.empty()) r += " IE:" + FNFe.Emit.IE;
  if (!FNFe.Emit.IM.empty()) r += " IM:" + FNFe.Emit.IM;
  return r;
}

// Sets everything about the code but the box's name, position and size, which stay the caller's.
// It also sets the vertical alignment, so a caller wanting another one must change it after this
// call.
void TOrvaNFeDANFCeFortesFr::PintarQRCode(const std::string& ATexto, report::Box& AImagem) {
  AImagem.kind = BoxKind::QrCode;
  AImagem.text = ATexto;
  AImagem.qrLevel = 'L';
  AImagem.quietZone = 1;
  AImagem.align = Align::Center;
  AImagem.valign = report::VAlign::Top;
}

// The text stored in the document wins, so a reprint shows the code it was issued with. Without it
// the linked component builds the address from the key, recipient, totals and digest; with no
// component either, the result is empty.
std::string TOrvaNFeDANFCeFortesFr::TextoQRCode() const {
  const std::string qr = trim(FNFe.infNFeSupl.qrCode);
  if (!qr.empty()) return qr;
  TOrvaNFe* orva = fOrvaNFeDANFCeFortes.OrvaNFe();
  if (!orva) return "";
  // A foreign identification takes precedence over CPF or CNPJ, as it does in the consumer's line.
  const std::string dest =
      !FNFe.Dest.idEstrangeiro.empty() ? FNFe.Dest.idEstrangeiro : ApenasDigitos(FNFe.Dest.CNPJCPF);
  return orva->GetURLQRCode(FNFe.Ide.cUF, FNFe.Ide.tpAmb, ApenasDigitos(FNFe.infNFe.ID), dest, FNFe.Ide.dEmi,
                            FNFe.Total.ICMSTot.vNF, FNFe.Total.ICMSTot.vICMS, FNFe.signature.DigestValue,
                            FNFe.infNFe.Versao());
}

// Same order as the QR code: the document's own address, then the component's for the state and
// environment, then nothing.
std::string TOrvaNFeDANFCeFortesFr::EnderecoConsulta() const {
  if (!FNFe.infNFeSupl.urlChave.empty()) return FNFe.infNFeSupl.urlChave;
  TOrvaNFe* orva = fOrvaNFeDANFCeFortes.OrvaNFe();
  return orva ? orva->GetURLConsultaNFCe(FNFe.Ide.cUF, FNFe.Ide.tpAmb, FNFe.infNFe.Versao()) : "";
}

std::string TOrvaNFeDANFCeFortesFr::IdentificacaoConsumidor() const {
  const TDest& d = FNFe.Dest;
  if (d.idEstrangeiro.empty() && d.CNPJCPF.empty()) return "CONSUMIDOR NÃO IDENTIFICADO";
  if (!d.idEstrangeiro.empty()) return "CONSUMIDOR Id. Estrangeiro: " + d.idEstrangeiro;
  // A CPF has 11 digits and a CNPJ 14, so anything shorter than 12 is taken as a CPF. The test
  // counts characters and therefore expects the number without punctuation.
  if (trim(d.CNPJCPF).size() < 12) return "CONSUMIDOR CPF: " + FormatarCPF(d.CNPJCPF);
  return "CONSUMIDOR CNPJ: " + FormatarCNPJ(d.CNPJCPF);
}

// Fields holding nothing but blanks are skipped, so no double spaces appear. With none filled the
// result is empty and the line disappears from the receipt.
std::string TOrvaNFeDANFCeFortesFr::EnderecoConsumidor() const {
  const TenderDest& e = FNFe.Dest.EnderDest;
  std::string r;
  for (const std::string* campo : {&e.xLgr, &e.nro, &e.xCpl, &e.xBairro, &e.xMun}) {
    const std::string t = trim(*campo);
    if (t.empty()) continue;
    if (!r.empty()) r += ' ';
    r += t;
  }
  return r;
}

// Number 42 of series 1 reads "NFC-e nº 000000042 Série 001" and then the emission time. Which
// copy it is, the consumer's or the company's, is told only while there is no protocol.
std::string TOrvaNFeDANFCeFortesFr::LinhaNumero() const {
  std::string r = "NFC-e nº " + PreencherZeros(FNFe.Ide.nNF, 9) + " Série " + PreencherZeros(FNFe.Ide.serie, 3) + " " +
                  DateTimeToStr(FNFe.Ide.dEmi);
  if (trim(FNFe.procNFe.nProt).empty())
    r += std::string(" Via ") + (fOrvaNFeDANFCeFortes.ViaConsumidor ? "Consumidor" : "Empresa");
  return r;
}

// A receipt time of 0 gives an empty text. Otherwise 12:00 received at -03:00, for an emission at
// -04:00, prints as 11:00.
std::string TOrvaNFeDANFCeFortesFr::DataAutorizacao() const {
  const TProcNFe& p = FNFe.procNFe;
  if (p.dhRecbto == 0) return "";
  // A document built here has the offset its writer gives dEmi.
  const std::string emissao = FNFe.Ide.fusoEmi.valor.empty() ? FusoHorarioUF(CodigoUFToUF(FNFe.Ide.cUF), FNFe.Ide.dEmi)
                                                             : FNFe.Ide.fusoEmi.valor;
  return DateTimeToStr(MudarFuso(p.dhRecbto, p.fusoRecbto.valor, emissao));
}

// The amounts by level of government come from the printer's options, while the single total comes
// from the document. The split needs both its option and a sum above zero, else the total is
// tried; an empty result hides the line.
std::string TOrvaNFeDANFCeFortesFr::LinhaTributos() const {
  const TOrvaNFeDANFCeFortes& o = fOrvaNFeDANFCeFortes;
  if (!o.ImprimirTributos) return "";
  const double separados = soma(o.vTribFed, o.vTribEst, o.vTribMun);
  if (o.TributosSeparadamente && separados > 0)
    return "Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + FormatarComVirgula(separados) + " Federal R$ " +
           FormatarComVirgula(o.vTribFed.toDouble()) + " Estadual R$ " + FormatarComVirgula(o.vTribEst.toDouble()) +
           " Municipal R$ " + FormatarComVirgula(o.vTribMun.toDouble());
  if (FNFe.Total.ICMSTot.vTotTrib.toDouble() > 0)
    return "Tributos Totais Incidentes (Lei Federal 12.741/12): R$ " +
           FormatarComVirgula(FNFe.Total.ICMSTot.vTotTrib.toDouble());
  return "";
}

// The contributor's named notes come first, one to a line, then the general text. A line break is
// added only when something already stands before it, so the block has no blank first line.
std::string TOrvaNFeDANFCeFortesFr::Observacoes() const {
  std::string r;
  for (const TobsContCollectionItem& o : FNFe.InfAdic.obsCont) {
    if (!r.empty()) r += '\n';
    r += comLinhas(o.xCampo + ": " + o.xTexto);
  }
  if (!FNFe.InfAdic.infCpl.empty()) {
    if (!r.empty()) r += '\n';
    r += comLinhas(FNFe.InfAdic.infCpl);
  }
  return r;
}

// Builds the text of one item for AColunas fixed-pitch columns. The numbers are joined with '|' so
// that they can either be separated by plain blanks or spread over the line by
// JustificarNaLargura.
std::string TOrvaNFeDANFCeFortesFr::LinhaDoItem(int AIndice, int AColunas) const {
  const TOrvaNFeDANFCeFortes& o = fOrvaNFeDANFCeFortes;
  const TDetCollectionItem& det = FNFe.Det.Items(AIndice);
  const TProd& p = det.Prod;
  const std::string inicio = PreencherZeros(p.nItem, 3) + " " + o.ManterCodigo(p.cEAN, p.cProd) + " ";
  // The quantity as the document holds it: a weighed 0,4560 KG reads 0,456,
  // never rounded to the two decimals a counted item shows.
  const std::string valores = FormatarComVirgula(p.qCom.toDouble(), ",0.00##") + "|" + trim(p.uCom) + " X " +
                              o.FormatValorUnitario(p.vUnCom) + "|" + FormatarComVirgula(p.vProd.toDouble());
  const std::string descricao = trim(p.xProd);
  if (o.ImprimeEmUmaLinha) {
    std::string linha = inicio + "[DesProd] " + replaceAll(valores, "|", " ");
    // The description takes what the other fields leave and is filled to it.
    const long long w = AColunas - static_cast<long long>(utf8Length(linha)) + 9;
    if (w >= static_cast<long long>(utf8Length(descricao))) {
      std::string desc = descricao;
      // append() counts bytes while the room is in characters, so the padding is worked out from
      // utf8Length; the byte size would leave accented descriptions short.
      desc.append(static_cast<size_t>(w) - utf8Length(desc), ' ');
      return replaceAll(linha, "[DesProd]", desc);
    }
    // The description is the item: when the numbers leave it no room it goes
    // whole on lines of its own, and the numbers on the line below, to the right.
    return QuebrarNaLargura(inicio + descricao, AColunas) + "\n" +
           TOrvaNFeDANFCeFortes::JustificarNaLargura("|" + valores, AColunas, '|', ' ');
  }
  // Two-line layout: the description, with the item's additional information after a dash, wraps
  // above. The numbers go below, spread over 9 columns fewer than the line. The '|' put in front
  // of them gives blanks at the left too: "|1,00|UN X 5,00|5,00" over 39 columns gets 7, 7 and 8
  // blanks.
  std::string primeira = inicio + descricao;
  if (!trim(det.infAdProd).empty()) primeira += "-" + comLinhas(det.infAdProd);
  return QuebrarNaLargura(primeira, AColunas) + "\n" +
         TOrvaNFeDANFCeFortes::JustificarNaLargura("|" + valores, std::max(0, AColunas - 9), '|', ' ');
}

// The two one-line captions need 50 and 46 columns. At 48 the shorter one is taken, and its 8
// blanks go over 6 separators: one each, and two at the last two.
std::string TOrvaNFeDANFCeFortesFr::LegendaDosItens(int AColunas) {
  // The caption whole on one line where it fits, shortened where that fits;
  // on a narrow roll, on two lines as the items then go: the description
  // above, the numbers below.
  for (const char* umaLinha :
       {"#|Código|Descrição|Qtde|Un|Valor unit.|Valor total", "#|Código|Descrição|Qtde|Un|Vl. unit.|Vl. total"})
    if (static_cast<int>(utf8Length(umaLinha)) <= AColunas)
      return TOrvaNFeDANFCeFortes::JustificarNaLargura(umaLinha, AColunas, '|', ' ');
  // The shortest form is the fallback. The loop replaces it with the first longer one that fits:
  // the full words from 32 columns, the abbreviated ones from 28.
  std::string valores = "|Qtd|Un|Unit.|Total";
  for (const char* v : {"|Qtde|Un|Valor unit.|Valor total", "|Qtde|Un|Vl. unit.|Vl. total"})
    if (static_cast<int>(utf8Length(v)) <= AColunas) {
      valores = v;
      break;
    }
  return QuebrarNaLargura("# Código Descrição", AColunas) + "\n" +
         TOrvaNFeDANFCeFortes::JustificarNaLargura(valores, AColunas, '|', ' ');
}

// Fills each line with as many words as fit and starts another when the next does not. Runs of
// blanks shrink to one. A width of zero or less returns the text untouched, which also keeps the
// cutting loop below from running without end.
std::string TOrvaNFeDANFCeFortesFr::QuebrarNaLargura(const std::string& ATexto, int AColunas) {
  if (AColunas <= 0) return ATexto;
  const size_t colunas = static_cast<size_t>(AColunas);
  std::vector<std::string> linhas;
  for (const std::string& paragrafo : split(ATexto, '\n')) {
    std::string linha;
    for (std::string palavra : split(paragrafo, ' ')) {
      if (palavra.empty()) continue;
      // The 1 is the blank that would join the word to the line.
      if (!linha.empty() && utf8Length(linha) + 1 + utf8Length(palavra) <= colunas) {
        linha += ' ' + palavra;
        continue;
      }
      if (!linha.empty()) linhas.push_back(linha);
      // A word longer than the line is cut between its letters.
      while (utf8Length(palavra) > colunas) {
        linhas.push_back(utf8Left(palavra, colunas));
        // Steps on by the bytes of the piece just cut, not by its columns, because an accented
        // letter takes more than one byte. With 10 columns, "ABCDEFGHIJKLM XY" becomes
        // "ABCDEFGHIJ" and "KLM XY": the remainder opens the next line and can still take words.
        palavra = palavra.substr(linhas.back().size());
      }
      linha = palavra;
    }
    // Pushed even when empty, which is how a blank line in the text survives.
    linhas.push_back(linha);
  }
  std::string r;
  for (size_t i = 0; i < linhas.size(); ++i) r += (i ? "\n" : "") + linhas[i];
  return r;
}

// Bands print in the order they are added, so the order of these calls is the order of the
// receipt.
void TOrvaNFeDANFCeFortesFr::MontarVenda() {
  rlVenda.title = "rlVenda";
  rlVenda.page = Pagina(fOrvaNFeDANFCeFortes.MargemInferior);
  MontarCabecalhoVenda();
  MontarItensVenda();
  MontarPagamentosVenda();
  MontarRodapeVenda();
}

void TOrvaNFeDANFCeFortesFr::MontarCabecalhoVenda() {
  const TOrvaNFeDANFCeFortes& o = fOrvaNFeDANFCeFortes;
  const double W = FLargura;
  report::Report& r = rlVenda;
  const bool homologacao = FNFe.Ide.tpAmb == taHomologacao;
  const bool semProtocolo = trim(FNFe.procNFe.nProt).empty();
  // Contingency matters only until the protocol arrives: an authorised receipt no longer says it
  // is pending. The footer uses the same test and the two must agree.
  const bool contingencia = FNFe.Ide.tpEmis != teNormal && semProtocolo;
  QImage figura;
  Box logo = imagemDoLogo(o.Logo, figura);
  logo.name = "imgLogo";
  if (logo.visible) {
    // A size below 1 counts as not set. The height then follows the picture up to 70, so one 200
    // high is set to 70 and one 40 high stays at 40; the width becomes the whole band.
    logo.height = o.TamanhoLogoHeight >= 1 ? o.TamanhoLogoHeight : std::min(70.0, static_cast<double>(figura.height()));
    logo.width = o.TamanhoLogoWidth >= 1 ? o.TamanhoLogoWidth : W;
  }
  const Align alinhaEmitente = o.ImprimeLogoLateral && logo.visible ? Align::Left : Align::Center;
  // A logo at the side takes its width from the issuer's texts, which then start to its right and
  // align left. Otherwise it is the first box of the stacked panel and the texts are centred under
  // it.
  const double ladoLogo = o.ImprimeLogoLateral && logo.visible ? logo.width : 0;
  const double larguraEmitente = std::max(0.0, W - ladoLogo);
  Box fantasia = texto("lNomeFantasia", FNFe.Emit.xFant, larguraEmitente, 12, true, alinhaEmitente);
  fantasia.visible = o.ImprimeNomeFantasia && !FNFe.Emit.xFant.empty();
  Box cliche;
  cliche.kind = BoxKind::Panel;
  cliche.name = "pLogoeCliche";
  cliche.left = ladoLogo;
  cliche.width = larguraEmitente;
  cliche.stack = true;
  cliche.grow = true;
  if (!o.ImprimeLogoLateral) cliche.children.push_back(logo);
  cliche.children.push_back(fantasia);
  cliche.children.push_back(texto("lRazaoSocial", "CNPJ: " + FormatarCNPJ(FNFe.Emit.CNPJCPF) + " " + FNFe.Emit.xNome,
                                  larguraEmitente, 9, false, alinhaEmitente));
  cliche.children.push_back(texto("lEndereco", MontarEnderecoEmitente(), larguraEmitente, 9, false, alinhaEmitente));
  Band dadosCliche;
  dadosCliche.kind = BandKind::Title;
  dadosCliche.name = "rlbDadosCliche";
  if (o.ImprimeLogoLateral && logo.visible) dadosCliche.boxes.push_back(logo);
  dadosCliche.boxes.push_back(cliche);
  r.bands.push_back(dadosCliche);
  r.bands.push_back(pilha(BandKind::Title, "rlbTitulo",
                          {texto("", "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", W, 7, true)}));
  std::string aviso;
  if (homologacao) aviso = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO\nSEM VALOR FISCAL";
  // Both warnings can apply at once; the line break goes between them only if the first is there.
  if (contingencia)
    aviso += std::string(aviso.empty() ? "" : "\n") + "EMITIDA EM CONTINGÊNCIA\nPendente de Autorização";
  Band msg = pilha(BandKind::Title, "rlbMsgContingencia", {texto("lMensagem", aviso, W, 9, true)});
  msg.visible = FNFe.Ide.tpEmis != teNormal || homologacao;
  r.bands.push_back(msg);

  const report::Font fonteItem = FonteDoItem();
  // MontarItensVenda works out the same count from the same font and width. Caption and items line
  // up only while both do so.
  const int N = TOrvaNFeDANFCeFortes::ColunasNaLargura(fonteItem, W);
  Box legenda = texto("lTitulo", LegendaDosItens(N), W, 9, true, Align::Left);
  legenda.font = fonteItem;
  // The caption is already broken into lines of N columns, and another wrap by the memo would
  // spoil its spacing.
  legenda.wrap = false;
  Band bLegenda = pilha(BandKind::Title, "rlbLegenda", {legenda});
  bLegenda.visible = !fResumido;
  r.bands.push_back(bLegenda);
}

// Fills the "itens" data set with ready-made texts and describes the bands that print once for
// each row. The composed line comes first, then the discount band, then the addition band.
void TOrvaNFeDANFCeFortesFr::MontarItensVenda() {
  const TOrvaNFeDANFCeFortes& o = fOrvaNFeDANFCeFortes;
  const double W = FLargura;
  report::Report& r = rlVenda;
  const report::Font fonteItem = FonteDoItem();
  const int N = TOrvaNFeDANFCeFortes::ColunasNaLargura(fonteItem, W);
  report::DataSet itens;
  itens.columns = {"LINHA", "DESCONTO", "ACRESCIMO", "LIQUIDO", "COM_DESCONTO", "COM_ACRESCIMO"};
  for (int i = 0; i < FNFe.Det.Count(); ++i) {
    const TProd& p = FNFe.Det.Items(i).Prod;
    // Freight, insurance and other costs print as one addition. A product of 10,00 with 2,00 of
    // additions and 1,00 of discount has a net value of 11,00.
    const double acrescimo = soma(p.vFrete, p.vSeg, p.vOutro);
    const double desconto = p.vDesc.toDouble();
    // The flags are text-compared with "1" by the bands. COM_DESCONTO is also set by an addition
    // alone, so such an item prints both bands; COM_ACRESCIMO needs an addition. With the option
    // off both are 0 and neither band prints.
    itens.rows.push_back({LinhaDoItem(i, N), FormatarComVirgula(desconto, "-,0.00"),
                          FormatarComVirgula(acrescimo, "+,0.00"),
                          FormatarComVirgula(acrescimo + p.vProd.toDouble() - desconto),
                          o.ImprimeDescAcrescItem && (desconto > 0 || acrescimo > 0) ? 1 : 0,
                          o.ImprimeDescAcrescItem && acrescimo > 0 ? 1 : 0});
  }
  Dados["itens"] = itens;
  Box memo = texto("mLinhaItem", "", W, 9, true, Align::Left);
  memo.font = fonteItem;
  memo.column = "LINHA";
  // texto() hid the memo because it has no text yet; its lines arrive from the LINHA column at
  // print time.
  memo.visible = true;
  Band detItem = pilha(BandKind::Detail, "rlbDetItem", {memo});

  auto campo = [&](std::string coluna, Align a) {
    Box b = texto("", "", W, 8, true, a);
    b.kind = BoxKind::Field;
    b.column = std::move(coluna);
    b.grow = false;
    // Needed for the same reason as in the memo above: a field starts without text.
    b.visible = true;
    b.height = 12;
    return b;
  };
  Band descItem;
  descItem.kind = BandKind::Detail;
  descItem.name = "rlbDescItem";
  {
    Box rotulo = texto("", "Desconto", W, 8, true, Align::Left);
    rotulo.kind = BoxKind::Label;
    rotulo.grow = false;
    rotulo.height = 12;
    // Copied after kind, growth and height are set, so the second caption differs just in text,
    // name and position.
    Box rotuloLiq = rotulo;
    rotuloLiq.text = "Valor Líquido";
    rotuloLiq.name = "lTitLiquido";
    rotuloLiq.top = 12;
    Box liq = campo("LIQUIDO", Align::Right);
    liq.name = "lLiquido";
    liq.top = 12;
    descItem.boxes = {rotulo, campo("DESCONTO", Align::Right), rotuloLiq, liq};
  }
  // Decided for each item. The band is 24 high with the net value on its second line, or 12 when
  // an addition follows, so the net value is printed once. The boxes are looked up by name and
  // used without a test, so the names given above must stay the same.
  descItem.beforePrint = [](report::BandEvent& ev) {
    ev.print = ev.value("COM_DESCONTO").toString() == "1";
    const bool comAcrescimo = ev.value("COM_ACRESCIMO").toString() == "1";
    // With an addition the net value waits for the addition's band.
    ev.band.height = comAcrescimo ? 12 : 24;
    ev.box("lTitLiquido")->visible = !comAcrescimo;
    ev.box("lLiquido")->visible = !comAcrescimo;
  };
  Band outroItem;
  outroItem.kind = BandKind::Detail;
  outroItem.name = "rlbOutroItem";
  {
    Box rotulo = texto("", "Acréscimo", W, 8, true, Align::Left);
    rotulo.kind = BoxKind::Label;
    rotulo.grow = false;
    rotulo.height = 12;
    Box rotuloLiq = rotulo;
    rotuloLiq.text = "Valor Líquido";
    rotuloLiq.top = 12;
    Box liq = campo("LIQUIDO", Align::Right);
    liq.top = 12;
    outroItem.boxes = {rotulo, campo("ACRESCIMO", Align::Right), rotuloLiq, liq};
    outroItem.height = 24;
  }
  outroItem.beforePrint = [](report::BandEvent& ev) { ev.print = ev.value("COM_ACRESCIMO").toString() == "1"; };
  Band gap;
  gap.kind = BandKind::Footer;
  gap.name = "rlbGap";
  gap.height = 2;
  Band grupoItens;
  grupoItens.kind = BandKind::SubDetail;
  grupoItens.name = "rlsbDetItem";
  grupoItens.dataSet = "itens";
  grupoItens.bands = {detItem, descItem, outroItem, gap};
  // The summary receipt hides the whole group, caption included in its own band; the rows are
  // still filled.
  grupoItens.visible = !fResumido;
  r.bands.push_back(grupoItens);
}

// Puts the totals in header bands, the payments in the detail band and the change in a footer, all
// in one group over the "pagamentos" data set. The totals therefore print before the first
// payment.
void TOrvaNFeDANFCeFortesFr::MontarPagamentosVenda() {
  const TOrvaNFeDANFCeFortes& o = fOrvaNFeDANFCeFortes;
  const double W = FLargura;
  report::Report& r = rlVenda;
  const TICMSTot& t = FNFe.Total.ICMSTot;
  // These are the document's totals, not sums of the item rows.
  const double acrescimos = soma(t.vFrete, t.vSeg, t.vOutro);
  const double descontos = t.vDesc.toDouble();
  report::DataSet pagamentos;
  pagamentos.columns = {"FORMA", "VALOR"};
  // A payment of kind 99 carries its own name in the document (xPag).
  for (const TpagCollectionItem& pg : FNFe.pag)
    pagamentos.rows.push_back(
        {pg.tPag == fpOutro && !trim(pg.xPag).empty() ? trim(pg.xPag) : FormaPagamentoToDescricao(pg.tPag),
         FormatarComVirgula(pg.vPag.toDouble())});
  Dados["pagamentos"] = pagamentos;
  Band grupoPag;
  grupoPag.kind = BandKind::SubDetail;
  grupoPag.name = "rlsbPagamentos";
  grupoPag.dataSet = "pagamentos";
  grupoPag.bands.push_back(
      linhaDupla(BandKind::Header, "rlbQtdItens", "QTD. TOTAL DE ITENS", PreencherZeros(FNFe.Det.Count(), 3), W));
  grupoPag.bands.push_back(linhaDupla(BandKind::Header, "rlbTotal", "VALOR TOTAL R$",
                                      FormatarComVirgula((t.vProd + FNFe.Total.ISSQNtot.vServ).toDouble()), W));
  if (acrescimos > 0)
    grupoPag.bands.push_back(linhaDupla(BandKind::Header, "rlbAcrescimo", "Acréscimos R$",
                                        "+" + FormatarComVirgula(acrescimos), W, 9, false, true));
  if (descontos > 0)
    grupoPag.bands.push_back(linhaDupla(BandKind::Header, "rlbDesconto", "Descontos R$",
                                        "-" + FormatarComVirgula(descontos), W, 9, false, true));
  // Without additions or discounts this line is left out. The amount is the document's vNF and is
  // not worked out from the lines above it.
  if (acrescimos > 0 || descontos > 0)
    grupoPag.bands.push_back(linhaDupla(BandKind::Header, "rlbTotalAPagar", "VALOR A PAGAR R$",
                                        FormatarComVirgula(t.vNF.toDouble()), W, 9, true, true));
  grupoPag.bands.push_back(
      linhaDupla(BandKind::Header, "rlbFormaPagamento", "FORMA DE PAGAMENTO", "Valor Pago", W, 9, false, false));
  {
    Band pag = linhaDupla(BandKind::Detail, "rlbPagamento", "", "", W, 9, false, false);
    // linhaDupla() returns hidden labels for empty texts. Box 0 is the left one and box 1 the
    // right one; both become fields tied to a column and are shown again.
    pag.boxes[0].kind = pag.boxes[1].kind = BoxKind::Field;
    pag.boxes[0].column = "FORMA";
    pag.boxes[1].column = "VALOR";
    pag.boxes[0].visible = pag.boxes[1].visible = true;
    grupoPag.bands.push_back(pag);
  }
  // The change in the document wins unless it is zero, and then the printer's option is used.
  // Nothing prints unless the amount is positive.
  const double troco = FNFe.pag.vTroco.toDouble() != 0 ? FNFe.pag.vTroco.toDouble() : o.vTroco.toDouble();
  if (troco > 0)
    grupoPag.bands.push_back(
        linhaDupla(BandKind::Footer, "rlbTroco", "Troco R$", FormatarComVirgula(troco), W, 9, false, false));
  r.bands.push_back(grupoPag);
}

// Adds the closing bands, including both arrangements of consumer data and QR code. Both are built
// every time and visibility picks one, so a change to one arrangement usually has to be made in
// the other.
void TOrvaNFeDANFCeFortesFr::MontarRodapeVenda() {
  const TOrvaNFeDANFCeFortes& o = fOrvaNFeDANFCeFortes;
  const double W = FLargura;
  report::Report& r = rlVenda;
  const bool homologacao = FNFe.Ide.tpAmb == taHomologacao;
  const bool semProtocolo = trim(FNFe.procNFe.nProt).empty();
  const bool contingencia = FNFe.Ide.tpEmis != teNormal && semProtocolo;
  Box endereco = texto("lURLConsulta", EnderecoConsulta(), W, 13);
  endereco.wrap = false;
  // Shrinks the address from size 13 down to 5 at the least. If it is still too wide there, the
  // wrapping turned back on below lets it run over several lines.
  TOrvaNFeDANFCeFortes::AjustarFonteNaLargura(endereco, 5);
  endereco.wrap = true;
  // A normal emission without a status has not been answered, and prints this notice in red
  // instead of its key. A contingency receipt shows the key even without an answer.
  const bool naoEnviada = FNFe.Ide.tpEmis == teNormal && FNFe.procNFe.cStat == 0;
  Box chave =
      texto("lChaveDeAcesso",
            naoEnviada ? "NFC-E NÃO ENVIADA PARA SEFAZ" : FormatarChaveEmGrupos(ApenasDigitos(FNFe.infNFe.ID)), W);
  if (naoEnviada) chave.color = kVermelho;
  r.bands.push_back(pilha(BandKind::Summary, "rlbChaveDeAcesso",
                          {texto("", "Consulte pela Chave de Acesso em", W, 9, true), endereco, chave}));

  const bool identificado = !FNFe.Dest.idEstrangeiro.empty() || !FNFe.Dest.CNPJCPF.empty();
  // The name prints only for a consumer identified by a document number.
  const std::string nome = identificado && !trim(FNFe.Dest.xNome).empty() ? FNFe.Dest.xNome : "";
  std::string protocolo, dataAutorizacao;
  if (!semProtocolo) {
    protocolo = "Protocolo de Autorização: " + FNFe.procNFe.nProt;
    if (FNFe.procNFe.dhRecbto != 0) dataAutorizacao = "Data de Autorização " + DataAutorizacao();
  }
  const std::string avisoContingencia = contingencia ? "EMITIDA EM CONTINGÊNCIA\nPendente de Autorização" : "";
  const std::string avisoHomologacao = homologacao ? "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO\nSEM VALOR FISCAL" : "";
  // One list of lines for both arrangements, differing in width and font size. Beside the code it
  // also carries the test-environment warning, which the fiscal message band leaves out in that
  // case.
  auto consumidor = [&](double largura, double tamanho, bool lateral) {
    std::vector<Box> v{texto("lCPF_CNPJ", IdentificacaoConsumidor(), largura, tamanho, true),
                       texto("lNomeConsumidor", nome, largura, tamanho),
                       texto("lEnderecoConsumidor", trim(EnderecoConsumidor()), largura, tamanho),
                       texto("lNumeroSerie", LinhaNumero(), largura, tamanho, true),
                       texto("lProtocolo", protocolo, largura, tamanho),
                       texto("lDataAutorizacao", dataAutorizacao, largura, tamanho),
                       texto("lContingencia", avisoContingencia, largura, tamanho, lateral)};
    if (lateral) v.push_back(texto("lHomologacao", avisoHomologacao, largura, tamanho));
    return v;
  };
  Box coluna;
  coluna.kind = BoxKind::Panel;
  coluna.name = "pQRLateral";
  // 144 is the width of the side code's box below, and the column takes the rest: 113 of a
  // 257-pixel band. The figure appears in three places that must change together.
  coluna.left = 144;
  coluna.width = std::max(0.0, W - 144);
  coluna.stack = true;
  coluna.grow = true;
  // The column is filled before the choice is made, because its real texts and fonts are what gets
  // measured.
  coluna.children = consumidor(coluna.width, 8, true);
  // Whatever the road (a driver's page, a PDF, the printer's own dots), the
  // code goes beside the consumer's lines only where they break between
  // words there: on a narrow roll the column would cut "CONSUMIDOR" or the
  // protocol in pieces, and below the code they read whole.
  const bool lateral = o.QRCodeLateral && palavrasInteirasNaLargura(coluna.children);
  Band bConsumidor = pilha(BandKind::Summary, "rlbConsumidor", consumidor(W, 9, false));
  bConsumidor.visible = !lateral;
  r.bands.push_back(bConsumidor);

  Box cancelada = texto("lCancelada", o.NFeCancelada ? "NFC-e CANCELADA" : "", W, 9, true);
  r.bands.push_back(pilha(BandKind::Summary, "rlbMensagemFiscal",
                          {cancelada, texto("lMensagemFiscal", lateral ? "" : avisoHomologacao, W)}));
  r.bands.push_back(
      pilha(BandKind::Summary, "rlbConsultaQRCode", {texto("lConsultaQRCode", "Consulta via leitor de QR Code", W)}));

  // Worked out once and painted into both boxes, so the two arrangements carry the same code.
  const std::string qr = TextoQRCode();
  Box imgQR;
  imgQR.name = "imgQRCode";
  imgQR.width = W;
  imgQR.height = 137;
  PintarQRCode(qr, imgQR);
  Band bQR;
  bQR.kind = BandKind::Summary;
  bQR.name = "rlbQRCode";
  bQR.height = 137;
  bQR.boxes = {imgQR};
  bQR.visible = !lateral;
  r.bands.push_back(bQR);

  Box qrLateral;
  qrLateral.name = "imgQRLateral";
  qrLateral.width = 144;
  qrLateral.height = 120;
  PintarQRCode(qr, qrLateral);
  // Must follow PintarQRCode, which sets the alignment to the top.
  qrLateral.valign = report::VAlign::Center;
  Band bLateral;
  bLateral.kind = BandKind::Summary;
  bLateral.name = "rlbQRLateral";
  bLateral.height = 120;
  bLateral.boxes = {qrLateral, coluna};
  bLateral.visible = lateral;
  r.bands.push_back(bLateral);

  Box sistema = texto("lSistema", o.Sistema, W, 8, true, Align::Right);
  sistema.font.italic = true;
  // Empty notes or taxes hide their boxes, so the stack closes up; it ends with 38 pixels of blank
  // paper.
  r.bands.push_back(
      pilha(BandKind::Summary, "rlbRodape",
            {texto("mObsContrib", Observacoes(), W), texto("lTributos", LinhaTributos(), W), sistema, espaco(W, 38)}));
}

// Builds the cancellation copy with its own fixed wording and order. It uses no data set: items
// and payments are not listed, and every text is ready before printing.
void TOrvaNFeDANFCeFortesFr::MontarCancelamento() {
  const TOrvaNFeDANFCeFortes& o = fOrvaNFeDANFCeFortes;
  const double W = FLargura;
  report::Report& r = rlCancelamento;
  r.title = "rlCancelamento";
  r.page = Pagina(o.MargemInferior);

  std::vector<Box> emitente;
  QImage figura;
  Box logo = imagemDoLogo(o.Logo, figura);
  // Here the logo has a fixed height of 100 over the full width; the size and side options apply
  // to the sale receipt alone.
  if (logo.visible) {
    logo.width = W;
    logo.height = 100;
    emitente.push_back(logo);
  }
  emitente.push_back(texto("", FNFe.Emit.xFant, W, 15, true));
  emitente.push_back(texto("", FNFe.Emit.xNome, W));
  emitente.push_back(texto("", MontarDocumentosEmitente(), W));
  emitente.push_back(texto("", MontarEnderecoEmitente(), W));
  emitente.push_back(linhaHorizontal(W));
  emitente.push_back(texto("", "DANFE NFC-e - Documento Auxiliar", W));
  emitente.push_back(texto("", "da Nota Fiscal Eletrônica para Consumidor Final", W));
  emitente.push_back(texto("", "DOCUMENTO CANCELADO", W, 11, true));
  Box traco = linhaHorizontal(W);
  // The printing calls for a cancelled document ask for the summary form, so this second rule
  // shows only when ImprimirCancelamento is called with AResumido false.
  traco.visible = !fResumido;
  emitente.push_back(traco);
  r.bands.push_back(pilha(BandKind::Title, "rlbCabecalho", emitente));

  // The band is left out altogether when there is no message, because its rule and caption would
  // print even with an empty text.
  if (!FNFe.InfAdic.infCpl.empty())
    r.bands.push_back(pilha(BandKind::Summary, "rlbMensagemContribuinte",
                            {linhaHorizontal(W), texto("", "AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE", W, 8, true),
                             texto("", comLinhas(FNFe.InfAdic.infCpl), W)}));

  // Chooses in the same order as IdentificacaoConsumidor, but adds the name on the same line.
  const TDest& d = FNFe.Dest;
  std::string id;
  if (d.idEstrangeiro.empty() && d.CNPJCPF.empty())
    id = "CONSUMIDOR NÃO IDENTIFICADO";
  else if (!d.idEstrangeiro.empty())
    id = "CONSUMIDOR ID Estrangeiro: " + d.idEstrangeiro + " " + d.xNome;
  else
    id = (trim(d.CNPJCPF).size() < 12 ? "CONSUMIDOR CPF: " + FormatarCPF(d.CNPJCPF)
                                      : "CONSUMIDOR CNPJ: " + FormatarCNPJ(d.CNPJCPF)) +
         " " + d.xNome;
  const TenderDest& e = d.EnderDest;
  r.bands.push_back(pilha(BandKind::Summary, "rlbConsumidorCanc",
                          {linhaHorizontal(W), texto("", "CONSUMIDOR", W, 9, true), texto("", id, W),
                           texto("", e.xLgr + " " + e.nro + " " + e.xCpl + " " + e.xBairro + " " + e.xMun, W)}));

  // One warning at most, unlike on the sale: the test environment hides the contingency. The
  // contingency shows here whether or not a protocol exists.
  std::string aviso;
  if (FNFe.Ide.tpAmb == taHomologacao)
    aviso = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL";
  else if (FNFe.Ide.tpEmis != teNormal)
    aviso = "EMITIDA EM CONTINGÊNCIA";
  Box endereco = texto("", "Consulte pela Chave de Acesso em " + EnderecoConsulta(), W);
  endereco.wrap = false;
  TOrvaNFeDANFCeFortes::AjustarFonteNaLargura(endereco, 5);
  endereco.wrap = true;
  // Looks at the status alone, so a contingency document without an answer also prints the notice
  // here in place of its key.
  const bool naoEnviada = FNFe.procNFe.cStat == 0;
  Box chave =
      texto("", naoEnviada ? "NFC-E NÃO ENVIADA PARA SEFAZ" : FormatarChaveEmGrupos(ApenasDigitos(FNFe.infNFe.ID)), W);
  if (naoEnviada) chave.color = kVermelho;
  r.bands.push_back(pilha(
      BandKind::Summary, "rlbMensagemFiscalCanc",
      {linhaHorizontal(W), texto("", aviso, W, 8, true),
       texto("", "Número " + PreencherZeros(FNFe.Ide.nNF, 9) + " - Série " + PreencherZeros(FNFe.Ide.serie, 3), W),
       texto(
           "",
           "Emissão " + DateTimeToStr(FNFe.Ide.dEmi) + " - Via " + (o.ViaConsumidor ? "Consumidor" : "Estabelecimento"),
           W),
       linhaHorizontal(W), endereco, texto("", "CHAVE DE ACESSO", W), chave,
       texto("", o.NFeCancelada ? "NFC-e CANCELADA" : "", W)}));

  Box qr;
  qr.width = W;
  qr.height = 137;
  PintarQRCode(TextoQRCode(), qr);
  std::string protocolo = "Protocolo de Autorização: " + FNFe.procNFe.nProt + " ";
  // Adds nothing when there is no receipt time.
  protocolo += DataAutorizacao();
  Box sistema = texto("", o.Sistema, W, 8, true, Align::Right);
  sistema.font.italic = true;
  r.bands.push_back(pilha(BandKind::Summary, "rlbRodapeCanc",
                          {linhaHorizontal(W), texto("", "Consulta via leitor de QR Code", W), qr,
                           texto("", protocolo, W, 8, true), sistema, espaco(W, 38)}));
}

}  // namespace talvora::fiscal
