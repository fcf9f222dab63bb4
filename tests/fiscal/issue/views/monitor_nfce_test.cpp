// The NFC-e monitor on the complete-schema database, with a scripted fiscal
// integration in place of the tax authority: which rows each filter shows,
// which rows are sent again, and what the user is told.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QtTest/QTest>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fiscal/issue/views/view_monitor_nfce.h"
#include "tests/sales/venda_banco.h"
#include "ui/avisos_telas.h"

namespace talvora::fiscal::teste_monitor {
namespace {

using sales::teste::OrvaFalso;
using sales::teste::RoteiroOrva;

// The scripted integration, answering some sales with a refusal, one query with an error.
class OrvaMonitor : public OrvaFalso {
 public:
  OrvaMonitor(RoteiroOrva& r, const std::set<int>& recusadas, int erroConsulta)
      : OrvaFalso(r), recusadas_(recusadas), erroConsulta_(erroConsulta) {}
  sales::TRetornoSEFAZ& enviarNFCe(sales::TModelVenda& v, sales::TFormaEnvio forma,
                                   sales::TRetornoSEFAZ& ret) override {
    OrvaFalso::enviarNFCe(v, forma, ret);
    // A refusal, as the authority's: a status and no protocol.
    if (recusadas_.count(v.VEN_ID)) {
      ret.status = 539;
      ret.protocolo.clear();
    }
    return ret;
  }
  bool consultarNFCe(sales::TComponent* owner, sales::TModelVenda& v) override {
    if (v.VEN_ID == erroConsulta_) throw std::runtime_error("Falha de comunicação");
    return OrvaFalso::consultarNFCe(owner, v);
  }

 private:
  const std::set<int>& recusadas_;
  int erroConsulta_;
};

class Monitor : public sales::teste::BancoVenda {
 protected:
  void SetUp() override {
    BancoVenda::SetUp();
    sales::SetFabricaControllerOrva([this] {
      ++roteiro_.objetos;
      return std::make_unique<OrvaMonitor>(roteiro_, recusadas_, erroConsulta_);
    });
    auto& avisos = app::avisosTelas();
    anteriores_ = avisos;
    avisos.mensagem = [this](QWidget*, const QString& t) { dialogos_.push_back(t.toStdString()); };
    avisos.confirmacao = [this](QWidget*, const QString& t) {
      dialogos_.push_back("? " + t.toStdString());
      return resposta_;
    };
  }
  void TearDown() override {
    app::avisosTelas() = anteriores_;
    BancoVenda::TearDown();
  }

  // A finished sale of `diasAtras` days ago issued as NFC-e number `id` with `status` ("null": none).
  static void nota(int id, const std::string& status, int diasAtras = 0, int ambiente = 1) {
    executar(
        "insert into VENDAS (VEN_ID, VEN_CAIXA, VEN_CONSUMO, VEN_DATA, VEN_HORA, VEN_STATUS, VEN_SUBTOTAL, "
        "VEN_TOTAL, VEN_NFCE_AMBIENTE, VEN_NFCE_STATUS, VEN_NFCE_NSU, VEN_NFCE_CHAVE) values (" +
        std::to_string(id) + ", 1, 0, current_date - " + std::to_string(diasAtras) + ", '10:00:00', 'F', 10, 10, " +
        std::to_string(ambiente) + ", " + status + ", " + std::to_string(id) + ", '" + OrvaFalso::kChave + "')");
  }
  static std::string statusGravado(int id) {
    return valor("select coalesce(VEN_NFCE_STATUS, '') || ':' || VEN_NFCE_NSU from VENDAS where VEN_ID = " +
                 std::to_string(id));
  }
  static void clicar(TviewMonitorNFCe& tela, const char* botao) {
    QTest::mouseClick(tela.findChild<QPushButton*>(botao), Qt::LeftButton);
  }
  // Filters with the list position, from `diasAtras` days ago to today.
  static void filtrar(TviewMonitorNFCe& tela, int posicao, int diasAtras = 0) {
    tela.findChild<QDateEdit*>("dtInicial")->setDate(QDate::currentDate().addDays(-diasAtras));
    tela.findChild<QComboBox*>("cbStatus")->setCurrentIndex(posicao);
    clicar(tela, "btnFiltrar");
  }
  // The grid's sales, in its order.
  static std::vector<int> linhas(const TviewMonitorNFCe& tela) {
    auto* modelo = tela.grade()->model();
    int coluna = -1;
    for (int c = 0; c < modelo->columnCount(); ++c)
      if (modelo->headerData(c, Qt::Horizontal).toString() == "Sequencial") coluna = c;
    std::vector<int> ids;
    for (int r = 0; r < modelo->rowCount(); ++r) ids.push_back(modelo->index(r, coluna).data().toInt());
    return ids;
  }
  static void irParaLinha(TviewMonitorNFCe& tela, int id) {
    const auto ids = linhas(tela);
    for (size_t r = 0; r < ids.size(); ++r)
      if (ids[r] == id) tela.grade()->selectRow(static_cast<int>(r));
  }

  bool resposta_ = true;
  std::vector<std::string> dialogos_;
  std::set<int> recusadas_;
  int erroConsulta_ = 0;
  app::AvisosTelas anteriores_;
};

TEST_F(Monitor, FilterListsTheRangeByFiscalState) {
  nota(1, "100");
  nota(2, "150");
  nota(3, "101");
  nota(4, "135");
  nota(5, "155");
  nota(6, "711");
  nota(7, "0");
  nota(8, "539");
  nota(9, "null");
  nota(10, "711", 0, 0);  // not an NFC-e
  nota(11, "711", 2);     // two days ago

  TviewMonitorNFCe tela;
  EXPECT_EQ(tela.findChild<QDateEdit*>("dtInicial")->date(), QDate::currentDate());
  EXPECT_EQ(tela.findChild<QDateEdit*>("dtFinal")->date(), QDate::currentDate());
  EXPECT_EQ(tela.findChild<QComboBox*>("cbStatus")->currentText(), "Contingência");
  clicar(tela, "btnFiltrar");
  const auto hoje = linhas(tela);
  EXPECT_EQ(std::set<int>(hoje.begin(), hoje.end()), (std::set<int>{6, 7, 8}));

  struct Caso {
    int posicao;
    int diasAtras;
    std::set<int> esperado;
  } casos[] = {{1, 0, {3, 4, 5}}, {2, 0, {1, 2}}, {0, 2, {6, 7, 8, 11}}, {0, 1, {6, 7, 8}}};
  for (const auto& c : casos) {
    filtrar(tela, c.posicao, c.diasAtras);
    const auto ids = linhas(tela);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), c.esperado) << "position " << c.posicao << ", " << c.diasAtras;
  }
  // Newest first.
  filtrar(tela, 0, 2);
  EXPECT_EQ(linhas(tela).back(), 11);
  EXPECT_TRUE(dialogos_.empty());
}

// At the sizes the program supports the grid shows several rows, its column
// titles differ, and the window takes the screen's free area even where the
// window manager does not maximise a frameless window.
TEST_F(Monitor, GridShowsSeveralRowsWithDistinctTitles) {
  for (int id = 1; id <= 12; ++id) nota(id, "711");
  TviewMonitorNFCe tela;
  tela.show();
  QApplication::processEvents();
  EXPECT_EQ(tela.size(), tela.screen()->availableGeometry().size());
  // The smallest the layout allows is what a window manager that ignores the
  // wish to maximise may leave it.
  for (const QSize tamanho : {tela.minimumSizeHint(), QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    tela.setWindowState(Qt::WindowNoState);
    tela.resize(tamanho);
    QApplication::processEvents();
    filtrar(tela, 0);
    QApplication::processEvents();
    QTableView& grade = *tela.grade();
    const int ultima = grade.rowAt(grade.viewport()->height() - 1);
    const int visiveis = ultima < 0 ? grade.model()->rowCount() : ultima;
    EXPECT_GE(visiveis, 8) << tamanho.width() << "x" << tamanho.height();
    if (const char* pasta = std::getenv("TALVORA_GRAB_MONITOR"))
      tela.grab().save(QString("%1/monitor-%2x%3.png").arg(pasta).arg(tamanho.width()).arg(tamanho.height()));
  }
  std::set<QString> titulos;
  auto* modelo = tela.grade()->model();
  for (int c = 0; c < modelo->columnCount(); ++c)
    EXPECT_TRUE(titulos.insert(modelo->headerData(c, Qt::Horizontal).toString()).second)
        << modelo->headerData(c, Qt::Horizontal).toString().toStdString();
  EXPECT_TRUE(titulos.count("Total NF"));
}

TEST_F(Monitor, SendingOneRowAsksAndSendsOnlyWhatIsNotAuthorisedOrCancelled) {
  nota(1, "100");
  nota(2, "150");
  nota(3, "135");
  nota(4, "101");
  nota(6, "711");
  nota(7, "0");
  TviewMonitorNFCe tela;
  const std::string pergunta = "? Deseja transmitir a nota eletrônica?";

  // Authorised rows: the question, then nothing; cancelled ones: the
  // question, then the refusal, saying the sale is cancelled.
  const std::string nenhuma = "Nenhuma NFC-e selecionada: escolha na lista a NFC-e a transmitir.";
  for (auto [posicao, id] : {std::pair{2, 1}, {2, 2}, {1, 3}, {1, 4}}) {
    filtrar(tela, posicao);
    // Nothing is picked for the cashier: without a pick, nothing is sent.
    dialogos_.clear();
    clicar(tela, "btnEnviarNFCe");
    EXPECT_EQ(dialogos_, std::vector<std::string>{nenhuma}) << id;
    irParaLinha(tela, id);
    dialogos_.clear();
    clicar(tela, "btnEnviarNFCe");
    if (posicao == 2)
      EXPECT_EQ(dialogos_, std::vector<std::string>{pergunta}) << id;
    else
      EXPECT_EQ(dialogos_, (std::vector<std::string>{pergunta, "A venda " + std::to_string(id) +
                                                                   " está cancelada: a NFC-e dela não é emitida nem "
                                                                   "enviada."}))
          << id;
  }
  EXPECT_TRUE(roteiro_.chamadas.empty());
  EXPECT_EQ(statusGravado(3), "135:3");

  // An empty grid: nothing to send, and the cashier is told to pick one.
  tela.findChild<QDateEdit*>("dtInicial")->setDate(QDate::currentDate().addDays(5));
  tela.findChild<QDateEdit*>("dtFinal")->setDate(QDate::currentDate().addDays(5));
  clicar(tela, "btnFiltrar");
  ASSERT_TRUE(linhas(tela).empty());
  dialogos_.clear();
  clicar(tela, "btnEnviarNFCe");
  EXPECT_EQ(dialogos_, std::vector<std::string>{nenhuma});
  EXPECT_TRUE(roteiro_.chamadas.empty());
  tela.findChild<QDateEdit*>("dtFinal")->setDate(QDate::currentDate());

  // "NAO": nothing.
  filtrar(tela, 0);
  irParaLinha(tela, 6);
  resposta_ = false;
  dialogos_.clear();
  clicar(tela, "btnEnviarNFCe");
  EXPECT_EQ(dialogos_, std::vector<std::string>{pergunta});
  EXPECT_TRUE(roteiro_.chamadas.empty());

  // "SIM": sent as issued offline, with its own number; authorised.
  resposta_ = true;
  dialogos_.clear();
  clicar(tela, "btnEnviarNFCe");
  // The success names the NFC-e authorised.
  EXPECT_EQ(dialogos_, (std::vector<std::string>{pergunta, std::string("Cupom enviado com sucesso!\n") +
                                                               "NFC-e nº 6, série 1 (venda 6)\nChave: " +
                                                               OrvaFalso::kChave + "\nProtocolo: 12626000000000042"}));
  EXPECT_EQ(roteiro_.chamadas, (std::vector<std::string>{"create CONTINGENCIA", "enviar"}));
  EXPECT_EQ(statusGravado(6), "100:6");
  // The grid was read again: the authorised sale has left the pending list.
  EXPECT_EQ(linhas(tela), std::vector<int>{7});

  // Refused: the answer is stored and the user told.
  recusadas_ = {7};
  roteiro_.chamadas.clear();
  dialogos_.clear();
  clicar(tela, "btnEnviarNFCe");
  // The refusal names the sale, its number and the authority's answer.
  EXPECT_EQ(dialogos_, (std::vector<std::string>{
                           pergunta, "Erro ao enviar cupom!\nVenda 7, NFC-e nº 7: 539 - Autorizado o uso da NF-e"}));
  // Not issued offline (no 711, a key of normal emission or none): built as
  // a normal document, never declared a contingency one.
  EXPECT_EQ(roteiro_.chamadas, (std::vector<std::string>{"create NORMAL", "enviar"}));
  EXPECT_EQ(statusGravado(7), "539:7");
  EXPECT_EQ(linhas(tela), std::vector<int>{7});
}

TEST_F(Monitor, SendingAllCountsTheAuthorisedSends) {
  nota(1, "711");
  nota(2, "0");
  nota(3, "539");
  nota(4, "711");
  nota(5, "100");
  nota(6, "135");
  TviewMonitorNFCe tela;
  const std::string pergunta = "? Deseja transmitir todas as notas eletrônicas?";

  // Authorised and cancelled lists send nothing; the cancelled are named.
  for (int posicao : {1, 2}) {
    filtrar(tela, posicao);
    dialogos_.clear();
    clicar(tela, "btnEnviarTodasNFCe");
    EXPECT_EQ(dialogos_,
              (std::vector<std::string>{pergunta, posicao == 1 ? "Quantidade de cupons enviados: 0\nNão enviadas:\n"
                                                                 "Venda 6, NFC-e nº 6: venda cancelada."
                                                               : "Quantidade de cupons enviados: 0\nNão enviadas:\n"
                                                                 "Venda 5, NFC-e nº 5: já autorizada."}))
        << posicao;
  }
  EXPECT_TRUE(roteiro_.chamadas.empty());

  filtrar(tela, 0);
  resposta_ = false;
  dialogos_.clear();
  clicar(tela, "btnEnviarTodasNFCe");
  EXPECT_EQ(dialogos_, std::vector<std::string>{pergunta});
  EXPECT_TRUE(roteiro_.chamadas.empty());

  // One refused, one failing with an exception: two of four count.
  resposta_ = true;
  recusadas_ = {3};
  roteiro_.erroEnvio.clear();
  dialogos_.clear();
  {
    // Sale 2's send ends in an exception, which the sale stores.
    class OrvaErro : public OrvaMonitor {
     public:
      using OrvaMonitor::OrvaMonitor;
      sales::TRetornoSEFAZ& enviarNFCe(sales::TModelVenda& v, sales::TFormaEnvio f,
                                       sales::TRetornoSEFAZ& ret) override {
        OrvaMonitor::enviarNFCe(v, f, ret);
        if (v.VEN_ID == 2) throw std::runtime_error("Tempo esgotado");
        return ret;
      }
    };
    auto anterior = sales::SetFabricaControllerOrva(
        [this] { return std::make_unique<OrvaErro>(roteiro_, recusadas_, erroConsulta_); });
    clicar(tela, "btnEnviarTodasNFCe");
    sales::SetFabricaControllerOrva(anterior);
  }
  // Each row not sent is named with its reason, in the window of the count.
  ASSERT_EQ(dialogos_.size(), 2u);
  EXPECT_EQ(dialogos_[1].rfind("Quantidade de cupons enviados: 2\nNão enviadas:\n", 0), 0u) << dialogos_[1];
  for (const char* linha : {"\nVenda 2, NFC-e nº 2: Tempo esgotado", "\nVenda 3, NFC-e nº 3: 539 - Autorizado o uso da NF-e"})
    EXPECT_NE(dialogos_[1].find(linha), std::string::npos) << dialogos_[1];
  // Only the two issued offline (711) go as contingency documents.
  EXPECT_EQ(std::count(roteiro_.chamadas.begin(), roteiro_.chamadas.end(), "create CONTINGENCIA"), 2);
  EXPECT_EQ(std::count(roteiro_.chamadas.begin(), roteiro_.chamadas.end(), "create NORMAL"), 2);
  EXPECT_EQ(statusGravado(1), "100:1");
  EXPECT_EQ(valor("select VEN_NFCE_MSG from VENDAS where VEN_ID = 2"), "Tempo esgotado");
  EXPECT_EQ(statusGravado(3), "539:3");
  EXPECT_EQ(statusGravado(4), "100:4");
  EXPECT_EQ(statusGravado(5), "100:5");
  EXPECT_EQ(statusGravado(6), "135:6");
  const auto restantes = linhas(tela);
  EXPECT_EQ(std::set<int>(restantes.begin(), restantes.end()), (std::set<int>{2, 3}));
}

TEST_F(Monitor, QueryStoresTheAnswerWithoutAsking) {
  nota(6, "711");
  nota(7, "0");
  TviewMonitorNFCe tela;
  clicar(tela, "btnConsultarNFCe");  // before any filter: no row, nothing but the hint
  EXPECT_TRUE(roteiro_.chamadas.empty());
  EXPECT_EQ(dialogos_, std::vector<std::string>{"Nenhuma NFC-e selecionada: escolha na lista a NFC-e a consultar."});
  dialogos_.clear();

  filtrar(tela, 0);
  irParaLinha(tela, 6);
  clicar(tela, "btnConsultarNFCe");
  EXPECT_EQ(roteiro_.chamadas, std::vector<std::string>{"consultar"});
  EXPECT_EQ(statusGravado(6), "100:6");
  // What the authority answered, and that it was stored.
  ASSERT_EQ(dialogos_.size(), 1u);
  EXPECT_EQ(dialogos_[0].rfind("Consulta da NFC-e nº 6 da venda 6 (chave ", 0), 0u) << dialogos_[0];
  EXPECT_NE(dialogos_[0].find("na SEFAZ: 100 - Autorizado.\nGravado na venda."), std::string::npos) << dialogos_[0];
  dialogos_.clear();
  EXPECT_EQ(linhas(tela), std::vector<int>{7});

  // An error of the query reaches the platform's message box, naming the
  // NFC-e and that nothing was stored; the sale is as it was.
  erroConsulta_ = 7;
  clicar(tela, "btnConsultarNFCe");
  ASSERT_EQ(mensagens_.size(), 1u);
  EXPECT_EQ(mensagens_[0].rfind("Consulta da NFC-e nº 7 da venda 7 (chave ", 0), 0u) << mensagens_[0];
  EXPECT_NE(mensagens_[0].find("na SEFAZ sem resposta: Falha de comunicação\nNada foi gravado: a venda continua "
                               "como estava."),
            std::string::npos)
      << mensagens_[0];
  EXPECT_EQ(statusGravado(7), "0:7");
}

}  // namespace
}  // namespace talvora::fiscal::teste_monitor
