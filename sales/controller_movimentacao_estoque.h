// The stock adjustment: manual purchases, returns and removals collected in a
// pending list and written together when the user confirms.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sales/model_movimentacao_estoque.h"

namespace talvora::sales {

using TListaMovimentacao = std::vector<std::unique_ptr<TRecMovEstoque>>;
// Receives the pending list whenever it changes.
using TEventListMovimentacao = std::function<void(const TListaMovimentacao&)>;

// Each operation answers the controller itself, so calls chain.
class iControllerMovimentacaoEstoque {
 public:
  virtual ~iControllerMovimentacaoEstoque() = default;
  // A quantity of 0 or less is refused with "Quantidade inválida!".
  virtual iControllerMovimentacaoEstoque& adicionarEstoque(std::unique_ptr<TRecMovEstoque> value) = 0;
  virtual iControllerMovimentacaoEstoque& removerEstoque() = 0;
  // Writes every pending movement and the products' purchase dates at once:
  // a failure stores nothing, keeps the list and raises the database's error;
  // the list empties only after the commit.
  virtual iControllerMovimentacaoEstoque& salvarMovimentacaoEstoque(int CodigoUSER, const std::string& Motivo) = 0;
  virtual iControllerMovimentacaoEstoque& getEventListMovimentacao(TEventListMovimentacao Value) = 0;
  virtual const TListaMovimentacao& pendentes() const = 0;
};

class TControllerMovimentacaoEstoque final : public iControllerMovimentacaoEstoque {
 public:
  static std::shared_ptr<iControllerMovimentacaoEstoque> New();

  iControllerMovimentacaoEstoque& adicionarEstoque(std::unique_ptr<TRecMovEstoque> value) override;
  iControllerMovimentacaoEstoque& removerEstoque() override { return *this; }
  iControllerMovimentacaoEstoque& salvarMovimentacaoEstoque(int CodigoUSER, const std::string& Motivo) override;
  iControllerMovimentacaoEstoque& getEventListMovimentacao(TEventListMovimentacao Value) override;
  const TListaMovimentacao& pendentes() const override { return FLista; }

 private:
  void avisarLista() const;

  TListaMovimentacao FLista;
  TEventListMovimentacao FEvento;
};

}  // namespace talvora::sales
