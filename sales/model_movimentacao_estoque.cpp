#include "sales/model_movimentacao_estoque.h"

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

}  // namespace talvora::sales
