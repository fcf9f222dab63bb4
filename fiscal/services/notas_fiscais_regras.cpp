// The authority's rejection rules checked locally before sending, so a document
// it would refuse is reported with the authority's own code and wording.
// Rules are rows of data walked in order; a code may repeat (559), so a row,
// not its code, identifies a rule.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

namespace {

// Checks a note against tables of predicates and adds one message line for each failure found.
// This context is what the captureless predicates see besides an item, and
// NotaFiscal::ValidarRegrasdeNegocios builds it once per run, so a run works from a single clock
// reading. That method picks tables by model, layout and purpose, then goes through instalments,
// download authorisations and items. The item walk also fills the sums and flags that the total
// checks read, so it has to come before them. The collected text is kept on the note, and
// TNotasFiscais joins the texts of the whole list.
struct ContextoRegras {
  const TNFe& nfe;
  // This field and the next two come from the component's settings, not from the note, so rows can
  // compare what the note declares with how the component is set up to send it.
  TfscTipoEmissao formaEmissao;
  TfscTipoAmbiente ambiente;
  int ufCodigo;
  // Latest moment accepted as "now": the clock plus 300 seconds, written as 300/86400 because
  // TDateTime counts days. Checked at 12:00, a note issued at 12:04 passes row 703 and one issued
  // at 12:06 fails.
  TDateTime limite;
};

// The predicate returns true when the rule is broken, not when it is met. It is a plain function
// pointer, so a row's lambda can capture nothing and has to take what it needs from the context.
struct RegraNota {
  const char* mensagem;
  bool (*falha)(const ContextoRegras&);
};

// Works like RegraNota but per item. A row fills either `falha` or `vezes`: when `falha` is null
// the walker calls `vezes`, so a row with neither would call a null pointer. The message stops at
// "[nItem: " and the walker appends the item number and the closing bracket.
struct RegraItem {
  const char* mensagem;
  bool (*falha)(const ContextoRegras&, const TDetCollectionItem&);
  // Rows checked per entry of a group of the item add their line once per failing entry.
  int (*vezes)(const ContextoRegras&, const TDetCollectionItem&) = nullptr;
};

// Trims spaces only; tabs and line breaks stay. A text of nothing but spaces has to return early,
// because find_first_not_of then gives npos and substr would throw on it.
std::string regrasAparar(const std::string& s) {
  const auto ini = s.find_first_not_of(' ');
  if (ini == std::string::npos) return {};
  return s.substr(ini, s.find_last_not_of(' ') - ini + 1);
}
// Blank counts as not filled in, so a field holding only spaces is treated like an empty one by
// the rows that use this.
bool regrasPreenchido(const std::string& s) { return !regrasAparar(s).empty(); }
// Keeps the digits and drops everything else, so a prefix or punctuation does not matter to the
// caller: "12.345-6" becomes "123456". A text without digits gives an empty string.
std::string regrasDigitos(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c >= '0' && c <= '9') r += c;
  return r;
}
// Leading two digits of a number, used to take the state part of a municipality code: 3550308
// gives 35. A negative number yields 0 because its first character is the minus sign, and 0 itself
// also gives 0.
int regrasDoisPrimeiros(int n) {
  const std::string s = std::to_string(n).substr(0, 2);
  for (char c : s)
    if (c < '0' || c > '9') return 0;
  return std::atoi(s.c_str());
}
// The order of the dates matters: with `depois` earlier than `antes` the difference is negative
// and the answer is false. The comparison is strict, so a gap of exactly 30 days is still within a
// 30-day limit.
bool regrasMaisDeDias(TDateTime depois, TDateTime antes, double dias) { return depois - antes > dias; }
// Compares the text exactly as stored, whereas regrasVazioOuSemGTIN trims the spaces first.
bool regrasSemGTIN(const std::string& s) { return s == "SEM GTIN"; }
bool regrasVazioOuSemGTIN(const std::string& s) { return regrasAparar(s).empty() || regrasAparar(s) == "SEM GTIN"; }

// Fixed-width decimal for one part of the access key: width 3 turns 7 into "007". A value that is
// too long keeps its leading digits, so 1234 in width 3 becomes "123", and the key keeps its
// length whatever the value.
std::string regrasCampo(int largura, long long valor) {
  std::string s = std::to_string(valor);
  if (static_cast<int>(s.size()) > largura) return s.substr(0, static_cast<size_t>(largura));
  return std::string(static_cast<size_t>(largura) - s.size(), '0') + s;
}

// Rebuilds the first 43 digits of the access key from the note's own fields and compares them with
// the digits of the Id. The 44th, the check digit, is left out here because row 253 checks it
// through ChaveAcessoValida.
bool regrasChaveConfere(const TNFe& n) {
  const std::string id = regrasDigitos(n.infNFe.ID);
  int ano = 0, mes = 0, dia = 0;
  DecodeDate(n.Ide.dEmi, ano, mes, dia);
  // The key reserves 14 positions for the issuer. A shorter number is padded with zeros on the
  // left, so 11 digits gain three zeros, and a longer one is cut to its first 14.
  std::string cnpj = regrasDigitos(n.Emit.CNPJCPF);
  cnpj = cnpj.size() >= 14 ? cnpj.substr(0, 14) : std::string(14 - cnpj.size(), '0') + cnpj;
  // The order is fixed by the key's layout: state 2, year 2, month 2, issuer 14, model 2, series
  // 3, number 9, emission type 1, numeric code 8, together 43. The emission digit is the
  // enumerator's value plus one, so reordering TfscTipoEmissao would change the keys expected
  // here.
  const std::string esperado = regrasCampo(2, n.Ide.cUF) + regrasCampo(2, ano % 100) +
                               regrasCampo(2, mes) + cnpj + regrasCampo(2, n.Ide.modelo) +
                               regrasCampo(3, n.Ide.serie) + regrasCampo(9, n.Ide.nNF) +
                               regrasCampo(1, static_cast<int>(n.Ide.tpEmis) + 1) +
                               regrasCampo(8, n.Ide.cNF);
  // The length test comes first, so an Id with fewer than 43 digits counts as not matching. Digits
  // beyond the 43rd are ignored.
  return id.size() >= 43 && id.compare(0, 43, esperado) == 0;
}

// These three helpers serve both the pickup and the delivery place, so the two groups of rows
// cannot drift apart. This one covers places abroad, where 9999999 is the only municipality code
// accepted.
bool regrasLocalEX(const TLocal& l) { return l.UF == "EX" && l.cMun != 9999999; }
// Checks the code's digit only for a place in the country whose municipality name is given, so an
// unused place, with an empty name, raises nothing.
bool regrasLocalDigito(const TLocal& l) { return l.UF != "EX" && !l.xMun.empty() && !CodigoMunicipioValido(l.cMun); }
// Needs both a state and a positive code before comparing them; a place left out passes. With UF
// "SP", whose code is 35, 3550308 agrees, while 3304557 starts with 33 and fails.
bool regrasLocalUF(const TLocal& l) {
  return !l.UF.empty() && l.UF != "EX" && l.cMun > 0 && regrasDoisPrimeiros(l.cMun) != UFToCodigoUF(l.UF);
}
// Tells whether the note was issued through one of the two single-note processes, which have their
// own series range (890 to 899) in row 451 and are exempt from row 266.
bool regrasAvulsa(const TIde& i) { return i.procEmi == peAvulsaFisco || i.procEmi == peAvulsaContribuinte; }
// A vehicle counts as informed when any one of its three fields holds more than spaces. It is
// shared by the NFC-e row 756 and the layout 4 row 868.
bool regrasVeiculo(const TTransp& t) {
  return regrasPreenchido(t.veicTransp.placa) || regrasPreenchido(t.veicTransp.UF) ||
         regrasPreenchido(t.veicTransp.RNTC);
}

// Every document, in order.
const RegraNota kRegrasGerais[] = {
    {"701-Rejeição: Versão inválida", [](const ContextoRegras& c) { return c.nfe.infNFe.Versao() < 3.1; }},
    {"502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes",
     [](const ContextoRegras& c) { return !regrasChaveConfere(c.nfe); }},
    {"226-Rejeição: Código da UF do Emitente diverge da UF autorizadora",
     [](const ContextoRegras& c) {
       // Compares text with text: the first two characters of the issuer's municipality code
       // against the configured state code. For 3550308 and a configured 35 both sides are "35".
       return std::to_string(c.nfe.Emit.EnderEmit.cMun).substr(0, 2) != std::to_string(c.ufCodigo);
     }},
    {"503-Rejeição: Série utilizada fora da faixa permitida no SCAN (900-999)",
     [](const ContextoRegras& c) { return c.nfe.Ide.serie > 899 && c.nfe.Ide.tpEmis != teSCAN; }},
    {"703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento",
     [](const ContextoRegras& c) { return c.nfe.Ide.dEmi > c.limite; }},
    {"228-Rejeição: Data de Emissão muito atrasada",
     [](const ContextoRegras& c) { return regrasMaisDeDias(c.limite, c.nfe.Ide.dEmi, 30); }},
    {"253-Rejeição: Digito Verificador da chave de acesso composta inválida",
     [](const ContextoRegras& c) { return !ChaveAcessoValida(c.nfe.infNFe.ID); }},
    {"270-Rejeição: Código Município do Fato Gerador: dígito inválido",
     [](const ContextoRegras& c) { return !CodigoMunicipioValido(c.nfe.Ide.cMunFG); }},
    {"271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente",
     [](const ContextoRegras& c) {
       // Here the state comes from the issuer's UF abbreviation in the note, while row 226
       // compares with the state set in the component.
       return regrasDoisPrimeiros(c.nfe.Ide.cMunFG) != UFToCodigoUF(c.nfe.Emit.EnderEmit.UF);
     }},
    {"570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC",
     [](const ContextoRegras& c) {
       const auto t = c.nfe.Ide.tpEmis;
       // Looks from the note's side: it carries a contingency type although the component is set
       // to normal emission. The next two rows look from the component's side, so together they
       // catch a mismatch in either direction.
       return (t == teSCAN || t == teSVCAN || t == teSVCRS) && c.formaEmissao == teNormal;
     }},
    {"571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN",
     [](const ContextoRegras& c) { return c.nfe.Ide.tpEmis != teSCAN && c.formaEmissao == teSCAN; }},
    {"713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada",
     [](const ContextoRegras& c) {
       const auto t = c.nfe.Ide.tpEmis;
       // Either SVC type is accepted for either SVC setting: a component set to teSVCAN lets a
       // note of type teSVCRS through this row.
       return (c.formaEmissao == teSVCAN || c.formaEmissao == teSVCRS) && t != teSVCAN && t != teSVCRS;
     }},
    {"252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do "
     "ambiente do Web Service)",
     [](const ContextoRegras& c) { return c.ambiente != c.nfe.Ide.tpAmb; }},
    {"266-Rejeição: Série utilizada fora da faixa permitida no Web Service (0-889)",
     [](const ContextoRegras& c) { return !regrasAvulsa(c.nfe.Ide) && c.nfe.Ide.serie > 889; }},
    {"451-Rejeição: Processo de emissão informado inválido",
     [](const ContextoRegras& c) {
       // Accepts 890 to 899 inclusive for these processes; 889 and 900 both fail.
       return regrasAvulsa(c.nfe.Ide) && (c.nfe.Ide.serie < 890 || c.nfe.Ide.serie > 899);
     }},
    {"370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido",
     [](const ContextoRegras& c) { return regrasAvulsa(c.nfe.Ide) && c.nfe.Ide.tpEmis != teNormal; }},
    {"556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal",
     [](const ContextoRegras& c) {
       // A zero date stands for "not given". Either a reason or a contingency time is enough to
       // break the rule on a normal note.
       return c.nfe.Ide.tpEmis == teNormal && (!c.nfe.Ide.xJust.empty() || c.nfe.Ide.dhCont != 0);
     }},
    {"557-A Justificativa de entrada em contingência deve ser informada",
     [](const ContextoRegras& c) {
       const auto t = c.nfe.Ide.tpEmis;
       // Only these three emission types need a reason here. The test is for an empty text, so a
       // reason of spaces alone passes this row.
       return (t == teContingencia || t == teFSDA || t == teOffLine) && c.nfe.Ide.xJust.empty();
     }},
    {"558-Rejeição: Data de entrada em contingência posterior a data de recebimento",
     [](const ContextoRegras& c) { return c.nfe.Ide.dhCont > c.limite; }},
    {"559-Rejeição: Data de entrada em contingência muito atrasada",
     [](const ContextoRegras& c) { return c.nfe.Ide.dhCont > 0 && regrasMaisDeDias(c.limite, c.nfe.Ide.dhCont, 30); }},
    {"207-Rejeição: CNPJ do emitente inválido", [](const ContextoRegras& c) { return !CNPJValido(c.nfe.Emit.CNPJCPF); }},
    {"272-Rejeição: Código Município do Emitente: dígito inválido",
     [](const ContextoRegras& c) { return !CodigoMunicipioValido(c.nfe.Emit.EnderEmit.cMun); }},
    {"273-Rejeição: Código Município do Emitente: difere da UF do emitente",
     [](const ContextoRegras& c) {
       return regrasDoisPrimeiros(c.nfe.Emit.EnderEmit.cMun) != UFToCodigoUF(c.nfe.Emit.EnderEmit.UF);
     }},
    {"229-Rejeição: IE do emitente não informada", [](const ContextoRegras& c) { return c.nfe.Emit.IE.empty(); }},
    {"209-Rejeição: IE do emitente inválida ",
     [](const ContextoRegras& c) { return !IEValida(c.nfe.Emit.IE, c.nfe.Emit.EnderEmit.UF); }},
    {"208-Rejeição: CNPJ do destinatário inválido",
     [](const ContextoRegras& c) {
       // The digit count decides which check applies: 14 or more digits are verified as a CNPJ.
       // Shorter numbers are left alone here, and row 237 checks those below 12 digits as a CPF on
       // model 55.
       return regrasDigitos(c.nfe.Dest.CNPJCPF).size() > 13 && !CNPJValido(c.nfe.Dest.CNPJCPF);
     }},
    {"513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\"",
     [](const ContextoRegras& c) { return regrasLocalEX(c.nfe.Retirada); }},
    {"276-Rejeição: Código Município do Local de Retirada: dígito inválido",
     [](const ContextoRegras& c) { return regrasLocalDigito(c.nfe.Retirada); }},
    {"277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada",
     [](const ContextoRegras& c) { return regrasLocalUF(c.nfe.Retirada); }},
    {"515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\"",
     [](const ContextoRegras& c) { return regrasLocalEX(c.nfe.Entrega); }},
    {"278-Rejeição: Código Município do Local de Entrega: dígito inválido",
     [](const ContextoRegras& c) { return regrasLocalDigito(c.nfe.Entrega); }},
    {"279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega",
     [](const ContextoRegras& c) { return regrasLocalUF(c.nfe.Entrega); }},
    {"542-Rejeição: CNPJ do Transportador inválido",
     [](const ContextoRegras& c) {
       const std::string& d = c.nfe.Transp.Transporta.CNPJCPF;
       // Rows 542 and 543 read the same field and split on its digit count, 14 or more for a CNPJ
       // and 11 or fewer for a CPF, so at most one of them reports. A blank field passes both, as
       // the carrier's number is optional.
       return regrasPreenchido(d) && regrasDigitos(d).size() > 13 && !CNPJValido(d);
     }},
    {"543-Rejeição: CPF do Transportador inválido",
     [](const ContextoRegras& c) {
       const std::string& d = c.nfe.Transp.Transporta.CNPJCPF;
       return regrasPreenchido(d) && regrasDigitos(d).size() < 12 && !CPFValido(d);
     }},
    {"559-Rejeição: UF do Transportador não informada",
     [](const ContextoRegras& c) {
       return regrasPreenchido(c.nfe.Transp.Transporta.IE) && !regrasPreenchido(c.nfe.Transp.Transporta.UF);
     }},
    {"544-Rejeição: IE do Transportador inválida",
     [](const ContextoRegras& c) {
       const TTransporta& t = c.nfe.Transp.Transporta;
       // The registration is validated by the rules of the carrier's own state, which is why the
       // row before this one asks for the UF whenever an IE is given.
       return regrasPreenchido(t.IE) && !IEValida(t.IE, t.UF);
     }},
};

// NFC-e (model 65) only.
const RegraNota kRegrasNFCe[] = {
    {"704-Rejeição: NFC-e com Data-Hora de emissão atrasada",
     [](const ContextoRegras& c) {
       const auto t = c.nfe.Ide.tpEmis;
       // 600/86400 is ten minutes in days. As `limite` already lies five minutes ahead of the
       // clock, the cut is five minutes before now: checked at 12:00, a note issued at 11:54 fails
       // and one at 11:56 passes. Only the emission types listed below are held to it, so an
       // off-line note may arrive later.
       return c.nfe.Ide.dEmi < c.limite - 600.0 / 86400.0 &&
              (t == teNormal || t == teSCAN || t == teSVCAN || t == teSVCRS);
     }},
    {"705-Rejeição: NFC-e com data de entrada/saída", [](const ContextoRegras& c) { return c.nfe.Ide.dSaiEnt != 0; }},
    {"706-Rejeição: NFC-e para operação de entrada", [](const ContextoRegras& c) { return c.nfe.Ide.tpNF == tnEntrada; }},
    {"707-NFC-e para operação interestadual ou com o exterior",
     [](const ContextoRegras& c) { return c.nfe.Ide.idDest != doInterna; }},
    {"709-Rejeição: NFC-e com formato de DANFE inválido",
     [](const ContextoRegras& c) { return c.nfe.Ide.tpImp != tiNFCe && c.nfe.Ide.tpImp != tiMsgEletronica; }},
    {"712-Rejeição: NF-e com contingência off-line",
     [](const ContextoRegras& c) { return c.nfe.Ide.tpEmis == teOffLine && c.nfe.Emit.EnderEmit.UF == "SP"; }},
    {"782-Rejeição: NFC-e não é autorizada pelo SCAN", [](const ContextoRegras& c) { return c.nfe.Ide.tpEmis == teSCAN; }},
    {"783-Rejeição: NFC-e não é autorizada pela SVC",
     [](const ContextoRegras& c) { return c.nfe.Ide.tpEmis == teSVCAN || c.nfe.Ide.tpEmis == teSVCRS; }},
    {"715-Rejeição: Rejeição: NFC-e com finalidade inválida",
     [](const ContextoRegras& c) { return c.nfe.Ide.finNFe != fnNormal; }},
    {"716-Rejeição: NFC-e em operação não destinada a consumidor final",
     [](const ContextoRegras& c) { return c.nfe.Ide.indFinal == cfNao; }},
    {"717-Rejeição: NFC-e em operação não presencial",
     [](const ContextoRegras& c) {
       return c.nfe.Ide.indPres != pcPresencial && c.nfe.Ide.indPres != pcEntregaDomicilio;
     }},
    {"785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF",
     [](const ContextoRegras& c) { return c.nfe.Ide.indPres == pcEntregaDomicilio && c.nfe.Emit.EnderEmit.UF == "XX"; }},
    {"708-Rejeição: NFC-e não pode referenciar documento fiscal",
     [](const ContextoRegras& c) { return c.nfe.Ide.NFref.Count() > 0; }},
    {"718-Rejeição: NFC-e não deve informar IE de Substituto Tributário",
     [](const ContextoRegras& c) { return regrasPreenchido(c.nfe.Emit.IEST); }},
    {"787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário",
     [](const ContextoRegras& c) {
       // The address may come from the delivery place or from the recipient; the row fails only
       // when both streets are blank.
       return c.nfe.Ide.indPres == pcEntregaDomicilio && !regrasPreenchido(c.nfe.Entrega.xLgr) &&
              !regrasPreenchido(c.nfe.Dest.EnderDest.xLgr);
     }},
    {"789-Rejeição: NFC-e para destinatário contribuinte de ICMS",
     [](const ContextoRegras& c) { return c.nfe.Dest.indIEDest != inNaoContribuinte; }},
    {"729-Rejeição: NFC-e com informação da IE do destinatário",
     [](const ContextoRegras& c) { return regrasPreenchido(c.nfe.Dest.IE); }},
    {"730-Rejeição: NFC-e com Inscrição Suframa", [](const ContextoRegras& c) { return regrasPreenchido(c.nfe.Dest.ISUF); }},
    {"753-Rejeição: NFC-e com Frete",
     [](const ContextoRegras& c) {
       // Freight is accepted only for home delivery. The carrier row after this one makes the same
       // exception, and row 786 then requires the carrier's number and name for those deliveries.
       return c.nfe.Transp.modFrete != mfSemFrete && c.nfe.Ide.indPres != pcEntregaDomicilio;
     }},
    {"754-Rejeição: NFC-e com dados do Transportador",
     [](const ContextoRegras& c) {
       const TTransporta& t = c.nfe.Transp.Transporta;
       return c.nfe.Ide.indPres != pcEntregaDomicilio &&
              (regrasPreenchido(t.CNPJCPF) || regrasPreenchido(t.xNome) || regrasPreenchido(t.IE) ||
               regrasPreenchido(t.xEnder) || regrasPreenchido(t.xMun) || regrasPreenchido(t.UF));
     }},
    {"786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador",
     [](const ContextoRegras& c) {
       const TTransporta& t = c.nfe.Transp.Transporta;
       return c.nfe.Ide.indPres == pcEntregaDomicilio && (!regrasPreenchido(t.CNPJCPF) || !regrasPreenchido(t.xNome));
     }},
    {"755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte",
     [](const ContextoRegras& c) {
       const TretTransp& r = c.nfe.Transp.retTransp;
       // A default-constructed Currency is the zero that the amounts are compared with, here and
       // in the other rows that declare `z`. Fields at zero therefore count as not informed.
       const Currency z;
       return r.vServ > z || r.vBCRet > z || r.pICMSRet > z || r.vICMSRet > z || regrasPreenchido(r.CFOP) ||
              r.cMunFG > 0;
     }},
    {"756-Rejeição: NFC-e com dados do veículo de Transporte",
     [](const ContextoRegras& c) { return regrasVeiculo(c.nfe.Transp); }},
    {"757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte",
     [](const ContextoRegras& c) { return c.nfe.Transp.Reboque.Count() > 0; }},
    {"758-Rejeição: NFC-e com dados do Vagão de Transporte",
     [](const ContextoRegras& c) { return regrasPreenchido(c.nfe.Transp.vagao); }},
    {"759-Rejeição: NFC-e com dados da Balsa de Transporte",
     [](const ContextoRegras& c) { return regrasPreenchido(c.nfe.Transp.balsa); }},
    {"760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)",
     [](const ContextoRegras& c) {
       const TCobr& b = c.nfe.Cobr;
       const Currency z;
       // Any one of these values is enough to count as billing data: an invoice number, one
       // positive amount or a single instalment.
       return regrasPreenchido(b.Fat.nFat) || b.Fat.vOrig > z || b.Fat.vDesc > z || b.Fat.vLiq > z ||
              b.Dup.Count() > 0;
     }},
    {"769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento",
     [](const ContextoRegras& c) { return c.nfe.pag.Count() == 0; }},
    {"762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)",
     [](const ContextoRegras& c) {
       const TCompra& p = c.nfe.compra;
       // The three texts are trimmed and joined, so the result is empty only when all of them are
       // blank. One filled field is enough to fail.
       return !(regrasAparar(p.xNEmp) + regrasAparar(p.xPed) + regrasAparar(p.xCont)).empty();
     }},
    {"763-Rejeição: NFC-e com dados de aquisição de Cana",
     [](const ContextoRegras& c) {
       const TCana& k = c.nfe.cana;
       return regrasPreenchido(k.safra) || regrasPreenchido(k.ref) || k.fordia.Count() > 0 || k.deduc.Count() > 0;
     }},
};

// True only for a complementary note with exactly one reference, which is the condition the rows
// below need before they read NFref[0].
bool regrasComplementarUnica(const TIde& i) { return i.finNFe == fnComplementar && i.NFref.Count() == 1; }

// NF-e (model 55) only, in place of the NFC-e rows.
const RegraNota kRegrasNFe[] = {
    {"504-Rejeição: Data de Entrada/Saída posterior ao permitido",
     [](const ContextoRegras& c) { return regrasMaisDeDias(c.nfe.Ide.dSaiEnt, c.limite, 30); }},
    {"505-Rejeição: Data de Entrada/Saída anterior ao permitido",
     [](const ContextoRegras& c) { return c.nfe.Ide.dSaiEnt != 0 && regrasMaisDeDias(c.limite, c.nfe.Ide.dSaiEnt, 30); }},
    {"506-Rejeição: Data de Saída menor que a Data de Emissão",
     [](const ContextoRegras& c) { return c.nfe.Ide.dSaiEnt != 0 && c.nfe.Ide.dSaiEnt < c.nfe.Ide.dEmi; }},
    {"710-Rejeição: NF-e com formato de DANFE inválido",
     [](const ContextoRegras& c) { return c.nfe.Ide.tpImp == tiNFCe || c.nfe.Ide.tpImp == tiMsgEletronica; }},
    {"711-Rejeição: NF-e com contingência off-line", [](const ContextoRegras& c) { return c.nfe.Ide.tpEmis == teOffLine; }},
    {"254-Rejeição: NF-e complementar não possui NF referenciada",
     [](const ContextoRegras& c) { return c.nfe.Ide.finNFe == fnComplementar && c.nfe.Ide.NFref.Count() == 0; }},
    {"255-Rejeição: NF-e complementar possui mais de uma NF referenciada",
     [](const ContextoRegras& c) { return c.nfe.Ide.finNFe == fnComplementar && c.nfe.Ide.NFref.Count() > 1; }},
    {"269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada",
     [](const ContextoRegras& c) {
       // Leaving early keeps the index below within the list. Complementary notes with no
       // reference or with several are reported by rows 254 and 255 instead.
       if (!regrasComplementarUnica(c.nfe.Ide)) return false;
       const TNFrefCollectionItem& r = c.nfe.Ide.NFref[0];
       const std::string& e = c.nfe.Emit.CNPJCPF;
       // A reference may take the RefNF or the RefNFP form, and an empty number means that form is
       // not used. The numbers are compared as stored, so both sides need the same punctuation.
       return (!r.RefNF.CNPJ.empty() && r.RefNF.CNPJ != e) || (!r.RefNFP.CNPJCPF.empty() && r.RefNFP.CNPJCPF != e);
     }},
    {"678-Rejeição: NF referenciada com UF diferente da NF-e complementar",
     [](const ContextoRegras& c) {
       if (!regrasComplementarUnica(c.nfe.Ide)) return false;
       const TNFrefCollectionItem& r = c.nfe.Ide.NFref[0];
       const int uf = UFToCodigoUF(c.nfe.Emit.EnderEmit.UF);
       // A document number above zero marks which form of reference is filled in. Without that
       // test the unused form, with its state left at zero, would look like a different state.
       return (r.RefNF.nNF > 0 && r.RefNF.cUF != uf) || (r.RefNFP.nNF > 0 && r.RefNFP.cUF != uf);
     }},
    {"321-Rejeição: NF-e devolução não possui NF referenciada",
     [](const ContextoRegras& c) { return c.nfe.Ide.finNFe == fnDevolucao && c.nfe.Ide.NFref.Count() == 0; }},
    {"794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio",
     [](const ContextoRegras& c) { return c.nfe.Ide.indPres == pcEntregaDomicilio; }},
    {"237-Rejeição: CPF do destinatário inválido",
     [](const ContextoRegras& c) {
       const std::string d = regrasDigitos(regrasAparar(c.nfe.Dest.CNPJCPF));
       // An absent number passes, since a recipient may be identified in another way; row 721 asks
       // for it on interstate operations. Numbers of 1 to 11 digits are verified as a CPF.
       return !d.empty() && d.size() < 12 && !CPFValido(c.nfe.Dest.CNPJCPF);
     }},
    {"721-Rejeição: Operação interestadual deve informar CNPJ ou CPF",
     [](const ContextoRegras& c) { return c.nfe.Ide.idDest == doInterestadual && !regrasPreenchido(c.nfe.Dest.CNPJCPF); }},
    {"723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final",
     [](const ContextoRegras& c) {
       // A foreign identifier on an internal operation is accepted only when the buyer is marked
       // as final consumer.
       return c.nfe.Ide.idDest == doInterna && regrasPreenchido(c.nfe.Dest.idEstrangeiro) &&
              c.nfe.Ide.indFinal != cfConsumidorFinal;
     }},
    {"724-Rejeição: NF-e sem o nome do destinatário", [](const ContextoRegras& c) { return !regrasPreenchido(c.nfe.Dest.xNome); }},
    {"726-Rejeição: NF-e sem a informação de endereço do destinatário",
     [](const ContextoRegras& c) { return !regrasPreenchido(c.nfe.Dest.EnderDest.xLgr); }},
    // Applied as its wording says: an operation abroad must carry 9999999.
    {"509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior",
     [](const ContextoRegras& c) { return c.nfe.Dest.EnderDest.UF == "EX" && c.nfe.Dest.EnderDest.cMun != 9999999; }},
    {"727-Rejeição: Operação com Exterior e UF diferente de EX",
     [](const ContextoRegras& c) { return c.nfe.Ide.idDest == doExterior && c.nfe.Dest.EnderDest.UF != "EX"; }},
    {"771-Rejeição: Operação Interestadual e UF de destino com EX",
     [](const ContextoRegras& c) { return c.nfe.Ide.idDest == doInterestadual && c.nfe.Dest.EnderDest.UF == "EX"; }},
    {"773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial",
     [](const ContextoRegras& c) {
       // A sale made in person is exempt, as a buyer from another state may shop at the counter.
       // Other internal operations need the recipient in the issuer's state.
       return c.nfe.Ide.idDest == doInterna && c.nfe.Dest.EnderDest.UF != c.nfe.Emit.EnderEmit.UF &&
              c.nfe.Ide.indPres != pcPresencial;
     }},
    {"790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS",
     [](const ContextoRegras& c) { return c.nfe.Ide.idDest == doExterior && c.nfe.Dest.indIEDest != inNaoContribuinte; }},
    {"769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento",
     [](const ContextoRegras& c) { return c.nfe.infNFe.Versao() >= 4 && c.nfe.pag.Count() == 0; }},
    {"768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento",
     [](const ContextoRegras& c) { return c.nfe.infNFe.Versao() < 4 && c.nfe.pag.Count() > 0; }},
};

// NF-e of layout 4 or more.
const RegraNota kRegrasNFe4[] = {
    {"864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não informada NF referenciada",
     [](const ContextoRegras& c) {
       return c.nfe.Ide.indPres == pcPresencialForaEstabelecimento && c.nfe.Ide.NFref.Count() == 0;
     }},
    {"868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados",
     [](const ContextoRegras& c) {
       // Applies to interstate operations only; either vehicle data or one trailer is enough to
       // fail.
       return c.nfe.Ide.idDest == doInterestadual && (regrasVeiculo(c.nfe.Transp) || c.nfe.Transp.Reboque.Count() > 0);
     }},
};

// NF-e of layout 4 or more, normal or complementary; instalments walked after these.
const RegraNota kRegrasFatura[] = {
    {"895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura",
     [](const ContextoRegras& c) { return c.nfe.Cobr.Fat.vDesc > c.nfe.Cobr.Fat.vOrig; }},
    {"896-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto",
     [](const ContextoRegras& c) {
       const TFat& f = c.nfe.Cobr.Fat;
       // Must match exactly, with no tolerance: 100.00 less 10.00 requires 90.00. A note without
       // an invoice has three zeros and passes.
       return f.vLiq != f.vOrig - f.vDesc;
     }},
};

// The digits are extracted first, so "5.102" is looked up as "5102". An empty CFOP matches nothing
// and is therefore refused.
bool regrasCFOPListado(const std::string& cfop) {
  // Only a whole code of the list passes: a part of one ("510", "0") is no CFOP.
  static const char* const kLista[] = {"5101", "5102", "5103", "5104", "5115", "5401", "5403",
                                       "5405", "5653", "5656", "5667", "5933"};
  const std::string d = regrasDigitos(cfop);
  for (const char* c : kLista)
    if (d == c) return true;
  return false;
}

// Says which notes an item row applies to. NFe4 needs model 55 and layout 4 or more together,
// while Layout4 looks at the layout alone and so also reaches NFC-e. A new scope also needs its
// own test in the item loop of NotaFiscal::ValidarRegrasdeNegocios; without one its rows would run
// for all notes.
struct RegraItemEscopo {
  enum Escopo { Todos, NFCe, NFe4, Layout4 } escopo;
  RegraItem regra;
};

// The order of the rows is the order of the messages within each item. All rows in scope run, so
// one item can collect several lines.
const RegraItemEscopo kRegrasItem[] = {
    {RegraItemEscopo::Todos,
     {"777-Rejeição: Obrigatória a informação do NCM completo [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        // "00" is accepted as it stands; any other NCM needs at least 8 characters after trimming,
        // so "0101" fails. Only the length is tested here, not whether the code exists.
        return d.Prod.NCM != "00" && regrasAparar(d.Prod.NCM).size() < 8;
      }}},
    {RegraItemEscopo::NFCe,
     {"725-Rejeição: NFC-e com CFOP inválido [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) { return !regrasCFOPListado(d.Prod.CFOP); }}},
    {RegraItemEscopo::NFCe,
     {"774-Rejeição: NFC-e com indicador de item não participante do total [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) { return d.Prod.IndTot == itNaoSomaTotalNFe; }}},
    {RegraItemEscopo::NFCe,
     {"736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) { return !d.Prod.veicProd->chassi.empty(); }}},
    {RegraItemEscopo::NFCe,
     {"737-Rejeição: NFC-e com grupo de Medicamentos [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) { return d.Prod.med.Count() > 0; }}},
    {RegraItemEscopo::NFCe,
     {"738-Rejeição: NFC-e com grupo de Armamentos [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) { return d.Prod.arma.Count() > 0; }}},
    {RegraItemEscopo::NFCe,
     {"348-Rejeição: NFC-e com grupo RECOPI [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) { return !d.Prod.nRECOPI.empty(); }}},
    {RegraItemEscopo::NFCe,
     {"766-Rejeição: NFC-e com CST 50-Suspensão [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) { return d.Imposto.ICMS.CST == cst50; }}},
    {RegraItemEscopo::NFCe,
     {"740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) { return d.Imposto.ICMS.CST == cst51; }}},
    {RegraItemEscopo::NFCe,
     {"741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        return d.Imposto.ICMS.CST == cstPart10 || d.Imposto.ICMS.CST == cstPart90;
      }}},
    {RegraItemEscopo::NFCe,
     {"742-Rejeição: NFC-e com grupo do IPI [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        const TIPI& i = *d.Imposto.IPI;
        const Currency z;
        // Compares with `!=` where the neighbouring tax rows use `>`, so a negative amount also
        // shows that the group is in use.
        return !i.cEnq.empty() || i.vBC != z || i.qUnid != z || i.vUnid != z || i.pIPI != z || i.vIPI != z;
      }}},
    {RegraItemEscopo::NFCe,
     {"743-Rejeição: NFC-e com grupo do II [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        const TII& i = d.Imposto.II;
        const Currency z;
        // rfind with position 0 is a prefix test: it matches only when the CFOP starts with '3',
        // as in "3102". Such an item counts as an import even when all its import amounts are
        // zero.
        return i.vBc > z || i.vDespAdu > z || i.vII > z || i.vIOF > z || d.Prod.CFOP.rfind('3', 0) == 0;
      }}},
    {RegraItemEscopo::NFCe,
     {"746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        const TPISST& i = d.Imposto.PISST;
        const Currency z;
        return i.vBc > z || i.pPis > z || i.qBCProd > z || i.vAliqProd > z || i.vPIS > z;
      }}},
    {RegraItemEscopo::NFCe,
     {"749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        const TCOFINSST& i = d.Imposto.COFINSST;
        const Currency z;
        return i.vBC > z || i.pCOFINS > z || i.qBCProd > z || i.vAliqProd > z || i.vCOFINS > z;
      }}},
    {RegraItemEscopo::NFe4,
     {"856-Rejeição: Campo valor de partida não preenchido para produto GLP [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        // Written as "not greater than zero" so that a missing, zero or negative starting value
        // fails. Other product codes are not looked at.
        return d.Prod.comb->cProdANP == 210203001 && !(d.Prod.comb->vPart > Currency());
      }}},
    {RegraItemEscopo::Todos,
     {"528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ",
      [](const ContextoRegras& c, const TDetCollectionItem& d) {
        const TICMS& i = d.Imposto.ICMS;
        // Only these four tax situations are compared with plain base times rate; items with any
        // other CST pass unchecked.
        if (!(i.CST == cst00 || i.CST == cst10 || i.CST == cst20 || i.CST == cst70)) return false;
        // The product is required only of normal notes, so complementary, return and adjustment
        // notes may carry an ICMS amount that does not follow from its base.
        if (c.nfe.Ide.finNFe != fnNormal) return false;
        // The rate is a percentage: a base of 1000.00 at 18 gives an expected tax of 180.00.
        const double esperado = i.vBC.toDouble() * i.pICMS.toDouble() / 100.0;
        // One cent of difference is allowed. Binary doubles can turn a difference of 0.01 into
        // something slightly larger, so it is rounded to nine decimals before the comparison:
        // against 180.00, 180.01 passes and 180.02 fails.
        const double dif = std::round(std::fabs(i.vICMS.toDouble() - esperado) * 1e9) / 1e9;
        return dif > 0.01;
      }}},
    {RegraItemEscopo::Todos,
     {"625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: ",
      [](const ContextoRegras& c, const TDetCollectionItem& d) {
        return d.Imposto.ICMS.motDesICMS == mdiSuframa && c.nfe.Dest.ISUF.empty();
      }}},
    {RegraItemEscopo::Todos,
     {"530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: ",
      [](const ContextoRegras& c, const TDetCollectionItem& d) {
        const TISSQN& i = *d.Imposto.ISSQN;
        const Currency z;
        // Any one of the service tax fields shows that the item is taxed by ISSQN, and the issuer
        // then has to have a municipal registration.
        return c.nfe.Emit.IM.empty() &&
               (i.vBC > z || i.vAliq > z || i.vISSQN > z || i.cMunFG > 0 || !i.cListServ.empty());
      }}},
    {RegraItemEscopo::Todos,
     {"287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        // Zero means no municipality was given, and that passes; only a code that is present is
        // verified.
        return d.Imposto.ISSQN->cMunFG > 0 && !CodigoMunicipioValido(d.Imposto.ISSQN->cMunFG);
      }}},
    {RegraItemEscopo::Layout4,
     {"611-Rejeição: GTIN (cEAN) inválido [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        // A blank code and the literal "SEM GTIN" are both left out, so the validators below see
        // only codes that claim to be real. The prefix row repeats the same guard and runs on its
        // own, so one bad code can give both messages.
        return regrasPreenchido(d.Prod.cEAN) && !regrasSemGTIN(d.Prod.cEAN) && !GTINValido(d.Prod.cEAN);
      }}},
    {RegraItemEscopo::Layout4,
     {"882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        return regrasPreenchido(d.Prod.cEAN) && !regrasSemGTIN(d.Prod.cEAN) && !PrefixoGTINValido(d.Prod.cEAN);
      }}},
    {RegraItemEscopo::Layout4,
     {"885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        // Forms a pair with row 886: a real code in one of the two GTIN fields requires a real one
        // in the other. When both are blank or "SEM GTIN", neither row reports.
        return regrasPreenchido(d.Prod.cEAN) && !regrasSemGTIN(d.Prod.cEAN) && regrasVazioOuSemGTIN(d.Prod.cEANTrib);
      }}},
    {RegraItemEscopo::Layout4,
     {"612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        return regrasPreenchido(d.Prod.cEANTrib) && !regrasSemGTIN(d.Prod.cEANTrib) && !GTINValido(d.Prod.cEANTrib);
      }}},
    {RegraItemEscopo::Layout4,
     {"884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        return regrasPreenchido(d.Prod.cEANTrib) && !regrasSemGTIN(d.Prod.cEANTrib) &&
               !PrefixoGTINValido(d.Prod.cEANTrib);
      }}},
    {RegraItemEscopo::Layout4,
     {"886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        return regrasPreenchido(d.Prod.cEANTrib) && !regrasSemGTIN(d.Prod.cEANTrib) && regrasVazioOuSemGTIN(d.Prod.cEAN);
      }}},
    {RegraItemEscopo::Layout4,
     {"889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) { return !regrasPreenchido(d.Prod.cEAN); }}},
    {RegraItemEscopo::Layout4,
     {"879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do Fabricante [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        return d.Prod.indEscala == ieNaoRelevante && d.Prod.CNPJFab.empty();
      }}},
    {RegraItemEscopo::Layout4,
     {"489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        return !d.Prod.CNPJFab.empty() && !CNPJValido(d.Prod.CNPJFab);
      }}},
    {RegraItemEscopo::Layout4,
     {"854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        // Works on a copy, so the note keeps its spelling while "Kg" and "kg" are both accepted as
        // "KG". Only the letters a to z are converted.
        std::string u = d.Prod.uTrib;
        for (char& ch : u)
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        return d.Prod.comb->cProdANP == 210203001 && u != "KG";
      }}},
    {RegraItemEscopo::Layout4,
     {"877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ", nullptr,
      [](const ContextoRegras& c, const TDetCollectionItem& d) {
        // Counts the batches made after the note's issue date and leaves `falha` null, so the
        // walker adds one line per batch: with two late batches out of three, the item's message
        // appears twice.
        int n = 0;
        for (const TrastroCollectionItem& r : d.Prod.rastro) n += r.dFab > c.nfe.Ide.dEmi ? 1 : 0;
        return n;
      }}},
    {RegraItemEscopo::Layout4,
     {"870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ", nullptr,
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        // A batch that expires on the day it was made passes; only a manufacturing date later than
        // the expiry date is counted.
        int n = 0;
        for (const TrastroCollectionItem& r : d.Prod.rastro) n += r.dFab > r.dVal ? 1 : 0;
        return n;
      }}},
    {RegraItemEscopo::Layout4,
     {"873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade [nItem: ", nullptr,
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        int n = 0;
        // The batch list belongs to the item, not to each medicine, so the count is either zero or
        // the number of medicines that carry a cProdANVISA.
        for (const TmedCollectionItem& m : d.Prod.med) n += !m.cProdANVISA.empty() && d.Prod.rastro.Count() == 0 ? 1 : 0;
        return n;
      }}},
    {RegraItemEscopo::Layout4,
     {"461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de GLP [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        const TComb& k = *d.Prod.comb;
        const Currency z;
        // The reverse of row 855: that row requires the three percentages for the one product code
        // tested, and this one forbids them for all others.
        return k.cProdANP != 210203001 && (k.pGLP > z || k.pGNn > z || k.pGNi > z);
      }}},
    {RegraItemEscopo::Layout4,
     {"855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 [nItem: ",
      [](const ContextoRegras&, const TDetCollectionItem& d) {
        const TComb& k = *d.Prod.comb;
        // The sum has to be exactly 100, as with 60, 30 and 10. Three zeros fail as well, so for
        // this product the percentages are mandatory.
        return k.cProdANP == 210203001 && k.pGLP + k.pGNn + k.pGNi != Currency(100);
      }}},
};

// The per-document sums of the items that count towards the total.
struct SomasRegras {
  // Each field starts at zero and grows in the item loop. Most are compared one to one through
  // kTotais; vISSQNBC only enters the note's total, and vTotTrib has a comparison of its own.
  Currency vBC, vICMS, vICMSDeson, vBCST, vICMSST, vFCP, vFCPST, vFCPSTRet, vProd, vFrete, vSeg, vDesc, vOutro, vII,
      vIPI, vPIS, vCOFINS, vISSQNBC, vIPIDevol, vTotTrib;
};

// Ties a sum to the total it must equal through pointers to members, so a single loop can compare
// them all. A new total takes a field in SomasRegras, its addition in the item loop and a row
// here. `soNFe` limits a row to model 55.
struct LinhaTotal {
  const char* mensagem;
  Currency SomasRegras::*soma;
  Currency TICMSTot::*total;
  bool soNFe;
};

const LinhaTotal kTotais[] = {
    {"531-Rejeição: Total da BC ICMS difere do somatório dos itens", &SomasRegras::vBC, &TICMSTot::vBC, false},
    {"532-Rejeição: Total do ICMS difere do somatório dos itens", &SomasRegras::vICMS, &TICMSTot::vICMS, false},
    {"795-Rejeição: Total do ICMS desonerado difere do somatório dos itens", &SomasRegras::vICMSDeson,
     &TICMSTot::vICMSDeson, false},
    {"533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens", &SomasRegras::vBCST, &TICMSTot::vBCST, false},
    {"534-Rejeição: Total do ICMS-ST difere do somatório dos itens", &SomasRegras::vICMSST, &TICMSTot::vST, false},
    {"564-Rejeição: Total do Produto / Serviço difere do somatório dos itens", &SomasRegras::vProd, &TICMSTot::vProd,
     false},
    {"535-Rejeição: Total do Frete difere do somatório dos itens", &SomasRegras::vFrete, &TICMSTot::vFrete, false},
    {"536-Rejeição: Total do Seguro difere do somatório dos itens", &SomasRegras::vSeg, &TICMSTot::vSeg, false},
    {"537-Rejeição: Total do Desconto difere do somatório dos itens", &SomasRegras::vDesc, &TICMSTot::vDesc, false},
    {"601-Rejeição: Total do II difere do somatório dos itens", &SomasRegras::vII, &TICMSTot::vII, false},
    {"538-Rejeição: Total do IPI difere do somatório dos itens", &SomasRegras::vIPI, &TICMSTot::vIPI, false},
    {"602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS", &SomasRegras::vPIS, &TICMSTot::vPIS,
     false},
    {"603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS", &SomasRegras::vCOFINS,
     &TICMSTot::vCOFINS, false},
    {"604-Rejeição: Total do vOutro difere do somatório dos itens", &SomasRegras::vOutro, &TICMSTot::vOutro, false},
    {"861-Rejeição: Total do FCP difere do somatório dos itens", &SomasRegras::vFCP, &TICMSTot::vFCP, false},
    {"862-Rejeição: Total do FCP ST difere do somatório dos itens", &SomasRegras::vFCPST, &TICMSTot::vFCPST, true},
    {"859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos itens",
     &SomasRegras::vFCPSTRet, &TICMSTot::vFCPSTRet, true},
    {"863-Rejeição: Total do IPI devolvido difere do somatório dos itens", &SomasRegras::vIPIDevol,
     &TICMSTot::vIPIDevol, true},
};

}  // namespace

// Runs all the rules that apply instead of stopping at the first failure, so the user can correct
// everything at once. The tree is only read; what changes is FErroRegrasdeNegocios.
bool NotaFiscal::ValidarRegrasdeNegocios() {
  const TConfiguracoesNFe& conf = FOrvaNFe.Configuracoes();
  // The values are matched by position, so they must follow the field order of ContextoRegras. The
  // context refers to FNFe rather than copying it and does not outlive this call.
  const ContextoRegras c{FNFe, conf.Geral().FormaEmissao(), conf.WebServices().Ambiente(),
                         conf.WebServices().UFCodigo(), Now() + 300.0 / 86400.0};
  const TIde& ide = FNFe.Ide;
  // A model other than 65 and 55 skips both model tables and gets only the general rows, the item
  // rows open to it and the checks further down that do not ask for a model.
  const bool nfce = ide.modelo == 65;
  const bool nfe = ide.modelo == 55;
  const bool layout4 = FNFe.infNFe.Versao() >= 4;
  const bool normalOuComplementar = ide.finNFe == fnNormal || ide.finNFe == fnComplementar;
  std::string erros;
  // Every message ends in CRLF, so the collected text can be shown or joined line by line as it
  // stands.
  auto adicionar = [&erros](const std::string& m) { erros += m + "\r\n"; };
  // Generic over the table type because the tables are arrays of different lengths; passed by
  // reference, they keep their size and the range loop can walk them.
  auto percorrer = [&](const auto& tabela) {
    for (const RegraNota& r : tabela)
      if (r.falha(c)) adicionar(r.mensagem);
  };

  percorrer(kRegrasGerais);
  if (nfce) percorrer(kRegrasNFCe);
  if (nfe) {
    percorrer(kRegrasNFe);
    if (layout4) {
      percorrer(kRegrasNFe4);
      if (normalOuComplementar) {
        percorrer(kRegrasFatura);
        // Starts at the issue date without its time, so the first instalment is compared with the
        // day of issue. An instalment due on that day passes even when the note was issued in the
        // afternoon.
        TDateTime anterior = DateOf(ide.dEmi);
        for (const TDupCollectionItem& dup : FNFe.Cobr.Dup) {
          if (dup.nDup.empty()) adicionar("857-Rejeição: Número da parcela inválido ou não informado");
          if (dup.dVenc < DateOf(ide.dEmi))
            adicionar("894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão");
          // Equal due dates pass; only a step backwards fails. For a note issued on the 10th, due
          // dates of the 20th and the 15th give row 867 for the second. A first instalment due on
          // the 5th gives both 894 and 867, as the issue date is then its "previous" date.
          if (dup.dVenc < anterior)
            adicionar(
                "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da "
                "parcela anterior");
          // Set after both comparisons and even for an instalment that failed, so each one is
          // measured against its direct neighbour rather than the latest date so far.
          anterior = dup.dVenc;
        }
        // Without instalments there is nothing to add up, and an invoice on its own is not
        // reported here.
        if (FNFe.Cobr.Dup.Count() > 0) {
          Currency soma;
          for (const TDupCollectionItem& dup : FNFe.Cobr.Dup) soma += dup.vDup;
          const TFat& f = FNFe.Cobr.Fat;
          // Uses the net value when it is given, otherwise original less discount. Only a
          // shortfall counts: for a net value of 90.00, instalments adding up to 80.00 fail and
          // 90.00 pass.
          const bool falha = f.vLiq > Currency() ? f.vLiq > soma : soma < f.vOrig - f.vDesc;
          if (falha) adicionar("872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura");
        }
      }
    }
  }

  for (const TautXMLCollectionItem& a : FNFe.autXML) {
    // The digit count selects the check: up to 11 digits goes to the CPF validator, more than 11
    // to the CNPJ one, so each entry adds at most one line. An entry without digits takes the CPF
    // path.
    const std::string d = regrasDigitos(regrasAparar(a.CNPJCPF));
    if (d.size() <= 11 && !CPFValido(a.CNPJCPF)) adicionar("325-Rejeição: CPF autorizado para download inválido");
    if (d.size() > 11 && !CNPJValido(a.CNPJCPF)) adicionar("323-Rejeição: CNPJ autorizado para download inválido");
  }

  // Facts learned from any single item that change the checks after the loop: the first turns off
  // row 772, the second selects another formula for the note's total, and the third skips row 610
  // altogether.
  bool combOutraUF = false, faturamentoDireto = false, importacao = false;
  SomasRegras s;
  for (const TDetCollectionItem& d : FNFe.Det) {
    for (const RegraItemEscopo& r : kRegrasItem) {
      if (r.escopo == RegraItemEscopo::NFCe && !nfce) continue;
      if (r.escopo == RegraItemEscopo::Layout4 && !layout4) continue;
      if (r.escopo == RegraItemEscopo::NFe4 && (!nfe || !layout4)) continue;
      const std::string linha = r.regra.mensagem + std::to_string(d.Prod.nItem) + "]";
      // Brings both kinds of row to a count: a predicate gives 0 or 1, a counting row gives the
      // number of failing entries, and the loop below adds the line that many times.
      const int vezes = r.regra.falha ? (r.regra.falha(c, d) ? 1 : 0) : r.regra.vezes(c, d);
      for (int k = 0; k < vezes; ++k) adicionar(linha);
    }
    // Fuel consumed in a state other than the issuer's explains an interstate operation whose
    // recipient is in the issuer's state, so row 772 stays silent for the whole note.
    if (layout4 && !d.Prod.comb->UFcons.empty() && d.Prod.comb->UFcons != FNFe.Emit.EnderEmit.UF) combOutraUF = true;
    if (d.Prod.veicProd->tpOP == toFaturamentoDireto) faturamentoDireto = true;
    if (d.Prod.CFOP.rfind('3', 0) == 0) importacao = true;
    // The position of this line matters. Items that do not count towards the total still go
    // through the rules and flags above and are left out only of the sums below; moving it up
    // would leave them unchecked.
    if (d.Prod.IndTot != itSomaTotalNFe) continue;
    const TImposto& im = d.Imposto;
    s.vTotTrib += im.vTotTrib;
    s.vBC += im.ICMS.vBC;
    s.vICMS += im.ICMS.vICMS;
    s.vICMSDeson += im.ICMS.vICMSDeson;
    s.vBCST += im.ICMS.vBCST;
    s.vICMSST += im.ICMS.vICMSST;
    s.vFCP += im.ICMS.vFCP;
    s.vFCPST += im.ICMS.vFCPST;
    s.vFCPSTRet += im.ICMS.vFCPSTRet;
    s.vFrete += d.Prod.vFrete;
    s.vSeg += d.Prod.vSeg;
    s.vDesc += d.Prod.vDesc;
    s.vOutro += d.Prod.vOutro;
    s.vII += im.II.vII;
    s.vIPI += im.IPI->vIPI;
    s.vPIS += im.PIS.vPIS;
    s.vCOFINS += im.COFINS.vCOFINS;
    s.vISSQNBC += im.ISSQN->vBC;
    s.vIPIDevol += d.vIPIDevol;
    // An item with NCM "00" adds its taxes, freight and discount above, but its product value
    // counts only on an adjustment note. The general sum of products would otherwise differ from
    // the declared vProd.
    if (d.Prod.NCM != "00" || ide.finNFe == fnAjuste) s.vProd += d.Prod.vProd;
  }

  const TDest& dest = FNFe.Dest;
  // Has to wait until the item loop is over, because any item can set combOutraUF. A note whose
  // recipient has the issuer's own number is exempt.
  if (!combOutraUF && ide.idDest == doInterestadual && dest.EnderDest.UF == FNFe.Emit.EnderEmit.UF &&
      dest.CNPJCPF != FNFe.Emit.CNPJCPF)
    adicionar("772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente");

  const TICMSTot& tot = FNFe.Total.ICMSTot;
  for (const LinhaTotal& l : kTotais) {
    if (l.soNFe && !nfe) continue;
    // The `.*` operator applies the row's member pointers to this note's sums and totals. The
    // comparison is exact, so a difference of one cent is reported.
    if (s.*(l.soma) != tot.*(l.total)) adicionar(l.mensagem);
  }
  // One item with a CFOP starting with '3' is enough to leave out the comparison of the note's
  // total; the individual totals above are still compared.
  if (!importacao) {
    // Additions less the discount and the exempted ICMS. With direct invoicing the ICMS-ST, the
    // FCP-ST and the returned IPI are not part of the sum.
    const Currency calculado =
        faturamentoDireto ? s.vProd + s.vFrete + s.vSeg + s.vOutro + s.vII + s.vIPI + s.vISSQNBC - (s.vDesc + s.vICMSDeson)
                          : s.vProd + s.vICMSST + s.vFrete + s.vSeg + s.vOutro + s.vII + s.vIPI + s.vISSQNBC +
                                s.vFCPST + s.vIPIDevol - (s.vDesc + s.vICMSDeson);
    // The total is accepted with or without the exempted ICMS deducted. Products 100, freight 10,
    // discount 5 and exempted ICMS 8 give 97, so both 97 and 105 pass.
    if (tot.vNF != calculado && tot.vNF != calculado + s.vICMSDeson)
      adicionar("610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.");
  }
  // Stands apart from kTotais but compares in the same exact way, for both models and whether or
  // not the note is an import.
  if (s.vTotTrib != tot.vTotTrib)
    adicionar("685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens");

  // Adds up the amounts paid before any change is taken off; vTroco is handled separately below.
  Currency pagos;
  for (const TpagCollectionItem& p : FNFe.pag) pagos += p.vPag;
  if (layout4) {
    if (normalOuComplementar) {
      if (nfce) {
        for (const TpagCollectionItem& p : FNFe.pag)
          if (p.tPag == fpSemPagamento) {
            // Reported once for the note, however many such payments there are, which is why the
            // loop ends here.
            adicionar("899-Rejeição: Informado incorretamente o campo meio de pagamento");
            break;
          }
        // Only NFC-e has to be paid in full on the note; a model 55 note may declare payments
        // below its total without a message from this row.
        if (tot.vNF > pagos) adicionar("865-Rejeição: Total dos pagamentos menor que o total da nota");
      }
      // Rows 866 and 869 exclude each other, as one needs a zero change and the other a positive
      // one. For a total of 90 paid with 100, change 0 gives 866, change 10 passes and change 5
      // gives 869, because 95 is not 90.
      if (FNFe.pag.vTroco == Currency() && tot.vNF < pagos)
        adicionar(
            "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota");
      if (FNFe.pag.vTroco > Currency() && tot.vNF != pagos - FNFe.pag.vTroco)
        adicionar("869-Rejeição: Valor do troco incorreto");
    } else if (ide.finNFe == fnDevolucao) {
      // A return note may only state that there is no payment. Unlike row 899 this loop does not
      // stop, so two wrong payments give two lines.
      for (const TpagCollectionItem& p : FNFe.pag)
        if (p.tPag != fpSemPagamento)
          adicionar("871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento");
    }
  } else if (nfce && pagos != tot.vNF) {
    // Before layout 4 an NFC-e must have payments equal to its total, neither more nor less, and
    // the change is not taken into account.
    adicionar("767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal");
  }

  // Clearing the text matters when a note is checked again after a correction: the messages of the
  // earlier run must not remain beside a result of true.
  if (erros.empty()) {
    FErroRegrasdeNegocios.clear();
    return true;
  }
  // Replaces the text of any earlier run and opens with the note's number, so the messages can
  // still be told apart once the list joins them.
  FErroRegrasdeNegocios = "Erro(s) nas Regras de negócios da nota: " + std::to_string(ide.nNF) + "\r\n" + erros;
  return false;
}

// Checks all the notes even after one has failed and hands back their joined messages. Whatever
// the caller had in `Erros` is discarded first, and an empty list returns true with an empty text.
bool TNotasFiscais::ValidarRegrasdeNegocios(std::string& Erros) {
  bool ok = true;
  Erros.clear();
  for (const auto& item : FItens)
    if (!item->ValidarRegrasdeNegocios()) {
      ok = false;
      // Each note's text already ends in CRLF, so the extra one leaves a blank line between the
      // notes.
      Erros += item->ErroRegrasdeNegocios() + "\r\n";
    }
  return ok;
}

}  // namespace talvora::fiscal
