// A shop's fifth year against its first month: a busy shop (2,000 products,
// 300 retail sales a day of 3 items each, 1.3 payments a sale, a stock exit
// per item and a yearly entry per product, one cash session a day) on a
// database the assistant built, with its indexes. The "empty" database holds
// the registries, the last 30 days and today's open session of 300 sales; a
// copy of it then gets years of history before that month. Both are timed in
// turns (five rounds, the median of each figure), and the history's figures
// printed as ratios to the empty one's:
//   - the closing ("FECHAR CAIXA": the closing itself, the ticket's lines and
//     the report rendered to PDF), and what it counts alone (its payment
//     lines, open sales and sales paid before);
//   - a sale's first item (the scanned code's search with the product's
//     stock, the open-sale lookup of the station, the line), F5 (the sale
//     stored, the payment screen's methods and payments) and the finish (a
//     payment taken, the sale finished with its lines and stock exits);
//   - a table's order (a third of the sales close one): the tab opened at the
//     map and on the payment screen, and its finish;
//   - the month's sale list and the NFC-e monitor's month;
//   - the stock report (its dialog opened; the report rendered to PDF; its
//     query alone, also after the first year of history), and the list of
//     every product with its stock (the checkout's F7, the stock adjustment).
// The history is written in one statement per year run by the engine itself,
// one transaction each; as many of the years asked for as fit in the time
// given (the count built is printed). Its stock balance is then built as the
// repair builds the one of an older database (the time is printed). Usage: historico_bench [years]
// [seconds for the history] [folder to keep the databases and the PDFs in]
// (defaults 5, 60, none). Target: per-sale and per-order actions and the
// closing within 1.5x of the empty database; the stock report and the list of
// every product with its stock grow with the products, not the years.
#include <unistd.h>

#include <QApplication>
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
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/report/report_output.h"
#include "sales/consultas_estoque.h"
#include "sales/controller_consumo.h"
#include "sales/controller_vendas.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/model_venda.h"
#include "sales/saldo_estoque.h"
#include "sales/views/relatorios_estoque_caixa.h"

using namespace talvora;

namespace {

constexpr int kProdutos = 2000;
constexpr int kVendasPorDia = 300;
constexpr int kCaixa = 1;
constexpr int kDiasDoMes = 30;
constexpr int kDiasDoAno = 365;

std::string diaSql(TDateTime d) { return "'" + FormatDateTime("yyyy-mm-dd", d) + "'"; }

// The median of `vezes` single runs, in milliseconds.
double mediana(int vezes, const std::function<void()>& f) {
  std::vector<double> tempos;
  for (int i = 0; i < vezes; ++i) tempos.push_back(bench::milissegundos(f));
  return bench::distribuicao(tempos).mediana;
}

void executar(const std::string& sql) { persistence::executarSQL(sql); }

std::string valor(const std::string& sql) {
  const auto r = persistence::consultarSQL(sql);
  return r.qryReturn->isEmpty() ? "" : r.qryReturn->field(0).asString();
}

// The registries: a unit, a group, the station, three payment methods, the
// products and ten tables.
void cadastros() {
  executar("insert into UNIDADES (UNI_ID, UNI_NOME, UNI_SIGLA) values (1, 'UNIDADE', 'UN')");
  executar("execute block as declare i integer = 1; begin while (i <= 10) do begin insert into MESAS (MESA_ID, "
           "MESA_TIPO) values (:i, 'M'); i = i + 1; end end");
  executar("insert into GRUPOS (GRP_ID, GRP_NOME) values (1, 'MERCEARIA')");
  executar("update or insert into CAIXA (ID, NOMECX, SERIE, NSU) values (1, 'CAIXA 1', 1, 0) matching (ID)");
  executar("update or insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (1, 'DINHEIRO', 0) "
           "matching (PGTO_ID)");
  executar("update or insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (2, 'CARTAO CREDITO', "
           "3) matching (PGTO_ID)");
  executar("update or insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (3, 'PIX', 17) "
           "matching (PGTO_ID)");
  executar("execute block as declare i integer = 1; begin while (i <= " + std::to_string(kProdutos) +
           ") do begin insert into PRODUTO (PROD_ID, PROD_BARRAS, PROD_NOME, PROD_PRECO, PROD_CUSTO, PROD_STATUS, "
           "PROD_UNID_PK, PROD_GRUPO_PK, PROD_COMPLEMENTO, PROD_INGREDIENTE) values (:i, 7890000000000 + :i, "
           "'PRODUTO ' || :i, 9.9, 6.5, 1, 1, 1, 'N', 'N'); i = i + 1; end end");
}

// `dias` days of the shop from `inicio`, each a closed session of 300 sales,
// their items, stock exits and payments, in one statement; with `entrada`,
// first a stock entry of 400 for every product. A third of the sales close a
// table's order (its order row and items, paid by the order). The items'
// triggers, which would date their stock exits today, rest meanwhile: the
// statement writes each exit on its sale's day. So does the stock balance's,
// as in a database made before it: the repair builds it (balancoDoReparo).
void dias(TDateTime inicio, int dias, bool entrada) {
  const std::string p = std::to_string(kProdutos);
  executar("alter trigger ITEM_VENDA_AI0 inactive");
  executar("alter trigger ITEM_CONSUMO_AI0 inactive");
  executar(std::string("alter trigger ") + sales::kGatilhoSaldoEstoque + " inactive");
  if (entrada)
    executar("insert into MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) select PROD_ID, " +
             diaSql(inicio) + ", 400, 0 from PRODUTO");
  executar(
      "execute block as declare d integer = 0; declare s integer; declare v integer; declare k integer; "
      "declare p integer; declare dia date; declare sessao integer; declare st char(1); declare c integer; "
      "begin while (d < " +
      std::to_string(dias) + ") do begin dia = dateadd(d day to cast(" + diaSql(inicio) +
      " as date)); sessao = gen_id(GEN_CONTROLE_CAIXA, 1); "
      "insert into CONTROLE_CAIXA (CONT_ID, CONT_STATUS, CONT_VLOR_REFORCO, CONT_VLOR_SANGRIA, CONT_VLOR_BRUTO, "
      "CONT_VLOR_CANCELADO, CONT_VLOR_DESCONTO, CONT_VLOR_LIQUIDO, CONT_VLOR_DECLARADO, CONT_VLOR_DIFERENCA, "
      "CONT_VLOR_CALCULADO, CONT_DT_ABERTURA, CONT_HR_ABERTURA, CONT_DT_FECHAMENTO, CONT_HR_FECHAMENTO) values "
      "(:sessao, 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, :dia, '08:00', :dia, '22:00'); "
      "s = 0; while (s < " +
      std::to_string(kVendasPorDia) +
      ") do begin v = gen_id(GEN_VENDAS, 1); st = iif(mod(v, 50) = 0, 'C', 'F'); c = 0; "
      "if (mod(v, 3) = 0) then begin c = gen_id(GEN_CONSUMO, 1); "
      "insert into CONSUMO (CON_ID, CON_MESA_FK, CON_DATA_ABERT, CON_HORA_ABERT, CON_DATA_FECHA, CON_HORA_FECHA, "
      "CON_STATUS) values (:c, 1 + mod(:v, 10), :dia, '12:00', :dia, '13:00', iif(:st = 'C', 'C', 'F')); end "
      "insert into VENDAS (VEN_ID, VEN_CONSUMO, VEN_CAIXA, VEN_SUBTOTAL, VEN_DESC, VEN_ACRES, VEN_TOTAL, "
      "VEN_VALOR_NF, VEN_CONTROLE_CX, VEN_STATUS, VEN_NFCE_AMBIENTE, VEN_NFCE_STATUS, VEN_NFCE_CHAVE, "
      "VEN_NFCE_PROTOCOLO, VEN_NFCE_RECIBO, VEN_NFCE_NSU, VEN_DATA, VEN_HORA) values (:v, :c, 1 + mod(:v, 3), 29.7, "
      "0, 0, 29.7, 29.7, :sessao, :st, 1, 100, lpad(:v, 44, '3'), lpad(:v, 15, '1'), lpad(:v, 15, '2'), :v, :dia, "
      "dateadd(mod(:s, 720) minute to time '08:00')); "
      "k = 0; while (k < 3) do begin p = 1 + mod(v * 7 + k * 613, " +
      p +
      "); if (c > 0) then insert into ITEM_CONSUMO (ITE_CON_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_CON_QTD, "
      "ITE_CON_PRECO, ITE_CON_STATUS, ITE_TRANSF) values (:c, :p, 'PRODUTO ' || :p, 1, 9.9, 0, 'N'); "
      "else insert into ITEM_VENDA (ITE_VEN_FK, ITE_PROD_FK, ITE_PROD_NOME, ITE_VEN_QTD, ITE_VEN_PRECO, "
      "ITE_VEN_STATUS) values (:v, :p, 'PRODUTO ' || :p, 1, 9.9, 0); "
      "insert into MOVIMENTACAO_ESTOQUE (PRODUTO, DATA, QTD_MOV, TIPO_MOVIM) values (:p, :dia, -1, 1); k = k + 1; "
      "end "
      "insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, VEN_PG_CONTROLE_CX) "
      "values (:v, :c, iif(mod(:v, 3) = 0, 2, 1), iif(mod(:v, 10) < 3, 10, 29.7), :sessao); "
      "if (mod(v, 10) < 3) then insert into VENDAS_PGTOS (VEN_PG_VENDA, VEN_PG_CONSUMO, VEN_PG_FORMA, VEN_PG_VALOR, "
      "VEN_PG_CONTROLE_CX) values (:v, :c, 3, 19.7, :sessao); "
      "s = s + 1; end d = d + 1; end end");
  executar("alter trigger ITEM_VENDA_AI0 active");
  executar("alter trigger ITEM_CONSUMO_AI0 active");
  executar(std::string("alter trigger ") + sales::kGatilhoSaldoEstoque + " active");
}

// The stock balance as the repair ("Analisar banco de dados.") builds it from
// the movements; its last line and the time it took, in seconds.
double balancoDoReparo(std::string& ultimaLinha) {
  return bench::milissegundos([&] {
           sales::acertarSaldoEstoque([&](const std::string& t) { ultimaLinha = t; });
         }) /
         1000;
}

// The single runs of a sale's steps, in milliseconds.
struct Passos {
  std::vector<double> primeiroItem, estoqueDoItem, f5, finalizacao, aberturaPedido, finalizacaoPedido;
};

struct Tempos {
  double fechamento = 0, linhasFechamento = 0, primeiroItem = 0, estoqueDoItem = 0, f5 = 0, finalizacao = 0, lista = 0, monitor = 0,
         telaEstoque = 0, estoque = 0, consultaEstoque = 0, listaProdutos = 0, aberturaPedido = 0,
         finalizacaoPedido = 0;
};

// A retail sale at the station as the screens run it, timed in its three steps.
void umaVenda(Passos& t, int n) {
  std::unique_ptr<sales::TModelVenda> venda;
  const std::string barras = std::to_string(7890000000000LL + 1 + (n * 37) % kProdutos);
  t.primeiroItem.push_back(bench::milissegundos([&] {
    const auto produto = sales::pesquisarProdutos(1, barras).qryReturn;
    if (produto->isEmpty()) throw std::runtime_error("no product for " + barras);
    venda = sales::TModelVenda::abrirVenda(sales::TTipoVenda::VAREJO, kCaixa);
    venda->venderItemVarejo(produto->fieldByName("PROD_ID").asInteger(), produto->fieldByName("PROD_NOME").asString(),
                            1, produto->fieldByName("PROD_PRECO").asFloat());
  }));
  // Of the first item, the stock the scanned product's search sums.
  t.estoqueDoItem.push_back(
      bench::milissegundos([&] { sales::getEstoqueProduto(1 + (n * 37 + 1000) % kProdutos); }));
  for (int i = 1; i < 3; ++i) venda->venderItemVarejo(1 + (n * 11 + i) % kProdutos, "PRODUTO", 1, 9.9);
  t.f5.push_back(bench::milissegundos([&] {
    if (!venda->preFinalizaVenda(kCaixa)) throw std::runtime_error("preFinalizaVenda failed");
    sales::getFormasPorVendaVarejo(venda->VEN_ID);
    venda->limparListaPagamentos();
    venda->carregarPagamentos();
  }));
  t.finalizacao.push_back(bench::milissegundos([&] {
    sales::TModelVendasPagamento pagamento;
    pagamento.VEN_PG_VENDA = venda->VEN_ID;
    pagamento.VEN_PG_FORMA = 1;
    pagamento.VEN_PG_VALOR = venda->VEN_TOTAL;
    sales::TModelControleCaixa sessao;
    if (sessao.isCaixaAberto()) pagamento.VEN_PG_CONTROLE_CX = sessao.CONT_ID;
    if (!pagamento._insert()) throw std::runtime_error("payment not stored");
    sales::getFormasPorVendaVarejo(venda->VEN_ID);
    venda->carregarPagamentos();
    if (!venda->verificaPagamentos()) throw std::runtime_error("payments do not cover the sale");
    if (!venda->finalizarVenda()) throw std::runtime_error("finalizarVenda failed");
  }));
}

// A table's order as the order screen and the payment screen run it: the
// waiter's order saved (not timed), then timed the tab opened at the map (the
// map of the tables read with its items and totals, the order's open sale
// looked up, the order loaded,
// the sale totalled, the
// payment screen's methods and payments) and its finish (the sale stored, a
// payment taken, the payments and the order read again, the sale finished).
void umPedido(Passos& t, int n) {
  sales::TModelConsumo novo;
  novo.CON_MESA_FK = 1 + n % 10;
  novo.addItensConsumo(1 + (n * 53) % kProdutos, 2);
  novo.addItensConsumo(1 + (n * 53 + 700) % kProdutos, 1);
  if (!novo.saveConsumo()) throw std::runtime_error("order not saved");
  const int conId = novo.CON_ID;
  std::unique_ptr<sales::TModelVenda> venda;
  std::unique_ptr<sales::TModelConsumo> pedido;
  const sales::TControllerConsumo consultas;
  t.aberturaPedido.push_back(bench::milissegundos([&] {
    const auto mapa = sales::TModelConsumo::getMapaMesaConsumo(sales::TFetch::Todos).qryReturn;
    if (mapa->recordCount() < 10) throw std::runtime_error("the map lost tables");
    consultas.getItemConsumo(mapa);
    consultas.getTotalItemConsumo(mapa);
    venda = sales::TModelVenda::abrirVendaConsumo(conId, kCaixa);
    pedido = std::make_unique<sales::TModelConsumo>(conId);
    venda->CONSUMO = pedido.get();
    venda->totalizarVenda();
    consultas.getFormasPorVenda(conId);
    venda->carregarPagamentos();
  }));
  t.finalizacaoPedido.push_back(bench::milissegundos([&] {
    if (!venda->preFinalizaVenda(kCaixa)) throw std::runtime_error("the order's sale not stored");
    sales::TModelVendasPagamento pagamento;
    pagamento.VEN_PG_CONSUMO = conId;
    pagamento.VEN_PG_FORMA = 1;
    pagamento.VEN_PG_VALOR = venda->VEN_TOTAL;
    sales::TModelControleCaixa sessao;
    if (sessao.isCaixaAberto()) pagamento.VEN_PG_CONTROLE_CX = sessao.CONT_ID;
    if (!pagamento._insert()) throw std::runtime_error("order payment not stored");
    consultas.getFormasPorVenda(conId);
    venda->carregarPagamentos();
    if (!venda->recarregarItensDoPedido().empty()) throw std::runtime_error("the order changed");
    if (!venda->verificaPagamentos()) throw std::runtime_error("payments do not cover the order");
    if (!venda->finalizarVenda()) throw std::runtime_error("the order's sale not finished");
  }));
}

// Where the reports go: a PDF file named for the report and the database.
std::filesystem::path& pdfDoRelatorio() {
  static std::filesystem::path p;
  return p;
}

// One round over the connected database: `vendas` sales (the products scanned
// differ from round to round, the same in both databases), the lists, the
// closing and the stock report.
Tempos medir(const std::filesystem::path& dir, const std::string& banco, int vendas, int rodada) {
  Tempos t;
  sales::setSaidaRelatorios([] { return std::make_unique<report::PdfOutput>(pdfDoRelatorio()); });
  Passos passos;
  umaVenda(passos, 0);  // statements prepared
  passos = {};
  for (int i = 1; i <= vendas; ++i) umaVenda(passos, rodada * vendas + i);
  t.primeiroItem = bench::distribuicao(passos.primeiroItem).mediana;
  t.estoqueDoItem = bench::distribuicao(passos.estoqueDoItem).mediana;
  t.f5 = bench::distribuicao(passos.f5).mediana;
  t.finalizacao = bench::distribuicao(passos.finalizacao).mediana;
  for (int i = 1; i <= vendas / 2; ++i) umPedido(passos, rodada * vendas + i);
  t.aberturaPedido = bench::distribuicao(passos.aberturaPedido).mediana;
  t.finalizacaoPedido = bench::distribuicao(passos.finalizacaoPedido).mediana;

  const TDateTime hoje = Date();
  const sales::TPeriodo mes{hoje - kDiasDoMes, hoje};
  const sales::TControllerVendas vendasDoPeriodo;
  size_t linhas = 0;
  t.lista = mediana(3, [&] { linhas += vendasDoPeriodo.getListaVendas(mes).qryReturn->recordCount(); });
  t.monitor = mediana(3, [&] {
    linhas += vendasDoPeriodo.getListaNFCe(mes, sales::TFiltroNFCE::AUTORIZADAS).qryReturn->recordCount();
  });
  if (linhas == 0) throw std::runtime_error("the month's lists are empty");

  pdfDoRelatorio() = dir / ("fechamento_" + banco + ".pdf");
  t.fechamento = mediana(3, [&] {
    sales::TModelControleCaixa cx;
    if (!cx.isCaixaAberto()) throw std::runtime_error("no open session");
    const int id = cx.CONT_ID;
    if (!cx.fecharCaixa(1000)) throw std::runtime_error("closing failed");
    sales::TModelControleCaixa(id).formasDoFechamento();  // the ticket's lines
    sales::TPrinterFechamentoCXRelatorio().imprimirFechamentoCX(id);
    // Open again for the next round as it was (not timed: a few microseconds).
    executar("update CONTROLE_CAIXA set CONT_STATUS = 'A', CONT_VLOR_CANCELADO = 0 where CONT_ID = " +
             std::to_string(id));
  });
  // Of the closing, what it counts alone: the session's payments and sales
  // read through the session, each sale and order by its key.
  t.linhasFechamento = mediana(5, [&] {
    sales::TModelControleCaixa cx;
    if (!cx.isCaixaAberto()) throw std::runtime_error("no open session");
    if (sales::TModelControleCaixa().getResumoFechamento(cx.CONT_ID).formas.empty())
      throw std::runtime_error("the closing counts no payment");
  });
  pdfDoRelatorio() = dir / ("estoque_" + banco + ".pdf");
  t.telaEstoque = mediana(3, [] { sales::TPrinterEstoque tela; });
  t.estoque = mediana(1, [] {
    sales::TPrinterEstoque tela;
    tela.exibirRelatorio();
  });
  t.consultaEstoque = mediana(1, [] {
    const auto r = sales::getRelatorioEstoque(2, false, false, false, 0, 0);
    if (r.qryReturn->recordCount() != kProdutos) throw std::runtime_error("the stock report lost products");
  });
  t.listaProdutos = mediana(1, [] {
    if (sales::pesquisarProdutos(0, "").qryReturn->recordCount() != kProdutos)
      throw std::runtime_error("the product list lost products");
  });
  return t;
}

// Each figure's median over the rounds.
Tempos medianas(const std::vector<Tempos>& rodadas) {
  Tempos m;
  for (double Tempos::*campo :
       {&Tempos::fechamento, &Tempos::linhasFechamento, &Tempos::primeiroItem, &Tempos::estoqueDoItem, &Tempos::f5, &Tempos::finalizacao,
        &Tempos::lista, &Tempos::monitor, &Tempos::telaEstoque, &Tempos::estoque, &Tempos::consultaEstoque,
        &Tempos::listaProdutos, &Tempos::aberturaPedido, &Tempos::finalizacaoPedido}) {
    std::vector<double> v;
    for (const Tempos& t : rodadas) v.push_back(t.*campo);
    m.*campo = bench::distribuicao(v).mediana;
  }
  return m;
}

// The settings file of the connection to `banco`, beside it.
std::filesystem::path conexaoDe(const std::filesystem::path& banco) {
  const auto ini = banco.parent_path() / ("conn_" + banco.stem().string() + ".ini");
  std::ofstream(ini) << "[Conexao]\nDriverID=FB\nServer=\nDatabase=" << banco.string()
                     << "\nUser_Name=SYSDBA\nPassword=masterkey\n";
  return ini;
}

}  // namespace

int main(int argc, char** argv) {
  const int anosPedidos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const double segundos = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 60;
  const std::filesystem::path guardar = argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::path();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qapp(argc, argv);
  const auto dir = guardar.empty() ? bench::pastaDoBench("historico_bench") : guardar;
  std::filesystem::create_directories(dir);
  int rc = 0;
  try {
    const auto ini = bench::criarBancoDoBenchSemEscritaForcada(dir);

    const TDateTime hoje = Date();
    cadastros();
    dias(hoje - kDiasDoMes, kDiasDoMes, true);
    dias(hoje, 1, false);
    executar("update CONTROLE_CAIXA set CONT_STATUS = 'A' where CONT_ID = (select max(CONT_ID) from CONTROLE_CAIXA)");
    std::string doReparo;
    balancoDoReparo(doReparo);
    // The month alone is kept as the "empty" database; the history goes into the other.
    persistence::fecharConexao();
    const auto bancoVazio = dir / "Vazio.fdb";
    std::filesystem::copy_file(dir / "Banco.fdb", bancoVazio);
    persistence::conectarBanco(ini);

    // Years of history before the month, the older ones last, as long as the time allows.
    int anos = 0;
    double gasto = 0, ultimoAno = 0;
    double estoqueUmAno = 0;
    while (anos < anosPedidos && (anos == 0 || gasto + ultimoAno <= segundos)) {
      ultimoAno = bench::milissegundos([&] { dias(hoje - kDiasDoMes - kDiasDoAno * (anos + 1), kDiasDoAno, true); }) / 1000;
      gasto += ultimoAno;
      ++anos;
      if (anos == 1) estoqueUmAno = mediana(3, [] { sales::getRelatorioEstoque(2, false, false, false, 0, 0); });
    }
    std::printf("history: %d of %d years built in %.1f s (%s sales, %s of them orders, %s items, %s payments, %s "
                "stock movements, %s cash sessions)\n",
                anos, anosPedidos, gasto, valor("select count(*) from VENDAS").c_str(),
                valor("select count(*) from CONSUMO").c_str(),
                valor("select (select count(*) from ITEM_VENDA) + count(*) from ITEM_CONSUMO").c_str(),
                valor("select count(*) from VENDAS_PGTOS").c_str(),
                valor("select count(*) from MOVIMENTACAO_ESTOQUE").c_str(),
                valor("select count(*) from CONTROLE_CAIXA").c_str());
    const double reparo = balancoDoReparo(doReparo);
    std::printf("the repair's stock balance from the movements of a database made before it: %.1f s (\"%s\")\n",
                reparo, doReparo.c_str());
    persistence::fecharConexao();

    // The two databases in turns, so that what else the machine does weighs on both alike.
    constexpr int kRodadas = 5;
    constexpr int kVendasMedidas = 30;
    const auto iniVazio = conexaoDe(bancoVazio);
    std::vector<Tempos> rodadasVazio, rodadasCheio;
    for (int r = 0; r < kRodadas; ++r) {
      persistence::conectarBanco(iniVazio);
      rodadasVazio.push_back(medir(dir, "vazio", kVendasMedidas, r));
      persistence::fecharConexao();
      persistence::conectarBanco(ini);
      rodadasCheio.push_back(medir(dir, "historico", kVendasMedidas, r));
      persistence::fecharConexao();
    }
    const Tempos semHistorico = medianas(rodadasVazio);
    const Tempos cheio = medianas(rodadasCheio);
    Tempos umAno;
    umAno.consultaEstoque = estoqueUmAno;

    const std::string rotulo = std::to_string(anos) + (anos == 1 ? " year" : " years");
    const auto linha = [&](const char* oque, double a, double b, const char* meta) {
      std::printf("  %-44s empty %8.2f ms  %s %8.2f ms  ratio %5.2f  (target %s)\n", oque, a, rotulo.c_str(), b,
                  b / a, meta);
    };
    std::printf("timings, the month at hand alone (\"empty\") against %s of history before it:\n", rotulo.c_str());
    linha("closing (closing, ticket lines, report PDF)", semHistorico.fechamento, cheio.fechamento, "<= 1.5");
    linha("  (what the closing counts, alone)", semHistorico.linhasFechamento, cheio.linhasFechamento, "-");
  linha("a sale's first item", semHistorico.primeiroItem, cheio.primeiroItem, "<= 1.5");
    linha("  (a product's stock sum alone)", semHistorico.estoqueDoItem, cheio.estoqueDoItem, "-");
    linha("F5 (sale stored, payment screen's lists)", semHistorico.f5, cheio.f5, "<= 1.5");
    linha("finish (payment taken, sale finished)", semHistorico.finalizacao, cheio.finalizacao, "<= 1.5");
    linha("a table's order opened (map, payment screen)", semHistorico.aberturaPedido, cheio.aberturaPedido,
          "<= 1.5");
    linha("a table's order finished", semHistorico.finalizacaoPedido, cheio.finalizacaoPedido, "<= 1.5");
    linha("the month's sale list", semHistorico.lista, cheio.lista, "<= 1.5");
    linha("the NFC-e monitor's month", semHistorico.monitor, cheio.monitor, "<= 1.5");
    linha("stock report's dialog opened", semHistorico.telaEstoque, cheio.telaEstoque, "<= 1.5");
    linha("stock report (query and PDF)", semHistorico.estoque, cheio.estoque, "grows with products");
    linha("stock report's query alone", semHistorico.consultaEstoque, cheio.consultaEstoque, "grows with products");
    linha("every product with its stock (F7, adjustment)", semHistorico.listaProdutos, cheio.listaProdutos,
          "grows with products");
    std::printf("  stock report's query after 1 year %.2f ms, after %s %.2f ms: %.2f ms more for each further year\n",
                umAno.consultaEstoque, rotulo.c_str(), cheio.consultaEstoque,
                anos > 1 ? (cheio.consultaEstoque - umAno.consultaEstoque) / (anos - 1) : 0.0);
    if (!guardar.empty()) std::printf("database and PDFs kept in %s\n", dir.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "historico_bench: %s\n", e.what());
    rc = 1;
  }
  sales::setSaidaRelatorios({});
  if (guardar.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return rc;
}
