/*
 * Translates the coded fields of NF-e and NFC-e documents between enum values, the short codes
 * written in the documents, version numbers and the texts shown on printouts. Constant tables hold
 * the pairs, and small functions look them up through the shared helpers ValorToCodigo and
 * CodigoToValor. A second path goes from a web-service layout to its service name and to its
 * schema, whose name in turn gives a file stem. Nothing here keeps mutable state, so calls need no
 * order. A few arrays are indexed directly by enum value, and these must follow the declaration
 * order in the header.
 */
#include "fiscal/document/conversao_nfe.h"

#include <climits>
#include <cstddef>
#include <span>

#include "fiscal/document/conversao_tabela.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

// A row holds the text first and the value second. The same row type serves enum codes, printed
// texts and plain integer codes, so one lookup helper covers them all.
template <typename E>
using T = CodigoValor<E>;

constexpr T<TfscTipoNFe> kTipoNFe[] = {{"0", tnEntrada}, {"1", tnSaida}};

// Codes are not enum ordinals: fnNormal is 0 in the enum but "1" in the document. Convert through
// the table, never by casting the enum to a number.
constexpr T<TfscFinalidadeNFe> kFinalidadeNFe[] = {
    {"1", fnNormal}, {"2", fnComplementar}, {"3", fnAjuste}, {"4", fnDevolucao}};

constexpr T<TfscModeloDF> kModeloDF[] = {{"55", moNFe}, {"65", moNFCe}};

constexpr T<TfscVersaoDF> kVersaoDF[] = {{"2.00", ve200}, {"3.00", ve300}, {"3.10", ve310}, {"4.00", ve400}};

constexpr T<TfscIndicadorNFe> kIndicadorNFe[] = {
    {"0", inTodas}, {"1", inSemManifestacaoComCiencia}, {"2", inSemManifestacaoSemCiencia}};

constexpr T<TfscVersaoQrCode> kVersaoQrCode[] = {{"0", veqr000}, {"1", veqr100}, {"2", veqr200}};

// toOutros is declared last, with ordinal 3, yet its code is "0", while "3" belongs to
// toVendaDireta. Printing the ordinal would therefore name another operation.
constexpr T<TfscTipoOperacao> kTipoOperacao[] = {
    {"1", toVendaConcessionaria}, {"2", toFaturamentoDireto}, {"3", toVendaDireta}, {"0", toOutros}};

constexpr T<TfscCondicaoVeiculo> kCondicaoVeiculo[] = {{"1", cvAcabado}, {"2", cvInacabado}, {"3", cvSemiAcabado}};

constexpr T<TfscTipoArma> kTipoArma[] = {{"0", taUsoPermitido}, {"1", taUsoRestrito}};

constexpr T<TfscIndEscala> kIndEscala[] = {{"S", ieRelevante}, {"N", ieNaoRelevante}, {"", ieNenhum}};

// The codes jump from "4" to "9", so mfSemFrete has ordinal 5 but code "9".
constexpr T<TfscModalidadeFrete> kModalidadeFrete[] = {{"0", mfContaEmitente},       {"1", mfContaDestinatario},
                                                       {"2", mfContaTerceiros},      {"3", mfProprioRemetente},
                                                       {"4", mfProprioDestinatario}, {"9", mfSemFrete}};

// Each layout has one row, so going from layout to service is unambiguous. The way back is not:
// three event rows share a name, and the header promises the layout of the last of them, so keep
// those rows in this order.
constexpr T<TLayOut> kServicos[] = {{"NfeRecepcao", LayNfeRecepcao},
                                    {"NfeRetRecepcao", LayNfeRetRecepcao},
                                    {"NfeCancelamento", LayNfeCancelamento},
                                    {"NfeInutilizacao", LayNfeInutilizacao},
                                    {"NfeConsultaProtocolo", LayNfeConsulta},
                                    {"NfeStatusServico", LayNfeStatusServico},
                                    {"NfeConsultaCadastro", LayNfeCadastro},
                                    {"RecepcaoEvento", LayNFeCCe},
                                    {"RecepcaoEvento", LayNFeEvento},
                                    {"RecepcaoEvento", LayNFeEventoAN},
                                    {"NfeConsultaDest", LayNFeConsNFeDest},
                                    {"NfeDownloadNF", LayNFeDownloadNFe},
                                    {"NfeAutorizacao", LayNfeAutorizacao},
                                    {"NfeRetAutorizacao", LayNfeRetAutorizacao},
                                    {"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
                                    {"NFeDistribuicaoDFe", LayDistDFeInt},
                                    {"EventoEPEC", LayNFCeEPEC}};

// Ties a web-service layout to the schema of its message. Several layouts may point to one schema,
// as the three event layouts do with schenvEvento, so the relation can't be reversed.
struct LayOutSchema {
  TLayOut layout;
  TSchemaNFe schema;
};

constexpr LayOutSchema kSchemas[] = {{LayNfeRecepcao, schNfe},
                                     {LayNfeRetRecepcao, schconsReciNFe},
                                     {LayNfeCancelamento, schcancNFe},
                                     {LayNfeInutilizacao, schInutNFe},
                                     {LayNfeConsulta, schconsSitNFe},
                                     {LayNfeStatusServico, schconsStatServ},
                                     {LayNfeCadastro, schconsCad},
                                     {LayNFeCCe, schenvEvento},
                                     {LayNFeEvento, schenvEvento},
                                     {LayNFeEventoAN, schenvEvento},
                                     {LayNFeConsNFeDest, schconsNFeDest},
                                     {LayNFeDownloadNFe, schdownloadNFe},
                                     {LayNfeAutorizacao, schNfe},
                                     {LayNfeRetAutorizacao, schretEnviNFe},
                                     {LayAdministrarCSCNFCe, schadmCscNFCe},
                                     {LayDistDFeInt, schdistDFeInt},
                                     {LayNFCeEPEC, scheventoEPEC}};

// The names of TSchemaNFe in declaration order: schema file stems derive from them.
constexpr std::string_view kNomesSchema[] = {
    "schErro",           "schNfe",        "schcancNFe",      "schInutNFe",    "schEnvCCe",    "schEnvEventoCancNFe",
    "schEnvConfRecebto", "schEnvEPEC",    "schresNFe",       "schresEvento",  "schprocNFe",   "schprocEventoNFe",
    "schconsReciNFe",    "schconsSitNFe", "schconsStatServ", "schconsCad",    "schenvEvento", "schconsNFeDest",
    "schdownloadNFe",    "schretEnviNFe", "schadmCscNFCe",   "schdistDFeInt", "scheventoEPEC"};
// Indexing by enum value needs one name per enumerator: scheventoEPEC is 22 and the array has 23
// entries. The check sees only the count, not the order, so swapped names would still compile. An
// enumerator added after scheventoEPEC must also replace it here.
static_assert(std::size(kNomesSchema) == scheventoEPEC + 1);

// Both arrays are indexed by the enum value, so their entries follow the order of TfscVersaoDF and
// TfscVersaoQrCode.
constexpr double kVersaoDFNumero[] = {2, 3, 3.1, 4};
constexpr double kVersaoQrCodeNumero[] = {0, 1, 2};

// In the description tables the printed text takes the place of the code, so ValorToCodigo returns
// the text for a value.
constexpr T<TfscTipoOperacao> kTipoOperacaoDescricao[] = {{"1-VENDA CONCESSIONÁRIA", toVendaConcessionaria},
                                                          {"2-FAT. DIRETO CONS. FINAL", toFaturamentoDireto},
                                                          {"3-VENDA DIRETA", toVendaDireta},
                                                          {"0-OUTROS", toOutros}};

constexpr T<TfscCondicaoVeiculo> kCondicaoVeiculoDescricao[] = {
    {"1-ACABADO", cvAcabado}, {"2-INACABADO", cvInacabado}, {"3-SEMI-ACABADO", cvSemiAcabado}};

constexpr T<TfscTipoArma> kTipoArmaDescricao[] = {{"0-USO PERMITIDO", taUsoPermitido},
                                                  {"1-USO RESTRITO", taUsoRestrito}};

constexpr T<TfscModalidadeFrete> kModalidadeFreteDescricao[] = {
    {"0 - EMITENTE", mfContaEmitente},        {"1 - DEST/REM", mfContaDestinatario},
    {"2 - TERCEIROS", mfContaTerceiros},      {"3 - PROP/REMT", mfProprioRemetente},
    {"4 - PROP/DEST", mfProprioDestinatario}, {"9 - SEM FRETE", mfSemFrete}};

// Layout 4.00 renamed the first two freight modes.
constexpr T<TfscModalidadeFrete> kModalidadeFreteDescricao400[] = {
    {"0 - REMETENTE", mfContaEmitente},       {"1 - DESTINATARIO", mfContaDestinatario},
    {"2 - TERCEIROS", mfContaTerceiros},      {"3 - PROP/REMT", mfProprioRemetente},
    {"4 - PROP/DEST", mfProprioDestinatario}, {"9 - SEM FRETE", mfSemFrete}};

// This table lists 0 as a real code. It therefore suits the integer lookup only: through
// descricaoDeTexto, unreadable text would become 0 and print as "0-NÃO HÁ".
constexpr T<int> kTpRest[] = {{"0-NÃO HÁ", 0},
                              {"1-ALIENAÇÃO FIDUCIÁRIA", 1},
                              {"2-RESERVA DE DOMICÍLIO", 2},
                              {"3-RESERVA DE DOMÍNIO", 3},
                              {"4-PENHOR DE VEÍCULOS", 4},
                              {"9-OUTRAS", 9}};

constexpr T<int> kEspVeic[] = {{"01-PASSAGEIRO", 1}, {"02-CARGA", 2},    {"03-MISTO", 3},  {"04-CORRIDA", 4},
                               {"05-TRAÇÃO", 5},     {"06-ESPECIAL", 6}, {"07-COLEÇÃO", 7}};

// The number at the start of each text is part of the literal and must agree with the value beside
// it. Code 6 prints as "06-AUTOMÓVEL", zero included.
constexpr T<int> kTpVeic[] = {{"01-BICICLETA", 1},
                              {"02-CICLOMOTOR", 2},
                              {"03-MOTONETA", 3},
                              {"04-MOTOCICLETA", 4},
                              {"05-TRICICLO", 5},
                              {"06-AUTOMÓVEL", 6},
                              {"07-MICROONIBUS", 7},
                              {"08-ONIBUS", 8},
                              {"09-BONDE", 9},
                              {"10-REBOQUE", 10},
                              {"11-SEMI-REBOQUE", 11},
                              {"12-CHARRETE", 12},
                              {"13-CAMIONETA", 13},
                              {"14-CAMINHÃO", 14},
                              {"15-CARROÇA", 15},
                              {"16-CARRO DE MÃO", 16},
                              {"17-CAMINHÃO TRATOR", 17},
                              {"18-TRATOR DE RODAS", 18},
                              {"19-TRATOR DE ESTEIRAS", 19},
                              {"20-TRATOR MISTO", 20},
                              {"21-QUADRICICLO", 21},
                              {"22-CHASSI/PLATAFORMA", 22},
                              {"23-CAMINHONETE", 23},
                              {"24-SIDE-CAR", 24},
                              {"25-UTILITÁRIO", 25},
                              {"26-MOTOR-CASA", 26}};

constexpr T<int> kCorDENATRAN[] = {{"01-AMARELO", 1}, {"02-AZUL", 2},    {"03-BEGE", 3},      {"04-BRANCA", 4},
                                   {"05-CINZA", 5},   {"06-DOURADA", 6}, {"07-GRENÁ", 7},     {"08-LARANJA", 8},
                                   {"09-MARROM", 9},  {"10-PRATA", 10},  {"11-PRETA", 11},    {"12-ROSA", 12},
                                   {"13-ROXA", 13},   {"14-VERDE", 14},  {"15-VERMELHA", 15}, {"16-FANTASIA", 16}};

constexpr T<int> kTpComb[] = {{"01-ÁLCOOL", 1},
                              {"02-GASOLINA", 2},
                              {"03-DIESEL", 3},
                              {"04-GASOGÊNIO", 4},
                              {"05-GÁS METANO", 5},
                              {"06-ELETRICO/F INTERNA", 6},
                              {"07-ELETRICO/F EXTERNA", 7},
                              {"08-GASOLINA/GNC", 8},
                              {"09-ÁLCOOL/GNC", 9},
                              {"10-DIESEL / GNC", 10},
                              {"11-VIDE CAMPO OBSERVAÇÃO", 11},
                              {"12-ÁLCOOL/GNV", 12},
                              {"13-GASOLINA/GNV", 13},
                              {"14-DIESEL/GNV", 14},
                              {"15-GÁS NATURAL VEICULAR", 15},
                              {"16-ÁLCOOL/GASOLINA", 16},
                              {"17-GASOLINA/ÁLCOOL/GNV", 17},
                              {"18-GASOLINA/ELÉTRICO", 18}};

// A code outside a printed table is shown as given, followed by the "not defined"
// text without a separator, so the printout still carries the code.
std::string descricaoOu(int codigo, std::span<const T<int>> tabela, std::string_view codigoImpresso,
                        std::string_view naoDefinido) {
  // An empty result means that no row matched, so no table used here may hold an empty text. With
  // vehicle type 30 the lookup finds nothing and the result is "30NÃO DEFINIDO".
  std::string texto = ValorToCodigo<int>(codigo, tabela);
  if (texto.empty()) texto = std::string(codigoImpresso) + std::string(naoDefinido);
  return texto;
}

std::string descricaoOu(int codigo, std::span<const T<int>> tabela, std::string_view naoDefinido) {
  return descricaoOu(codigo, tabela, std::to_string(codigo), naoDefinido);
}

// A text code that is not an integer reads as 0, which no table lists.
std::string descricaoDeTexto(std::string_view codigo, std::span<const T<int>> tabela, std::string_view naoDefinido) {
  // The number serves only for the lookup. The original text is passed on as well, so an unknown
  // code is printed just as it was received: colour "99" gives "99NÃO DEFINIDA".
  const long long n = strToIntDef(codigo, 0);
  // The range test comes before the narrowing, because a large number could otherwise wrap onto a
  // listed code: 4294967297 would typically become 1 and print as "01-AMARELO". It becomes 0
  // instead and takes the not-defined path.
  const int numero = (n >= INT_MIN && n <= INT_MAX) ? static_cast<int>(n) : 0;
  return descricaoOu(numero, tabela, codigo, naoDefinido);
}

// Tells whether an enum value can index an array of N entries; the array is passed only so that N
// is deduced. The enums have int as their underlying type and can hold any int, hence the test for
// negative values before the cast to an unsigned type.
template <typename E, std::size_t N>
bool dentro(E valor, const double (&)[N]) {
  return valor >= 0 && static_cast<std::size_t>(valor) < N;
}

}  // namespace

// Each line binds one enum to one table for the ToStr and StrTo pair declared in the header, so
// both directions share the same rows. Enums that the header converts only to text have plain
// functions further down.
TALVORA_CONVERSORES_DE_TABELA(TfscTipoNFe, TipoNFe, kTipoNFe)
TALVORA_CONVERSORES_DE_TABELA(TfscFinalidadeNFe, FinalidadeNFe, kFinalidadeNFe)
TALVORA_CONVERSORES_DE_TABELA(TfscModeloDF, ModeloDF, kModeloDF)
TALVORA_CONVERSORES_DE_TABELA(TfscTipoOperacao, TipoOperacao, kTipoOperacao)
TALVORA_CONVERSORES_DE_TABELA(TfscCondicaoVeiculo, CondicaoVeiculo, kCondicaoVeiculo)
TALVORA_CONVERSORES_DE_TABELA(TfscTipoArma, TipoArma, kTipoArma)
TALVORA_CONVERSORES_DE_TABELA(TfscIndEscala, IndEscala, kIndEscala)
TALVORA_CONVERSORES_DE_TABELA(TfscModalidadeFrete, ModalidadeFrete, kModalidadeFrete)

std::string ModeloDFToPrefixo(TfscModeloDF valor) { return valor == moNFCe ? "NFCe" : "NFe"; }

std::string IndicadorNFeToStr(TfscIndicadorNFe valor) { return ValorToCodigo<TfscIndicadorNFe>(valor, kIndicadorNFe); }

std::string VersaoDFToStr(TfscVersaoDF valor) { return ValorToCodigo<TfscVersaoDF>(valor, kVersaoDF); }

// A value outside the enum gives 0, which is no layout version, so callers can tell it apart.
double VersaoDFToDbl(TfscVersaoDF valor) { return dentro(valor, kVersaoDFNumero) ? kVersaoDFNumero[valor] : 0; }

// A stored "3.10" reads as the double nearest to 3.1, which is not below the literal
// 3.1 and so names 3.10; every double below it (3.09, 3.0999999999999996) names 3.00.
TfscVersaoDF DblToVersaoDF(bool& ok, double versao) {
  // The tests run upwards, so each one needs only its upper bound: 3.05 fails the first and passes
  // the second, giving ve300, and 3.5 gives ve310. A NaN fails every comparison and ends as ve400.
  // The 3.1 here and in kVersaoDFNumero is the same literal, so ve310 survives a round trip
  // through its number.
  ok = true;
  if (versao < 3) return ve200;
  if (versao < 3.1) return ve300;
  if (versao < 4) return ve310;
  return ve400;
}

std::string VersaoQrCodeToStr(TfscVersaoQrCode valor) { return ValorToCodigo<TfscVersaoQrCode>(valor, kVersaoQrCode); }

double VersaoQrCodeToDbl(TfscVersaoQrCode valor) {
  // Here 0 is ambiguous: it is the number of veqr000 and also the result for a value outside the
  // enum.
  return dentro(valor, kVersaoQrCodeNumero) ? kVersaoQrCodeNumero[valor] : 0;
}

std::string LayOutToServico(TLayOut valor) { return ValorToCodigo<TLayOut>(valor, kServicos); }

TLayOut ServicoToLayOut(bool& ok, std::string_view servico) { return CodigoToValor<TLayOut>(ok, servico, kServicos); }

TSchemaNFe LayOutToSchema(TLayOut valor) {
  for (const LayOutSchema& e : kSchemas)
    if (e.layout == valor) return e.schema;
  // schErro is itself a named schema, and SchemaNFeToStr turns it into "Erro". Test for it before
  // building a file name from the result.
  return schErro;
}

std::string SchemaNFeToStr(TSchemaNFe valor) {
  // StrToSchemaNFe reports failure as -1, so a negative value can really arrive here. It gives an
  // empty string instead of an index outside the array.
  if (valor < 0 || static_cast<std::size_t>(valor) >= std::size(kNomesSchema)) return {};
  return std::string(kNomesSchema[valor].substr(3));
}

// Keeps the text before the first underscore, adds the prefix if it is absent and uses the
// position of the matching name as the enum value. "resNFe_v1.01.xsd" becomes "resNFe", then
// "schresNFe", found at index 8. Without an underscore the whole text is compared, so "resNFe.xsd"
// matches nothing.
TSchemaNFe StrToSchemaNFe(std::string_view texto) {
  std::string nome(texto.substr(0, texto.find('_')));
  if (!startsWith(nome, "sch")) nome = "sch" + nome;
  // Case is ignored and the first match wins, so the names must stay distinct even when case is
  // disregarded.
  for (std::size_t i = 0; i < std::size(kNomesSchema); ++i)
    if (equalsIgnoreCase(kNomesSchema[i], nome)) return static_cast<TSchemaNFe>(i);
  // Failure is -1 and not schErro, because schErro is 0 and can be found by name. Callers must
  // check for -1 before using the result as an index.
  return static_cast<TSchemaNFe>(-1);
}

std::string TipoOperacaoToDescricao(TfscTipoOperacao valor) {
  return ValorToCodigo<TfscTipoOperacao>(valor, kTipoOperacaoDescricao);
}

std::string CondicaoVeiculoToDescricao(TfscCondicaoVeiculo valor) {
  return ValorToCodigo<TfscCondicaoVeiculo>(valor, kCondicaoVeiculoDescricao);
}

std::string TipoArmaToDescricao(TfscTipoArma valor) { return ValorToCodigo<TfscTipoArma>(valor, kTipoArmaDescricao); }

// The comparison is exact, so a lowercase "r" or an empty text is reported as not defined. Unlike
// the numeric codes, the unknown input is not repeated in the result.
std::string VINToDescricao(std::string_view vin) {
  if (vin == "R") return "R-REMARCADO";
  if (vin == "N") return "N-NORMAL";
  return "NÃO DEFINIDA";
}

std::string TpRestToDescricao(int codigo) { return descricaoOu(codigo, kTpRest, "NÃO DEFINIDO"); }
std::string EspVeicToDescricao(int codigo) { return descricaoOu(codigo, kEspVeic, "NÃO DEFINIDA"); }
std::string TpVeicToDescricao(int codigo) { return descricaoOu(codigo, kTpVeic, "NÃO DEFINIDO"); }
// Colour and fuel codes arrive as text, so they pass through the integer parsing first; the three
// functions above take numbers. The ending of the not-defined text, DEFINIDA or DEFINIDO, is
// chosen per field.
std::string CorDENATRANToDescricao(std::string_view codigo) {
  return descricaoDeTexto(codigo, kCorDENATRAN, "NÃO DEFINIDA");
}
std::string TpCombToDescricao(std::string_view codigo) { return descricaoDeTexto(codigo, kTpComb, "NÃO DEFINIDO"); }

// Only the printed wording depends on the version: mfContaEmitente gives "0 - REMETENTE" for ve400
// and "0 - EMITENTE" for any other. The test is for equality, so a later version added to the enum
// would get the older texts until it is handled here.
std::string ModalidadeFreteToDescricao(TfscModalidadeFrete valor, TfscVersaoDF versao) {
  return ValorToCodigo<TfscModalidadeFrete>(
      valor, versao == ve400 ? std::span<const T<TfscModalidadeFrete>>(kModalidadeFreteDescricao400)
                             : std::span<const T<TfscModalidadeFrete>>(kModalidadeFreteDescricao));
}

}  // namespace talvora::fiscal
