/*
 * Writes a document tree as the XML text of a Brazilian electronic invoice, together with a list
 * of alerts about fields that break the layout. GerarXml first derives the access key and stores
 * it, its check digit and its code in the tree, because the elements written afterwards read them
 * from there. The other methods then add their group to the one shared Gerador, so the order of
 * calls is the order of elements in the text. After infNFe a mark may be kept, which lets
 * GerarXmlAposInfNFe redo only the supplement, signature and protocol. An alert does not stop the
 * writing; it makes the result false.
 */
#include "fiscal/document/nfe_writer.h"

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/codigo_uf.h"
#include "fiscal/common/municipios_ibge.h"
#include "fiscal/document/conversao_nfe.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/layout_txt_nfe.h"
#include "fiscal/document/pedido_xml.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

namespace {

// Takes the place of the recipient's name when the document is issued in the test environment.
const char* const kTextoHomologacao = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
// Municipality code written for an address abroad, together with the name "EXTERIOR" and the state
// "EX".
constexpr int kCodigoExterior = 9999999;

// "ISENTO" stands as it is; any other registration is written as its digits.
std::string inscricaoEstadual(const std::string& ie) { return trim(ie) == "ISENTO" ? trim(ie) : ApenasDigitos(ie); }

// The protocol is appended as ready text; a status text such as "A & B" must not
// break the document, so the values are escaped.
std::string textoXml(const std::string& texto) {
  std::string r;
  // Room for the unescaped length; the string grows by itself when a character is replaced by a
  // longer entity.
  r.reserve(texto.size());
  for (char c : texto) {
    // One pass over the source, so the "&" of an entity just added is never escaped again: "A & B"
    // gives "A &amp; B". Text that arrives already escaped is escaped once more. Quotes stay as
    // they are, which is correct in element content but would not be in an attribute.
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      default: r += c;
    }
  }
  return r;
}

// Puts valor in exactly as given, so escaping is the caller's task.
std::string elemento(const std::string& tag, const std::string& valor) {
  return "<" + tag + ">" + valor + "</" + tag + ">";
}

}  // namespace

TNFeW::TNFeW(TNFe& AOwner) : NFe(AOwner) {
  Gerador.IgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
}

// The ID is "NFe" followed by the key, and only the digits go into the name. GerarXml sets the ID,
// so a name asked for earlier is built from whatever the tree held.
std::string TNFeW::ObterNomeArquivo() const { return ApenasDigitos(NFe.infNFe.ID) + "-nfe.xml"; }

// The offset is that of the issuing state at the given moment, which is why the date is passed
// along with the UF. The result has 25 characters, 19 of date and time and 6 of offset, as in
// 2020-05-10T14:30:00-03:00, and the fields that use it demand that length.
std::string TNFeW::dataHoraComFuso(TDateTime dataHora) const {
  return FormatarDataHoraXML(dataHora) + FusoHorarioUF(CodigoUFToUF(NFe.Ide.cUF), dataHora);
}

bool TNFeW::GerarXml() {
  // The return value is judged by this list, so alerts left from an earlier run would make a good
  // document fail.
  Gerador.ListaDeAlertas.clear();
  const double v = versaoLayout();
  Usar_tcDe4 = v >= 3.10;
  // Takes 4.00 out of versao="4.00": the first eight characters are the attribute name, the equals
  // sign and the opening quote.
  Versao = NFe.infNFe.VersaoStr().substr(8, 4);

  // In a document issued by a tax office on someone's behalf, the office's CNPJ goes into the key
  // in place of the issuer's.
  const std::string documentoEmitente = NFe.Avulsa.CNPJ.empty() ? NFe.Emit.CNPJCPF : NFe.Avulsa.CNPJ;
  const std::string chave = MontarChaveAcessoDFe(
      NFe.Ide.cUF, NFe.Ide.dEmi, documentoEmitente, NFe.Ide.serie, NFe.Ide.nNF,
      static_cast<int>(strToIntDef(TipoEmissaoToStr(NFe.Ide.tpEmis), 0)), NFe.Ide.cNF, NFe.Ide.modelo);
  // The order matters: the ID must hold the new key before the check digit is taken from it. The
  // code is then read back from the key, so that the tree agrees with what the key carries.
  NFe.infNFe.ID = "NFe" + chave;
  NFe.Ide.cDV = DigitoDaChave(NFe.infNFe.ID);
  NFe.Ide.cNF = LerChaveAcesso(chave).codigo;

  // Without the option, or for a version with no template, the TXT stays empty.
  Gerador.CarregarLayoutTXT(Opcoes.GerarTXTSimultaneamente ? MontarLayoutTXTNFe(Versao) : "");
  // The mark points into the text being cleared, so the two are dropped together. A mark that
  // survived would send GerarXmlAposInfNFe back to a place in a text that no longer exists.
  Gerador.ArquivoFormatoXML.clear();
  aposInfNFe_.reset();

  // A protocol number is what makes the document a processed one. The same flag opens nfeProc here
  // and has GerarProtNFe close it, so the two must not be decided separately.
  const bool processada = !NFe.procNFe.nProt.empty();
  if (processada) Gerador.wGrupo("nfeProc " + NFe.infNFe.VersaoStr() + " xmlns=\"" + kNamespaceNFe + "\"", "");
  Gerador.wGrupo(std::string("NFe xmlns=\"") + kNamespaceNFe + "\"", "");
  GerarInfNFe();
  // No mark is kept when the TXT is produced alongside; the next call to GerarXmlAposInfNFe then
  // goes through the full GerarXml.
  if (!Opcoes.GerarTXTSimultaneamente) aposInfNFe_ = Gerador.Marcar();
  processadaNaMarca_ = processada;
  return GerarAposInfNFe(processada);
}

// Rewrites only what follows infNFe, for example after a signature or QR code has been put in the
// tree. Nothing inside infNFe is looked at again, so a change to items, totals or the key needs
// GerarXml.
bool TNFeW::GerarXmlAposInfNFe() {
  const bool processada = !NFe.procNFe.nProt.empty();
  // The protocol's wrapper opens before infNFe: with it come or gone since,
  // the start of the text is not what it was.
  if (!aposInfNFe_ || processada != processadaNaMarca_ || Opcoes.GerarTXTSimultaneamente ||
      !Gerador.VoltarA(*aposInfNFe_))
    return GerarXml();
  return GerarAposInfNFe(processada);
}

// Writes the tail shared by both entry points. The supplement comes before the signature, both
// stand inside NFe, and the protocol follows once NFe is closed.
bool TNFeW::GerarAposInfNFe(bool processada) {
  if (!NFe.infNFeSupl.qrCode.empty()) GerarInfNFeSupl();
  GerarSignature();
  Gerador.wGrupo("/NFe");
  if (processada) GerarProtNFe();
  Gerador.gtAjustarRegistros(NFe.infNFe.ID);
  // False means that the list holds alerts; the text has been built all the same.
  return Gerador.ListaDeAlertas.empty();
}

void TNFeW::GerarInfNFe() {
  const double v = versaoLayout();
  Gerador.wGrupo("infNFe " + NFe.infNFe.VersaoStr() + " Id=\"" + NFe.infNFe.ID + "\"", "A01");
  GerarIde();
  GerarEmit();
  if (!trim(NFe.Avulsa.CNPJ).empty()) GerarAvulsa();
  // The recipient may be left out only in a consumer invoice (NFC-e) with neither an
  // identification nor a foreign address. Otherwise the group is written, even if that brings
  // alerts for its empty fields.
  if (!NFe.Dest.CNPJCPF.empty() || !NFe.Dest.idEstrangeiro.empty() || NFe.Dest.EnderDest.UF == "EX" || !modeloNFCe())
    GerarDest();
  // The street decides whether a pick-up or delivery place exists; a place with other fields
  // filled but no street is not written.
  if (!trim(NFe.Retirada.xLgr).empty()) GerarRetirada();
  if (!trim(NFe.Entrega.xLgr).empty()) GerarEntrega();
  GerarAutXML();
  GerarDet();
  GerarTotal();
  GerarTransp();
  GerarCobr();
  // Payment is written for both models from 4.00 on, and in 3.x for those other than 55. At 3.10 a
  // model 65 document gets the group and a model 55 document does not.
  if (v >= 4.00 || (v >= 3.00 && NFe.Ide.modelo != 55)) GerarPag();
  GerarInfAdic();
  GerarExporta();
  GerarCompra();
  GerarCana();
  Gerador.wGrupo("/infNFe");
}

// ---- ide ----

void TNFeW::GerarIde() {
  const TIde& ide = NFe.Ide;
  const double v = versaoLayout();
  Gerador.wGrupo("ide", "B01");
  // In the wCampo calls the three numbers are the least length, the greatest length and whether
  // the element is required (1) or optional (0).
  Gerador.wCampo(tcInt, "B02", "cUF", 2, 2, 1, ide.cUF, "Código do UF (Unidade da Federação)");
  // The check comes after the element has been written: a bad code stays in the text and is
  // reported beside it. The other wAlerta checks work the same way.
  if (!CodigoUFValido(ide.cUF))
    Gerador.wAlerta("B02", "cUF", "Código do UF (Unidade da Federação)", "Conteúdo inválido");
  // Written as text so that leading zeros survive: code 1234 becomes "00001234". It is read from
  // the ID, so it matches the key by construction.
  Gerador.wCampo(tcStr, "B03", "cNF", 8, 8, 1, PreencherZeros(LerChaveAcesso(NFe.infNFe.ID).codigo, 8),
                 "Número da Nota Fiscal Eletrônica");
  Gerador.wCampo(tcStr, "B04", "natOp", 1, 60, 1, ide.natOp, "Descrição da Natureza da Operação");
  if (v < 4.00)
    Gerador.wCampo(tcStr, "B05", "indPag", 1, 1, 1, IndicadorPagamentoToStr(ide.indPag),
                   "Indicador da forma de pagamento");
  Gerador.wCampo(tcInt, "B06", "mod", 2, 2, 1, ide.modelo, "Modelo");
  Gerador.wCampo(tcInt, "B07", "serie", 1, 3, 1, ide.serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "B08", "nNF", 1, 9, 1, ide.nNF, "Número do Documento Fiscal");
  // From 3.00 on, date and time form one field with offset; earlier layouts have a plain date,
  // with the time of leaving in a field of its own.
  if (v >= 3.00) {
    Gerador.wCampo(tcStr, "B09", "dhEmi", 25, 25, 1, dataHoraComFuso(ide.dEmi), "Data de emissão");
    // A zero date means not given, and formatting it would produce a date in 1899. The field
    // belongs to model 55 only.
    if (ide.modelo == 55 && ide.dSaiEnt != 0)
      Gerador.wCampo(tcStr, "B10", "dhSaiEnt", 25, 25, 0, dataHoraComFuso(ide.dSaiEnt),
                     "Data de saída ou entrada da mercadoria/produto");
  } else {
    Gerador.wCampo(tcDat, "B09", "dEmi", 10, 10, 1, ide.dEmi, "Data de emissão");
    Gerador.wCampo(tcDat, "B10", "dSaiEnt", 10, 10, 0, ide.dSaiEnt, "Data de saída ou entrada da mercadoria/produto");
    if (ide.dSaiEnt > 0)
      Gerador.wCampo(tcHor, "B10a", "hSaiEnt", 8, 8, 0, ide.hSaiEnt, "Hora de saída ou entrada da mercadoria/produto");
  }
  Gerador.wCampo(tcStr, "B11", "tpNF", 1, 1, 1, TipoNFeToStr(ide.tpNF), "Tipo do Documento Fiscal");
  if (v >= 3.00)
    Gerador.wCampo(tcStr, "B11a", "idDest", 1, 1, 1, DestinoOperacaoToStr(ide.idDest), "Destino da Operação");
  Gerador.wCampo(tcInt, "B12", "cMunFG", 7, 7, 1, ide.cMunFG, "Código do Município FG");
  if (!CodigoMunicipioValido(ide.cMunFG))
    Gerador.wAlerta("B12", "cMunFG", "Código do Município FG", "Conteúdo inválido");
  // The references change place with the layout: here before 3.00, at the end of the group from
  // 3.00 on. The two conditions exclude each other, so they are written once.
  if (v < 3.00) GerarIdeNFref();
  Gerador.wCampo(tcStr, "B21", "tpImp", 1, 1, 1, TipoImpressaoToStr(ide.tpImp),
                 "Formato de Impressão do Documento Auxiliar");
  Gerador.wCampo(tcStr, "B22", "tpEmis", 1, 1, 1, TipoEmissaoToStr(ide.tpEmis), "Forma de Emissão do DF-e");
  Gerador.wCampo(tcInt, "B23", "cDV", 1, 1, 1, ide.cDV, "Digito Verificador");
  Gerador.wCampo(tcStr, "B24", "tpAmb", 1, 1, 1, TipoAmbienteToStr(ide.tpAmb), "Identificação do Ambiente");
  Gerador.wCampo(tcStr, "B25", "finNFe", 1, 1, 1, FinalidadeNFeToStr(ide.finNFe), "Finalidade de emissão da NFe");
  if (v >= 3.00) {
    Gerador.wCampo(tcStr, "B25a", "indFinal", 1, 1, 1, ConsumidorFinalToStr(ide.indFinal),
                   "Indicador de Operação com Consumidor Final");
    Gerador.wCampo(tcStr, "B25b", "indPres", 1, 1, 1, PresencaCompradorToStr(ide.indPres),
                   "Indicador de Presença do Consumidor Final");
  }
  Gerador.wCampo(tcStr, "B26", "procEmi", 1, 1, 1, ProcessoEmissaoToStr(ide.procEmi), "Processo de emissão do DF-e");
  Gerador.wCampo(tcStr, "B27", "verProc", 1, 20, 1, ide.verProc, "Versão do Processo de emissão do DF-e");
  // Either value is enough to open the contingency fields. If only one is filled, the missing one
  // is written empty and can be reported, rather than both being silently dropped.
  if (ide.dhCont > 0 || !ide.xJust.empty()) GerarIdeContingencia();
  if (v >= 3.00) GerarIdeNFref();
  Gerador.wGrupo("/ide");
}

void TNFeW::GerarIdeContingencia() {
  const TIde& ide = NFe.Ide;
  const bool comFuso = versaoLayout() >= 3.00;
  // 19 characters without the offset, 25 with it. The size is both the least and the greatest
  // length, so it has to follow the format chosen below.
  const int tamanho = comFuso ? 25 : 19;
  // A justification without the moment the contingency began would otherwise be
  // sent as 1899-12-30; an empty element makes the generator report it instead.
  std::string dhCont;
  if (ide.dhCont != 0) dhCont = comFuso ? dataHoraComFuso(ide.dhCont) : FormatarDataHoraXML(ide.dhCont);
  Gerador.wCampo(tcStr, "B28", "dhCont", tamanho, tamanho, 1, dhCont, "Data e Hora de entrada em contingencia");
  Gerador.wCampo(tcStr, "B29", "xJust", 1, 256, 1, ide.xJust, "Justificativa de entrada em contingencia");
}

void TNFeW::GerarIdeNFref() {
  // The kinds of reference are tested one by one and not as alternatives, so an item yields a
  // child for each kind it has filled. Number-based kinds count as filled when nNF is above zero,
  // the others when their text is not empty.
  for (const TNFrefCollectionItem& ref : NFe.Ide.NFref) {
    Gerador.wGrupo("NFref", "B12a");
    if (!ref.refNFe.empty()) {
      Gerador.wCampo(tcEsp, "B13", "refNFe", 44, 44, 1, ApenasDigitos(ref.refNFe),
                     "Chave de acesso das NF-e referenciadas");
      if (!ChaveAcessoValida(ref.refNFe))
        Gerador.wAlerta("B13", "refNFe", "Chave de acesso das NF-e referenciadas", "Conteúdo inválido");
    }
    if (ref.RefNF.nNF > 0) GerarRefNF(ref.RefNF);
    if (ref.RefNFP.nNF > 0) GerarRefNFP(ref.RefNFP);
    if (!ref.refCTe.empty()) {
      Gerador.wCampo(tcEsp, "B20i", "refCTe", 44, 44, 1, ApenasDigitos(ref.refCTe),
                     "Chave de acesso do CT-e referenciado");
      if (!ChaveAcessoValida(ref.refCTe))
        Gerador.wAlerta("B20i", "refCTe", "Chave de acesso do CT-e referenciado", "Conteúdo inválido");
    }
    if (!ref.RefECF.nCOO.empty()) GerarRefECF(ref.RefECF);
    Gerador.wGrupo("/NFref");
  }
  // Checked after the loop, so an excess is reported but nothing is cut off: with 501 references,
  // all 501 are in the text and one alert is in the list.
  if (NFe.Ide.NFref.Count() > 500)
    Gerador.wAlerta("B12a", "NFref", "Quantidade de Documento Fiscal",
                    "Número de ocorrências maior que o máximo permitido - Máximo 500");
}

void TNFeW::GerarRefNF(const TRefNF& ref) {
  Gerador.wGrupo("refNF", "B14");
  Gerador.wCampo(tcInt, "B15", "cUF", 2, 2, 1, ref.cUF, "Código do UF (Unidade da Federação)");
  if (!CodigoUFValido(ref.cUF))
    Gerador.wAlerta("B15", "cUF", "Código do UF (Unidade da Federação)", "Conteúdo inválido");
  Gerador.wCampo(tcEsp, "B16", "AAMM", 4, 4, 1, ref.AAMM, "Ano e Mês");
  if (!AnoMesValido(ref.AAMM)) Gerador.wAlerta("B16", "AAMM", "Ano e Mês", "Periodo inválido");
  Gerador.wCampoCNPJCPF("B17", "B17", ref.CNPJ, true, true);
  Gerador.wCampo(tcInt, "B18", "mod", 2, 2, 1, ref.modelo, "Modelo");
  // The accepted models depend on the layout version, so the same reference can be fine in one
  // version and raise an alert in another.
  if (!ModeloRefNFValido(ref.modelo, versaoLayout()))
    Gerador.wAlerta("B18", "mod", "Modelo", "Modelo de documento inválido");
  Gerador.wCampo(tcInt, "B19", "serie", 1, 3, 1, ref.serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "B20", "nNF", 1, 9, 1, ref.nNF, "Número do Documento Fiscal");
  Gerador.wGrupo("/refNF");
}

void TNFeW::GerarRefNFP(const TRefNFP& ref) {
  Gerador.wGrupo("refNFP", "B20a");
  Gerador.wCampo(tcInt, "B20b", "cUF", 2, 2, 1, ref.cUF, "Código do UF (Unidade da Federação)");
  if (!CodigoUFValido(ref.cUF))
    Gerador.wAlerta("B20b", "cUF", "Código do UF (Unidade da Federação)", "Conteúdo inválido");
  Gerador.wCampo(tcEsp, "B20c", "AAMM", 4, 4, 1, ref.AAMM, "Ano e Mês");
  if (!AnoMesValido(ref.AAMM)) Gerador.wAlerta("B20c", "AAMM", "Ano e Mês", "Periodo inválido");
  Gerador.wCampoCNPJCPF("B20d", "B20e", ref.CNPJCPF, true, true);
  Gerador.wCampo(tcStr, "B20f", "IE", 1, 14, 1, ref.IE, "Inscrição Estadual");
  Gerador.wCampo(tcInt, "B20f", "mod", 2, 2, 1, ref.modelo, "Modelo");
  Gerador.wCampo(tcInt, "B20g", "serie", 1, 3, 1, ref.serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "B20h", "nNF", 1, 9, 1, ref.nNF, "Número do Documento Fiscal");
  Gerador.wGrupo("/refNFP");
}

void TNFeW::GerarRefECF(const TRefECF& ref) {
  Gerador.wGrupo("refECF", "B20j");
  // The model of a fiscal printer coupon is a code converted to text, unlike the numeric models of
  // the two references above.
  Gerador.wCampo(tcStr, "B20k", "mod", 2, 2, 1, ECFModRefToStr(ref.modelo), "Modelo");
  Gerador.wCampo(tcInt, "B20l", "nECF", 3, 3, 1, ref.nECF, "Número de ordem seqüencial do ECF");
  Gerador.wCampo(tcInt, "B20m", "nCOO", 6, 6, 1, ref.nCOO, "Número do Contador de Ordem de Operação - COO");
  Gerador.wGrupo("/refECF");
}

// ---- emit, avulsa ----

void TNFeW::GerarEmit() {
  const TEmit& emit = NFe.Emit;
  Gerador.wGrupo("emit", "C01");
  Gerador.wCampoCNPJCPF("C02", "C02a", emit.CNPJCPF, true, true);
  Gerador.wCampo(tcStr, "C03", "xNome", 2, 60, 1, emit.xNome, "Razão Social ou Nome");
  Gerador.wCampo(tcStr, "C04", "xFant", 1, 60, 0, emit.xFant, "Nome de Fantasia");
  GerarEnderEmit();
  // The least length is 0 while the element is required, so an issuer without a registration still
  // gets an IE element.
  Gerador.wCampo(tcStr, "C17", "IE", 0, 14, 1, inscricaoEstadual(emit.IE), "Inscrição Estadual");
  Gerador.wCampo(tcStr, "C18", "IEST", 2, 14, 0, emit.IEST, "Inscrição Estadual do Substituto tributário");
  Gerador.wCampo(tcStr, "C19", "IM", 1, 15, 0, emit.IM, "Inscrição Municipal");
  // The activity code is written only alongside a municipal registration; without IM, a filled
  // CNAE is left out.
  if (!emit.IM.empty())
    Gerador.wCampo(tcStr, "C20", "CNAE", 7, 7, 0, emit.CNAE, "Classificação Nacional de Atividades Econômicas");
  if (versaoLayout() >= 2.00)
    Gerador.wCampo(tcStr, "C21", "CRT", 1, 1, 1, CRTToStr(emit.CRT), "Código de Regime Tributário");
  Gerador.wGrupo("/emit");
}

void TNFeW::GerarEnderEmit() {
  const TenderEmit& ender = NFe.Emit.EnderEmit;
  // The issuer is always in Brazil, whatever country the tree holds.
  const TEnderecoMunicipio mun = AjustarMunicipio(ender.cMun, ender.xMun, ender.UF, kCodigoBrasil);
  Gerador.wGrupo("enderEmit", "C05");
  Gerador.wCampo(tcStr, "C06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
  Gerador.wCampo(tcStr, "C07", "nro", 1, 60, 1, AjustarNumeroEndereco(Opcoes.AjustarTagNro(), ender.nro), "Número");
  Gerador.wCampo(tcStr, "C08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
  Gerador.wCampo(tcStr, "C09", "xBairro", 2, 60, 1, ender.xBairro, "Bairro");
  // Code, name and state are taken from the adjusted mun and not from ender. Mixing the two
  // sources could give a code and a name that do not belong together.
  Gerador.wCampo(tcInt, "C10", "cMun", 1, 7, 1, mun.cMun, "Código do Município");
  if (!CodigoMunicipioValido(mun.cMun)) Gerador.wAlerta("C10", "cMun", "Código do Município", "Conteúdo inválido");
  Gerador.wCampo(tcStr, "C11", "xMun", 2, 60, 1, mun.xMun, "Nome do Município");
  Gerador.wCampo(tcStr, "C12", "UF", 2, 2, 1, mun.UF, "Sigla da UF");
  if (!UFValida(mun.UF)) Gerador.wAlerta("C12", "UF", "Sigla da UF", "Conteúdo inválido");
  Gerador.wCampo(tcInt, "C13", "CEP", 8, 8, 1, ender.CEP, "CEP");
  Gerador.wCampo(tcInt, "C14", "cPais", 4, 4, 0, kCodigoBrasil, "Código do País");
  Gerador.wCampo(tcStr, "C15", "xPais", 1, 60, 0, ender.xPais, "Nome do País");
  Gerador.wCampo(tcStr, "C16", "fone", 6, 14, 0, ApenasDigitos(ender.fone), "Telefone");
  Gerador.wGrupo("/enderEmit");
}

void TNFeW::GerarAvulsa() {
  const TAvulsa& avulsa = NFe.Avulsa;
  Gerador.wGrupo("avulsa", "D01");
  Gerador.wCampo(tcStr, "D02", "CNPJ", 14, 14, 1, avulsa.CNPJ, "CNPJ(MF)");
  Gerador.wCampo(tcStr, "D03", "xOrgao", 1, 60, 1, avulsa.xOrgao, "Orgão emitente");
  Gerador.wCampo(tcStr, "D04", "matr", 1, 60, 1, avulsa.matr, "Matrícula do agente");
  Gerador.wCampo(tcStr, "D05", "xAgente", 1, 60, 1, avulsa.xAgente, "Nome do agente");
  Gerador.wCampo(tcStr, "D06", "fone", 6, 14, 0, ApenasDigitos(avulsa.fone), "Telefone");
  Gerador.wCampo(tcStr, "D07", "UF", 2, 2, 1, avulsa.UF, "Sigla da UF");
  if (!UFValida(avulsa.UF)) Gerador.wAlerta("D07", "UF", "Sigla da UF", "Conteúdo inválido");
  Gerador.wCampo(tcStr, "D08", "nDAR", 1, 60, 0, avulsa.nDAR, "Número do Documento Arrecadação de Receita");
  Gerador.wCampo(tcDat, "D09", "dEmi", 10, 10, 0, avulsa.dEmi, "Data de emissão");
  Gerador.wCampo(tcDe2, "D10", "vDAR", 1, 15, 0, avulsa.vDAR,
                 "Valor total constante no Documento de arrecadação de Receita");
  Gerador.wCampo(tcStr, "D11", "repEmi", 1, 60, 1, avulsa.repEmi, "Repartição Fiscal emitente");
  Gerador.wCampo(tcDat, "D12", "dPag", 10, 10, 0, avulsa.dPag, "Data de pagamento do Documento de Arrecadação");
  Gerador.wGrupo("/avulsa");
}

// ---- dest ----

void TNFeW::GerarDest() {
  // Not const, because for old layouts the registration indicator is set in the tree further down.
  TDest& dest = NFe.Dest;
  const double v = versaoLayout();
  const bool nfe55 = NFe.Ide.modelo == 55;
  Gerador.wGrupo("dest", "E01");
  // A country code of 0 means not given and does not make the recipient foreign; a filled foreign
  // identification does, whatever the country.
  const bool estrangeiro =
      !dest.idEstrangeiro.empty() || (dest.EnderDest.cPais != 0 && dest.EnderDest.cPais != kCodigoBrasil);
  if (v >= 3.00 && estrangeiro)
    Gerador.wCampo(tcStr, "E03a", "idEstrangeiro", 0, 20, 1, dest.idEstrangeiro,
                   "Documento de Identificação do Estrangeiro");
  else
    Gerador.wCampoCNPJCPF("E02", "E03", dest.CNPJCPF, v < 3.00 || nfe55, true);
  const std::string xNome = NomeDoDestinatarioNoDocumento(NFe);
  // Required in model 55, optional in the others, where the consumer may go unnamed.
  Gerador.wCampo(tcStr, "E04", "xNome", 2, 60, nfe55 ? 1 : 0, xNome, "Razão Social ou Nome");
  if (nfe55 || !dest.EnderDest.xLgr.empty()) GerarEnderDest();
  // Layouts before 3.10 have no such indicator. The tree is set to inContribuinte so that the IE
  // test below does not act on a leftover inIsento.
  if (v >= 3.10)
    Gerador.wCampo(tcStr, "E16a", "indIEDest", 1, 1, 1, IndIEDestToStr(dest.indIEDest),
                   "Indicador da IE do Destinatário");
  else
    dest.indIEDest = inContribuinte;
  // With an empty IE, a 2.00 document still gets the element, while a 4.00 one leaves it out. An
  // exempt recipient gets none, even if the tree holds a number.
  if (dest.indIEDest != inIsento && (!dest.IE.empty() || v < 3.00)) {
    // A registration made only of blanks is not empty(), so it passes the test above. In a
    // consumer invoice it is dropped; in model 55 it reaches the writer and comes out as an empty
    // IE.
    const bool soBrancos = !dest.IE.empty() && trim(dest.IE).empty();
    if (!(modeloNFCe() && soBrancos))
      Gerador.wCampo(tcStr, "E17", "IE", 0, 14, 1, inscricaoEstadual(dest.IE), "Inscrição Estadual");
  }
  Gerador.wCampo(tcStr, "E18", "ISUF", 8, 9, 0, dest.ISUF, "Inscrição na SUFRAMA");
  Gerador.wCampo(tcStr, "E18a", "IM", 1, 15, 0, dest.IM, "Inscrição Municipal");
  Gerador.wCampo(tcStr, "E19", "email", 1, 60, 0, dest.Email, "Endereço de Email");
  Gerador.wGrupo("/dest");
}

void TNFeW::GerarEnderDest() {
  const TenderDest& ender = NFe.Dest.EnderDest;
  // Unlike the issuer, the recipient is adjusted by its own country, so a foreign one gets the
  // code, name and state used for addresses abroad.
  const TEnderecoMunicipio mun = AjustarMunicipio(ender.cMun, ender.xMun, ender.UF, ender.cPais);
  Gerador.wGrupo("enderDest", "E05");
  Gerador.wCampo(tcStr, "E06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
  Gerador.wCampo(tcStr, "E07", "nro", 1, 60, 1, AjustarNumeroEndereco(Opcoes.AjustarTagNro(), ender.nro), "Número");
  Gerador.wCampo(tcStr, "E08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
  Gerador.wCampo(tcStr, "E09", "xBairro", 1, 60, 1, ender.xBairro, "Bairro");
  Gerador.wCampo(tcInt, "E10", "cMun", 1, 7, 1, mun.cMun, "Código do Município");
  if (!CodigoMunicipioValido(mun.cMun)) Gerador.wAlerta("E10", "cMun", "Código do Município", "Conteúdo inválido");
  Gerador.wCampo(tcStr, "E11", "xMun", 2, 60, 1, mun.xMun, "Nome do Município");
  Gerador.wCampo(tcStr, "E12", "UF", 2, 2, 1, mun.UF, "Sigla da UF");
  if (!UFValida(mun.UF)) Gerador.wAlerta("E12", "UF", "Sigla da UF", "Conteúdo inválido");
  Gerador.wCampo(tcInt, "E13", "CEP", 8, 8, 0, ender.CEP, "CEP");
  Gerador.wCampo(tcInt, "E14", "cPais", 2, 4, 0, ender.cPais, "Código do País");
  // -1 is the answer for a country code that is not recognised.
  if (VerificarCodigoPais(ender.cPais) == -1) Gerador.wAlerta("E14", "cPais", "Código do País", "Conteúdo inválido");
  Gerador.wCampo(tcStr, "E15", "xPais", 2, 60, 0, ender.xPais, "Nome do País");
  Gerador.wCampo(tcStr, "E16", "fone", 6, 14, 0, ApenasDigitos(ender.fone), "Telefone");
  Gerador.wGrupo("/enderDest");
}

// ---- retirada, entrega, autXML ----

namespace {

// The elements of a pick-up or delivery place, which share one layout.
struct IdsLocal {
  // The order of these members is part of the contract: GerarRetirada and GerarEntrega fill them
  // by position, so "F02" lands in cnpj, "F02a" in cpf and "F09" in UF. A member added in the
  // middle would shift the identifiers after it.
  const char* cnpj;
  const char* cpf;
  const char* xLgr;
  const char* nro;
  const char* xCpl;
  const char* xBairro;
  const char* cMun;
  const char* xMun;
  const char* UF;
};

// The municipality comes in as separate arguments and is not read from local, so that a caller can
// hand over an adjusted one, as GerarRetirada does. The caller opens and closes the surrounding
// group.
void gerarLocal(TGerador& gerador, const IdsLocal& ids, const TLocal& local, bool ajustarNro, int cMun,
                const std::string& xMun, const std::string& UF) {
  gerador.wCampoCNPJCPF(ids.cnpj, ids.cpf, local.CNPJCPF, true, false);
  gerador.wCampo(tcStr, ids.xLgr, "xLgr", 2, 60, 1, local.xLgr, "Logradouro");
  gerador.wCampo(tcStr, ids.nro, "nro", 1, 60, 1, AjustarNumeroEndereco(ajustarNro, local.nro), "Número");
  gerador.wCampo(tcStr, ids.xCpl, "xCpl", 1, 60, 0, local.xCpl, "Complemento (Endereço)");
  gerador.wCampo(tcStr, ids.xBairro, "xBairro", 1, 60, 1, local.xBairro, "Bairro");
  gerador.wCampo(tcInt, ids.cMun, "cMun", 1, 7, 1, cMun, "Código do Município");
  if (!CodigoMunicipioValido(cMun)) gerador.wAlerta(ids.cMun, "cMun", "Código do Município", "Conteúdo inválido");
  gerador.wCampo(tcStr, ids.xMun, "xMun", 2, 60, 1, xMun, "Nome do Município");
  gerador.wCampo(tcStr, ids.UF, "UF", 2, 2, 1, UF, "Sigla da UF");
  if (!UFValida(UF)) gerador.wAlerta(ids.UF, "UF", "Sigla da UF", "Conteúdo inválido");
}

}  // namespace

void TNFeW::GerarRetirada() {
  const TRetirada& local = NFe.Retirada;
  // The place lies abroad when the issuer's country, as the tree holds it, does.
  const TEnderecoMunicipio mun = AjustarMunicipio(local.cMun, local.xMun, local.UF, NFe.Emit.EnderEmit.cPais);
  Gerador.wGrupo("retirada", "F01");
  gerarLocal(Gerador, {"F02", "F02a", "F03", "F04", "F05", "F06", "F07", "F08", "F09"}, local, Opcoes.AjustarTagNro(),
             mun.cMun, mun.xMun, mun.UF);
  Gerador.wGrupo("/retirada");
}

void TNFeW::GerarEntrega() {
  const TEntrega& local = NFe.Entrega;
  Gerador.wGrupo("entrega", "G01");
  gerarLocal(Gerador, {"G02", "G02a", "G03", "G04", "G05", "G06", "G07", "G08", "G09"}, local, Opcoes.AjustarTagNro(),
             local.cMun, local.xMun, local.UF);
  Gerador.wGrupo("/entrega");
}

void TNFeW::GerarAutXML() {
  for (const TautXMLCollectionItem& aut : NFe.autXML) {
    Gerador.wGrupo("autXML", "G50");
    Gerador.wCampoCNPJCPF("G51", "G52", aut.CNPJCPF, true, true);
    Gerador.wGrupo("/autXML");
  }
  // As with the references, the excess is reported and the entries stay in the text; an eleventh
  // one raises the alert.
  if (NFe.autXML.Count() > 10)
    Gerador.wAlerta("G50", "autXML", "", "Número de ocorrências maior que o máximo permitido - Máximo 10");
}

// ---- the address rule ----

TNFeW::TEnderecoMunicipio TNFeW::AjustarMunicipio(int cMun, const std::string& xMun, const std::string& UF,
                                                  int cPais) const {
  TEnderecoMunicipio r{cMun, xMun, UF};
  // A country not given (0) is Brazil, as it is for the recipient's identification;
  // only a foreign country turns the address into "EXTERIOR".
  if (cPais != kCodigoBrasil && cPais != 0) r = {kCodigoExterior, "EXTERIOR", "EX"};
  // Fills in whichever half is missing, never both: the code from name and state when it is 0, or
  // else the name from the code. Code 0 with "São Paulo" and "SP" is looked up by name. An address
  // abroad already has both halves, 9999999 and "EXTERIOR", and passes through untouched.
  if (Opcoes.NormatizarMunicipios) {
    if (r.cMun == 0 && r.xMun != "EXTERIOR")
      r.cMun = LerCodigoMunicipioIBGE(r.xMun, r.UF, Opcoes.PathArquivoMunicipios);
    else if (r.xMun.empty() && r.cMun != kCodigoExterior)
      r.xMun = LerNomeMunicipioIBGE(r.UF, r.cMun, Opcoes.PathArquivoMunicipios);
  }
  return r;
}

// ---- after infNFe ----

void TNFeW::GerarInfNFeSupl() {
  Gerador.wGrupo("infNFeSupl", "ZX01");
  // The QR code text is an address with "&" between its parameters; inside CDATA these may stand
  // as they are, where plain element content would need them escaped.
  Gerador.wCampo(tcStr, "ZX02", "qrCode", 100, 600, 1, "<![CDATA[" + NFe.infNFeSupl.qrCode + "]]>",
                 "Texto com o QR-Code impresso no DANFE NFC-e.", false);
  // The consultation address is an element of layout 4.00 on and would be foreign to earlier ones.
  if (versaoLayout() >= 4.00)
    Gerador.wCampo(tcStr, "ZX03", "urlChave", 21, 85, 1, NFe.infNFeSupl.urlChave,
                   "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false);
  Gerador.wGrupo("/infNFeSupl");
}

void TNFeW::GerarSignature() {
  TSignature& assinatura = NFe.signature;
  // The two flags are not opposites. A signature with only some of its three values filled makes
  // both false, so the two conditional options below write nothing for it.
  const bool semValores =
      assinatura.DigestValue.empty() && assinatura.SignatureValue.empty() && assinatura.X509Certificate.empty();
  const bool comValores =
      !assinatura.DigestValue.empty() && !assinatura.SignatureValue.empty() && !assinatura.X509Certificate.empty();
  bool gerar = false;
  switch (Opcoes.GerarTagAssinatura()) {
    case taSempre: gerar = true; break;
    case taNunca: gerar = false; break;
    case taSomenteSeAssinada: gerar = comValores; break;
    case taSomenteParaNaoAssinada: gerar = semValores; break;
  }
  if (!gerar) return;
  // The reference is the key's digits without the "NFe" prefix, so the ID must be final by now;
  // GerarXml sees to that before writing anything.
  assinatura.URI = ApenasDigitos(NFe.infNFe.ID);
  // The signature has a generator of its own. It takes over the indentation setting to match the
  // rest, and its finished text is then appended to the document's.
  assinatura.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
  assinatura.GerarXML();
  Gerador.ArquivoFormatoXML += assinatura.Gerador.ArquivoFormatoXML;
}

void TNFeW::GerarProtNFe() {
  const TProcNFe& proc = NFe.procNFe;
  std::string dhRecbto = FormatarDataHoraXML(proc.dhRecbto);
  // The authority's own offset, when the answer gave it, stays with its time.
  if (versaoLayout() >= 3.10)
    dhRecbto += proc.fusoRecbto.valor.empty() ? FusoHorarioUF(CodigoUFToUF(NFe.Ide.cUF), proc.dhRecbto)
                                            : proc.fusoRecbto.valor;
  // Built by hand and added as ready text, so the length and content checks of wCampo do not apply
  // here: the values are repeated as the tree holds them, with markup characters escaped.
  Gerador.wTexto("<protNFe " + NFe.infNFe.VersaoStr() + ">" + "<infProt>" +
                 elemento("tpAmb", TipoAmbienteToStr(proc.tpAmb)) + elemento("verAplic", textoXml(proc.verAplic)) +
                 elemento("chNFe", textoXml(proc.chNFe)) + elemento("dhRecbto", dhRecbto) +
                 elemento("nProt", textoXml(proc.nProt)) + elemento("digVal", textoXml(proc.digVal)) +
                 elemento("cStat", std::to_string(proc.cStat)) + elemento("xMotivo", textoXml(proc.xMotivo)) +
                 "</infProt>" + "</protNFe>");
  // Closes the wrapper that GerarXml opened before NFe.
  Gerador.wGrupo("/nfeProc");
}

// The single place where the name for the document is chosen: in the test environment the fixed
// text wins even when the tree has a name, and Dest.xNome itself is left unchanged.
std::string NomeDoDestinatarioNoDocumento(const TNFe& nfe) {
  return nfe.Ide.tpAmb == taHomologacao ? kTextoHomologacao : nfe.Dest.xNome;
}

}  // namespace talvora::fiscal
