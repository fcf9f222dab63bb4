// The NF-e list and form as the user works them: entering an NF-e with its
// items, editing one, sending, cancelling and printing it against the test
// authority, and the main window's entries.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/controller_views.h"
#include "app/view_principal.h"
#include "fiscal/issue/controller_nota_fiscal_eletronica.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/views/view_ficha_nfe.h"
#include "fiscal/issue/views/view_nota_fiscal_eletronica.h"
#include "platform/show_message.h"
#include "registry/model_pessoas.h"
#include "tests/fiscal/issue/nfe_telas/banco_telas_nfe.h"
#include "ui/aberturas.h"

namespace talvora::fiscal::teste_telas {
namespace {

using talvora::testing::quandoModal;

constexpr const char* kFicha = "talvora::fiscal::TviewFichaNFE";

// The status window of the test: at each step of a call it runs what the
// test asks, as a user acting while the call holds the screen.
struct StatusDoTeste : IStatusNF {
  std::function<void()> aoMostrar;
  void esconder() override {}
  void mostrar(const std::string&) override {
    if (aoMostrar) aoMostrar();
  }
  void processarEventos() override {}
};

class TelasNFe : public BancoTelasNFe {
 protected:
  void SetUp() override {
    BancoTelasNFe::SetUp();
    clienteAntes_ = SetSelecionarClienteNFe([](QWidget*) { return std::make_unique<app::TModelCliente>(5); });
    statusAntes_ = SetStatusNF(&status_);
  }
  void TearDown() override {
    SetStatusNF(statusAntes_);
    SetSelecionarClienteNFe(clienteAntes_);
    BancoTelasNFe::TearDown();
  }

  // Picks the row of a lookup whose text is `texto`.
  static void escolher(QWidget* ficha, const char* lookup, const QString& texto) {
    auto* c = filho<QComboBox>(ficha, lookup);
    const int i = c->findText(texto);
    ASSERT_GE(i, 0) << texto.toStdString();
    c->setCurrentIndex(i);
  }
  static void quantidade(QWidget* ficha, double q) { filho<QDoubleSpinBox>(ficha, "spQuantidade")->setValue(q); }
  // A new record's form with its customer, CFOP and one item of SUCO, the
  // observation `texto` typed, and "Gravar" pressed; the observation's field.
  static QPlainTextEdit* gravarComObservacao(QWidget* ficha, const QString& texto) {
    clicar(ficha, "btnPesquisar");
    escolher(ficha, "cbCFOP", "VENDA DE MERCADORIA");
    escolher(ficha, "cbProduto", "SUCO");
    clicar(ficha, "btnAdicionar");
    auto* obs = filho<QPlainTextEdit>(ficha, "edObservacao");
    obs->setPlainText(texto);
    clicar(ficha, "btnGravar");
    return obs;
  }
  // The items grid's row `linha` (1 is the first item), its columns 1 to 9 joined by "|".
  static std::string linhaItens(QWidget* ficha, int linha) {
    auto* g = filho<QTableWidget>(ficha, "gridItens");
    std::string s;
    for (int c = 1; c <= 9; ++c)
      s += (c > 1 ? "|" : "") + (g->item(linha, c) ? g->item(linha, c)->text().toStdString() : "");
    return s;
  }
  static void irParaLinhaDoId(TviewNotaFiscalEletronica2_0& tela, int id) {
    for (int r = 0; r < tela.grade()->model()->rowCount(); ++r) {
      tela.grade()->selectRow(r);
      if (tela.idAtual() == id) return;
    }
    ADD_FAILURE() << "no row of record " << id;
  }
  static void nota(int id, int numero, int status, const std::string& chave = "") {
    executar(
        "insert into NOTAFISCAL (ID, NUM_NFE, MODELO, SERIE, NFE_STATUS, NFE_CHAVE, CLIENTE_ID, CFOP, XCFOP) "
        "values (" +
        std::to_string(id) + ", " + std::to_string(numero) + ", 55, 1, " + std::to_string(status) + ", '" + chave +
        "', 5, '5102', 'VENDA DE MERCADORIA')");
  }

  StatusDoTeste status_;
  IStatusNF* statusAntes_ = nullptr;
  TSelecionarClienteNFe clienteAntes_;
};

TEST_F(TelasNFe, ANewNFeWithItsItemsIsSavedUnderTheNextNumber) {
  executar("update CONFIGNFE set NFE_NSU = 50");
  TviewNotaFiscalEletronica2_0 tela;
  bool vista = false;
  quandoModal(kFicha, [&](QWidget* ficha) {
    vista = true;
    EXPECT_EQ(filho<QLabel>(ficha, "lblNumero")->text(), "0");
    EXPECT_EQ(filho<QDateEdit>(ficha, "dtEmissao")->date(), QDate(2026, 3, 4));  // today, never the empty date
    EXPECT_EQ(filho<QComboBox>(ficha, "cbCSOSN")->currentText(), "102");
    clicar(ficha, "btnPesquisar");
    EXPECT_EQ(filho<QLineEdit>(ficha, "edNomeCliente")->text(), "MERCADO DO BAIRRO LTDA");
    EXPECT_EQ(filho<QLabel>(ficha, "lblEndereco")->text(), "AVENIDA PAULISTA ,nº: 1000");
    escolher(ficha, "cbCFOP", "VENDA DE MERCADORIA");
    filho<QCheckBox>(ficha, "chkConsumidorFinal")->setChecked(true);

    escolher(ficha, "cbProduto", "SUCO");
    EXPECT_EQ(filho<QLineEdit>(ficha, "edValorUnitario")->text(), "12,50");
    quantidade(ficha, 0);
    clicar(ficha, "btnAdicionar");
    EXPECT_EQ(dialogos_.mensagens.value(0), "Quantidade \"0\" não é permitido");
    quantidade(ficha, 1.5);
    clicar(ficha, "btnAdicionar");
    EXPECT_EQ(filho<QDoubleSpinBox>(ficha, "spQuantidade")->value(), 1);

    // CFOP and CSOSN chosen now hold for the items added from now on.
    filho<QComboBox>(ficha, "cbCSOSN")->setCurrentText("500");
    escolher(ficha, "cbCFOP", "VENDA FORA DO ESTADO");
    escolher(ficha, "cbProduto", "AGUA");
    QTest::keyClick(filho<QDoubleSpinBox>(ficha, "spQuantidade"), Qt::Key_Return);  // Enter adds too
    escolher(ficha, "cbProduto", "PRATO DO DIA");
    clicar(ficha, "btnAdicionar");
    EXPECT_EQ(linhaItens(ficha, 0), "Codigo|Descricao|NCM|CFOP|Medida|Valor Unit.|Qtd|Total|CSOSN");
    EXPECT_EQ(linhaItens(ficha, 1), "7|SUCO|21069090|5102|UN|R$ 12,50|1,5|R$ 18,75|102");
    EXPECT_EQ(linhaItens(ficha, 2), "8|AGUA|21069090|6102|UN|R$ 4,90|1|R$ 4,90|500");
    EXPECT_EQ(filho<QLabel>(ficha, "lblTotal")->text(), "R$ 53,65");

    filho<QTableWidget>(ficha, "gridItens")->setCurrentCell(3, 1);
    clicar(ficha, "btnDeletarItem");
    EXPECT_EQ(filho<QTableWidget>(ficha, "gridItens")->rowCount(), 3);
    EXPECT_EQ(filho<QLabel>(ficha, "lblTotal")->text(), "R$ 23,65");

    clicar(ficha, "btnGravar");
    EXPECT_EQ(dialogos_.perguntas.value(0), "Deseja salvar as alterações?");
  });
  clicar(&tela, "btnNova");
  ASSERT_TRUE(vista);
  EXPECT_EQ(valor("select NUM_NFE || ':' || CLIENTE_ID || ':' || CFOP || ':' || DTEMISSAO || ':' || CONSUMIDOR_FINAL "
                  "|| ':' || cast(TOTAIS_NOTA * 100 as integer) from NOTAFISCAL where ID <> 1"),
            "51:5:6102:2026-03-04:1:2365");
  EXPECT_EQ(valor("select list(ITE_NOTA_FK || '/' || ITE_PROD_FK || '/' || ITE_NOTA_CFOP || '/' || ITE_NOTA_CSOSN, "
                  "' ') from (select * from ITEM_NOTA where ITE_NOTA_FK = 51 order by ITE_NOTA_ID)"),
            "51/7/5102/102 51/8/6102/500");
  EXPECT_EQ(valor("select NFE_NSU from CONFIGNFE"), "51");
  // The list shows the new record first.
  EXPECT_EQ(tela.grade()->model()->rowCount(), 2);
}

TEST_F(TelasNFe, AnItemDeletedFromAStoredNFeDoesNotComeBack) {
  TviewNotaFiscalEletronica2_0 tela;
  irParaLinhaDoId(tela, 1);
  quandoModal(kFicha, [&](QWidget* ficha) {
    EXPECT_EQ(filho<QLabel>(ficha, "lblNumero")->text(), "42");
    EXPECT_EQ(filho<QComboBox>(ficha, "cbCFOP")->currentText(), "VENDA DE MERCADORIA");
    EXPECT_EQ(linhaItens(ficha, 1).substr(0, 7), "7|SUCO|");
    filho<QTableWidget>(ficha, "gridItens")->setCurrentCell(1, 1);
    clicar(ficha, "btnDeletarItem");
    clicar(ficha, "btnGravar");
  });
  clicar(&tela, "btnEditar");
  EXPECT_EQ(valor("select list(ITE_PROD_NOME) from ITEM_NOTA where ITE_NOTA_FK = 42"), "AGUA");
  EXPECT_EQ(valor("select NUM_NFE || ':' || cast(TOTAIS_NOTA * 100 as integer) from NOTAFISCAL where ID = 1"),
            "42:425");
  EXPECT_EQ(valor("select NFE_NSU from CONFIGNFE"), "41");
}

// Weighed items are worth their quantity times their price in cents, as the
// document will write them, and the total is the sum of what the grid shows.
TEST_F(TelasNFe, ItemsShowTheirValueInCentsAndTheTotalTheirSum) {
  executar("update CONFIGNFE set NFE_NSU = 50");
  TviewNotaFiscalEletronica2_0 tela;
  quandoModal(kFicha, [&](QWidget* ficha) {
    clicar(ficha, "btnPesquisar");
    escolher(ficha, "cbCFOP", "VENDA DE MERCADORIA");
    for (int i = 0; i < 2; ++i) {
      escolher(ficha, "cbProduto", "SUCO");
      filho<QLineEdit>(ficha, "edValorUnitario")->setText("3,99");
      quantidade(ficha, 2.5);
      clicar(ficha, "btnAdicionar");
    }
    EXPECT_EQ(linhaItens(ficha, 1), "7|SUCO|21069090|5102|UN|R$ 3,99|2,5|R$ 9,98|102");
    EXPECT_EQ(linhaItens(ficha, 2), "7|SUCO|21069090|5102|UN|R$ 3,99|2,5|R$ 9,98|102");
    EXPECT_EQ(filho<QLabel>(ficha, "lblTotal")->text(), "R$ 19,96");
    clicar(ficha, "btnGravar");
  });
  clicar(&tela, "btnNova");
  EXPECT_EQ(valor("select cast(TOTAIS_NOTA * 100 as integer) || ':' || cast(TOTAIS_PRODUTOS * 100 as integer) from "
                  "NOTAFISCAL where NUM_NFE = 51"),
            "1996:1996");
  EXPECT_EQ(valor("select list(cast(ITE_NOTA_TOTAL * 100 as integer), ' ') from ITEM_NOTA where ITE_NOTA_FK = 51"),
            "998 998");
}

// "Editar(NFe)" on an authorised NF-e, or on one awaiting the authority's
// answer, opens no form: the user reads why, and record and list keep what
// the authority holds.
TEST_F(TelasNFe, AnAuthorisedOrAwaitingNFeIsNotOpenedForAChange) {
  const std::string registro =
      "select coalesce(cast(TOTAIS_NOTA * 100 as integer), 0) || ':' || (select count(*) from ITEM_NOTA where "
      "ITE_NOTA_FK = 42) from NOTAFISCAL where ID = 1";
  const std::string antes = valor(registro);
  const struct {
    int status;
    const char* aviso;
  } casos[] = {
      {100, "A NF-e nº 42 está autorizada (100): não pode ser alterada."},
      {1, "A NF-e nº 42 foi transmitida e aguarda a resposta da SEFAZ (1): não pode ser alterada"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.status);
    executar("update NOTAFISCAL set NFE_STATUS = " + std::to_string(caso.status) + " where ID = 1");
    TviewNotaFiscalEletronica2_0 tela;
    irParaLinhaDoId(tela, 1);
    bool aberta = false;
    QTimer::singleShot(0, [&] {
      if (QWidget* ficha = QApplication::activeModalWidget()) {
        aberta = true;
        ficha->close();
      }
    });
    const size_t avisos = avisos_.size();
    clicar(&tela, "btnEditar");
    QCoreApplication::processEvents();
    EXPECT_FALSE(aberta);
    ASSERT_EQ(avisos_.size(), avisos + 1);
    EXPECT_EQ(avisos_.back().rfind(caso.aviso, 0), 0u) << avisos_.back();
    EXPECT_EQ(valor(registro), antes);
  }
}

// The columns are Windows-1252: an observation with characters they cannot
// hold is refused, naming the field and the characters, before anything is
// stored (it would be saved and sent with "?" in their place); the form keeps
// the text.
TEST_F(TelasNFe, AnObservationWithCharactersTheDatabaseCannotHoldIsRefused) {
  executar("update CONFIGNFE set NFE_NSU = 50");
  TviewNotaFiscalEletronica2_0 tela;
  const QString texto = QString::fromUtf8("Peso ≥ 2 kg → entregar, não ≥ 3");
  quandoModal(kFicha, [&](QWidget* ficha) {
    auto* obs = gravarComObservacao(ficha, texto);
    EXPECT_EQ(avisos_, std::vector<std::string>{"O campo \"Observação\" tem caracteres que o banco de dados não "
                                                "guarda: ≥ →. Troque-os e grave de novo."});
    EXPECT_EQ(obs->toPlainText(), texto);
    EXPECT_EQ(valor("select count(*) || ':' || max(NFE_NSU) from NOTAFISCAL, CONFIGNFE"), "1:50");
    obs->setPlainText(QString::fromUtf8("Peso >= 2 kg: entregar"));
    clicar(ficha, "btnGravar");
    EXPECT_FALSE(ficha->isVisible());
  });
  clicar(&tela, "btnNova");
  EXPECT_EQ(valor("select OBSERVACOES from NOTAFISCAL where NUM_NFE = 51"), "Peso >= 2 kg: entregar");
}

// The observation shows its column's limit as it is typed; a longer one is
// refused with the limit before anything is stored, the form keeps the text,
// and once cut to the limit the record is saved.
TEST_F(TelasNFe, AnObservationLongerThanItsColumnIsRefusedWithItsLimit) {
  executar("update CONFIGNFE set NFE_NSU = 50");
  TviewNotaFiscalEletronica2_0 tela;
  const QString longa = QString(299, QChar('x')) + QString::fromUtf8("ç");
  quandoModal(kFicha, [&](QWidget* ficha) {
    auto* obs = gravarComObservacao(ficha, longa);
    EXPECT_EQ(avisos_, std::vector<std::string>{
                           "O campo \"Observação\" aceita até 250 caracteres e tem 300: encurte-o e grave de novo."});
    EXPECT_TRUE(dialogos_.mensagens.isEmpty()) << dialogos_.mensagens.join("; ").toStdString();
    EXPECT_EQ(obs->toPlainText(), longa);
    EXPECT_EQ(valor("select count(*) || ':' || max(NFE_NSU) from NOTAFISCAL, CONFIGNFE"), "1:50");
    auto* limite = ficha->findChild<QLabel*>("lblObservacaoLimite");
    ASSERT_NE(limite, nullptr);
    EXPECT_EQ(limite->text(), "300 de 250 caracteres");
    obs->setPlainText(longa.left(249) + QString::fromUtf8("ç"));
    EXPECT_EQ(limite->text(), "250 de 250 caracteres");
    clicar(ficha, "btnGravar");
    EXPECT_FALSE(ficha->isVisible());
  });
  clicar(&tela, "btnNova");
  EXPECT_EQ(valor("select char_length(OBSERVACOES) || ':' || right(OBSERVACOES, 2) from NOTAFISCAL where NUM_NFE = 51"),
            "250:xç");
}

TEST_F(TelasNFe, RowsAreColouredByStateAndOnlyAuthorisedOnesPrintOrRefuseASend) {
  executar("delete from ITEM_NOTA");
  executar("delete from NOTAFISCAL");
  const struct {
    int status;
    Qt::GlobalColor cor;
    bool autorizada;
  } casos[] = {{0, Qt::red, false},        {539, Qt::red, false},  {100, Qt::darkGreen, true},
               {150, Qt::darkGreen, true}, {101, Qt::blue, false}, {135, Qt::blue, false}};
  int id = 0;
  for (const auto& c : casos) ++id, nota(id, id, c.status);
  TviewNotaFiscalEletronica2_0 tela;
  id = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.status);
    irParaLinhaDoId(tela, ++id);
    const QModelIndex celula = tela.grade()->currentIndex();
    EXPECT_EQ(celula.siblingAtColumn(1).data().toString(), QString("0000000%1").arg(id));  // the number's mask
    for (int col = 0; col < tela.grade()->model()->columnCount(); ++col)
      EXPECT_EQ(celula.siblingAtColumn(col).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(c.cor));
    dialogos_.mensagens.clear();
    avisos_.clear();
    clicar(&tela, "btnImprimir");
    EXPECT_EQ(dialogos_.mensagens.contains("Nota não está autorizada!"), !c.autorizada);
    if (c.autorizada) {
      EXPECT_EQ(avisos_, std::vector<std::string>{"Chave não é válida!"});  // the row holds no key
      avisos_.clear();
      clicar(&tela, "btnTransmitir");
      EXPECT_EQ(avisos_, std::vector<std::string>{"Nota já está autorizada!"});
    }
  }
  EXPECT_TRUE(servidor_.requisicoes().empty());
}

TEST_F(TelasNFe, ASendRunsOnceWhateverIsClickedMeanwhileThenPrintsAndCancels) {
  TviewNotaFiscalEletronica2_0 tela;
  irParaLinhaDoId(tela, 1);
  autorizarProximo();
  int cliquesDuranteEnvio = 0;
  status_.aoMostrar = [&] {
    ++cliquesDuranteEnvio;
    filho(&tela, "btnTransmitir")->click();
    filho(&tela, "btnCancelar")->click();
  };
  clicar(&tela, "btnTransmitir");
  status_.aoMostrar = nullptr;
  EXPECT_GT(cliquesDuranteEnvio, 0);
  EXPECT_EQ(autorizacoes_, 1);
  EXPECT_EQ(coluna("NFE_STATUS"), "100");
  EXPECT_FALSE(tela.emOperacao());
  irParaLinhaDoId(tela, 1);
  EXPECT_EQ(tela.grade()->currentIndex().data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::darkGreen));

  const size_t impressos = spooler_->trabalhos.size();
  clicar(&tela, "btnImprimir");
  EXPECT_EQ(spooler_->trabalhos.size(), impressos + 1);

  // Its stored XML gone, the print says which file is missing.
  const std::string chave = chaveEnviada_;
  const std::string xml = TControllerOrva().arquivoNFe(chave);
  std::filesystem::rename(xml, xml + ".movido");
  avisos_.clear();
  clicar(&tela, "btnImprimir");
  std::filesystem::rename(xml + ".movido", xml);
  EXPECT_EQ(spooler_->trabalhos.size(), impressos + 1);
  ASSERT_EQ(avisos_.size(), 1u);
  EXPECT_NE(avisos_[0].find("não foi encontrado: " + xml), std::string::npos) << avisos_[0];

  autoridade_.fila("/eve", [chave](const RequisicaoRecebida&) {
    return retEnvEventoCancelamento(chave);
  });
  clicar(&tela, "btnCancelar");
  EXPECT_EQ(coluna("NFE_STATUS"), "135");
  irParaLinhaDoId(tela, 1);
  EXPECT_EQ(tela.grade()->currentIndex().data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
  dialogos_.mensagens.clear();
  clicar(&tela, "btnImprimir");
  EXPECT_EQ(dialogos_.mensagens, QStringList{"Nota não está autorizada!"});
}

// The authority took the NF-e (103) and every poll says it is still in
// processing: the screen tells that it waits and what the next click does,
// in the shop's words; "Editar(NFe)" refuses to change it, and the next
// "Transmitir (NFe)" asks the authority before sending anything.
TEST_F(TelasNFe, AnNFeStillInProcessingWaitsAndTheNextSendConsults) {
  TviewNotaFiscalEletronica2_0 tela;
  irParaLinhaDoId(tela, 1);
  autoridade_.fila("/aut", [](const RequisicaoRecebida&) {
    return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
  });
  servidor_.responderCom([this](const RequisicaoRecebida& r) {
    if (r.alvo == "/ret") return RespostaTeste{.corpo = envelopeResposta(retConsReciNFe(105))};
    return responder(r);
  });
  // What the screen shows, kept; the handler before comes back however the test ends.
  std::vector<std::string> mostradas;
  struct Mostradas {
    ShowMessageHandler anterior;
    ~Mostradas() { SetShowMessageHandler(std::move(anterior)); }
  } guarda{SetShowMessageHandler([&](const std::string& texto) { mostradas.push_back(texto); })};
  clicar(&tela, "btnTransmitir");
  EXPECT_EQ(mostradas, std::vector<std::string>{
                           "A SEFAZ recebeu a NF-e nº 42, mas ainda não a processou (105 - Lote em processamento).\n"
                           "A NF-e nº 42 fica aguardando a resposta: \"Transmitir (NFe)\" de novo consulta a SEFAZ "
                           "antes de enviá-la."});
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_RECIBO"), "1:" + kRecibo);
  avisos_.clear();
  irParaLinhaDoId(tela, 1);
  clicar(&tela, "btnEditar");
  ASSERT_EQ(avisos_.size(), 1u);
  EXPECT_NE(avisos_[0].find("aguarda a resposta da SEFAZ"), std::string::npos) << avisos_[0];

  servidor_.responderCom([this](const RequisicaoRecebida& r) { return responder(r); });
  consultaAutorizada();
  mostradas.clear();
  irParaLinhaDoId(tela, 1);
  clicar(&tela, "btnTransmitir");
  EXPECT_EQ(mostradas, std::vector<std::string>{});
  EXPECT_EQ(autorizacoes_, 1) << "asked for, not sent again";
  EXPECT_EQ(coluna("NFE_STATUS"), "100");
}

TEST_F(TelasNFe, TheMainWindowsEntriesOpenTheirScreensBehindTheirRights) {
  app::TviewPrincipal principal;
  const std::pair<const char*, const char*> entradas[] = {
      {"Nota Fiscal Eletrônica", "talvora::fiscal::TviewNotaFiscalEletronica2_0"},
      {"Config NFe/NFCe", "talvora::fiscal::TviewConfigNFE"},
      {"CFOP", "talvora::fiscal::TviewCFOP"},
  };
  for (const auto& [entrada, classe] : entradas) {
    SCOPED_TRACE(entrada);
    QAction* acao = principal.acao(QString::fromUtf8(entrada));
    ASSERT_NE(acao, nullptr);
    bool abriu = false;
    quandoModal(classe, [&](QWidget* t) {
      abriu = true;
      t->close();
    });
    acao->trigger();
    EXPECT_TRUE(abriu);
  }
  // The company screen reaches the settings through the table of openers.
  app::registrarAbridores();
  bool abriu = false;
  quandoModal("talvora::fiscal::TviewConfigNFE", [&](QWidget* t) {
    abriu = true;
    t->close();
  });
  EXPECT_TRUE(app::abrirTela("abrirConfigNFe", &principal));
  EXPECT_TRUE(abriu);
  EXPECT_TRUE(dialogos_.mensagens.isEmpty()) << dialogos_.mensagens.join("; ").toStdString();

  for (const char* coluna : {"VENDA_NFE", "CONFIGNFE", "CFOP"}) direito(coluna, "0000");
  for (const auto& [entrada, classe] : entradas) principal.acao(QString::fromUtf8(entrada))->trigger();
  EXPECT_EQ(dialogos_.mensagens,
            QStringList({"Acesso não permitido!", "Acesso não permitido!", "Acesso não permitido!"}));
}

}  // namespace
}  // namespace talvora::fiscal::teste_telas
