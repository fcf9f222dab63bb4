// Stock movements: a product's stock is the sum of its movements' quantities.
// Most rows come from the database's triggers on sale and order items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "persistence/tabela.h"

namespace talvora::sales {

// The kind of a manual movement; the ordinal is what TIPO_MOVIM stores.
enum class TTypeMovimentacao { tEntradaCompra, tEntradaCancelamentoVenda, tSaidaVenda };

// "(+) Compra", "(+) Devolução de Venda", "(-) Saida".
std::string textoMovimentacao(TTypeMovimentacao tipo);
int ordinalMovimentacao(TTypeMovimentacao tipo);
// Out of range: raises std::out_of_range.
TTypeMovimentacao movimentacaoDoOrdinal(int ordinal);
bool isEntrada(TTypeMovimentacao tipo);
// The three texts in order, as a choice box lists them.
std::vector<std::string> textosMovimentacao();

// One manual movement waiting for confirmation; the quantity as typed.
struct TRecMovEstoque {
  int Produto = 0;
  std::string descricaoProduto;
  double QtdMovimentada = 0;
  TTypeMovimentacao TipoMov = TTypeMovimentacao::tEntradaCompra;
  std::string observacao;
};

class TModelMovimentacaoEstoque : public persistence::TTabela {
 public:
  int ID = 0;
  int PRODUTO = 0;
  persistence::TDate DATA;
  double QTD_MOV = 0;  // positive entries, negative exits
  int TIPO_MOVIM = 0;  // 0 purchase, 1 return of a sale, 2 exit
  std::string NOME_TIPO;
  std::string MOTIVO;
  int FUNCIONARIO = 0;

  TModelMovimentacaoEstoque() = default;
  // The movement of a pending record, dated today: exits go in negative.
  static std::unique_ptr<TModelMovimentacaoEstoque> New(const TRecMovEstoque& pendente);
  static const persistence::TClassTabela& Classe();
  const persistence::TClassTabela& classe() const override { return Classe(); }
};

}  // namespace talvora::sales
