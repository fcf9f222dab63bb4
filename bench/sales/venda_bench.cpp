// Finishes 50-line retail sales through TModelVenda::finalizarVenda (the row,
// the lines with their stock exits, the products' date of last sale, one
// transaction) beside a plain loop that writes the same rows with statements
// prepared once on the same connection, in one transaction per sale. Both run
// on a database the assistant built, without forced writes. Prints both times
// per sale and their ratio. Usage: venda_bench [sales] (default 40).
// Target: at most 1.5.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/bench_comum.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "persistence/sql_comando.h"
#include "platform/datetime.h"
#include "sales/model_venda.h"

using namespace talvora;

namespace {

constexpr int kLinhas = 50;
constexpr int kCaixa = 1;

// A retail sale of 50 lines, stored as "A" before payment as the payment screen does.
std::unique_ptr<sales::TModelVenda> vendaGuardada() {
  auto v = sales::TModelVenda::abrirVenda(sales::TTipoVenda::VAREJO, kCaixa);
  for (int i = 0; i < kLinhas; ++i) v->venderItemVarejo(1 + i, "PRODUTO " + std::to_string(1 + i), 1 + i % 3, 9.9);
  if (!v->preFinalizaVenda(kCaixa)) throw std::runtime_error("preFinalizaVenda failed");
  return v;
}

// The plain side: the same rows through the connection's prepared statements.
class Plano {
 public:
  Plano() : conn_(*persistence::TDaoFiredac::getInstancia().getFDConnection()) {}

  void finalizar(const sales::TModelVenda& v) {
    persistence::TDaoFiredac& dao = persistence::TDaoFiredac::getInstancia();
    dao.emTransacao([&] {
      rodar(venda_, {persistence::TParamValue::inteiro(v.VEN_ID)});
      for (const auto& item : v.LISTA_PRODUTOS) {
        rodar(item_,
              {persistence::TParamValue::inteiro(v.VEN_ID), persistence::TParamValue::inteiro(item.ITE_PROD_FK),
               persistence::TParamValue::texto(item.ITE_PROD_NOME), persistence::TParamValue::real(item.ITE_VEN_QTD),
               persistence::TParamValue::real(item.ITE_VEN_PRECO)});
        rodar(produto_, {persistence::TParamValue::data(hoje_), persistence::TParamValue::inteiro(item.ITE_PROD_FK)});
      }
    });
  }

 private:
  void rodar(const persistence::TSqlComando& c, std::vector<persistence::TParamValue> valores) {
    conn_.executar(c.textoExecutavel(), valores);
  }
  static persistence::TSqlComando comando(const char* sql) {
    auto c = persistence::TSqlComando::deTexto(sql);
    return c;
  }

  persistence::SqlConnection& conn_;
  const TDateTime hoje_ = Date();
  const persistence::TSqlComando venda_ = comando("update VENDAS set VEN_STATUS = 'F' where VEN_ID = :ID");
  const persistence::TSqlComando item_ = comando(
      "insert into ITEM_VENDA (ITE_VEN_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_VEN_QTD, ITE_VEN_PRECO, ITE_VEN_STATUS) "
      "values (:FK, :PROD, :NOME, :QTD, :PRECO, 0)");
  const persistence::TSqlComando produto_ =
      comando("update PRODUTO set PROD_DT_ULT_VENDA = :DIA where PROD_ID = :PROD");
};

}  // namespace

int main(int argc, char** argv) {
  const int vendas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const auto dir = bench::pastaDoBench("venda_bench");
  int rc = 0;
  try {
    bench::criarBancoDoBenchSemEscritaForcada(dir);
    persistence::executarSQL(
        "execute block as declare i integer = 1; begin while (i <= " + std::to_string(kLinhas) +
        ") do begin insert into PRODUTO (PROD_ID, PROD_NOME, PROD_PRECO, PROD_STATUS, PROD_COMPLEMENTO, "
        "PROD_INGREDIENTE) values (:i, 'PRODUTO ' || :i, 9.9, 1, 'N', 'N'); i = i + 1; end end");
    persistence::executarSQL("insert into CONTROLE_CAIXA (CONT_STATUS) values ('A')");

    // One warm-up round each, so that both sides start with their statements prepared.
    vendaGuardada()->finalizarVenda();
    Plano plano;
    plano.finalizar(*vendaGuardada());

    double nosso = 0;
    double simples = 0;
    for (int i = 0; i < vendas; ++i) {
      auto a = vendaGuardada();
      nosso += bench::milissegundos([&] {
        if (!a->finalizarVenda()) throw std::runtime_error("finalizarVenda failed");
      });
      auto b = vendaGuardada();
      simples += bench::milissegundos([&] { plano.finalizar(*b); });
    }
    const int esperadas = (vendas + 1) * 2 * kLinhas;
    if (std::stoi(persistence::consultarSQL("select count(*) from ITEM_VENDA").qryReturn->field(0).asString()) !=
        esperadas)
      throw std::runtime_error("the lines written are not the lines sold");
    std::printf(
        "finishing a %d-line retail sale: TModelVenda %.2f ms, plain prepared statements %.2f ms; ratio %.2f "
        "(target <= 1.5)\n",
        kLinhas, nosso / vendas, simples / vendas, nosso / simples);
    persistence::fecharConexao();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "venda_bench: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
