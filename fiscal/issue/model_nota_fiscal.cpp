/*
 * Loads, totals, checks and stores NF-e records with their items. A record is read by ID, but its
 * items hang on NUM_NFE, so the number must be set before items are stored. Totals come either
 * from the items, through calcularTotais, or from an issued document, through igualarAoDocumento,
 * and the later call wins. Writes of the numeric code and of the authority's answer are
 * conditional on what the object read before, so that two stations do not overwrite each other.
 */
#include "fiscal/issue/model_nota_fiscal.h"

#include <map>
#include <stdexcept>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/document/conversao.h"
#include "fiscal/document/nfe.h"
#include "persistence/facade.h"
#include "persistence/gravacao_guardada.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "sales/dinheiro.h"

namespace talvora::fiscal {

using namespace persistence;

// The sizes given here are also the limits textoAlemDaColuna checks, so they must follow the
// database columns. Items have no captions apart from the key's; nomeDoCampo supplies the names
// the user sees.
const TClassTabela& TModelItemNotaFiscalEletronica::Classe() {
  using I = TModelItemNotaFiscalEletronica;
  static const TClassTabela c = TDescricao<I>("ITEM_NOTA")
                                    .chave("ITE_NOTA_ID", &I::ITE_NOTA_ID, IsSearch, {"Seq"})
                                    .coluna("ITE_NOTA_FK", &I::ITE_NOTA_FK)
                                    .coluna("ITE_PROD_FK", &I::ITE_PROD_FK)
                                    .coluna("ITE_PROD_NOME", &I::ITE_PROD_NOME, {}, {"", 50})
                                    .coluna("ITE_NOTA_QTD", &I::ITE_NOTA_QTD)
                                    .coluna("ITE_NOTA_PRECO", &I::ITE_NOTA_PRECO)
                                    .coluna("ITE_NOTA_TOTAL", &I::ITE_NOTA_TOTAL)
                                    .coluna("ITE_NOTA_BC", &I::ITE_NOTA_BC)
                                    .coluna("ITE_NOTA_ALIQ_ICMS", &I::ITE_NOTA_ALIQ_ICMS)
                                    .coluna("ITE_NOTA_ALIQ_ST", &I::ITE_NOTA_ALIQ_ST)
                                    .coluna("ITE_NOTA_ICMS", &I::ITE_NOTA_ICMS)
                                    .coluna("ITE_NOTA_BCST", &I::ITE_NOTA_BCST)
                                    .coluna("ITE_NOTA_ST", &I::ITE_NOTA_ST)
                                    .coluna("ITE_NOTA_MVAST", &I::ITE_NOTA_MVAST)
                                    .coluna("ITE_NOTA_CFOP", &I::ITE_NOTA_CFOP, {}, {"", 4})
                                    .coluna("ITE_NOTA_CSOSN", &I::ITE_NOTA_CSOSN, {}, {"", 3})
                                    .coluna("ITE_NOTA_NCM", &I::ITE_NOTA_NCM, {}, {"", 8})
                                    .coluna("ITE_NOTA_UND", &I::ITE_NOTA_UND, {}, {"", 4});
  return c;
}

const TClassTabela& TModelNotaFiscalEletonica::Classe() {
  using N = TModelNotaFiscalEletonica;
  // Shared by the columns that carry no caption, no size and a false last flag.
  const TCamposInfo oculto{"", 0, "", false};
  static const TClassTabela c = TDescricao<N>("NOTAFISCAL")
                                    .chave("ID", &N::ID, IsSearch, {"Seq"})
                                    .coluna("NUM_NFE", &N::NUM_NFE, IsSearch, {"Nº NFe", 0, "########00000000"})
                                    .coluna("CLIENTE_ID", &N::CLIENTE_ID, {}, {"Cod Cliente"})
                                    .coluna("XCLIENTE", &N::XCLIENTE, IsSearch, {"Cliente", 50})
                                    .coluna("CFOP", &N::CFOP, {}, {"CFOP", 4})
                                    .coluna("XCFOP", &N::XCFOP, {}, {"Natureza de Operação", 50})
                                    .coluna("IND_FORMAPAGTO", &N::IND_FORMAPAGTO, {}, {"Ind. Pagto", 0, "", false})
                                    .coluna("MODELO", &N::MODELO, {}, {"Modelo"})
                                    .coluna("SERIE", &N::SERIE, {}, {"Serie"})
                                    .coluna("DTEMISSAO", &N::DTEMISSAO, {}, {"Data Emissao"})
                                    .coluna("DTSAIDA", &N::DTSAIDA, {}, {"Data Saida"})
                                    .coluna("TIPO_OPERACAO", &N::TIPO_OPERACAO, {}, oculto)
                                    .coluna("CONSUMIDOR_FINAL", &N::CONSUMIDOR_FINAL, {}, oculto)
                                    .coluna("NFE_CHAVE", &N::NFE_CHAVE, {}, {"Chave", 44})
                                    .coluna("NFE_PROTOCOLO", &N::NFE_PROTOCOLO, {}, {"Protocolo", 30})
                                    .coluna("NFE_STATUS", &N::NFE_STATUS, {}, {"Status"})
                                    .coluna("NFE_RECIBO", &N::NFE_RECIBO, {}, {"Recibo", 20})
                                    .coluna("NFE_RETORNO_SEFAZ", &N::NFE_RETORNO_SEFAZ, {}, {"Retorno Sefaz", 150})
                                    .coluna("TOTAIS_VTOTALTRIB", &N::TOTAIS_VTOTALTRIB, {}, oculto)
                                    .coluna("TOTAIS_BC", &N::TOTAIS_BC, {}, oculto)
                                    .coluna("TOTAIS_ICMS", &N::TOTAIS_ICMS, {}, oculto)
                                    .coluna("TOTAIS_BCST", &N::TOTAIS_BCST, {}, oculto)
                                    .coluna("TOTAIS_ST", &N::TOTAIS_ST, {}, oculto)
                                    .coluna("TOTAIS_PRODUTOS", &N::TOTAIS_PRODUTOS, {}, oculto)
                                    .coluna("TOTAIS_DESCONTO", &N::TOTAIS_DESCONTO, {}, oculto)
                                    .coluna("TOTAIS_OUTRO", &N::TOTAIS_OUTRO, {}, oculto)
                                    .coluna("TOTAIS_NOTA", &N::TOTAIS_NOTA, {}, {"Total(R$)", 0, "#,##0.00"})
                                    .coluna("OBSERVACOES", &N::OBSERVACOES, {}, {"", 250, "", false})
                                    .coluna("NFE_CNF", &N::NFE_CNF, {}, oculto);
  return c;
}

TModelNotaFiscalEletonica::TModelNotaFiscalEletonica(int ACod) {
  carregar(ACod);
  // A record that is not there has no number, and the items of no number are none of its.
  if (ID == 0) {
    // With an empty list this sets the products, document and tax totals to 0.
    calcularTotais();
    return;
  }
  // The order matters beyond display: textoAlemDaColuna numbers items by their position in the
  // list.
  const TResultORM r = consultarSQL("select * from ITEM_NOTA where ITE_NOTA_FK = :NUM order by ITE_NOTA_ID",
                                    {{"NUM", TParamValue::inteiro(NUM_NFE)}});
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next()) {
    auto item = std::make_unique<TModelItemNotaFiscalEletronica>();
    item->_fillFromResult(r);
    listaITENS.push_back(std::move(item));
  }
  calcularTotais();
}

// Example: three items of 0.333 at 1.00 are worth 0.33 each, so the total is 0.99; rounding only
// the sum, 0.999, would give 1.00 and disagree with the items.
void TModelNotaFiscalEletonica::calcularTotais() {
  // The authority checks the products' total against the sum of the items as
  // written, to the cent: each item is rounded once and the total is the sum
  // of the rounded items, never the rounded sum of the unrounded products.
  double soma = 0;
  for (const auto& item : listaITENS) {
    item->ITE_NOTA_TOTAL = sales::valorDaLinha(item->ITE_NOTA_QTD, item->ITE_NOTA_PRECO);
    soma += item->ITE_NOTA_TOTAL;
  }
  // The sum is brought to cents again because adding doubles can leave a tiny binary residue.
  // TOTAIS_DESCONTO and TOTAIS_OUTRO are neither changed nor counted here.
  TOTAIS_PRODUTOS = TOTAIS_NOTA = sales::emCentavos(soma);
  // Calling this after igualarAoDocumento would wipe the tax totals copied from the document.
  TOTAIS_VTOTALTRIB = TOTAIS_BC = TOTAIS_ICMS = TOTAIS_BCST = TOTAIS_ST = 0;
}

namespace {

// What the document's additional information puts before the record's
// observations: as the build writes it, and as the XML carries it (the
// writer folds accents).
constexpr std::string_view kAntesDasObservacoes[] = {"Observações:", "Observacoes:"};

}  // namespace

// Copies the document's figures as they are written, with no recalculation, so the record matches
// what was issued. ID, NUM_NFE, the client, the key and the protocol stay as they were.
void TModelNotaFiscalEletonica::igualarAoDocumento(const TNFe& ANFe) {
  // The list owns its items, so pointers to the old ones held elsewhere are invalid from here on.
  listaITENS.clear();
  for (const TDetCollectionItem& det : ANFe.Det) {
    const TProd& p = det.Prod;
    const TICMS& icms = det.Imposto.ICMS;
    auto item = std::make_unique<TModelItemNotaFiscalEletronica>();
    item->ITE_NOTA_FK = NUM_NFE;
    long long produto = 0;
    // A code that is not a whole number, such as "ABC", gives product 0; the description is still
    // taken from the document.
    item->ITE_PROD_FK = tryStrToInt(trim(p.cProd), produto) ? static_cast<int>(produto) : 0;
    item->ITE_PROD_NOME = p.xProd;
    item->ITE_NOTA_QTD = p.qCom.toDouble();
    item->ITE_NOTA_PRECO = p.vUnCom;
    item->ITE_NOTA_TOTAL = p.vProd.toDouble();
    item->ITE_NOTA_BC = icms.vBC.toDouble();
    item->ITE_NOTA_ALIQ_ICMS = icms.pICMS.toDouble();
    item->ITE_NOTA_ICMS = icms.vICMS.toDouble();
    item->ITE_NOTA_MVAST = icms.pMVAST.toDouble();
    item->ITE_NOTA_BCST = icms.vBCST.toDouble();
    item->ITE_NOTA_ALIQ_ST = icms.pICMSST.toDouble();
    item->ITE_NOTA_ST = icms.vICMSST.toDouble();
    item->ITE_NOTA_CFOP = p.CFOP;
    item->ITE_NOTA_CSOSN = CSOSNIcmsToStr(icms.CSOSN);
    item->ITE_NOTA_NCM = p.NCM;
    item->ITE_NOTA_UND = p.uCom;
    listaITENS.push_back(std::move(item));
  }
  const TICMSTot& tot = ANFe.Total.ICMSTot;
  TOTAIS_BC = tot.vBC.toDouble();
  TOTAIS_ICMS = tot.vICMS.toDouble();
  TOTAIS_BCST = tot.vBCST.toDouble();
  TOTAIS_ST = tot.vST.toDouble();
  TOTAIS_PRODUTOS = tot.vProd.toDouble();
  TOTAIS_DESCONTO = tot.vDesc.toDouble();
  TOTAIS_OUTRO = tot.vOutro.toDouble();
  TOTAIS_NOTA = tot.vNF.toDouble();
  TOTAIS_VTOTALTRIB = tot.vTotTrib.toDouble();
  XCFOP = ANFe.Ide.natOp;
  // A document without an issue date leaves the record's own; otherwise the time of day is
  // dropped.
  if (ANFe.Ide.dEmi > 0) DTEMISSAO.valor = DateOf(ANFe.Ide.dEmi);
  CONSUMIDOR_FINAL = ANFe.Ide.indFinal == cfConsumidorFinal ? 1 : 0;
  const std::string& infCpl = ANFe.InfAdic.infCpl;
  // The accented marker is tried first and the search stops at the first one found. "Pedido 7
  // Observações: frágil" gives " frágil", with its leading space. Without either marker
  // OBSERVACOES keeps its old text.
  for (const std::string_view antes : kAntesDasObservacoes)
    if (const size_t p = infCpl.find(antes); p != std::string::npos) {
      OBSERVACOES = infCpl.substr(p + antes.size());
      break;
    }
}

// The delete and the inserts are separate statements; outside a transaction, a failed insert would
// leave the document with only part of its items.
void TModelNotaFiscalEletonica::substituirItens() {
  executarSQL("delete from ITEM_NOTA where ITE_NOTA_FK = :NUM", {{"NUM", TParamValue::inteiro(NUM_NFE)}});
  for (auto& item : listaITENS) {
    // Set again here because the number may have been given after the items were created.
    item->ITE_NOTA_FK = NUM_NFE;
    // Each item takes the key of its new row; the keys it had before the delete are no longer
    // valid.
    item->ITE_NOTA_ID = item->_insert2_0();
  }
}

namespace {

// The form's names of the columns the user fills; the others go by their
// caption or, without one, by their name.
std::string nomeDoCampo(const TPropriedade& p) {
  static const std::map<std::string, std::string, std::less<>> nomes = {
      {"OBSERVACOES", "Observação"},      {"XCLIENTE", "Cliente"},   {"ITE_PROD_NOME", "Descrição do produto"},
      {"ITE_NOTA_NCM", "NCM do produto"}, {"ITE_NOTA_CFOP", "CFOP"}, {"ITE_NOTA_CSOSN", "CSOSN"},
      {"ITE_NOTA_UND", "Medida"},
  };
  // The form's name wins, then the caption, then the column name: XCLIENTE gives "Cliente",
  // NFE_RECIBO its caption "Recibo".
  if (const auto it = nomes.find(p.nome); it != nomes.end()) return it->second;
  return p.info && !p.info->NomeField.empty() ? p.info->NomeField : p.nome;
}

// The first text of `e` longer than its column, or holding characters its
// column's character set cannot hold (stored, and sent, as "?"), worded for
// the user.
std::string excesso(const TTabela& e, const std::string& onde) {
  for (const TPropriedade& p : e.classe().propriedades()) {
    if (!p.mapeada || p.tipo != TTipoPropriedade::Text) continue;
    const std::string texto = valueAsString(p.ler(e), TFieldType::ftString);
    // Checked before the size, so columns without a limit are covered too.
    if (const std::string fora = foraDoWindows1252(texto); !fora.empty())
      return textoForaDoWindows1252(nomeDoCampo(p), fora, onde);
    if (!p.info || p.info->Size <= 0) continue;
    // Counts characters, not bytes: "Observação" is 10 long although it takes 12 bytes in UTF-8.
    const size_t tamanho = utf8Length(texto);
    if (tamanho > static_cast<size_t>(p.info->Size))
      return "O campo \"" + nomeDoCampo(p) + "\"" + onde + " aceita até " + std::to_string(p.info->Size) +
             " caracteres e tem " + std::to_string(tamanho) + ": encurte-o e grave de novo.";
  }
  return {};
}

}  // namespace

// Stops at the first problem, the record's own columns before the items, so the user may see
// another message after correcting one.
std::string TModelNotaFiscalEletonica::textoAlemDaColuna() const {
  if (std::string e = excesso(*this, ""); !e.empty()) return e;
  // Items are counted from 1 for the user: a fault in listaITENS[1] reads "do item 2".
  for (size_t i = 0; i < listaITENS.size(); ++i)
    if (std::string e = excesso(*listaITENS[i], " do item " + std::to_string(i + 1)); !e.empty()) return e;
  return {};
}

// NFE_CHAVE gives 44. A name that is not a column of the table also gives 0, the same answer as an
// unlimited one.
int TModelNotaFiscalEletonica::tamanhoDaColuna(std::string_view coluna) {
  const TPropriedade* p = Classe().propriedade(coluna);
  return p && p->info ? p->info->Size : 0;
}

namespace {

// The parts of the record's key when it holds a whole one: 44 digits and
// nothing else.
TPartesChave partesDaChave(const std::string& AChave) {
  // Blanks around the key are accepted, blanks or marks inside it are not. An empty text passes
  // the digit test, so callers must look at completa before using the parts.
  const std::string chave = trim(AChave);
  if (chave.find_first_not_of("0123456789") != std::string::npos) return {};
  return LerChaveAcesso(chave);
}

}  // namespace

int TModelNotaFiscalEletonica::serieDoDocumento() const {
  const TPartesChave chave = partesDaChave(NFE_CHAVE);
  // With SERIE 1 and a whole key of series 2 the answer is 2.
  return chave.completa ? chave.serie : SERIE;
}

int TModelNotaFiscalEletonica::codigoNumerico() {
  // An accepted code is returned at once, without touching the database, so repeated calls give
  // the same code.
  if (CodigoNumericoAceito(NFE_CNF, NUM_NFE)) return NFE_CNF;
  // The key's code is considered only when the key is whole and carries this record's number; a
  // key of another number leads to a newly drawn code.
  const TPartesChave chave = partesDaChave(NFE_CHAVE);
  int codigo = 0;
  // The key of a document the authority holds (its protocol stored) keeps its code.
  if (chave.completa && chave.numero == NUM_NFE &&
      (CodigoNumericoAceito(chave.codigo, NUM_NFE) || !trim(NFE_PROTOCOLO).empty()))
    codigo = chave.codigo;
  else
    codigo = SortearCodigoNumerico(NUM_NFE);
  // A record not yet stored has no row to update; the code stays in the object and goes out with
  // its insert.
  if (ID <= 0) return NFE_CNF = codigo;
  // Writes only while the row still holds the code this object read, NULL counting as 0. If two
  // stations both read 0, the second update finds the first one's code and changes nothing.
  executarSQL("update NOTAFISCAL set NFE_CNF = :C where ID = :ID and coalesce(NFE_CNF, 0) = :LIDO",
              {{"C", TParamValue::inteiro(codigo)},
               {"ID", TParamValue::inteiro(ID)},
               {"LIDO", TParamValue::inteiro(NFE_CNF)}});
  // Read back whether or not the update took effect, so both stations end up with the code that
  // was stored.
  const TResultORM r =
      consultarSQL("select NFE_CNF from NOTAFISCAL where ID = :ID", {{"ID", TParamValue::inteiro(ID)}});
  const int guardado = r.qryReturn->isEmpty() ? 0 : r.qryReturn->field(0).asInteger();
  // When the row is gone, or holds no positive code, the code chosen above is used.
  NFE_CNF = guardado > 0 ? guardado : codigo;
  return NFE_CNF;
}

void TModelNotaFiscalEletonica::_atualizaRetornoSefaz(const std::string& AChave, const std::string& AProtocolo,
                                                      const std::string& ARecibo, int AStatus,
                                                      const std::string& AMensagem, TDateTime AData) {
  // Written only over the record's state at the authority as this object
  // read it, like the header's save: an answer another station stored since
  // is never written over.
  const int statusLido = NFE_STATUS;
  // The old values must be copied before the fields are overwritten, since the update below uses
  // them as its condition.
  const std::string chaveLida = NFE_CHAVE, protocoloLido = NFE_PROTOCOLO;
  // The cut lengths repeat the column sizes in Classe() and must change with them. utf8Left counts
  // characters, so an accented letter is not split.
  NFE_CHAVE = utf8Left(AChave, 44);
  NFE_PROTOCOLO = utf8Left(AProtocolo, 30);
  NFE_RECIBO = utf8Left(ARecibo, 20);
  NFE_STATUS = AStatus;
  NFE_RETORNO_SEFAZ = utf8Left(AMensagem, 150);
  DTSAIDA = AData;
  const TResultadoSQL r = TUpdateGuardado(*this)
                              .lido("NFE_STATUS", TParamValue::inteiro(statusLido))
                              .lido("NFE_CHAVE", TParamValue::texto(chaveLida))
                              .lido("NFE_PROTOCOLO", TParamValue::texto(protocoloLido))
                              .executar();
  // No affected row means that the status, key or protocol changed since the read, or that the
  // record is gone.
  if (r.linhasAfetadas > 0) return;
  // The object already holds the new answer although the row does not, so it must be reloaded
  // before another try: a second call would compare against values the row never had. The message
  // carries the uncut reason and key, so the answer is not lost.
  throw std::runtime_error("A resposta da SEFAZ para a NF-e nº " + std::to_string(NUM_NFE) + " (" +
                           std::to_string(AStatus) + " - " + trim(AMensagem) + ", chave " +
                           (trim(AChave).empty() ? std::string("nenhuma") : trim(AChave)) +
                           ") não foi gravada: o registro mudou em outro computador depois de lido, ou não existe "
                           "mais. Abra-o de novo e consulte a NF-e.");
}

}  // namespace talvora::fiscal
