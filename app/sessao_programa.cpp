/*
 * Forwards the start-up's calls to the session controller, a single shared instance, and to the
 * database assistant, which is wrapped in an adapter so that callers see only iAssistenteDB.
 */
#include "app/sessao_programa.h"

#include "app/controller_assistente_db.h"
#include "registry/controller_brivel.h"
#include "registry/model_usuario.h"

namespace talvora::app {

void criarSessaoPrograma() { TControllerBrivel::GetInstance(); }

// The number is read only after isCaixa confirms a cash register; any other computer gives an
// empty optional, not a 0 that could pass for a number.
std::optional<int> numeroCaixaPrograma() {
  const TControllerBrivel& sessao = TControllerBrivel::GetInstance();
  if (!sessao.isCaixa()) return std::nullopt;
  return sessao.getNumeroCaixa();
}

void definirUsuarioSessao(int usuId) {
  TControllerBrivel::GetInstance().setUsuario(std::make_shared<TModelUsuario>(usuId));
}

namespace {

// Each adapter owns its own assistant, so the progress callback and counters last as long as the
// object the caller holds.
class AssistentePrograma : public iAssistenteDB {
 public:
  void setProgresso(std::function<void(const std::string&)> progresso) override {
    assistente_.OnExecute(std::move(progresso));
  }
  int getTotalDeModels() const override { return assistente_.getTotalDeModels(); }
  int getIndexProgress() const override { return assistente_.getIndexProgress(); }
  bool analisaBanco(bool corrigir) override { return assistente_.analisaBanco(corrigir); }
  void criarDB(const std::string& arquivo) override { assistente_.criarDB(arquivo); }
  void popularBancoVazio() override { assistente_.popularBancoVazio(); }

 private:
  TControllerAssistenteDB assistente_;
};

}  // namespace

std::unique_ptr<iAssistenteDB> novoAssistentePrograma() { return std::make_unique<AssistentePrograma>(); }

}  // namespace talvora::app
