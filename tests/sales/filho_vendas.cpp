// A station that sells until it is killed: the process that the crash trials
// of the sale stop with SIGKILL, either at a chosen write of a sale or a
// random moment into a commit. Retail and restaurant sales, paid in full,
// finished without or with an (always authorised) NFC-e.
//
//   sales_filho_vendas <connFirebird.ini> <station> <seed>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "persistence/facade.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_consumo.h"
#include "sales/model_venda.h"
#include "sales/pausa_gravar_venda.h"

// The process ends by SIGKILL or _Exit: nothing is left to check for leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace talvora;
using namespace talvora::sales;

class OrvaAutoriza : public TControllerOrva {
 public:
  bool createNFCe(TComponent*, TModelVenda&, TFormaEnvio) override { return true; }
  TRetornoSEFAZ& enviarNFCe(TModelVenda& v, TFormaEnvio, TRetornoSEFAZ& r) override {
    r = {1, std::to_string(v.VEN_ID), "1", "1", 100, "Autorizado o uso da NF-e", 0};
    return r;
  }
  TRetornoSEFAZ& enviarNFCeOFFline(TModelVenda&, TRetornoSEFAZ& r) override { return r; }
  bool consultarNFCe(TComponent*, TModelVenda&) override { return false; }
  bool cancelamentoNFCe(TComponent*, TModelVenda&) override { return false; }
};

void morrer() { raise(SIGKILL); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  if (!persistence::conectarBanco(argv[1])) return 2;
  const int caixa = std::atoi(argv[2]);
  std::mt19937 rng(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));

  const bool naGravacao = rng() % 2 == 0;
  const int gravacaoAlvo = static_cast<int>(rng() % 30);
  const int commitAlvo = static_cast<int>(rng() % 6);
  const auto atraso = std::chrono::microseconds(rng() % 4000);
  int gravacoes = 0;
  int commits = 0;
  TEscopoPausaVenda pausa([&](TPontoVenda ponto, int) {
    if (ponto == TPontoVenda::antesDeGravar) {
      if (naGravacao && gravacoes++ == gravacaoAlvo) morrer();
    } else if (!naGravacao && commits++ == commitAlvo) {
      std::thread([atraso] {
        std::this_thread::sleep_for(atraso);
        morrer();
      }).detach();
    }
  });
  SetFabricaControllerOrva([] { return std::make_unique<OrvaAutoriza>(); });

  for (int venda = 0; venda < 12; ++venda) {
    const bool restaurante = rng() % 3 == 0;
    const bool fiscal = rng() % 2 == 0;
    std::unique_ptr<TModelConsumo> pedido;
    std::unique_ptr<TModelVenda> v;
    if (restaurante) {
      TModelConsumo novo;
      novo.CON_MESA_FK = 1 + static_cast<int>(rng() % 10);
      novo.addItensConsumo(7 + static_cast<int>(rng() % 3), 1 + rng() % 3);
      novo.addItensConsumo(9, 1);
      if (!novo.saveConsumo()) return 3;
      pedido = std::make_unique<TModelConsumo>(novo.CON_ID);
      v = TModelVenda::abrirVenda(TTipoVenda::CONSUMO, caixa);
      v->CONSUMO = pedido.get();
    } else {
      v = TModelVenda::abrirVenda(TTipoVenda::VAREJO, caixa);
      const int linhas = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < linhas; ++i) {
        const int produto = 7 + static_cast<int>(rng() % 3);
        v->venderItemVarejo(produto, "PRODUTO " + std::to_string(produto), 1 + rng() % 4, 2.5 * produto);
      }
    }
    v->totalizarVenda();
    if (!v->preFinalizaVenda(caixa)) return 4;
    TModelVendasPagamento pagamento;
    pagamento.VEN_PG_FORMA = 91;
    pagamento.VEN_PG_VALOR = v->VEN_TOTAL;
    (restaurante ? pagamento.VEN_PG_CONSUMO : pagamento.VEN_PG_VENDA) = restaurante ? pedido->CON_ID : v->VEN_ID;
    if (!pagamento._insert()) return 5;
    if (!(fiscal ? v->enviarNFCe(nullptr, TFormaEnvio::NORMAL, false) : v->finalizarVenda())) return 6;
  }
  persistence::fecharConexao();
  std::_Exit(0);
}
