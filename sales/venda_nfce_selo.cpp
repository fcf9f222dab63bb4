// A sale whose NFC-e left and awaits the authority's word is the document
// that went: nothing of it changes until that word settles it, and the
// authorised document it is finished with is checked against it first.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "fiscal/document/conversao.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "sales/dinheiro.h"
#include "sales/estado_nfce.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_consumo.h"
#include "sales/model_venda.h"
#include "sales/sql_venda.h"
#include "sales/venda_nfce_comum.h"

namespace talvora::sales {

using namespace persistence;
using namespace venda_nfce;

namespace {

// `pedido`: the sale of a table's or the counter's order, finished again
// from the table map.
std::string textoSelada(int venda, int nsu, const std::string& chave, bool pedido) {
  // Each piece may be empty and carries its own spacing, so a sale with number 0 or a blank key
  // still reads as a whole sentence: the number ends with a space, the key starts with one.
  const std::string numero = nsu > 0 ? "nº " + std::to_string(nsu) + " " : std::string();
  const std::string qual = trim(chave).empty() ? std::string() : " (chave " + trim(chave) + ")";
  const std::string onde = pedido ? "na tela de pagamento do pedido (\"Encerrar Atendimento\")"
                                  : std::string("(F5, \"Adicionar Pagamento\")");
  return "A NFC-e " + numero + "da venda " + std::to_string(venda) + qual +
         " foi enviada à SEFAZ e aguarda a resposta: até a SEFAZ dizer a situação dela, a venda fica como foi "
         "enviada (itens, quantidades, preços, desconto, acréscimo, taxa de serviço e pagamentos) e só é finalizada "
         "com essa NFC-e.\nPara acertá-la, finalize a venda de novo " +
         onde + ", que consulta a SEFAZ antes de tudo, ou consulte-a no Monitor de NFCe (\"Consultar NFCe\").";
}

// An item as both sides compare it: product, price in cents and quantity
// to the document's four decimals.
using ItemComparado = std::tuple<int, long long, long long>;

// Rounding to whole numbers lets the tuples be compared with plain equality, which doubles read
// from two sources would not allow. A price of 12.34 becomes 1234 and a quantity of 1.5 becomes
// 15000.
ItemComparado itemComparado(int produto, double preco, double qtd) {
  return {produto, std::llround(emCentavos(preco) * 100), std::llround(qtd * 10000)};
}

// Undoes the scaling of itemComparado for display, 15000 back to 1.5 and 1234 back to 12.34. An
// item without a name is shown by its product number.
std::string textoItem(const ItemComparado& i, const std::string& nome) {
  return FloatToStr(std::get<2>(i) / 10000.0) + " x " + (nome.empty() ? std::to_string(std::get<0>(i)) : nome) + " a " +
         FormatFloat("R$ #,##0.00", std::get<1>(i) / 100.0);
}

// What `de` holds that `em` does not, each named by textoItem.
std::vector<std::string> itensSobrando(std::vector<std::pair<ItemComparado, std::string>> de,
                                       std::vector<std::pair<ItemComparado, std::string>> em) {
  // Both lists are taken by value because `em` is used up during the search. Only the tuple
  // decides a match; the name serves the message alone.
  std::vector<std::string> sobra;
  for (const auto& [item, nome] : de) {
    const auto achado = std::find_if(em.begin(), em.end(), [&](const auto& e) { return e.first == item; });
    if (achado != em.end()) {
      // A matched line is removed so that it answers for one line only: two equal lines in `de`
      // against one in `em` leave one over.
      em.erase(achado);
    } else {
      sobra.push_back(textoItem(item, nome));
    }
  }
  return sobra;
}

// Payments as "kind:cents", sorted, to compare.
std::vector<std::pair<int, long long>> pagamentosComparados(std::vector<std::pair<int, long long>> p) {
  // Pairs sort by kind and then by cents, so the order in which payments were entered makes no
  // difference. Repeated payments are kept, not added up.
  std::sort(p.begin(), p.end());
  return p;
}

// An empty list is named too, since a document without payments can be set against a sale that has
// some.
std::string textoPagamentosComparados(const std::vector<std::pair<int, long long>>& p) {
  std::vector<std::string> partes;
  for (const auto& [especie, centavos] : p)
    partes.push_back(FormatFloat("R$ #,##0.00", centavos / 100.0) + " (" +
                     fiscal::FormaPagamentoToDescricao(static_cast<fiscal::TfscFormaPagamento>(especie)) + ")");
  return partes.empty() ? std::string("nenhum") : listaComE(partes);
}

}  // namespace

// Judges by this object's memory alone; an empty text means no refusal.
// recusaPorNFCeEnviadaNoBanco asks the same question of the stored row.
std::string TModelVenda::recusaPorNFCeEnviada() const {
  if (VEN_STATUS != "A" || !nfceAguardandoResposta()) return "";
  return textoSelada(VEN_ID, VEN_NFCE_NSU, VEN_NFCE_CHAVE, VEN_TIPO == TTipoVenda::CONSUMO);
}

// The throwing form of recusaPorNFCeEnviada, for a caller that must stop before it changes
// anything of the sale.
void TModelVenda::recusarSeNFCeEnviada() const {
  if (const std::string recusa = recusaPorNFCeEnviada(); !recusa.empty()) throw EVendaAguardandoSEFAZ(recusa);
}

std::string TModelVenda::recusaPorNFCeEnviadaNoBanco() const {
  // Read in the caller's transaction: another station's copy of the sale,
  // read before its document left, holds no such state in memory.
  const bool varejo = VEN_TIPO == TTipoVenda::VAREJO;
  // A retail sale is looked up by its own id, any other by its order, so the order's open sale is
  // found even when this object is not that row.
  const int chave = varejo ? VEN_ID : pedido();
  // Without an id or an order there is no row to look for, and so nothing to refuse.
  if (chave <= 0) return "";
  TResultORM r = consultarSQL(
      std::string("select first 1 VEN_ID, VEN_NFCE_NSU, VEN_NFCE_CHAVE from VENDAS where ") +
          (varejo ? "VEN_ID" : "VEN_CONSUMO") + " = :CHAVE and VEN_STATUS = 'A' and VEN_NFCE_STATUS = :AGUARDANDO",
      {{"CHAVE", TParamValue::inteiro(chave)}, {"AGUARDANDO", TParamValue::inteiro(kStatusNFCeAguardandoResposta)}});
  if (!r.qryReturn || r.qryReturn->isEmpty()) return "";
  TQuery& q = *r.qryReturn;
  // Number and key come from the row just read, because this object's copy may date from before
  // the document was sent.
  return textoSelada(q.fieldByName("VEN_ID").asInteger(), q.fieldByName("VEN_NFCE_NSU").asInteger(),
                     q.fieldByName("VEN_NFCE_CHAVE").asString(), !varejo);
}

// Looks for an open sale of this till that belongs to no order (null counts as 0) and whose
// document is awaiting or authorised. With several, the lowest id comes first; null means there is
// none.
std::unique_ptr<TModelVenda> TModelVenda::vendaPresaADocumento(int nCX) {
  TResultORM r = consultarSQL(
      "select VEN_ID from VENDAS where VEN_CAIXA = :CX and VEN_STATUS = 'A' and coalesce(VEN_CONSUMO, 0) = 0 and "
      "(VEN_NFCE_STATUS = :AGUARDANDO or " +
          nfceAutorizadaSQL() + ") order by VEN_ID",
      {{"CX", TParamValue::inteiro(nCX)}, {"AGUARDANDO", TParamValue::inteiro(kStatusNFCeAguardandoResposta)}});
  if (!r.qryReturn || r.qryReturn->isEmpty()) return nullptr;
  auto venda = std::make_unique<TModelVenda>(r.qryReturn->fieldByName("VEN_ID").asInteger());
  // The sale is loaded after the select, and its row may have been settled or finished in between,
  // so the same conditions are checked again on the loaded object.
  if (venda->VEN_STATUS != "A" || !(venda->nfceAguardandoResposta() || venda->nfceAutorizada())) return nullptr;
  // With its lines taken from the document, a resumed retail sale is later compared with that same
  // document mainly on total and payments.
  venda->tomarItensDoDocumento();
  return venda;
}

// Fills only an empty retail list, so lines already held are neither replaced nor doubled by a
// second call.
void TModelVenda::tomarItensDoDocumento() {
  if (VEN_TIPO != TTipoVenda::VAREJO || !LISTA_PRODUTOS.empty()) return;
  for (const TItemNFCeGuardada& i : novoControllerOrva()->documentoDaNFCeGuardada(VEN_NFCE_CHAVE).itens) {
    TItemVendaVarejo item;
    item.ITE_PROD_FK = i.produto;
    item.ITE_PROD_NOME = utf8Left(i.nome, 50);
    item.ITE_VEN_QTD = i.qtd;
    item.ITE_VEN_PRECO = i.preco;
    LISTA_PRODUTOS.push_back(std::move(item));
  }
}

std::string textoVendaPresaRetomada(const TModelVenda& venda) {
  const std::string pagos = venda.LISTA_FORMAS_PGTO.empty()
                                ? std::string()
                                : " e os pagamentos recebidos (" + textoPagamentos(venda.LISTA_FORMAS_PGTO) + ")";
  // The awaiting state is tested first: the document is compared with the sale only once it is
  // authorised.
  if (venda.nfceAguardandoResposta())
    return "A venda " + std::to_string(venda.VEN_ID) + " continua aberta, com os itens" + pagos + ".\n" +
           venda.recusaPorNFCeEnviada();
  // A difference replaces the invitation to finish the sale.
  if (const std::string diferenca = venda.diferencaDoDocumento(); !diferenca.empty()) return diferenca;
  return "A " + nomeDaNFCe(venda) + " está autorizada pela SEFAZ e a venda " + std::to_string(venda.VEN_ID) +
         " continua aberta, com os itens" + pagos + ": finalize-a (F5).";
}

std::string textoVendaPresaDeixada(const TModelVenda& venda) {
  // Expects a sale in one of the two states vendaPresaADocumento returns: whatever is not awaiting
  // is described as authorised.
  const std::string estado = venda.nfceAguardandoResposta() ? "foi enviada à SEFAZ e aguarda a resposta"
                                                            : std::string("está autorizada pela SEFAZ");
  return "A venda " + std::to_string(venda.VEN_ID) +
         " fica aberta, com os itens e os pagamentos recebidos, porque a "
         "NFC-e nº " +
         std::to_string(venda.VEN_NFCE_NSU) + " dela " + estado +
         ": ela volta quando a Venda Varejo for aberta de novo neste caixa. Sair?";
}

// Only builds the text and changes nothing; a caller that gets a non-empty one must not finish the
// sale.
std::string TModelVenda::diferencaDoDocumento() const {
  const TDocumentoNFCeGuardado documento = novoControllerOrva()->documentoDaNFCeGuardada(VEN_NFCE_CHAVE);
  // An empty result therefore also covers the case of no stored document to compare with.
  if (!documento.encontrado) return "";
  // What the finish stores: the retail lines it holds, or the order's items
  // as the database holds them now (the order closes with those).
  std::vector<std::pair<ItemComparado, std::string>> naVenda, noDocumento;
  if (VEN_TIPO == TTipoVenda::VAREJO) {
    for (const TItemVendaVarejo& i : LISTA_PRODUTOS)
      naVenda.emplace_back(itemComparado(i.ITE_PROD_FK, i.ITE_VEN_PRECO, i.ITE_VEN_QTD), i.ITE_PROD_NOME);
  } else if (pedido() > 0) {
    for (const auto& i : TModelConsumo::getObjectListaItensConsumo(pedido()))
      naVenda.emplace_back(itemComparado(i->ITE_PROD_FK, i->ITE_CON_PRECO, i->ITE_CON_QTD), i->ITE_PROD_NOME);
  }
  for (const TItemNFCeGuardada& i : documento.itens)
    noDocumento.emplace_back(itemComparado(i.produto, i.preco, i.qtd), i.nome);
  std::vector<std::string> diferencas;
  if (emCentavos(documento.total) != emCentavos(VEN_TOTAL))
    diferencas.push_back("o total da NFC-e é " + FormatFloat("R$ #,##0.00", documento.total) + " e o da venda, " +
                         FormatFloat("R$ #,##0.00", VEN_TOTAL));
  // Compared in both directions, since one pass sees only what its first list has extra. The same
  // product at 5.00 in the document and 4.50 in the sale is named on both sides.
  if (const auto so = itensSobrando(noDocumento, naVenda); !so.empty())
    diferencas.push_back("só a NFC-e tem " + listaComE(so));
  if (const auto so = itensSobrando(naVenda, noDocumento); !so.empty())
    diferencas.push_back("só a venda tem " + listaComE(so));
  std::vector<std::pair<int, long long>> pagosNoDocumento, pagosNaVenda;
  for (const TPagamentoNFCeGuardada& p : documento.pagamentos)
    pagosNoDocumento.emplace_back(p.especie, std::llround(emCentavos(p.valor) * 100));
  // The payment form's NFC-e kind is used, as the document records that kind, so two forms sharing
  // a kind compare as equal.
  for (const TFormaPagto& p : LISTA_FORMAS_PGTO)
    pagosNaVenda.emplace_back(p.forma.PGTO_ESPECIE_NFCE, std::llround(emCentavos(p.valor) * 100));
  // Sorted on both sides, the lists must then match entry by entry: two payments of 10.00 differ
  // from a single one of 20.00 of the same kind.
  pagosNoDocumento = pagamentosComparados(pagosNoDocumento);
  pagosNaVenda = pagamentosComparados(pagosNaVenda);
  // A sale that holds no payment line has none a closing counts to set
  // against the document's.
  if (!pagosNaVenda.empty() && pagosNoDocumento != pagosNaVenda)
    diferencas.push_back("os pagamentos da NFC-e são " + textoPagamentosComparados(pagosNoDocumento) +
                         ", e os recebidos na venda, " + textoPagamentosComparados(pagosNaVenda));
  if (diferencas.empty()) return "";
  return "A " + nomeDaNFCe(*this) +
         " está autorizada pela SEFAZ, mas não confere com a venda: " + listaComE(diferencas) +
         ".\nA venda não foi finalizada com ela: fica aberta, com a autorização e os pagamentos recebidos. Confira "
         "com o cliente o que ele levou e pagou: para desfazer, cancele a venda (F6), que cancela essa NFC-e na "
         "SEFAZ e devolve os pagamentos, e registre a venda de novo.";
}

}  // namespace talvora::sales
