#include "fiscal/document/nfe_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/conversao.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/fiscal_util.h"
#include "platform/codepage.h"
#include "platform/decimal_text.h"
#include "platform/unicode.h"

namespace talvora::fiscal {

namespace {

// Beyond this a value no longer fits the four-decimal kind of the tree.
constexpr double kMaiorValor = 9.0e14;

bool temDigito(const std::string& texto) {
  for (char c : texto)
    if (c >= '0' && c <= '9') return true;
  return false;
}

}  // namespace

TNFeR::TNFeR(TNFe& AOwner) : NFe(AOwner) {}

// ---- leaf reads ----

std::string TNFeR::lerTexto(const std::string& tag) { return Leitor.rTexto(tcStr, tag); }

std::string TNFeR::lerDigitos(const std::string& tag) { return Leitor.rTexto(tcEsp, tag); }

int TNFeR::lerInteiro(const std::string& tag) { return static_cast<int>(Leitor.rCampo(tcInt, tag).toInt()); }

Currency TNFeR::lerValor(const std::string& tag) {
  // The field is found once; its text gives the number as rCampo's tcDe4 would.
  const std::string texto = lerDigitos(tag);
  const double valor = texto.empty() ? 0.0 : TextoParaRealPadrao(texto, 0);
  // A number too large for the tree reads as one that does not convert, rather
  // than overflowing it.
  if (valor == 0 || !std::isfinite(valor) || std::fabs(valor) >= kMaiorValor) return Currency();
  // The decimal text itself gives the exact value where a double would round
  // large amounts.
  Currency exato;
  if (Currency::tryParse(texto, exato)) return exato;
  return Currency(valor);
}

double TNFeR::lerReal(const std::string& tag) { return Leitor.rCampo(tcDe10, tag).toDouble(); }

TDateTime TNFeR::lerData(const std::string& tag) { return Leitor.rCampo(tcDat, tag).toDouble(); }

TDateTime TNFeR::lerDataHora(const std::string& tag) { return Leitor.rCampo(tcDatHor, tag).toDouble(); }

TDateTime TNFeR::lerHora(const std::string& tag) { return Leitor.rCampo(tcHor, tag).toDouble(); }

// ---- repeated groups ----

void TNFeR::paraCada(int nivel, const std::string& tag, const std::function<void()>& ler) {
  for (int item = 1; !Leitor.rExtrai(nivel, tag, "", item).empty(); ++item) ler();
}

// ---- the document ----

namespace {

// The characters of Windows-1252 above ASCII, sorted.
const std::array<char32_t, 128>& caracteresDe1252() {
  static const std::array<char32_t, 128> caracteres = [] {
    std::array<char32_t, 128> c{};
    for (int b = 0; b < 128; ++b) c[b] = utf8Decode(codePageToUtf8(std::string(1, static_cast<char>(0x80 + b)), CodePage::Cp1252))[0];
    std::sort(c.begin(), c.end());
    return c;
  }();
  return caracteres;
}

// Whether keepWindows1252 would give `texto` back as it is: valid UTF-8 whose
// every character Windows-1252 holds. One pass, no copy.
bool jaEmWindows1252(std::string_view texto) {
  const auto& pagina = caracteresDe1252();
  for (size_t i = 0; i < texto.size();) {
    // ASCII, most of any document, is crossed eight bytes at a time.
    uint64_t oito;
    while (texto.size() - i >= 8 && (std::memcpy(&oito, texto.data() + i, 8), (oito & 0x8080808080808080u) == 0)) i += 8;
    if (i == texto.size()) break;
    const auto c = static_cast<unsigned char>(texto[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Two or three bytes hold every character of the page.
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : (c >= 0xE0 && c <= 0xEF ? 3 : 0);
    if (n == 0 || texto.size() - i < n) return false;
    char32_t u = c & (n == 2 ? 0x1F : 0x0F);
    for (size_t k = 1; k < n; ++k) {
      const auto cc = static_cast<unsigned char>(texto[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      u = u << 6 | (cc & 0x3F);
    }
    if (n == 3 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) return false;
    // U+00A0 to U+00FF, the accents of Portuguese among them, are the page's
    // own upper half; only the rest is looked up.
    if ((u < 0xA0 || u > 0xFF) && !std::binary_search(pagina.begin(), pagina.end(), u)) return false;
    i += n;
  }
  return true;
}

// keepWindows1252 a stretch at a time, so that a document of many megabytes
// is not held as code points. A stretch ends before an ASCII byte, where no
// character, whole or broken, is cut in two.
std::string emWindows1252(std::string_view texto) {
  constexpr size_t kTrecho = 64 * 1024;
  std::string r;
  r.reserve(texto.size());
  for (size_t de = 0; de < texto.size();) {
    size_t ate = std::min(texto.size(), de + kTrecho);
    while (ate < texto.size() && static_cast<unsigned char>(texto[ate]) >= 0x80) ++ate;
    r += keepWindows1252(texto.substr(de, ate - de));
    de = ate;
  }
  return r;
}

}  // namespace

bool TNFeR::LerXml() {
  // The document is read where it stands, out of Arquivo meanwhile; Arquivo
  // ends holding it as its items were read, in Windows-1252.
  struct Devolve {
    TLeitor& leitor;
    std::string documento, convertido;
    ~Devolve() { leitor.Arquivo = std::move(convertido.empty() ? documento : convertido); }
  } devolve{Leitor, std::move(Leitor.Arquivo), {}};
  Leitor.Arquivo.clear();
  lerDocumento(devolve.documento, false, devolve.convertido);
  return true;
}

bool TNFeR::LerXml(std::string_view documento) {
  std::string convertido;
  lerDocumento(documento, false, convertido);
  return true;
}

bool TNFeR::LerXmlDoTexto(std::string_view texto) {
  if (jaEmWindows1252(texto)) {
    std::string nenhum;
    lerDocumento(texto, true, nenhum);
  } else {
    std::string convertido = emWindows1252(texto), nenhum;
    lerDocumento(convertido, true, nenhum);
  }
  return true;
}

void TNFeR::lerDocumento(std::string_view documento, bool em1252, std::string& convertido) {
  // A document cut short (a file written halfway, a copy broken off) would
  // read as a smaller document: items missing, no totals, no signature.
  if (const std::string problema = ProblemaDeXml(documento); !problema.empty())
    throw EOrvaDFeException("XML da NF-e incompleto ou malformado: " + problema);
  // Looked for from the end, where it stands: a huge document is not crossed for it.
  if (documento.rfind("</NFe>") == std::string_view::npos)
    throw EOrvaDFeException("XML da NF-e incompleto ou malformado: falta o fechamento </NFe>");
  TTextoFixo fixo(Leitor, documento);
  aspas_ = documento.find("versao=\"") != std::string::npos ? '"' : '\'';
  {
    TGrupoDoArquivo inteiro(Leitor);
    const std::string id = Leitor.rAtributo("Id=", "infNFe").toString();
    if (!temDigito(id)) throw EOrvaDFeException("Não encontrei o atributo: Id");
    const std::string versao = Leitor.rAtributo("versao=", "infNFe").toString();
    const double numeroVersao = TextoParaRealPadrao(versao, -1);
    if (versao.empty() || numeroVersao == -1) throw EOrvaDFeException("Não encontrei o atributo: versao");
    NFe.infNFe.ID = id;
    NFe.infNFe.SetVersao(numeroVersao);
  }

  LerIde();
  LerEmit();
  LerAvulsa();
  LerDest();
  LerLocal("retirada", NFe.Retirada);
  LerLocal("entrega", NFe.Entrega);
  LerAutXML();

  // Items and everything after them are read from the text as it stands in
  // Windows-1252, the code page the documents are stored in; a text that
  // stands so already is read where it is.
  if (!em1252 && !jaEmWindows1252(documento)) {
    convertido = emWindows1252(documento);
    TTextoFixo fixo1252(Leitor, convertido);
    lerItensEFechamento(convertido);
  } else {
    lerItensEFechamento(documento);
  }
}

void TNFeR::lerItensEFechamento(std::string_view texto1252) {
  LerItens(texto1252);
  LerTotal();
  LerTransp();
  LerCobr();
  LerPag();
  LerInfAdic();
  LerExporta();
  LerCompra();
  LerCana();
  LerSignature();
  LerInfNFeSupl();
  LerProtNFe();
}

// ---- ide ----

void TNFeR::LerIde() {
  if (Leitor.rExtrai(1, "ide").empty()) return;
  TIde& ide = NFe.Ide;
  ide.cUF = lerInteiro("cUF");
  ide.cNF = lerInteiro("cNF");
  // A code of zeros stays zeros: -2 is the value from which the key gets eight zeros.
  if (ide.cNF == 0) ide.cNF = -2;
  ide.natOp = lerTexto("natOp");
  ide.indPag = lerCodigo(StrToIndicadorPagamento, "indPag");
  ide.modelo = lerInteiro("mod");
  ide.serie = lerInteiro("serie");
  ide.nNF = lerInteiro("nNF");
  if (versao3()) {
    ide.dEmi = lerDataHora("dhEmi");
    ide.fusoEmi.valor = FusoDoTexto(lerTexto("dhEmi"));
    ide.dSaiEnt = lerDataHora("dhSaiEnt");
  } else {
    ide.dEmi = lerData("dEmi");
    ide.dSaiEnt = lerData("dSaiEnt");
    ide.hSaiEnt = lerHora("hSaiEnt");
  }
  ide.tpNF = lerCodigo(StrToTipoNFe, "tpNF");
  if (versao3()) ide.idDest = lerCodigo(StrToDestinoOperacao, "idDest");
  ide.cMunFG = lerInteiro("cMunFG");
  ide.tpImp = lerCodigo(StrToTipoImpressao, "tpImp");
  ide.tpEmis = lerCodigo(StrToTipoEmissao, "tpEmis");
  ide.cDV = lerInteiro("cDV");
  ide.tpAmb = lerCodigo(StrToTipoAmbiente, "tpAmb");
  ide.finNFe = lerCodigo(StrToFinalidadeNFe, "finNFe");
  if (versao3()) {
    ide.indFinal = lerCodigo(StrToConsumidorFinal, "indFinal");
    ide.indPres = lerCodigo(StrToPresencaComprador, "indPres");
  }
  ide.procEmi = lerCodigo(StrToProcessoEmissao, "procEmi");
  ide.verProc = lerTexto("verProc");
  ide.dhCont = lerDataHora("dhCont");
  ide.xJust = lerTexto("xJust");
  LerNFref();
}

void TNFeR::LerNFref() {
  lerCada(2, "NFref", NFe.Ide.NFref, [this](TNFrefCollectionItem& ref) {
    // The reference's own leaves are searched over the whole NFref, so the group
    // comes back after each referenced form is cut out of it.
    const std::string nfref = Leitor.Grupo;
    ref.refNFe = lerDigitos("refNFe");
    if (!Leitor.rExtrai(3, "refNF").empty()) {
      ref.RefNF.cUF = lerInteiro("cUF");
      ref.RefNF.AAMM = lerDigitos("AAMM");
      ref.RefNF.CNPJ = lerDigitos("CNPJ");
      ref.RefNF.modelo = lerInteiro("mod");
      ref.RefNF.serie = lerInteiro("serie");
      ref.RefNF.nNF = lerInteiro("nNF");
    }
    Leitor.Grupo = nfref;
    if (!Leitor.rExtrai(3, "refNFP").empty()) {
      ref.RefNFP.cUF = lerInteiro("cUF");
      ref.RefNFP.AAMM = lerDigitos("AAMM");
      ref.RefNFP.CNPJCPF = Leitor.rCampoCNPJCPF();
      ref.RefNFP.IE = lerDigitos("IE");
      ref.RefNFP.modelo = std::to_string(lerInteiro("mod"));
      ref.RefNFP.serie = lerInteiro("serie");
      ref.RefNFP.nNF = lerInteiro("nNF");
    }
    Leitor.Grupo = nfref;
    ref.refCTe = lerDigitos("refCTe");
    ref.RefECF.modelo = lerCodigo(StrToECFModRef, "mod");
    ref.RefECF.nECF = lerTexto("nECF");
    ref.RefECF.nCOO = lerTexto("nCOO");
  });
}

// ---- emit, avulsa, dest ----

template <class Local>
void TNFeR::LerLogradouro(Local& local) {
  local.xLgr = lerTexto("xLgr");
  local.nro = lerTexto("nro");
  local.xCpl = lerTexto("xCpl");
  local.xBairro = lerTexto("xBairro");
  local.cMun = lerInteiro("cMun");
  local.xMun = lerTexto("xMun");
  local.UF = lerTexto("UF");
}

template <class Ender>
void TNFeR::LerEndereco(Ender& ender) {
  LerLogradouro(ender);
  ender.CEP = lerInteiro("CEP");
  ender.cPais = lerInteiro("cPais");
  if (ender.cPais == 0) ender.cPais = kCodigoBrasil;
  ender.xPais = lerTexto("xPais");
  if (ender.xPais.empty()) ender.xPais = "BRASIL";
  ender.fone = lerTexto("fone");
}

void TNFeR::LerEmit() {
  if (Leitor.rExtrai(1, "emit").empty()) return;
  TEmit& emit = NFe.Emit;
  emit.CNPJCPF = Leitor.rCampoCNPJCPF();
  emit.xNome = lerTexto("xNome");
  emit.xFant = lerTexto("xFant");
  emit.IE = lerTexto("IE");
  emit.IEST = lerTexto("IEST");
  emit.IM = lerTexto("IM");
  emit.CNAE = lerTexto("CNAE");
  emit.CRT = lerCodigo(StrToCRT, "CRT");
  if (!Leitor.rExtrai(2, "enderEmit").empty()) LerEndereco(emit.EnderEmit);
}

void TNFeR::LerAvulsa() {
  if (Leitor.rExtrai(1, "avulsa").empty()) return;
  TAvulsa& avulsa = NFe.Avulsa;
  avulsa.CNPJ = lerTexto("CNPJ");
  avulsa.xOrgao = lerTexto("xOrgao");
  avulsa.matr = lerTexto("matr");
  avulsa.xAgente = lerTexto("xAgente");
  avulsa.fone = lerTexto("fone");
  avulsa.UF = lerTexto("UF");
  avulsa.nDAR = lerTexto("nDAR");
  avulsa.dEmi = lerData("dEmi");
  avulsa.vDAR = lerValor("vDAR");
  avulsa.repEmi = lerTexto("repEmi");
  avulsa.dPag = lerData("dPag");
}

void TNFeR::LerDest() {
  TDest& dest = NFe.Dest;
  // A document without a recipient sells to a final consumer who pays no ICMS.
  if (Leitor.rExtrai(1, "dest").empty()) {
    dest.indIEDest = inNaoContribuinte;
    return;
  }
  dest.CNPJCPF = Leitor.rCampoCNPJCPF();
  if (versao3()) dest.idEstrangeiro = lerTexto("idEstrangeiro");
  dest.xNome = lerTexto("xNome");
  if (versao3()) dest.indIEDest = lerCodigo(StrToIndIEDest, "indIEDest");
  dest.IE = lerTexto("IE");
  dest.ISUF = lerTexto("ISUF");
  if (versao3()) dest.IM = lerTexto("IM");
  dest.Email = lerTexto("email");
  if (!Leitor.rExtrai(2, "enderDest").empty()) LerEndereco(dest.EnderDest);
}

// ---- retirada, entrega, autXML ----

void TNFeR::LerLocal(const std::string& grupo, TLocal& local) {
  if (Leitor.rExtrai(1, grupo).empty()) return;
  local.CNPJCPF = Leitor.rCampoCNPJCPF();
  LerLogradouro(local);
}

void TNFeR::LerAutXML() {
  lerCada(1, "autXML", NFe.autXML, [this](auto& autorizado) { autorizado.CNPJCPF = Leitor.rCampoCNPJCPF(); });
}

}  // namespace talvora::fiscal
