// A failure at any write of a sale's finish, of an NFC-e answer that finishes
// it, or of its cancellation leaves the database as it was and the object as
// it was, and the same object then completes the work once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "sales/pausa_gravar_venda.h"
#include "tests/sales/venda_banco.h"

namespace talvora::sales::teste {
namespace {

constexpr int kFalhaNoCommit = -1;

// Makes write `falha` (or the commit, for kFalhaNoCommit) of the first
// transaction that reaches it raise; true when it was reached.
bool comFalha(int falha, const std::function<void()>& operacao) {
  bool atingida = false;
  TEscopoPausaVenda pausa([&](TPontoVenda ponto, int gravacao) {
    const bool alvo = falha == kFalhaNoCommit ? ponto == TPontoVenda::antesDoCommit
                                              : ponto == TPontoVenda::antesDeGravar && gravacao == falha;
    if (alvo && !atingida) {
      atingida = true;
      throw std::runtime_error("falha de teste");
    }
  });
  operacao();
  return atingida;
}

struct AlvoFalha {
  std::unique_ptr<TModelConsumo> pedido;
  std::unique_ptr<TModelVenda> venda;
};

struct CasoFalha {
  const char* nome;
  std::function<AlvoFalha()> preparar;
  // The operation that meets the failure, and what the same object does
  // next; each answers whether it reported success.
  std::function<bool(TModelVenda&)> falhar;
  std::function<bool(TModelVenda&)> concluir;
  const char* statusFinal;
  int movimentos;  // stock movements the completed operation writes
};

class VendaFalhas : public BancoVenda {
 protected:
  AlvoFalha varejoGuardado() {
    AlvoFalha a;
    a.venda = varejo();
    EXPECT_TRUE(a.venda->preFinalizaVenda(caixa_));
    pagar(*a.venda, 29.9);
    return a;
  }
  AlvoFalha restauranteGuardado(bool finalizado) {
    AlvoFalha a;
    a.pedido = pedidoSalvo(5);
    a.venda = restaurante(*a.pedido);
    EXPECT_TRUE(a.venda->preFinalizaVenda(caixa_));
    pagar(*a.venda, a.venda->VEN_TOTAL);
    if (finalizado) {
      EXPECT_TRUE(a.venda->finalizarVenda());
    }
    return a;
  }
};

TEST_F(VendaFalhas, CadaGravacaoQueFalhaNaoDeixaNadaEOMesmoObjetoConcluiUmaVez) {
  const auto finalizar = [](TModelVenda& v) { return v.finalizarVenda(); };
  const CasoFalha casos[] = {
      {"retail finish", [this] { return varejoGuardado(); }, finalizar, finalizar, "F", 2},
      {"restaurant finish", [this] { return restauranteGuardado(false); }, finalizar, finalizar, "F", 0},
      {"authorised retail answer", [this] { return varejoGuardado(); },
       [](TModelVenda& v) { return v.enviarNFCe(nullptr, TFormaEnvio::NORMAL, true); }, finalizar, "F", 2},
      {"offline answer", [this] { return varejoGuardado(); },
       [](TModelVenda& v) {
         v.enviarNFCeOFF(nullptr);
         return v.VEN_STATUS == "F";
       },
       finalizar, "F", 2},
      {"restaurant cancellation", [this] { return restauranteGuardado(true); },
       [](TModelVenda& v) {
         try {
           v.cancelarVenda(nullptr);
           return true;
         } catch (const std::runtime_error&) {
           return false;
         }
       },
       [](TModelVenda& v) {
         v.cancelarVenda(nullptr);
         return true;
       },
       "C", 2},
  };
  for (const auto& c : casos) {
    for (int falha = kFalhaNoCommit;; ++falha) {
      SCOPED_TRACE(std::string(c.nome) + ", failure at write " + std::to_string(falha));
      AlvoFalha alvo = c.preparar();
      TModelVenda& v = *alvo.venda;
      const std::string antes = estadoBanco();
      const std::string statusAntes = v.VEN_STATUS;
      const int idAntes = v.VEN_ID;
      bool ok = false;
      const bool atingida = comFalha(falha, [&] { ok = c.falhar(v); });
      EXPECT_EQ(ok, !atingida);
      if (!atingida) {
        // Past the last write: the operation went through untouched.
        EXPECT_EQ(v.VEN_STATUS, c.statusFinal);
        EXPECT_GT(falha, 0);
        break;
      }
      EXPECT_EQ(estadoBanco(), antes);
      EXPECT_EQ(v.VEN_STATUS, statusAntes);
      EXPECT_EQ(v.VEN_ID, idAntes);
      if (alvo.pedido) {
        EXPECT_EQ(alvo.pedido->CON_STATUS, statusAntes == "F" ? "F" : "A");
      }

      const int movimentosAntes = contar("MOVIMENTACAO_ESTOQUE");
      EXPECT_TRUE(c.concluir(v));
      EXPECT_TRUE(c.concluir(v));
      EXPECT_EQ(v.VEN_STATUS, c.statusFinal);
      EXPECT_EQ(coluna(v, "VEN_STATUS"), c.statusFinal);
      EXPECT_EQ(contar("MOVIMENTACAO_ESTOQUE"), movimentosAntes + c.movimentos);
      if (alvo.pedido) {
        EXPECT_EQ(alvo.pedido->CON_STATUS, c.statusFinal);
        EXPECT_EQ(valor("select CON_STATUS from CONSUMO where CON_ID = " + std::to_string(alvo.pedido->CON_ID)),
                  c.statusFinal);
      } else {
        EXPECT_EQ(contar("ITEM_VENDA where ITE_VEN_FK = " + std::to_string(v.VEN_ID)), 2);
      }
      // An answer that met the failure is kept in memory and stored with the finish.
      if (v.VEN_NFCE_AMBIENTE == 1) {
        EXPECT_NE(v.VEN_NFCE_STATUS, 0);
        EXPECT_EQ(coluna(v, "VEN_NFCE_STATUS"), std::to_string(v.VEN_NFCE_STATUS));
      }
      EXPECT_DOUBLE_EQ(v.getTotalPago(), v.VEN_TOTAL);
    }
  }
}

}  // namespace
}  // namespace talvora::sales::teste
