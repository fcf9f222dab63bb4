/*
 * Builds stock movement rows from pending manual records, and converts a movement's kind between
 * enumerator, stored ordinal and displayed text. The order of the enumerators ties these together:
 * it gives the stored number and the position in the list of texts, so reordering them would
 * change the meaning of rows already stored.
 */
#include "sales/model_movimentacao_estoque.h"

#include <stdexcept>

#include "platform/datetime.h"

namespace talvora::sales {

using namespace persistence;

const TClassTabela& TModelMovimentacaoEstoque::Classe() {
  using M = TModelMovimentacaoEstoque;
  static const TClassTabela c = TDescricao<M>("MOVIMENTACAO_ESTOQUE")
                                    .chave("ID", &M::ID, IsSearch, {"ID"})
                                    .coluna("PRODUTO", &M::PRODUTO)
                                    .coluna("DATA", &M::DATA)
                                    .coluna("QTD_MOV", &M::QTD_MOV)
                                    .coluna("TIPO_MOVIM", &M::TIPO_MOVIM)
                                    .coluna("NOME_TIPO", &M::NOME_TIPO, {}, {"", 50})
                                    .coluna("MOTIVO", &M::MOTIVO, {}, {"", 50})
                                    .coluna("FUNCIONARIO", &M::FUNCIONARIO);
  return c;
}

std::string textoMovimentacao(TTypeMovimentacao tipo) {
  switch (tipo) {
    case TTypeMovimentacao::tEntradaCompra:
      return "(+) Compra";
    case TTypeMovimentacao::tEntradaCancelamentoVenda:
      return "(+) Devolução de Venda";
    case TTypeMovimentacao::tSaidaVenda:
      break;
  }
  // Exits arrive here through the break, as would a value that matches no enumerator.
  return "(-) Saida";
}

int ordinalMovimentacao(TTypeMovimentacao tipo) { return static_cast<int>(tipo); }

TTypeMovimentacao movimentacaoDoOrdinal(int ordinal) {
  // Checked before the cast, which would accept other numbers unnoticed. The 2 is the ordinal of
  // tSaidaVenda, the last kind, and has to grow with the enumeration.
  if (ordinal < 0 || ordinal > 2) throw std::out_of_range("Tipo de movimentação inválido: " + std::to_string(ordinal));
  return static_cast<TTypeMovimentacao>(ordinal);
}

// Whatever is not tSaidaVenda counts as an entry, so another kind of exit has to be added here to
// be stored as negative.
bool isEntrada(TTypeMovimentacao tipo) { return tipo != TTypeMovimentacao::tSaidaVenda; }

std::vector<std::string> textosMovimentacao() {
  return {textoMovimentacao(TTypeMovimentacao::tEntradaCompra),
          textoMovimentacao(TTypeMovimentacao::tEntradaCancelamentoVenda),
          textoMovimentacao(TTypeMovimentacao::tSaidaVenda)};
}

std::unique_ptr<TModelMovimentacaoEstoque> TModelMovimentacaoEstoque::New(const TRecMovEstoque& pendente) {
  auto m = std::make_unique<TModelMovimentacaoEstoque>();
  m->PRODUTO = pendente.Produto;
  m->TIPO_MOVIM = ordinalMovimentacao(pendente.TipoMov);
  m->NOME_TIPO = textoMovimentacao(pendente.TipoMov);
  // The sign carries the direction, because stock is the plain sum of the quantities: 5 typed is
  // stored as 5 for a purchase and as -5 for an exit.
  m->QTD_MOV = isEntrada(pendente.TipoMov) ? pendente.QtdMovimentada : pendente.QtdMovimentada * -1;
  m->DATA = Date();
  return m;
}

}  // namespace talvora::sales
