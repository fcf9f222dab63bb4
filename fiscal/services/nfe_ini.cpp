/*
 * Turns a fiscal document into INI text and fills one from such text. Two visitors, EscritorIni
 * and LeitorIni, offer the same field methods, so one Campos function per group serves both
 * directions, and kEscreve tells them apart where they differ. Both visitors keep a current
 * section as state: it has to be set before a group's fields are handled, and walking a list moves
 * it. Lists live in sections numbered from 001, with the numbers of the enclosing entries in
 * front. EscreverIniNFe and LerIniNFe run the groups in order, and CarregarIniDeArquivoOuConteudo
 * supplies the text from a file or from the string itself.
 */
#include "fiscal/services/nfe_ini.h"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "fiscal/common/codigo_uf.h"
#include "fiscal/common/dfe_exception.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/number_format.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

using Chaves = std::initializer_list<std::string_view>;

// Section numbers have three digits: a longer list would reuse the sections of
// earlier entries (item 1000 would land in item 100's), so it is refused.
constexpr int kMaiorNumero = 999;

// Needs a number from 0 to 999: 7 gives "007". With four digits the subtraction would wrap around,
// as size() is unsigned, and the string constructor would throw. ConferirTamanho on the writing
// side and the loop bounds on the reading side keep list numbers within range.
std::string Numero3(int n) {
  std::string s = std::to_string(n);
  return std::string(3 - s.size(), '0') + s;
}

// Joins the numbers without separators, outermost first: "LADI" with {2, 1, 3} gives
// "LADI002001003", the third addition of the first DI of item 2. The fixed width is what keeps
// such names unambiguous.
std::string NomeNumerado(std::string_view base, std::initializer_list<int> numeros) {
  std::string r(base);
  for (int n : numeros) r += Numero3(n);
  return r;
}

// Decimal, or hexadecimal after "0x"; false for anything else or out of range.
bool IniInteiro(const std::string& texto, int& out) {
  const std::string t = trim(texto);
  long long v = 0;
  if (startsWith(t, "0x") || startsWith(t, "0X")) {
    const std::string_view hex = std::string_view(t).substr(2);
    // Eight hexadecimal digits fill 32 bits, so a longer text cannot fit, and "0x" alone is no
    // number.
    if (hex.empty() || hex.size() > 8) return false;
    for (char c : hex) {
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    // Going through unsigned lets the full 32-bit pattern through: "0xFFFFFFFF" becomes -1 instead
    // of being refused as too large.
    out = static_cast<int>(static_cast<unsigned>(v));
    return true;
  }
  // The conversion yields 64 bits, so the range is checked before narrowing. On a refusal out
  // keeps its old value, which lets LeitorIni::i try the next key.
  if (!tryStrToInt(t, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Every "." and "," is the decimal mark, so "1234.56" and "1234,56" agree and a
// text with a thousands separator ("1.234,56") is no number.
bool IniReal(const std::string& texto, double& out) {
  const std::string t = replaceAll(trim(texto), ".", ",");
  // An empty text is refused before the conversion, so a key that is present but blank takes the
  // caller's default.
  return !t.empty() && TryStrToFloat(t, out);
}

// A value ends at its line: a line break would start keys or sections of its own
// when read back, so breaks become ";" as in the XML.
std::string UmaLinha(const std::string& valor) {
  if (valor.find_first_of("\r\n") == std::string::npos) return valor;
  // The pair CR LF is replaced first, so that it counts as one break: "a\r\nb" becomes "a;b".
  // Replacing the single characters first would give "a;;b".
  return replaceAll(replaceAll(replaceAll(valor, "\r\n", "\n"), "\r", "\n"), "\n", ";");
}

// The writing visitor. Its field methods take the same arguments as those of LeitorIni, so the
// Campos functions compile against either. It uses the first key name and ignores the list of keys
// to read and the default.
class EscritorIni {
 public:
  // Known at compile time, so that if constexpr can drop a call one direction does not have.
  static constexpr bool kEscreve = true;

  // Just remembers the name. Nothing is put into the INI until escrever writes a key there.
  void secao(std::string secao) { secao_ = std::move(secao); }
  const std::string& secaoAtual() const { return secao_; }

  // An empty key name marks a field that is read but not written, as CamposIde does with hSaiEnt.
  void escrever(std::string_view chave, const std::string& valor) {
    if (!chave.empty()) ini_.writeString(secao_, chave, valor);
  }
  // Texts pass through UmaLinha here, while a direct call to escrever does not; those calls pass
  // fixed words, codes and numbers, which hold no line break.
  void t(const std::string& f, std::string_view chave, Chaves = {}, std::string_view = "") {
    escrever(chave, UmaLinha(f));
  }
  void e(const std::string& f, std::string_view chave, Chaves = {}) { t(f, chave); }
  void i(int f, std::string_view chave, Chaves = {}, int = 0) { escrever(chave, std::to_string(f)); }
  void i1(int f, std::string_view chave, Chaves = {}) { i(f, chave); }
  // The amount goes through double and FloatToStr. Whichever decimal mark that gives, IniReal
  // takes it back, since it accepts both "." and ",".
  void n(Currency f, std::string_view chave, Chaves = {}, double = 0) { escrever(chave, FloatToStr(f.toDouble())); }
  void r(double f, std::string_view chave, Chaves = {}, double = 0) { escrever(chave, FloatToStr(f)); }
  void dt(TDateTime f, std::string_view chave, Chaves = {}) { escrever(chave, DateTimeToStr(f)); }
  void d(TDateTime f, std::string_view chave, Chaves = {}) { escrever(chave, DateToStr(f)); }
  template <class E>
  void c(E f, std::string_view chave, Chaves, std::string_view, std::string (*paraTexto)(E),
         E (*)(bool&, std::string_view)) {
    // Both converters are part of the signature so that the call fits either visitor; the writer
    // needs the one from value to text alone.
    escrever(chave, paraTexto(f));
  }

  // CR LF after every line and no blank line between sections.
  std::string texto() const {
    std::string r;
    for (const std::string& s : ini_.sections()) {
      r += "[" + s + "]\r\n";
      for (const std::string& k : ini_.keys(s)) r += k + "=" + ini_.readString(s, k) + "\r\n";
    }
    return r;
  }

 private:
  IniFile ini_;
  // The section that the next escrever goes to; it stays set until the next call of secao.
  std::string secao_;
};

// The reading visitor. It ignores the name of the key to write and looks up the listed keys in the
// current section. Missing values become defaults; unreadable ones become defaults too in i, n and
// r, but raise EConvertError in i1, dt and d.
class LeitorIni {
 public:
  static constexpr bool kEscreve = false;

  explicit LeitorIni(const IniFile& ini) : ini_(ini) {}

  void secao(std::string secao) { secao_ = std::move(secao); }
  // The first name when a section of that name exists, else the second.
  void secao(const std::string& primeiro, const std::string& segundo) {
    // When neither section exists the second name stays current, and the reads that follow find no
    // key and give their defaults.
    secao_ = ini_.sectionExists(primeiro) ? primeiro : segundo;
  }
  const std::string& secaoAtual() const { return secao_; }
  bool existe() const { return ini_.sectionExists(secao_); }

  // The value of the first key present, even when it is empty.
  std::optional<std::string> valor(Chaves chaves) const {
    // Presence decides, not content: with "Codigo=" blank and "cNF=5" the result is the blank
    // text, and the second key is not looked at.
    for (std::string_view k : chaves)
      if (ini_.valueExists(secao_, k)) return ini_.readString(secao_, k);
    return std::nullopt;
  }
  std::string texto(std::string_view chave) const { return ini_.readString(secao_, chave); }
  bool preenchido(std::string_view chave) const { return !texto(chave).empty(); }
  // The presence key of an optional group: the first key present decides.
  bool preenchidoEm(Chaves chaves) const {
    // Follows valor, so a first key that is present but blank makes the group count as absent even
    // if a later key holds something.
    const auto v = valor(chaves);
    return v && !v->empty();
  }

  void t(std::string& f, std::string_view, Chaves chaves, std::string_view def = "") {
    // The default stands in for missing keys alone; a key that is present and blank gives "".
    f = valor(chaves).value_or(std::string(def));
  }
  // Keeps the field unless one of the keys holds something.
  void e(std::string& f, std::string_view, Chaves chaves) {
    // Unlike t, this has no default: when all keys are missing or blank, the field keeps what the
    // caller had put there.
    for (std::string_view k : chaves)
      if (preenchido(k)) {
        f = *valor(chaves);
        return;
      }
  }
  void i(int& f, std::string_view, Chaves chaves, int def = 0) {
    // Goes on to the next key when one is missing or does not convert, so "Codigo=abc" with
    // "cNF=5" gives 5. If none converts the default is taken without an error; i1 is for fields
    // where that must not happen.
    for (std::string_view k : chaves)
      if (ini_.valueExists(secao_, k) && IniInteiro(texto(k), f)) return;
    f = def;
  }
  void i1(int& f, std::string_view, Chaves chaves) {
    // For integers that must be there: a missing key is treated as an empty text, which is no
    // integer, and so ends in the same error as a wrong one.
    const auto v = valor(chaves);
    if (!IniInteiro(v.value_or(""), f)) erro(chaveLida(chaves), v.value_or(""), "não é um número inteiro válido");
  }
  void n(Currency& f, std::string_view, Chaves chaves, double def = 0) {
    double v = def;
    // v goes back to the default on failure, whatever the failed conversion may have left in it.
    if (const auto s = valor(chaves); !s || !IniReal(*s, v)) v = def;
    try {
      f = Currency(v);
    } catch (const EConvertError&) {
      f = Currency(def);  // beyond what the four-decimal field holds: unreadable
    }
  }
  void r(double& f, std::string_view, Chaves chaves, double def = 0) {
    // Same rule as n, without the limit of the four-decimal type: missing, blank or unreadable
    // text gives the default.
    if (const auto s = valor(chaves); !s || !IniReal(*s, f)) f = def;
  }
  void dt(TDateTime& f, std::string_view, Chaves chaves) {
    const std::string v = trim(valor(chaves).value_or(""));
    // Blank, missing and "0" all mean no date and give 0. Anything else has to convert: a wrong
    // date raises an error instead of quietly turning into no date.
    if (v.empty() || v == "0") {
      f = 0;
      return;
    }
    if (!TryStrToDateTime(v, f)) erro(chaveLida(chaves), v, "não é uma data válida");
  }
  // Reads with the same parser as dt, so a time after the date is not refused; the two differ when
  // writing.
  void d(TDateTime& f, std::string_view chave, Chaves chaves) { dt(f, chave, chaves); }
  template <class E>
  void c(E& f, std::string_view, Chaves chaves, std::string_view def, std::string (*)(E),
         E (*paraValor)(bool&, std::string_view)) {
    // An unknown code raises nothing here: the field takes what the converter returned and ok is
    // not passed on. Groups that depend on a known code use codigoConhecido.
    bool ok = true;
    f = paraValor(ok, valor(chaves).value_or(std::string(def)));
  }
  // The code alone, for the groups whose other keys depend on it being known.
  template <class E>
  bool codigoConhecido(E& f, std::string_view chave, E (*paraValor)(bool&, std::string_view)) {
    // Assigns the field even when the code is unknown; the result tells the caller whether to go
    // on with the group's other keys.
    bool ok = true;
    f = paraValor(ok, texto(chave));
    return ok;
  }

 private:
  // The key whose value failed, or the layout's name when none was there.
  std::string_view chaveLida(Chaves chaves) const {
    for (std::string_view k : chaves)
      if (ini_.valueExists(secao_, k)) return k;
    // Needs a list with at least one name, as it reads the element before end().
    return *(chaves.end() - 1);
  }
  [[noreturn]] void erro(std::string_view chave, const std::string& v, std::string_view problema) const {
    // Names section, key and value so that the line can be found: "[Volume001] Quantidade: 'x' não
    // é um número inteiro válido".
    throw EConvertError("[" + secao_ + "] " + std::string(chave) + ": '" + v + "' " + std::string(problema));
  }

  // A reference, not a copy: the IniFile has to outlive the reader. In LerIniNFe both are locals
  // and ini is declared first.
  const IniFile& ini_;
  std::string secao_;
};

// ---------------------------------------------------------------- the fields
// Each function lists a group's fields once for both directions: the key written,
// the keys read (descriptive key first, it wins), the form and the default.

template <class V, class G>
void CamposIde(V& v, G& g) {
  // The reader leaves this out, and cMunFG below, because their defaults come from the issuer's
  // address, which is read later. LerIniNFe fills both right after CamposEmit.
  if constexpr (V::kEscreve) v.i(g.cUF, "cUF");
  v.i(g.cNF, "Codigo", {"Codigo", "cNF"});
  v.t(g.natOp, "natOp", {"NaturezaOperacao", "natOp"});
  v.c(g.indPag, "indPag", {"FormaPag", "indPag"}, "0", IndicadorPagamentoToStr, StrToIndicadorPagamento);
  // The 65, and the 1 for the series below, apply when reading without a usable key. The writer
  // writes the field as it is.
  v.i(g.modelo, "Modelo", {"Modelo", "mod"}, 65);
  v.i(g.serie, "Serie", {"Serie"}, 1);
  v.i(g.nNF, "nNF", {"Numero", "nNF"});
  v.dt(g.dEmi, "dEmi", {"Emissao", "dEmi", "dhEmi"});
  v.dt(g.dSaiEnt, "dSaiEnt", {"Saida", "dSaiEnt", "dhSaiEnt"});
  v.dt(g.hSaiEnt, "", {"hSaiEnt"});
  v.c(g.tpNF, "tpNF", {"Tipo", "tpNF"}, "1", TipoNFeToStr, StrToTipoNFe);
  v.c(g.idDest, "idDest", {"idDest"}, "1", DestinoOperacaoToStr, StrToDestinoOperacao);
  if constexpr (V::kEscreve) v.i(g.cMunFG, "cMunFG");
}

// The rest of the identification: the defaults of these come from the component.
template <class V, class G>
void CamposIdeFim(V& v, G& g, const TPadroesIniNFe& p) {
  // The default is handed over as text because c converts it just like a value from the INI. So
  // the component's setting takes the same path as a written code.
  v.c(g.tpAmb, "tpAmb", {"tpAmb"}, TipoAmbienteToStr(p.tpAmb), TipoAmbienteToStr, StrToTipoAmbiente);
  v.c(g.tpImp, "tpImp", {"tpImp"}, "1", TipoImpressaoToStr, StrToTipoImpressao);
  v.c(g.tpEmis, "tpemis", {"tpEmis"}, TipoEmissaoToStr(p.tpEmis), TipoEmissaoToStr, StrToTipoEmissao);
  v.c(g.finNFe, "finNFe", {"Finalidade", "finNFe"}, "0", FinalidadeNFeToStr, StrToFinalidadeNFe);
  v.c(g.indFinal, "indFinal", {"indFinal"}, "0", ConsumidorFinalToStr, StrToConsumidorFinal);
  v.c(g.indPres, "indPres", {"indPres"}, "0", PresencaCompradorToStr, StrToPresencaComprador);
  v.c(g.procEmi, "procEmi", {"procEmi"}, "0", ProcessoEmissaoToStr, StrToProcessoEmissao);
  v.t(g.verProc, "verProc", {"verProc"}, "OrvaNFe");
  v.d(g.dhCont, "dhCont", {"dhCont"});
  v.t(g.xJust, "xJust", {"xJust"});
}

// Serves issuer and recipient alike and sets no section of its own: the address keys stand beside
// the other keys of whichever party called it. Without country keys the address is taken as one in
// Brazil.
template <class V, class G>
void CamposEndereco(V& v, G& g) {
  v.t(g.xLgr, "xLgr", {"Logradouro", "xLgr"});
  v.e(g.nro, "nro", {"Numero", "nro"});
  v.e(g.xCpl, "xCpl", {"Complemento", "xCpl"});
  v.t(g.xBairro, "xBairro", {"Bairro", "xBairro"});
  v.i(g.cMun, "cMun", {"CidadeCod", "cMun"});
  v.t(g.xMun, "xMun", {"Cidade", "xMun"});
  v.t(g.UF, "UF", {"UF"});
  v.i(g.CEP, "CEP", {"CEP"});
  v.i(g.cPais, "cPais", {"PaisCod", "cPais"}, kCodigoBrasil);
  v.t(g.xPais, "xPais", {"Pais", "xPais"}, "BRASIL");
  v.t(g.fone, "Fone", {"Fone"});
}

// Reads the address last, in the issuer's own section. LerIniNFe relies on the state and city read
// here for the defaults of cUF and cMunFG, so this has to run before those.
template <class V, class G>
void CamposEmit(V& v, G& g) {
  v.t(g.CNPJCPF, "CNPJCPF", {"CNPJ", "CNPJCPF"});
  v.t(g.xNome, "xNome", {"Razao", "xNome"});
  v.t(g.xFant, "xFant", {"Fantasia", "xFant"});
  v.t(g.IE, "IE", {"IE"});
  v.t(g.IEST, "IEST", {"IEST"});
  v.t(g.IM, "IM", {"IM"});
  v.t(g.CNAE, "CNAE", {"CNAE"});
  v.c(g.CRT, "CRT", {"CRT"}, "3", CRTToStr, StrToCRT);
  CamposEndereco(v, g.EnderEmit);
}

template <class V, class G>
void CamposAvulsa(V& v, G& g) {
  v.t(g.CNPJ, "CNPJ", {"CNPJ"});
  v.t(g.xOrgao, "xOrgao", {"xOrgao"});
  v.t(g.matr, "matr", {"matr"});
  v.t(g.xAgente, "xAgente", {"xAgente"});
  v.t(g.fone, "fone", {"fone"});
  v.t(g.UF, "UF", {"UF"});
  v.t(g.nDAR, "nDAR", {"nDAR"});
  v.d(g.dEmi, "dEmi", {"dEmi"});
  v.n(g.vDAR, "vDAR", {"vDAR"});
  v.t(g.repEmi, "repEmi", {"repEmi"});
  v.d(g.dPag, "dPag", {"dPag"});
}

template <class V, class G>
void CamposDest(V& v, G& g) {
  // The writer leaves the key out when there is no foreign id. The reader tries it every time,
  // since its field says nothing before it is read.
  if (!V::kEscreve || !g.idEstrangeiro.empty()) v.t(g.idEstrangeiro, "idEstrangeiro", {"idEstrangeiro"});
  v.t(g.CNPJCPF, "CNPJCPF", {"CNPJ", "CNPJCPF", "CPF"});
  v.t(g.xNome, "xNome", {"NomeRazao", "xNome"});
  v.c(g.indIEDest, "indIEDest", {"indIEDest"}, "1", IndIEDestToStr, StrToIndIEDest);
  v.t(g.IE, "IE", {"IE"});
  v.t(g.ISUF, "ISUF", {"ISUF"});
  if constexpr (V::kEscreve) v.t(g.IM, "IM");
  v.t(g.Email, "Email", {"Email"});
  CamposEndereco(v, g.EnderDest);
}

// Shared by pick-up and delivery places. The tax number is written under CNPJCPF, while the reader
// also accepts CNPJ or CPF, in the order listed.
template <class V, class G>
void CamposLocal(V& v, G& g) {
  v.t(g.CNPJCPF, "CNPJCPF", {"CNPJ", "CPF", "CNPJCPF"});
  v.t(g.xLgr, "xLgr", {"xLgr"});
  v.t(g.nro, "nro", {"nro"});
  v.t(g.xCpl, "xCpl", {"xCpl"});
  v.t(g.xBairro, "xBairro", {"xBairro"});
  v.i(g.cMun, "cMun", {"cMun"});
  v.t(g.xMun, "xMun", {"xMun"});
  v.t(g.UF, "UF", {"UF"});
}

// Takes the whole item rather than its product, because the additional information, the
// returned-goods values and the total of taxes lie outside Prod but share its section.
template <class V, class G>
void CamposProd(V& v, G& det) {
  auto& p = det.Prod;
  // Written for information: LerItem sets nItem from the number of the section instead.
  if constexpr (V::kEscreve) v.i(p.nItem, "nItem");
  v.t(det.infAdProd, "infAdProd", {"infAdProd"});
  v.t(p.cProd, "cProd", {"Codigo", "cProd"});
  v.e(p.cEAN, "cEAN", {"EAN", "cEAN"});
  v.t(p.xProd, "xProd", {"Descricao", "xProd"});
  v.t(p.NCM, "NCM", {"NCM"});
  v.t(p.CEST, "CEST", {"CEST"});
  v.c(p.indEscala, "indEscala", {"indEscala"}, "", IndEscalaToStr, StrToIndEscala);
  v.t(p.CNPJFab, "CNPJFab", {"CNPJFab"});
  v.t(p.cBenef, "cBenef", {"cBenef"});
  v.t(p.EXTIPI, "EXTIPI", {"EXTIPI"});
  v.t(p.CFOP, "CFOP", {"CFOP"});
  v.t(p.uCom, "uCom", {"Unidade", "uCom"});
  v.n(p.qCom, "qCom", {"Quantidade", "qCom"});
  v.r(p.vUnCom, "vUnCom", {"ValorUnitario", "vUnCom"});
  v.n(p.vProd, "vProd", {"ValorTotal", "vProd"});
  v.e(p.cEANTrib, "cEANTrib", {"cEANTrib"});
  // The taxable unit, quantity and price default to the commercial ones, so uCom, qCom and vUnCom
  // must be read before them. With "Unidade=UN", "Quantidade=2" and "ValorUnitario=5" and none of
  // the three keys, the item gets uTrib "UN", qTrib 2 and vUnTrib 5.
  v.t(p.uTrib, "uTrib", {"uTrib"}, p.uCom);
  v.n(p.qTrib, "qTrib", {"qTrib"}, p.qCom.toDouble());
  v.r(p.vUnTrib, "vUnTrib", {"vUnTrib"}, p.vUnCom);
  v.n(p.vFrete, "vFrete", {"vFrete"});
  v.n(p.vSeg, "vSeg", {"vSeg"});
  v.n(p.vDesc, "vDesc", {"ValorDesconto", "vDesc"});
  v.n(p.vOutro, "vOutro", {"vOutro"});
  v.c(p.IndTot, "IndTot", {"indTot"}, "1", IndicadorTotalToStr, StrToIndicadorTotal);
  v.t(p.xPed, "xPed", {"xPed"});
  v.t(p.nItemPed, "nItemPed", {"nItemPed"});
  v.t(p.nFCI, "nFCI", {"nFCI"});
  v.t(p.nRECOPI, "nRECOPI", {"nRECOPI"});
  v.n(det.pDevol, "pDevol", {"pDevol"});
  v.n(det.vIPIDevol, "vIPIDevol", {"vIPIDevol"});
  v.n(det.Imposto.vTotTrib, "vTotTrib", {"vTotTrib"});
}

template <class V, class G>
void CamposRastro(V& v, G& g) {
  v.t(g.nLote, "nLote", {"nLote"});
  v.n(g.qLote, "qLote", {"qLote"});
  v.dt(g.dFab, "dFab", {"dFab"});
  v.dt(g.dVal, "dVal", {"dVal"});
  v.t(g.cAgreg, "cAgreg", {"cAgreg"});
}

template <class V, class G>
void CamposDI(V& v, G& g) {
  v.t(g.nDi, "nDi", {"NumeroDI", "nDi"});
  v.d(g.dDi, "dDi", {"DataRegistroDI", "dDi"});
  v.t(g.xLocDesemb, "xLocDesemb", {"LocalDesembaraco", "xLocDesemb"});
  v.t(g.UFDesemb, "UFDesemb", {"UFDesembaraco", "UFDesemb"});
  v.d(g.dDesemb, "dDesemb", {"DataDesembaraco", "dDesemb"});
  v.t(g.cExportador, "cExportador", {"CodigoExportador", "cExportador"});
  v.c(g.tpViaTransp, "tpViaTransp", {"tpViaTransp"}, "", TipoViaTranspToStr, StrToTipoViaTransp);
  // The writer gives this value for sea transport alone. For the reader the first half of the
  // condition is true, so the key is read whatever the transport code.
  if (!V::kEscreve || g.tpViaTransp == tvMaritima) v.n(g.vAFRMM, "vAFRMM", {"vAFRMM"});
  v.c(g.tpIntermedio, "tpIntermedio", {"tpIntermedio"}, "", TipoIntermedioToStr, StrToTipoIntermedio);
  // On import for one's own account there is no third party to write. As above, the reader does
  // not depend on the code.
  if (!V::kEscreve || g.tpIntermedio != tiContaPropria) {
    v.t(g.CNPJ, "CNPJ", {"CNPJ"});
    v.t(g.UFTerceiro, "UFTerceiro", {"UFTerceiro"});
  }
}

template <class V, class G>
void CamposAdi(V& v, G& g, int numero) {
  // The addition number is required and raises an error if it is no integer. The sequence number
  // below falls back on the entry's position, so the second section without nSeqAdi gets 2.
  v.i1(g.nAdicao, "nAdicao", {"NumeroAdicao", "nAdicao"});
  v.i(g.nSeqAdi, "nSeqAdi", {"nSeqAdi"}, numero);
  v.t(g.cFabricante, "cFabricante", {"CodigoFabricante", "cFabricante"});
  v.n(g.vDescDI, "vDescDI", {"DescontoADI", "vDescDI"});
  v.t(g.nDraw, "nDraw", {"nDraw"});
}

template <class V, class G>
void CamposDetExport(V& v, G& g) {
  v.t(g.nDraw, "nDraw", {"nDraw"});
  v.t(g.nRE, "nRe", {"nRE"});
  v.t(g.chNFe, "chNFe", {"chNFe"});
  v.n(g.qExport, "qExport", {"qExport"});
}

// Holds no test for presence: the callers enter it when the chassis number is filled, on writing
// as on reading.
template <class V, class G>
void CamposVeiculo(V& v, G& g) {
  v.c(g.tpOP, "tpOP", {"tpOP"}, "0", TipoOperacaoToStr, StrToTipoOperacao);
  v.t(g.chassi, "Chassi", {"Chassi"});
  v.t(g.cCor, "cCor", {"cCor"});
  v.t(g.xCor, "xCor", {"xCor"});
  v.t(g.pot, "pot", {"pot"});
  v.t(g.Cilin, "Cilin", {"CM3", "Cilin"});
  v.t(g.pesoL, "pesoL", {"pesoL"});
  v.t(g.pesoB, "pesoB", {"pesoB"});
  v.t(g.nSerie, "nSerie", {"nSerie"});
  v.t(g.tpComb, "tpComb", {"tpComb"});
  v.t(g.nMotor, "nMotor", {"nMotor"});
  v.t(g.CMT, "CMT", {"CMKG", "CMT"});
  v.t(g.dist, "dist", {"dist"});
  v.i(g.anoMod, "anoMod", {"anoMod"});
  v.i(g.anoFab, "anoFab", {"anoFab"});
  v.t(g.tpPint, "tpPint", {"tpPint"});
  v.i(g.tpVeic, "tpVeic", {"tpVeic"});
  v.i(g.espVeic, "espVeic", {"espVeic"});
  v.t(g.VIN, "VIN", {"VIN"});
  v.c(g.condVeic, "condVeic", {"condVeic"}, "1", CondicaoVeiculoToStr, StrToCondicaoVeiculo);
  v.t(g.cMod, "cMod", {"cMod"});
  v.t(g.cCorDENATRAN, "cCorDENATRAN", {"cCorDENATRAN"});
  v.i(g.lota, "lota", {"lota"});
  v.i(g.tpRest, "tpRest", {"tpRest"});
}

template <class V, class G>
void CamposMed(V& v, G& g) {
  v.t(g.cProdANVISA, "cProdANVISA", {"cProdANVISA"});
  v.t(g.nLote, "", {"nLote"});
  v.n(g.qLote, "qLote", {"qLote"});
  v.d(g.dFab, "dFab", {"dFab"});
  v.d(g.dVal, "dVal", {"dVal"});
  v.n(g.vPMC, "vPMC", {"vPMC"});
}

template <class V, class G>
void CamposArma(V& v, G& g) {
  v.c(g.tpArma, "tpArma", {"tpArma"}, "0", TipoArmaToStr, StrToTipoArma);
  v.t(g.nSerie, "nSerie", {"nSerie"});
  v.t(g.nCano, "nCano", {"nCano"});
  v.t(g.descr, "descr", {"descr"});
}

// Covers the fuel's own section. CIDE, encerrante and ICMSComb have sections of their own, which
// the callers set before calling the functions below.
template <class V, class G>
void CamposComb(V& v, G& g) {
  v.i(g.cProdANP, "cProdANP", {"cProdANP"});
  v.n(g.pMixGN, "pMixGN", {"pMixGN"});
  v.t(g.descANP, "descANP", {"descANP"});
  v.n(g.pGLP, "pGLP", {"pGLP"});
  v.n(g.pGNn, "pGNn", {"pGNn"});
  v.n(g.pGNi, "pGNi", {"pGNi"});
  v.n(g.vPart, "vPart", {"vPart"});
  v.t(g.CODIF, "CODIF", {"CODIF"});
  v.n(g.qTemp, "qTemp", {"qTemp"});
  v.t(g.UFcons, "UFCons", {"UFCons"});
}

template <class V, class G>
void CamposCIDE(V& v, G& g) {
  v.n(g.qBCProd, "qBCprod", {"qBCprod"});
  v.n(g.vAliqProd, "vAliqProd", {"vAliqProd"});
  v.n(g.vCIDE, "vCIDE", {"vCIDE"});
}

template <class V, class G>
void CamposEncerrante(V& v, G& g) {
  v.i(g.nBico, "nBico", {"nBico"});
  v.i(g.nBomba, "nBomba", {"nBomba"});
  v.i(g.nTanque, "nTanque", {"nTanque"});
  v.n(g.vEncIni, "vEncIni", {"vEncIni"});
  v.n(g.vEncFin, "vEncFin", {"vEncFin"});
}

template <class V, class G>
void CamposICMSComb(V& v, G& g) {
  v.n(g.vBCICMS, "vBCICMS", {"vBCICMS"});
  v.n(g.vICMS, "vICMS", {"vICMS"});
  v.n(g.vBCICMSST, "vBCICMSST", {"vBCICMSST"});
  v.n(g.vICMSST, "vICMSST", {"vICMSST"});
}

// Lists the fields of all the tax situations together. The writer does not choose by CST or CSOSN,
// so values that do not apply go out as well, zeros included; CamposPisCofins does choose.
template <class V, class G>
void CamposICMS(V& v, G& g) {
  v.c(g.orig, "orig", {"Origem", "orig"}, "0", OrigemMercadoriaToStr, StrToOrigemMercadoria);
  v.c(g.CST, "CST", {"CST"}, "00", CSTIcmsToStr, StrToCSTIcms);
  v.c(g.CSOSN, "CSOSN", {"CSOSN"}, "", CSOSNIcmsToStr, StrToCSOSNIcms);
  v.c(g.modBC, "modBC", {"Modalidade", "modBC"}, "0", DeterminacaoBaseIcmsToStr, StrToDeterminacaoBaseIcms);
  v.n(g.pRedBC, "pRedBC", {"PercentualReducao", "pRedBC"});
  v.n(g.vBC, "vBC", {"ValorBase", "vBC"});
  v.n(g.pICMS, "pICMS", {"Aliquota", "pICMS"});
  v.n(g.vICMS, "vICMS", {"Valor", "vICMS"});
  v.n(g.vBCFCP, "vBCFCP", {"ValorBaseFCP", "vBCFCP"});
  v.n(g.pFCP, "pFCP", {"PercentualFCP", "pFCP"});
  v.n(g.vFCP, "vFCP", {"ValorFCP", "vFCP"});
  v.c(g.modBCST, "modBCST", {"ModalidadeST", "modBCST"}, "0", DeterminacaoBaseIcmsSTToStr, StrToDeterminacaoBaseIcmsST);
  v.n(g.pMVAST, "pMVAST", {"PercentualMargemST", "pMVAST"});
  v.n(g.pRedBCST, "pRedBCST", {"PercentualReducaoST", "pRedBCST"});
  v.n(g.vBCST, "vBCST", {"ValorBaseST", "vBCST"});
  v.n(g.pICMSST, "pICMSST", {"AliquotaST", "pICMSST"});
  v.n(g.vICMSST, "vICMSST", {"ValorST", "vICMSST"});
  v.n(g.vBCFCPST, "vBCFCPST", {"ValorBaseFCPST", "vBCFCPST"});
  v.n(g.pFCPST, "pFCPST", {"PercentualFCPST", "pFCPST"});
  v.n(g.vFCPST, "vFCPST", {"ValorFCPST", "vFCPST"});
  v.t(g.UFST, "UFST", {"UFST"});
  v.n(g.pBCOp, "pBCOp", {"pBCOp"});
  v.n(g.vBCSTRet, "vBCSTRet", {"vBCSTRet"});
  v.n(g.pST, "pST", {"pST"});
  v.n(g.vICMSSTRet, "vICMSSTRet", {"vICMSSTRet"});
  v.n(g.vBCFCPSTRet, "vBCFCPSTRet", {"ValorBaseFCPSTRes", "vBCFCPSTRet"});
  v.n(g.pFCPSTRet, "pFCPSTRet", {"PercentualFCPSTRet", "pFCPSTRet"});
  v.n(g.vFCPSTRet, "vFCPSTRet", {"ValorFCPSTRet", "vFCPSTRet"});
  v.c(g.motDesICMS, "motDesICMS", {"motDesICMS"}, "0", MotivoDesoneracaoICMSToStr, StrToMotivoDesoneracaoICMS);
  v.n(g.pCredSN, "pCredSN", {"pCredSN"});
  v.n(g.vCredICMSSN, "vCredICMSSN", {"vCredICMSSN"});
  v.n(g.vBCSTDest, "vBCSTDest", {"vBCSTDest"});
  v.n(g.vICMSSTDest, "vICMSSTDest", {"vICMSSTDest"});
  v.n(g.vICMSDeson, "vICMSDeson", {"vICMSDeson"});
  v.n(g.vICMSOp, "vICMSOp", {"vICMSOp"});
  v.n(g.pDif, "pDif", {"pDif"});
  v.n(g.vICMSDif, "vICMSDif", {"vICMSDif"});
  v.n(g.pRedBCEfet, "pRedBCEfet", {"pRedBCEfet"});
  v.n(g.vBCEfet, "vBCEfet", {"vBCEfet"});
  v.n(g.pICMSEfet, "pICMSEfet", {"pICMSEfet"});
  v.n(g.vICMSEfet, "vICMSEfet", {"vICMSEfet"});
}

template <class V, class G>
void CamposICMSUFDest(V& v, G& g) {
  v.n(g.vBCUFDest, "vBCUFDest", {"vBCUFDest"});
  v.n(g.vBCFCPUFDest, "vBCFCPUFDest", {"vBCFCPUFDest"});
  v.n(g.pICMSUFDest, "pICMSUFDest", {"pICMSUFDest"});
  v.n(g.pICMSInter, "pICMSInter", {"pICMSInter"});
  v.n(g.pICMSInterPart, "pICMSInterPart", {"pICMSInterPart"});
  v.n(g.vICMSUFDest, "vICMSUFDest", {"vICMSUFDest"});
  v.n(g.vICMSUFRemet, "vICMSUFRemet", {"vICMSUFRemet"});
  v.n(g.pFCPUFDest, "pFCPUFDest", {"pFCPUFDest"});
  v.n(g.vFCPUFDest, "vFCPUFDest", {"vFCPUFDest"});
}

// IPI without its CST, which the reader reads first to decide.
template <class V, class G>
void CamposIPI(V& v, G& g) {
  v.t(g.cEnq, "cEnq", {"CodigoEnquadramento", "cEnq"});
  v.t(g.clEnq, "clEnq", {"ClasseEnquadramento", "clEnq"});
  v.t(g.CNPJProd, "CNPJProd", {"CNPJProdutor", "CNPJProd"});
  v.t(g.cSelo, "cSelo", {"CodigoSeloIPI", "cSelo"});
  v.i(g.qSelo, "qSelo", {"QuantidadeSelos", "qSelo"});
  v.n(g.vBC, "vBC", {"ValorBase", "vBC"});
  v.n(g.qUnid, "qUnid", {"Quantidade", "qUnid"});
  v.n(g.vUnid, "vUnid", {"ValorUnidade", "vUnid"});
  v.n(g.pIPI, "pIPI", {"Aliquota", "pIPI"});
  v.n(g.vIPI, "vIPI", {"Valor", "vIPI"});
}

template <class V, class G>
void CamposII(V& v, G& g) {
  v.n(g.vBc, "vBc", {"ValorBase", "vBC"});
  v.n(g.vDespAdu, "vDespAdu", {"ValorDespAduaneiras", "vDespAdu"});
  v.n(g.vII, "vII", {"ValorII", "vII"});
  v.n(g.vIOF, "vIOF", {"ValorIOF", "vIOF"});
}

// PIS and COFINS share their keys but for the rate and the value.
struct NomesPisCofins {
  // Each name serves twice: as the key written and as the second key read, after the descriptive
  // one.
  std::string_view aliquota, valor;
};
constexpr NomesPisCofins kPIS{"pPIS", "vPIS"};
constexpr NomesPisCofins kCOFINS{"pCOFINS", "vCOFINS"};

// What the writer writes of a CST: base and rate (01, 02), quantity and rate per
// unit (03), all (99), nothing else.
enum class ValoresPisCofins { Nenhum, Aliquota, Quantidade, Todos };

// The reader takes all five values whatever quais says. The writer follows quais: CST "01" gives
// base, rate and value; "03" gives quantity, rate per unit and value; "04" gives nothing beyond
// the CST that the caller has written. The amounts are separate parameters because PIS and COFINS
// name their fields differently.
template <class V, class BC, class Valor>
void CamposPisCofins(V& v, BC& vBC, BC& pAliq, BC& qBCProd, BC& vAliqProd, Valor& valor, NomesPisCofins nomes,
                     ValoresPisCofins quais) {
  const bool todos = !V::kEscreve || quais == ValoresPisCofins::Todos;
  const bool aliquota = todos || quais == ValoresPisCofins::Aliquota;
  const bool quantidade = todos || quais == ValoresPisCofins::Quantidade;
  if (aliquota) v.n(vBC, "vBC", {"ValorBase", "vBC"});
  if (aliquota) v.n(pAliq, nomes.aliquota, {"Aliquota", nomes.aliquota});
  if (quantidade) v.n(qBCProd, "qBCProd", {"Quantidade", "qBCProd"});
  if (quantidade) v.n(vAliqProd, "vAliqProd", {"ValorAliquota", "vAliqProd"});
  if (quais != ValoresPisCofins::Nenhum || !V::kEscreve) v.n(valor, nomes.valor, {"Valor", nomes.valor});
}

// Codes not listed here give Nenhum, so their amounts do not reach the INI even when they are
// filled.
ValoresPisCofins QuaisValores(const std::string& cst) {
  if (cst == "01" || cst == "02") return ValoresPisCofins::Aliquota;
  if (cst == "03") return ValoresPisCofins::Quantidade;
  if (cst == "99") return ValoresPisCofins::Todos;
  return ValoresPisCofins::Nenhum;
}

template <class V, class G>
void CamposPisCofinsST(V& v, G& g, std::string_view base, std::string_view aliquota, std::string_view valorDescr,
                       std::string_view valor) {
  // The two groups spell the same fields differently: one has vBc, pPis and vPIS, the other vBC,
  // pCOFINS and vCOFINS. Each lambda picks the member that exists at compile time and returns it
  // by reference, so that the reader fills the field itself and not a copy.
  auto& bc = [&]() -> auto& {
    if constexpr (requires { g.vBc; })
      return g.vBc;
    else
      return g.vBC;
  }
  ();
  auto& p = [&]() -> auto& {
    if constexpr (requires { g.pPis; })
      return g.pPis;
    else
      return g.pCOFINS;
  }
  ();
  auto& vv = [&]() -> auto& {
    if constexpr (requires { g.vPIS; })
      return g.vPIS;
    else
      return g.vCOFINS;
  }
  ();
  v.n(bc, base, {"ValorBase", "vBC"});
  // AliquotaPerc is the percentage and AliquotaValor, below, the rate per unit. The plain
  // "Aliquota" of CamposPisCofins is not read in these sections.
  v.n(p, aliquota, {"AliquotaPerc", aliquota});
  v.n(g.qBCProd, "qBCProd", {"Quantidade", "qBCProd"});
  v.n(g.vAliqProd, "vAliqProd", {"AliquotaValor", "vAliqProd"});
  v.n(vv, valor, {valorDescr, valor});
}

template <class V, class G>
void CamposISSQN(V& v, G& g) {
  v.n(g.vBC, "vBC", {"ValorBase", "vBC"});
  v.n(g.vAliq, "vAliq", {"Aliquota", "vAliq"});
  v.n(g.vISSQN, "vISSQN", {"ValorISSQN", "vISSQN"});
  // Required: once LerItem has decided to read the group, a missing or wrong municipality raises
  // an error instead of becoming 0.
  v.i1(g.cMunFG, "cMunFG", {"MunicipioFatoGerador", "cMunFG"});
  v.t(g.cListServ, "cListServ", {"CodigoServico", "cListServ"});
  v.c(g.cSitTrib, "cSitTrib", {"cSitTrib"}, "", ISSQNcSitTribToStr, StrToISSQNcSitTrib);
  v.n(g.vDeducao, "vDeducao", {"ValorDeducao", "vDeducao"});
  v.n(g.vOutro, "vOutro", {"ValorOutro", "vOutro"});
  v.n(g.vDescIncond, "vDescIncond", {"ValorDescontoIncondicional", "vDescIncond"});
  v.n(g.vDescCond, "vDescCond", {"vDescontoCondicional", "vDescCond"});
  v.n(g.vISSRet, "vISSRet", {"ValorISSRetido", "vISSRet"});
  v.c(g.indISS, "indISS", {"indISS"}, "", IndISSToStr, StrToIndISS);
  v.t(g.cServico, "cServico", {"cServico"});
  v.i(g.cMun, "cMun", {"cMun"});
  v.i(g.cPais, "cPais", {"cPais"}, kCodigoBrasil);
  v.t(g.nProcesso, "nProcesso", {"nProcesso"});
  v.c(g.indIncentivo, "indIncentivo", {"indIncentivo"}, "", IndIncentivoToStr, StrToIndIncentivo);
}

// The section "Total" may also hold service totals under keys such as "ValorPISISS", which
// LerISSQNtot reads. They must stay distinct from the keys here, such as "ValorPIS".
template <class V, class G>
void CamposICMSTot(V& v, G& g) {
  v.n(g.vBC, "vBC", {"BaseICMS", "vBC"});
  v.n(g.vICMS, "vICMS", {"ValorICMS", "vICMS"});
  v.n(g.vICMSDeson, "vICMSDeson", {"vICMSDeson"});
  v.n(g.vFCP, "vFCP", {"ValorFCP", "vFCP"});
  v.n(g.vICMSUFDest, "vICMSUFDest", {"vICMSUFDest"});
  v.n(g.vICMSUFRemet, "vICMSUFRemet", {"vICMSUFRemet"});
  v.n(g.vFCPUFDest, "vFCPUFDest", {"vFCPUFDest"});
  v.n(g.vBCST, "vBCST", {"BaseICMSSubstituicao", "vBCST"});
  v.n(g.vST, "vST", {"ValorICMSSubstituicao", "vST"});
  v.n(g.vFCPST, "vFCPST", {"ValorFCPST", "vFCPST"});
  v.n(g.vFCPSTRet, "vFCPSTRet", {"ValorFCPSTRet", "vFCPSTRet"});
  v.n(g.vProd, "vProd", {"ValorProduto", "vProd"});
  v.n(g.vFrete, "vFrete", {"ValorFrete", "vFrete"});
  v.n(g.vSeg, "vSeg", {"ValorSeguro", "vSeg"});
  v.n(g.vDesc, "vDesc", {"ValorDesconto", "vDesc"});
  v.n(g.vII, "vII", {"ValorII", "vII"});
  v.n(g.vIPI, "vIPI", {"ValorIPI", "vIPI"});
  v.n(g.vIPIDevol, "vIPIDevol", {"ValorIPIDevol", "vIPIDevol"});
  v.n(g.vPIS, "vPIS", {"ValorPIS", "vPIS"});
  v.n(g.vCOFINS, "vCOFINS", {"ValorCOFINS", "vCOFINS"});
  v.n(g.vOutro, "vOutro", {"ValorOutrasDespesas", "vOutro"});
  v.n(g.vNF, "vNF", {"ValorNota", "vNF"});
  v.n(g.vTotTrib, "vTotTrib", {"vTotTrib"});
}

// The fields of ISSQNtot after the five that "Total" may also carry.
template <class V, class G>
void CamposISSQNtot(V& v, G& g) {
  v.dt(g.dCompet, "dCompet", {"dCompet"});
  v.n(g.vDeducao, "vDeducao", {"vDeducao"});
  v.n(g.vOutro, "vOutro", {"vOutro"});
  v.n(g.vDescIncond, "vDescIncond", {"vDescIncond"});
  v.n(g.vDescCond, "vDescCond", {"vDescCond"});
  v.n(g.vISSRet, "vISSRet", {"vISSRet"});
  v.c(g.cRegTrib, "cRegTrib", {"cRegTrib"}, "1", RegTribISSQNToStr, StrToRegTribISSQN);
}

template <class V, class G>
void CamposRetTrib(V& v, G& g) {
  v.n(g.vRetPIS, "vRetPIS", {"vRetPIS"});
  v.n(g.vRetCOFINS, "vRetCOFINS", {"vRetCOFINS"});
  v.n(g.vRetCSLL, "vRetCSLL", {"vRetCSLL"});
  v.n(g.vBCIRRF, "vBCIRRF", {"vBCIRRF"});
  v.n(g.vIRRF, "vIRRF", {"vIRRF"});
  v.n(g.vBCRetPrev, "vBCRetPrev", {"vBCRetPrev"});
  v.n(g.vRetPrev, "vRetPrev", {"vRetPrev"});
}

// Carrier, withheld ICMS and vehicle share one section, so their keys must not collide: "UF" is
// the carrier's state and "UFPlaca" the vehicle's.
template <class V, class G>
void CamposTransp(V& v, G& g) {
  v.c(g.modFrete, "modFrete", {"FretePorConta", "modFrete"}, "0", ModalidadeFreteToStr, StrToModalidadeFrete);
  auto& t = g.Transporta;
  v.t(t.CNPJCPF, "CNPJCPF", {"CNPJCPF"});
  v.t(t.xNome, "xNome", {"NomeRazao", "xNome"});
  v.t(t.IE, "IE", {"IE"});
  v.t(t.xEnder, "xEnder", {"Endereco", "xEnder"});
  v.t(t.xMun, "xMun", {"Cidade", "xMun"});
  v.t(t.UF, "UF", {"UF"});
  auto& r = g.retTransp;
  v.n(r.vServ, "vServ", {"ValorServico", "vServ"});
  v.n(r.vBCRet, "vBCRet", {"ValorBase", "vBCRet"});
  v.n(r.pICMSRet, "pICMSRet", {"Aliquota", "pICMSRet"});
  v.n(r.vICMSRet, "vICMSRet", {"Valor", "vICMSRet"});
  v.t(r.CFOP, "CFOP", {"CFOP"});
  v.i(r.cMunFG, "cMunFG", {"CidadeCod", "cMunFG"});
  v.t(g.veicTransp.placa, "Placa", {"Placa"});
  v.t(g.veicTransp.UF, "UFPlaca", {"UFPlaca"});
  v.t(g.veicTransp.RNTC, "RNTC", {"RNTC"});
  v.t(g.vagao, "vagao", {"vagao"});
  v.t(g.balsa, "balsa", {"balsa"});
}

template <class V, class G>
void CamposReboque(V& v, G& g) {
  v.t(g.placa, "placa", {"placa"});
  v.t(g.UF, "UF", {"UF"});
  v.t(g.RNTC, "RNTC", {"RNTC"});
}

template <class V, class G>
void CamposVolume(V& v, G& g) {
  // LerLista has already found this key filled, so an error here means a text that is no integer,
  // not a missing one.
  v.i1(g.qVol, "qVol", {"Quantidade", "qVol"});
  v.t(g.esp, "esp", {"Especie", "esp"});
  v.t(g.marca, "marca", {"Marca"});
  v.t(g.nVol, "nVol", {"Numeracao", "nVol"});
  v.n(g.pesoL, "pesoL", {"PesoLiquido", "pesoL"});
  v.n(g.pesoB, "pesoB", {"PesoBruto", "pesoB"});
}

template <class V, class G>
void CamposFatura(V& v, G& g) {
  v.t(g.nFat, "nFat", {"Numero", "nFat"});
  v.n(g.vOrig, "vOrig", {"ValorOriginal", "vOrig"});
  v.n(g.vDesc, "vDesc", {"ValorDesconto", "vDesc"});
  v.n(g.vLiq, "vLiq", {"ValorLiquido", "vLiq"});
}

template <class V, class G>
void CamposDuplicata(V& v, G& g) {
  v.t(g.nDup, "nDup", {"Numero", "nDup"});
  v.d(g.dVenc, "dVenc", {"DataVencimento", "dVenc"});
  v.n(g.vDup, "vDup", {"Valor", "vDup"});
}

template <class V, class G>
void CamposPag(V& v, G& g) {
  v.c(g.tPag, "tPag", {"tPag"}, "", FormaPagamentoToStr, StrToFormaPagamento);
  v.t(g.xPag, "xPag", {"xPag"});
  v.n(g.vPag, "vPag", {"vPag"});
  v.c(g.indPag, "indPag", {"indPag"}, "0", IndicadorPagamentoToStr, StrToIndicadorPagamento);
  v.c(g.tpIntegra, "tpIntegra", {"tpIntegra"}, "", TpIntegraToStr, StrToTpIntegra);
  v.t(g.CNPJ, "CNPJ", {"CNPJ"});
  v.c(g.tBand, "tBand", {"tBand"}, "99", BandeiraCartaoToStr, StrToBandeiraCartao);
  v.t(g.cAut, "cAut", {"cAut"});
}

// One layout for the taxpayer's and the tax office's remarks; the section name set by the caller
// tells them apart.
template <class V, class G>
void CamposObs(V& v, G& g) {
  v.t(g.xCampo, "xCampo", {"Campo", "xCampo"});
  v.t(g.xTexto, "xTexto", {"Texto", "xTexto"});
}

template <class V, class G>
void CamposProcRef(V& v, G& g) {
  v.t(g.nProc, "nProc", {"nProc"});
  v.c(g.indProc, "indProc", {"indProc"}, "0", IndicadorProcessoToStr, StrToIndicadorProcesso);
}

template <class V, class G>
void CamposExporta(V& v, G& g) {
  v.t(g.UFembarq, "UFembarq", {"UFembarq"});
  v.t(g.xLocEmbarq, "xLocEmbarq", {"xLocEmbarq"});
  v.t(g.UFSaidaPais, "UFSaidaPais", {"UFSaidaPais"});
  v.t(g.xLocExporta, "xLocExporta", {"xLocExporta"});
  v.t(g.xLocDespacho, "xLocDespacho", {"xLocDespacho"});
}

template <class V, class G>
void CamposCompra(V& v, G& g) {
  v.t(g.xNEmp, "xNEmp", {"xNEmp"});
  v.t(g.xPed, "xPed", {"xPed"});
  v.t(g.xCont, "xCont", {"xCont"});
}

template <class V, class G>
void CamposCana(V& v, G& g) {
  v.t(g.safra, "safra", {"safra"});
  v.t(g.ref, "ref", {"ref"});
  v.r(g.qTotMes, "qTotMes", {"qTotMes"});
  v.r(g.qTotAnt, "qTotAnt", {"qTotAnt"});
  v.r(g.qTotGer, "qTotGer", {"qTotGer"});
  v.n(g.vFor, "vFor", {"vFor"});
  v.n(g.vTotDed, "vTotDed", {"vTotDed"});
  v.n(g.vLiqFor, "vLiqFor", {"vLiqFor"});
}

template <class V, class G>
void CamposForDia(V& v, G& g) {
  // A day that is filled but no integer raises an error; a missing one has already ended the list
  // in LerLista.
  v.i1(g.dia, "dia", {"dia"});
  v.n(g.qtde, "qtde", {"qtde"});
}

template <class V, class G>
void CamposDeduc(V& v, G& g) {
  v.t(g.xDed, "xDed", {"xDed"});
  v.n(g.vDed, "vDed", {"vDed"});
}

// ---------------------------------------------------------------- writing

template <class L>
void ConferirTamanho(const L& lista, std::string_view nome) {
  // Called before a list's first section is written, so Numero3 does not meet a fourth digit. The
  // exception leaves EscreverIniNFe without a result; no shortened text comes out.
  if (lista.Count() > kMaiorNumero)
    throw EOrvaNFeException("NFe Inconsistente para gerar INI. A lista " + std::string(nome) + " tem " +
                            std::to_string(lista.Count()) + " entradas; o máximo é " + std::to_string(kMaiorNumero) +
                            ".");
}

// Writes each entry of a list in its numbered section, the numbers of the
// enclosing entries first.
template <class L, class F>
void EscreverLista(EscritorIni& w, const L& lista, std::string_view nome, std::initializer_list<int> antes, F campos) {
  ConferirTamanho(lista, nome);
  int n = 0;
  for (const auto& entrada : lista) {
    ++n;
    // The numbers go into a vector because one more is added at run time. The second seal of the
    // first volume comes with {1} and n = 2 and lands in "Lacre001002".
    std::vector<int> numeros(antes);
    numeros.push_back(n);
    std::string secao(nome);
    for (int x : numeros) secao += Numero3(x);
    w.secao(secao);
    // campos may write a nested list and so move the current section. The next round sets its own,
    // but within campos the entry's own fields have to come before the nested list.
    campos(entrada, n);
  }
}

// Writes the first kind of reference that is filled, in the order of the tests, and leaves any
// other out. "Tipo" spares the reader its inference. The section must be set already.
void EscreverRef(EscritorIni& w, const TNFrefCollectionItem& r) {
  if (!trim(r.refNFe).empty()) {
    w.escrever("Tipo", "NFe");
    w.t(r.refNFe, "refNFe");
  } else if (!trim(r.RefNF.CNPJ).empty()) {
    w.escrever("Tipo", "NF");
    w.i(r.RefNF.cUF, "cUF");
    w.t(r.RefNF.AAMM, "AAMM");
    w.t(r.RefNF.CNPJ, "CNPJ");
    w.i(r.RefNF.modelo, "Modelo");
    w.i(r.RefNF.serie, "Serie");
    w.i(r.RefNF.nNF, "nNF");
  } else if (!trim(r.RefNFP.CNPJCPF).empty()) {
    w.escrever("Tipo", "NFP");
    w.i(r.RefNFP.cUF, "cUF");
    w.t(r.RefNFP.AAMM, "AAMM");
    // The producer's number goes out as "CNPJ" even when it is a CPF; LerRef reads it back into
    // the same field.
    w.t(r.RefNFP.CNPJCPF, "CNPJ");
    w.t(r.RefNFP.IE, "IE");
    w.t(r.RefNFP.modelo, "Modelo");
    w.i(r.RefNFP.serie, "Serie");
    w.i(r.RefNFP.nNF, "nNF");
  } else if (!trim(r.refCTe).empty()) {
    w.escrever("Tipo", "CTe");
    w.t(r.refCTe, "refCTe");
  } else if (!trim(r.RefECF.nCOO).empty()) {
    w.escrever("Tipo", "ECF");
    w.escrever("modelo", ECFModRefToStr(r.RefECF.modelo));
    w.t(r.RefECF.nECF, "nECF");
    w.t(r.RefECF.nCOO, "nCOO");
  }
}

// Tests the same five keys as the branches of EscreverRef. A new kind of reference has to be added
// in both, or its entries are skipped or get an empty section.
bool TemReferencia(const TNFrefCollectionItem& r) {
  return !trim(r.refNFe).empty() || !trim(r.RefNF.CNPJ).empty() || !trim(r.RefNFP.CNPJCPF).empty() ||
         !trim(r.refCTe).empty() || !trim(r.RefECF.nCOO).empty();
}

// Writes the entries up to the first whose key is empty.
template <class L, class Chave, class F>
void EscreverAteVazio(EscritorIni& w, const L& lista, std::string_view nome, int item, Chave chave, F campos) {
  ConferirTamanho(lista, nome);
  int n = 0;
  for (const auto& e : lista) {
    // LerLista ends a list at the first entry with an empty key, so entries behind this one could
    // not be read back anyway.
    if (chave(e).empty()) break;
    w.secao(NomeNumerado(nome, {item, ++n}));
    campos(e);
  }
}

// i is the item's position counted from 1 and the first number of all its sections: for item 2 the
// product goes to "Produto002", its ICMS to "ICMS002" and its first import declaration to
// "DI002001".
void EscreverItem(EscritorIni& w, const TDetCollectionItem& det, int i) {
  const TProd& p = det.Prod;
  w.secao(NomeNumerado("Produto", {i}));
  CamposProd(w, det);
  EscreverAteVazio(
      w, p.NVE, "NVE", i, [](const auto& e) -> const std::string& { return e.NVE; },
      [&](const auto& e) { w.t(e.NVE, "NVE"); });
  EscreverAteVazio(
      w, p.rastro, "Rastro", i, [](const auto& e) -> const std::string& { return e.nLote; },
      [&](const auto& e) { CamposRastro(w, e); });
  ConferirTamanho(p.DI, "DI");
  int nDI = 0;
  for (const auto& di : p.DI) {
    // Stops at the first declaration without a number, as LerItem does when it reads them.
    if (di.nDi.empty()) break;
    ++nDI;
    w.secao(NomeNumerado("DI", {i, nDI}));
    // The declaration's own fields come before its additions, whose loop moves the current section
    // to the LADI ones.
    CamposDI(w, di);
    ConferirTamanho(di.adi, "adi");
    int nAdi = 0;
    for (const auto& adi : di.adi) {
      ++nAdi;
      w.secao(NomeNumerado("LADI", {i, nDI, nAdi}));
      CamposAdi(w, adi, nAdi);
    }
  }
  ConferirTamanho(p.detExport, "detExport");
  int nExp = 0;
  for (const auto& e : p.detExport) {
    ++nExp;
    if (e.nDraw.empty()) continue;
    w.secao(NomeNumerado("detExport", {i, nExp}));
    CamposDetExport(w, e);
  }
  // Currency() is zero, so the section appears for a positive percentage alone. The same
  // comparison guards the optional tax groups below.
  if (det.pDevol > Currency()) {
    w.secao(NomeNumerado("impostoDevol", {i}));
    w.n(det.pDevol, "pDevol");
    w.n(det.vIPIDevol, "vIPIDevol");
  }
  if (!p.veicProd->chassi.empty()) {
    w.secao(NomeNumerado("Veiculo", {i}));
    CamposVeiculo(w, *p.veicProd);
  }
  EscreverLista(w, p.med, "Medicamento", {i}, [&](const auto& e, int) { CamposMed(w, e); });
  EscreverLista(w, p.arma, "Arma", {i}, [&](const auto& e, int) { CamposArma(w, e); });
  // A product code above zero marks the item as fuel and brings four sections along, plus
  // ICMSInter and ICMSCons when their base is positive.
  if (p.comb->cProdANP > 0) {
    const TComb& c = *p.comb;
    w.secao(NomeNumerado("Combustivel", {i}));
    CamposComb(w, c);
    w.secao(NomeNumerado("CIDE", {i}));
    CamposCIDE(w, c.CIDE);
    w.secao(NomeNumerado("encerrante", {i}));
    CamposEncerrante(w, c.encerrante);
    w.secao(NomeNumerado("ICMSComb", {i}));
    CamposICMSComb(w, c.ICMS);
    if (c.ICMSInter.vBCICMSSTDest > Currency()) {
      w.secao(NomeNumerado("ICMSInter", {i}));
      w.n(c.ICMSInter.vBCICMSSTDest, "vBCICMSSTDest");
      w.n(c.ICMSInter.vICMSSTDest, "vICMSSTDest");
    }
    if (c.ICMSCons.vBCICMSSTCons > Currency()) {
      w.secao(NomeNumerado("ICMSCons", {i}));
      w.n(c.ICMSCons.vBCICMSSTCons, "vBCICMSSTCons");
      w.n(c.ICMSCons.vICMSSTCons, "vICMSSTCons");
      w.t(c.ICMSCons.UFcons, "UFCons");
    }
  }
  const TImposto& imp = det.Imposto;
  w.secao(NomeNumerado("ICMS", {i}));
  CamposICMS(w, imp.ICMS);
  w.secao(NomeNumerado("ICMSUFDEST", {i}));
  CamposICMSUFDest(w, imp.ICMSUFDest);
  const TIPI& ipi = *imp.IPI;
  // Without an amount the IPI is still written if its framing code is "999"; any other IPI with
  // zero values gets no section.
  if (ipi.vBC > Currency() || ipi.qUnid > Currency() || ipi.vIPI > Currency() || ipi.cEnq == "999") {
    w.secao(NomeNumerado("IPI", {i}));
    w.escrever("CST", CstIpiToStr(ipi.CST));
    CamposIPI(w, ipi);
  }
  if (imp.II.vBc > Currency()) {
    w.secao(NomeNumerado("II", {i}));
    CamposII(w, imp.II);
  }
  const TPIS& pis = imp.PIS;
  w.secao(NomeNumerado("PIS", {i}));
  w.escrever("CST", CstPisToStr(pis.CST));
  // The CST is written apart from the amounts because the reader needs it first; its text also
  // decides which amounts go out.
  CamposPisCofins(w, pis.vBC, pis.pPIS, pis.qBCProd, pis.vAliqProd, pis.vPIS, kPIS, QuaisValores(CstPisToStr(pis.CST)));
  if (imp.PISST.vBc > Currency()) {
    w.secao(NomeNumerado("PISST", {i}));
    CamposPisCofinsST(w, imp.PISST, "vBc", "pPis", "ValorPISST", "vPIS");
  }
  const TCOFINS& cof = imp.COFINS;
  w.secao(NomeNumerado("COFINS", {i}));
  w.escrever("CST", CstCofinsToStr(cof.CST));
  CamposPisCofins(w, cof.vBC, cof.pCOFINS, cof.qBCProd, cof.vAliqProd, cof.vCOFINS, kCOFINS,
                  QuaisValores(CstCofinsToStr(cof.CST)));
  if (imp.COFINSST.vBC > Currency()) {
    w.secao(NomeNumerado("COFINSST", {i}));
    CamposPisCofinsST(w, imp.COFINSST, "vBC", "pCOFINS", "ValorCOFINSST", "vCOFINS");
  }
  // The same limit as in LerItem, which ignores the group unless its base is above zero.
  if (imp.ISSQN->vBC > Currency()) {
    w.secao(NomeNumerado("ISSQN", {i}));
    CamposISSQN(w, *imp.ISSQN);
  }
}

// ---------------------------------------------------------------- reading

// Reads the numbered sections of a list from 001 until the run key is missing
// or empty in the section of that number.
template <class F>
void LerLista(LeitorIni& r, std::string_view nome1, std::string_view nome2, std::initializer_list<int> antes,
              Chaves chave, F entrada) {
  // Stops at the first gap: with pag001 and pag003 present, one payment is read. On return the
  // current section is the one that was not found, or what the last entry left, so a caller has to
  // set its section again before reading anything else.
  for (int n = 1; n <= kMaiorNumero; ++n) {
    std::vector<int> numeros(antes);
    numeros.push_back(n);
    std::string s1(nome1), s2(nome2);
    for (int x : numeros) {
      s1 += Numero3(x);
      s2 += Numero3(x);
    }
    // The choice between the two names is made anew for each number, so a text may mix "Volume001"
    // and "vol002".
    r.secao(s1, s2);
    if (!r.preenchidoEm(chave)) return;
    entrada(n);
  }
}

void LerRef(LeitorIni& r, TNFe& nfe) {
  for (int n = 1; n <= kMaiorNumero; ++n) {
    r.secao(NomeNumerado("NFref", {n}));
    // Upper case lets "NFe", as the writer puts it, match the names compared below.
    std::string tipo = asciiUpper(r.texto("Tipo"));
    if (tipo.empty()) {
      // The order matters: a producer's note has both IE and CNPJ, so IE is tried first. With CNPJ
      // ahead of it, such a note would be taken for a plain "NF".
      static constexpr std::pair<std::string_view, std::string_view> kInferido[] = {
          {"refNFe", "NFE"}, {"refCTe", "CTE"}, {"nECF", "ECF"}, {"IE", "NFP"}, {"CNPJ", "NF"}};
      for (const auto& [chave, t] : kInferido)
        if (r.preenchido(chave)) {
          tipo = t;
          break;
        }
      // Neither a type nor any telling key: the list has ended.
      if (tipo.empty()) return;
    }
    TNFrefCollectionItem& ref = nfe.Ide.NFref.Add();
    if (tipo == "NFE") {
      r.t(ref.refNFe, "", {"refNFe"});
    } else if (tipo == "NF") {
      r.i(ref.RefNF.cUF, "", {"cUF"});
      r.t(ref.RefNF.AAMM, "", {"AAMM"});
      r.t(ref.RefNF.CNPJ, "", {"CNPJ"});
      r.i(ref.RefNF.modelo, "", {"Modelo", "mod"});
      r.i(ref.RefNF.serie, "", {"Serie"});
      r.i(ref.RefNF.nNF, "", {"nNF"});
    } else if (tipo == "NFP") {
      r.i(ref.RefNFP.cUF, "", {"cUF"});
      r.t(ref.RefNFP.AAMM, "", {"AAMM"});
      r.t(ref.RefNFP.CNPJCPF, "", {"CNPJ", "CPF", "CNPJCPF"});
      r.t(ref.RefNFP.IE, "", {"IE"});
      r.t(ref.RefNFP.modelo, "", {"Modelo", "mod"});
      r.i(ref.RefNFP.serie, "", {"Serie"});
      r.i(ref.RefNFP.nNF, "", {"nNF"});
    } else if (tipo == "CTE") {
      r.t(ref.refCTe, "", {"refCTe"});
    } else if (tipo == "ECF") {
      r.c(ref.RefECF.modelo, "", {"ModECF", "mod"}, "", ECFModRefToStr, StrToECFModRef);
      r.t(ref.RefECF.nECF, "", {"nECF"});
      r.t(ref.RefECF.nCOO, "", {"nCOO"});
    }
  }
}

template <class G>
void LerLocal(LeitorIni& r, const std::string& nome, G& g) {
  r.secao(nome);
  // Without a filled tax number the place is left untouched, so pick-up and delivery stay as they
  // were in the document.
  if (r.preenchidoEm({"CNPJ", "CPF", "CNPJCPF"})) CamposLocal(r, g);
}

// Expects the item's product section to be current already, as LerItens leaves it. CamposProd
// therefore comes first; from the lists on, the groups set their own sections.
void LerItem(LeitorIni& r, TDetCollectionItem& det, int i) {
  TProd& p = det.Prod;
  CamposProd(r, det);
  p.nItem = i;
  LerLista(r, "NVE", "NVE", {i}, {"NVE"}, [&](int) { r.t(p.NVE.Add().NVE, "", {"NVE"}); });
  LerLista(r, "rastro", "rastro", {i}, {"nLote"}, [&](int) { CamposRastro(r, p.rastro.Add()); });
  LerLista(r, "DI", "DI", {i}, {"NumeroDI", "nDi"}, [&](int d) {
    TDICollectionItem& di = p.DI.Add();
    // Must precede the nested LerLista, which moves the reader to the sections of the additions.
    CamposDI(r, di);
    LerLista(r, "LADI", "adi", {i, d}, {"NumeroAdicao", "nAdicao"}, [&](int a) { CamposAdi(r, di.adi.Add(), a); });
  });
  for (int n = 1; n <= kMaiorNumero; ++n) {
    r.secao(NomeNumerado("detExport", {i, n}));
    // Either key keeps the list going. Tested one by one because a blank nRE would hide a filled
    // nDraw in LerLista, where the first key present decides.
    if (!r.preenchido("nRE") && !r.preenchido("nDraw")) break;
    CamposDetExport(r, p.detExport.Add());
  }
  r.secao(NomeNumerado("impostoDevol", {i}));
  // CamposProd has already read both values from the product's section; a filled pDevol here
  // replaces them.
  if (r.preenchido("pDevol")) {
    r.n(det.pDevol, "", {"pDevol"});
    r.n(det.vIPIDevol, "", {"vIPIDevol"});
  }
  r.secao(NomeNumerado("Veiculo", {i}), NomeNumerado("veicProd", {i}));
  if (r.preenchido("Chassi")) CamposVeiculo(r, *p.veicProd);
  LerLista(r, "Medicamento", "med", {i}, {"cProdANVISA"}, [&](int) { CamposMed(r, p.med.Add()); });
  LerLista(r, "Arma", "Arma", {i}, {"nSerie"}, [&](int) { CamposArma(r, p.arma.Add()); });
  r.secao(NomeNumerado("Combustivel", {i}), NomeNumerado("comb", {i}));
  if (r.preenchido("cProdANP")) {
    TComb& c = *p.comb;
    CamposComb(r, c);
    // CIDE, encerrante and ICMSComb are read without a test for presence; where their keys are
    // missing the fields become 0.
    r.secao(NomeNumerado("CIDE", {i}));
    CamposCIDE(r, c.CIDE);
    r.secao(NomeNumerado("encerrante", {i}));
    CamposEncerrante(r, c.encerrante);
    r.secao(NomeNumerado("ICMSComb", {i}));
    CamposICMSComb(r, c.ICMS);
    r.secao(NomeNumerado("ICMSInter", {i}));
    if (r.preenchido("vBCICMSSTDest")) {
      r.n(c.ICMSInter.vBCICMSSTDest, "", {"vBCICMSSTDest"});
      r.n(c.ICMSInter.vICMSSTDest, "", {"vICMSSTDest"});
    }
    r.secao(NomeNumerado("ICMSCons", {i}));
    if (r.preenchido("vBCICMSSTCons")) {
      r.n(c.ICMSCons.vBCICMSSTCons, "", {"vBCICMSSTCons"});
      r.n(c.ICMSCons.vICMSSTCons, "", {"vICMSSTCons"});
      r.t(c.ICMSCons.UFcons, "", {"UFCons"});
    }
  }
  TImposto& imp = det.Imposto;
  r.secao(NomeNumerado("ICMS", {i}));
  if (r.preenchidoEm({"CST", "CSOSN"})) CamposICMS(r, imp.ICMS);
  r.secao(NomeNumerado("ICMSUFDest", {i}));
  if (r.preenchido("vBCUFDest")) CamposICMSUFDest(r, imp.ICMSUFDest);
  r.secao(NomeNumerado("IPI", {i}));
  // The second test also stores the CST, which is why CamposIPI does not list it. With an unknown
  // code the remaining keys are not read. PIS and COFINS below work the same way.
  if (r.preenchido("CST") && r.codigoConhecido(imp.IPI->CST, "CST", StrToCstIpi)) CamposIPI(r, *imp.IPI);
  r.secao(NomeNumerado("II", {i}));
  if (r.preenchidoEm({"ValorBase", "vBC"})) CamposII(r, imp.II);
  TPIS& pis = imp.PIS;
  r.secao(NomeNumerado("PIS", {i}));
  if (r.preenchido("CST") && r.codigoConhecido(pis.CST, "CST", StrToCstPis))
    CamposPisCofins(r, pis.vBC, pis.pPIS, pis.qBCProd, pis.vAliqProd, pis.vPIS, kPIS, ValoresPisCofins::Todos);
  // Read when a base key is there with something, the descriptive pair first.
  const auto temBaseST = [&] {
    for (const auto& par :
         {std::pair<std::string_view, std::string_view>{"ValorBase", "Quantidade"}, {"vBC", "qBCProd"}}) {
      // The lambda reads whatever section is current, so r.secao has to come before each call.
      const auto a = r.valor({par.first});
      const auto b = r.valor({par.second});
      // The first pair with a key present decides: "Quantidade=10" alone is enough, while a blank
      // "ValorBase=" gives false even if vBC holds a value.
      if (a || b) return (a && !a->empty()) || (b && !b->empty());
    }
    return false;
  };
  r.secao(NomeNumerado("PISST", {i}));
  if (temBaseST()) CamposPisCofinsST(r, imp.PISST, "vBc", "pPis", "ValorPISST", "vPIS");
  TCOFINS& cof = imp.COFINS;
  r.secao(NomeNumerado("COFINS", {i}));
  if (r.preenchido("CST") && r.codigoConhecido(cof.CST, "CST", StrToCstCofins))
    CamposPisCofins(r, cof.vBC, cof.pCOFINS, cof.qBCProd, cof.vAliqProd, cof.vCOFINS, kCOFINS, ValoresPisCofins::Todos);
  r.secao(NomeNumerado("COFINSST", {i}));
  if (temBaseST()) CamposPisCofinsST(r, imp.COFINSST, "vBC", "pCOFINS", "ValorCOFINSST", "vCOFINS");
  r.secao(NomeNumerado("ISSQN", {i}));
  if (const auto base = r.valor({"ValorBase", "vBC"}); base && !base->empty()) {
    double v = 0;
    // A base of zero or one that is no number skips the group. That happens before CamposISSQN, so
    // such a section raises no error over a missing municipality.
    if (IniReal(*base, v) && v > 0) CamposISSQN(r, *imp.ISSQN);
  }
}

void LerItens(LeitorIni& r, TNFe& nfe) {
  for (int i = 1; i <= kMaiorNumero; ++i) {
    r.secao(NomeNumerado("Produto", {i}), NomeNumerado("det", {i}));
    // Asks whether the key is there, not whether it is filled: an item with a blank code is still
    // read, and the list ends where both keys are missing.
    if (!r.valor({"cProd", "Codigo"})) return;
    LerItem(r, nfe.Det.Add(), i);
  }
}

// The five ISSQN totals that "Total" may give under descriptive keys.
void LerISSQNtot(LeitorIni& r, TISSQNtot& t) {
  // Ties a field, by pointer to member, to its key in "Total" and its key in "ISSQNtot", so one
  // loop can fill all five.
  struct Par {
    Currency TISSQNtot::*campo;
    std::string_view total, proprio;
  };
  static constexpr Par kPares[] = {{&TISSQNtot::vServ, "ValorServicos", "vServ"},
                                   {&TISSQNtot::vBC, "ValorBaseISS", "vBC"},
                                   {&TISSQNtot::vISS, "ValorISSQN", "vISS"},
                                   {&TISSQNtot::vPIS, "ValorPISISS", "vPIS"},
                                   {&TISSQNtot::vCOFINS, "ValorCONFINSISS", "vCOFINS"}};
  for (const Par& p : kPares) {
    // Set again in each round because the other branch moves to "ISSQNtot". The choice is made per
    // field: with ValorServicos=100 in "Total" and vISS=5 in "ISSQNtot", vServ becomes 100 and
    // vISS 5.
    r.secao("Total");
    if (r.valor({p.total})) {
      r.n(t.*p.campo, "", {p.total});
    } else {
      r.secao("ISSQNtot");
      r.n(t.*p.campo, "", {p.proprio});
    }
  }
  // The last round may have ended in "Total", so the section is set once more for the remaining
  // fields.
  r.secao("ISSQNtot");
  CamposISSQNtot(r, t);
}

}  // namespace

// Returns the whole document as text and does not change it. Throws EOrvaNFeException when a list
// has more than 999 entries. Calls of secao and of the Campos functions belong together in pairs:
// fields go to the section set last.
std::string EscreverIniNFe(const TNFe& nfe) {
  EscritorIni w;
  w.secao("infNFe");
  w.t(nfe.infNFe.ID, "ID");
  w.escrever("Versao", FloatToStr(nfe.infNFe.Versao()));
  w.secao("Identificacao");
  CamposIde(w, nfe.Ide);
  // The defaults fill a parameter that the writer does not use, so an empty set will do.
  CamposIdeFim(w, nfe.Ide, TPadroesIniNFe{});
  ConferirTamanho(nfe.Ide.NFref, "NFref");
  int nRef = 0;
  for (const auto& ref : nfe.Ide.NFref) {
    ++nRef;
    // Checked before the section is set, since EscreverRef would write nothing for such an entry.
    if (!TemReferencia(ref)) continue;
    w.secao(NomeNumerado("NFRef", {nRef}));
    EscreverRef(w, ref);
  }
  w.secao("Emitente");
  CamposEmit(w, nfe.Emit);
  if (!nfe.Avulsa.CNPJ.empty()) {
    w.secao("Avulsa");
    CamposAvulsa(w, nfe.Avulsa);
  }
  w.secao("Destinatario");
  CamposDest(w, nfe.Dest);
  if (!nfe.Retirada.CNPJCPF.empty()) {
    w.secao("Retirada");
    CamposLocal(w, nfe.Retirada);
  }
  if (!nfe.Entrega.CNPJCPF.empty()) {
    w.secao("Entrega");
    CamposLocal(w, nfe.Entrega);
  }
  ConferirTamanho(nfe.Det, "Det");
  int i = 0;
  // The increment comes first, so the first item is number 1 and its sections end in 001.
  for (const auto& det : nfe.Det) EscreverItem(w, det, ++i);
  w.secao("Total");
  CamposICMSTot(w, nfe.Total.ICMSTot);
  w.secao("ISSQNtot");
  const TISSQNtot& iss = nfe.Total.ISSQNtot;
  // These five go out under their layout names. "Total" is written without the descriptive service
  // keys, so LerISSQNtot finds them here.
  w.n(iss.vServ, "vServ");
  w.n(iss.vBC, "vBC");
  w.n(iss.vISS, "vISS");
  w.n(iss.vPIS, "vPIS");
  w.n(iss.vCOFINS, "vCOFINS");
  CamposISSQNtot(w, iss);
  w.secao("retTrib");
  CamposRetTrib(w, nfe.Total.retTrib);
  w.secao("Transportador");
  CamposTransp(w, nfe.Transp);
  EscreverLista(w, nfe.Transp.Reboque, "Reboque", {}, [&](const auto& e, int) { CamposReboque(w, e); });
  // The volume's number is passed on to its seals; CamposVolume comes first because the seals move
  // the current section.
  EscreverLista(w, nfe.Transp.Vol, "Volume", {}, [&](const auto& vol, int n) {
    CamposVolume(w, vol);
    EscreverLista(w, vol.Lacres, "Lacre", {n}, [&](const auto& l, int) { w.t(l.nLacre, "nLacre"); });
  });
  w.secao("Fatura");
  CamposFatura(w, nfe.Cobr.Fat);
  EscreverLista(w, nfe.Cobr.Dup, "Duplicata", {}, [&](const auto& e, int) { CamposDuplicata(w, e); });
  // Leaves the last payment's section current, and the change is written there next, so no call of
  // secao may come between. With three payments it lands in "pag003".
  EscreverLista(w, nfe.pag, "pag", {}, [&](const auto& e, int) { CamposPag(w, e); });
  // The change belongs to the payments: without one there is no section for it.
  if (nfe.pag.Count() > 0) w.n(nfe.pag.vTroco, "vTroco");
  w.secao("DadosAdicionais");
  w.t(nfe.InfAdic.infAdFisco, "infAdFisco");
  w.t(nfe.InfAdic.infCpl, "infCpl");
  // The reader accepts these remarks under "InfAdic001" as well as "obsCont001".
  EscreverLista(w, nfe.InfAdic.obsCont, "InfAdic", {}, [&](const auto& e, int) { CamposObs(w, e); });
  EscreverLista(w, nfe.InfAdic.obsFisco, "ObsFisco", {}, [&](const auto& e, int) { CamposObs(w, e); });
  EscreverLista(w, nfe.InfAdic.procRef, "procRef", {}, [&](const auto& e, int) { CamposProcRef(w, e); });
  if (!nfe.exporta.UFembarq.empty() || !nfe.exporta.UFSaidaPais.empty()) {
    w.secao("Exporta");
    CamposExporta(w, nfe.exporta);
  }
  // Any of the three, as the reader takes it: an order number alone is kept too.
  if (!nfe.compra.xNEmp.empty() || !nfe.compra.xPed.empty() || !nfe.compra.xCont.empty()) {
    w.secao("Compra");
    CamposCompra(w, nfe.compra);
  }
  w.secao("cana");
  CamposCana(w, nfe.cana);
  EscreverLista(w, nfe.cana.fordia, "forDia", {}, [&](const auto& e, int) { CamposForDia(w, e); });
  EscreverLista(w, nfe.cana.deduc, "deduc", {}, [&](const auto& e, int) { CamposDeduc(w, e); });
  const TProcNFe& prot = nfe.procNFe;
  // LerIniNFe does not read this section, so loading the text leaves the protocol in the target
  // document as it was.
  w.secao("procNFe");
  w.escrever("tpAmb", TipoAmbienteToStr(prot.tpAmb));
  w.t(prot.verAplic, "verAplic");
  w.t(prot.chNFe, "chNFe");
  w.dt(prot.dhRecbto, "dhRecbto");
  w.t(prot.nProt, "nProt");
  w.t(prot.digVal, "digVal");
  w.i(prot.cStat, "cStat");
  w.t(prot.xMotivo, "xMotivo");
  return w.texto();
}

// Fills nfe without clearing it: list entries are added behind those already there, so it should
// come in empty. A wrong date or required integer raises EConvertError midway and leaves the
// document partly filled.
void LerIniNFe(TNFe& nfe, const std::string& texto, const TPadroesIniNFe& padroes) {
  IniFile ini;
  ini.setText(texto);
  LeitorIni r(ini);

  r.secao("infNFe");
  double versao = 0;
  // Three steps: the version in the text, or the component's if the key is missing; the
  // component's again if the text's is unreadable; and 0 if that is no number either.
  if (!IniReal(r.valor({"versao"}).value_or(padroes.versao), versao) && !IniReal(padroes.versao, versao)) versao = 0;
  nfe.infNFe.SetVersao(versao);

  r.secao("Identificacao", "ide");
  CamposIde(r, nfe.Ide);
  CamposIdeFim(r, nfe.Ide, padroes);
  LerRef(r, nfe);

  r.secao("Emitente", "emit");
  CamposEmit(r, nfe.Emit);
  // The issuer's section is still current, so the keys are looked up there. CamposEmit has to run
  // first: without a usable key, the state code comes from the issuer's UF and the municipality
  // below from the issuer's city.
  r.i(nfe.Ide.cUF, "", {"cUF"}, UFToCodigoUF(nfe.Emit.EnderEmit.UF));
  r.i(nfe.Ide.cMunFG, "", {"CidadeCod", "cMunFG"}, nfe.Emit.EnderEmit.cMun);

  r.secao("Avulsa");
  if (r.preenchido("CNPJ")) CamposAvulsa(r, nfe.Avulsa);
  r.secao("Destinatario", "dest");
  CamposDest(r, nfe.Dest);
  LerLocal(r, "Retirada", nfe.Retirada);
  LerLocal(r, "Entrega", nfe.Entrega);
  for (int n = 1; n <= kMaiorNumero; ++n) {
    r.secao(NomeNumerado("autXML", {n}));
    // Reduced to digits, so a punctuated number is taken too. The first entry without any digit
    // ends the list.
    const std::string digitos = onlyDigits(r.valor({"CNPJ", "CPF", "CNPJCPF"}).value_or(""));
    if (digitos.empty()) break;
    nfe.autXML.Add().CNPJCPF = digitos;
  }
  LerItens(r, nfe);

  r.secao("Total");
  CamposICMSTot(r, nfe.Total.ICMSTot);
  // Comes after CamposICMSTot because it switches between "Total" and "ISSQNtot" and leaves the
  // second one current.
  LerISSQNtot(r, nfe.Total.ISSQNtot);
  r.secao("retTrib");
  CamposRetTrib(r, nfe.Total.retTrib);
  r.secao("Transportador", "transp");
  CamposTransp(r, nfe.Transp);
  LerLista(r, "Reboque", "Reboque", {}, {"placa"}, [&](int) { CamposReboque(r, nfe.Transp.Reboque.Add()); });
  LerLista(r, "Volume", "vol", {}, {"Quantidade", "qVol"}, [&](int n) {
    TVolCollectionItem& vol = nfe.Transp.Vol.Add();
    // Read before the seals, whose LerLista leaves the volume's section.
    CamposVolume(r, vol);
    LerLista(r, "lacres", "Lacre", {n}, {"nLacre"}, [&](int) { r.t(vol.Lacres.Add().nLacre, "", {"nLacre"}); });
  });
  r.secao("Fatura", "fat");
  CamposFatura(r, nfe.Cobr.Fat);
  LerLista(r, "Duplicata", "dup", {}, {"Numero", "nDup"}, [&](int) { CamposDuplicata(r, nfe.Cobr.Dup.Add()); });
  LerLista(r, "pag", "pag", {}, {"tPag"}, [&](int) {
    CamposPag(r, nfe.pag.Add());
    // Read anew with each payment, so the last section decides and one without the key sets the
    // change to 0. The writer therefore puts it in the last payment.
    r.n(nfe.pag.vTroco, "", {"vTroco"});
  });
  r.secao("DadosAdicionais", "infAdic");
  r.t(nfe.InfAdic.infAdFisco, "", {"Fisco", "infAdFisco"});
  r.t(nfe.InfAdic.infCpl, "", {"Complemento", "infCpl"});
  LerLista(r, "obsCont", "InfAdic", {}, {"Campo", "xCampo"}, [&](int) { CamposObs(r, nfe.InfAdic.obsCont.Add()); });
  LerLista(r, "obsFisco", "obsFisco", {}, {"Campo", "xCampo"}, [&](int) { CamposObs(r, nfe.InfAdic.obsFisco.Add()); });
  LerLista(r, "procRef", "procRef", {}, {"nProc"}, [&](int) { CamposProcRef(r, nfe.InfAdic.procRef.Add()); });
  r.secao("exporta");
  if (r.preenchidoEm({"UFembarq", "UFSaidaPais"})) CamposExporta(r, nfe.exporta);
  r.secao("compra");
  // Tested one by one: the writer gives all three keys, so an order number alone comes with a
  // blank xNEmp, and that would make preenchidoEm call the group absent.
  if (r.preenchido("xNEmp") || r.preenchido("xPed") || r.preenchido("xCont")) CamposCompra(r, nfe.compra);
  r.secao("cana");
  CamposCana(r, nfe.cana);
  LerLista(r, "forDia", "forDia", {}, {"dia"}, [&](int) { CamposForDia(r, nfe.cana.fordia.Add()); });
  LerLista(r, "deduc", "deduc", {}, {"xDed"}, [&](int) { CamposDeduc(r, nfe.cana.deduc.Add()); });
}

std::string CarregarIniDeArquivoOuConteudo(const std::string& AIniString) {
  // A path has no line break and a limited length, while an INI content normally has several
  // lines. A short single line that names no existing file falls through and is treated as
  // content.
  if (AIniString.find('\n') == std::string::npos && !AIniString.empty() && AIniString.size() < 4096) {
    std::error_code erro;
    // With the error code the check returns false for a text that cannot be a path, instead of
    // throwing. A file's text is returned as read, without decoding the escapes below.
    if (std::filesystem::is_regular_file(AIniString, erro)) return readTextFile(AIniString);
  }
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string r;
  // Enough for the result: an escape of four characters becomes at most three bytes of UTF-8, and
  // all else is copied one to one.
  r.reserve(AIniString.size());
  for (size_t i = 0; i < AIniString.size(); ++i) {
    // Needs the backslash, the x and two hexadecimal digits, all within the string; any other
    // backslash is copied as it is. "\xE3" gives 14 * 16 + 3 = 227, which is "ã" in Windows-1252.
    if (AIniString[i] == '\\' && i + 3 < AIniString.size() && AIniString[i + 1] == 'x' && hex(AIniString[i + 2]) >= 0 &&
        hex(AIniString[i + 3]) >= 0) {
      // The code names a character of the ANSI code page, kept here as UTF-8.
      const char byte = static_cast<char>(hex(AIniString[i + 2]) * 16 + hex(AIniString[i + 3]));
      r += codePageToUtf8(std::string_view(&byte, 1), CodePage::Cp1252);
      // Skips three characters, and the loop's own step skips the fourth.
      i += 3;
    } else {
      r += AIniString[i];
    }
  }
  return r;
}

}  // namespace talvora::fiscal
