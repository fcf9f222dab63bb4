/*
 * Tests the product group and kitchen printer screens against the database and, for the test page,
 * against a fake printer listening on TCP. Rows are inserted before a screen is opened, and each
 * edit goes to the last record, alters it and saves, after which the stored value is queried. The
 * printer tests also replace process-wide hooks, the list of print queues and the message handler,
 * and put the earlier ones back so that later tests do not inherit them.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QValidator>
#include <string>
#include <vector>

#include "app/view_grupos.h"
#include "app/view_impressoras.h"
#include "platform/show_message.h"
#include "registry/model_caixa.h"
#include "registry/model_catalogo.h"
#include "tests/app/telas/banco_telas.h"
#include "tests/escpos/fakes.h"

namespace talvora::app::teste {
namespace {

class GruposEImpressoras : public BancoTelas {
 protected:
  static void escolherTexto(QComboBox* lista, const QString& texto) {
    const int i = lista->findText(texto);
    ASSERT_GE(i, 0) << texto.toStdString();
    // Fires currentIndexChanged but not activated, which Qt keeps for choices made by the user.
    lista->setCurrentIndex(i);
  }
};

// Covers two links of a group: its one printer, where 0 in the table and index -1 on screen both
// mean none, and its observations, where the same one may be linked more than once.
TEST_F(GruposEImpressoras, GrupoGuardaSuaImpressoraEObservacaoRepetidaSaiUmaDeCadaVez) {
  direito("GRUPOS", "1111");
  executar("insert into IMPRESSORAS (IMP_NOME, IMP_PORTA) values ('BAR', 'TCP:127.0.0.1:9100')");
  executar("insert into IMPRESSORAS (IMP_NOME, IMP_PORTA) values ('COZINHA', 'TCP:127.0.0.1:9101')");
  executar("insert into GRUPOS (GRP_NOME, GRP_IMPRESSORA_PK) values ('PRATOS', 0)");
  executar("insert into OBSERVACOES (OBS_NOME) values ('SEM SAL')");
  executar("insert into OBSERVACOES (OBS_NOME) values ('BEM PASSADO')");
  const std::string cozinha = valor("select IMP_ID from IMPRESSORAS where IMP_NOME = 'COZINHA'");
  const std::string grupo = valor("select GRP_ID from GRUPOS where GRP_NOME = 'PRATOS'");

  TviewGrupos tela(nullptr, &TModelGrupos::Classe());
  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnAlterar");
  auto* impressora = filho<QComboBox>(&tela, "cbImpressora");
  EXPECT_EQ(impressora->currentIndex(), -1);
  escolherTexto(impressora, "COZINHA");
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select GRP_IMPRESSORA_PK from GRUPOS where GRP_ID = " + grupo), cozinha);
  // The record is loaded again before the check, so COZINHA must come from the stored key and not
  // from the choice left in the list.
  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnAlterar");
  EXPECT_EQ(impressora->currentText(), "COZINHA");
  impressora->setCurrentIndex(-1);
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select GRP_IMPRESSORA_PK from GRUPOS where GRP_ID = " + grupo), "0");

  // The observations belong to the current group, so a record is selected before they are opened.
  clicar(&tela, "btnUltimo");
  tela.abrirObservacoes();
  auto* observacao = filho<QComboBox>(&tela, "cbObservacao");
  for (const char* obs : {"SEM SAL", "SEM SAL", "BEM PASSADO"}) {
    escolherTexto(observacao, obs);
    clicar(&tela, "btnAdicionarObs");
  }
  auto* links = filho<QTableWidget>(&tela, "gridObservacoes");
  // Reads the grid afresh on each call, so the same lambda serves before and after the removal.
  auto mostrados = [&] {
    QStringList l;
    for (int i = 0; i < links->rowCount(); ++i) l << links->item(i, 1)->text();
    return l;
  };
  EXPECT_EQ(mostrados(), (QStringList{"SEM SAL", "SEM SAL", "BEM PASSADO"}));
  // Row 1 is the second SEM SAL. Removal must act on that one link: deleting by group and
  // observation would take both and leave only BEM PASSADO.
  tela.removerObservacao(1);
  EXPECT_EQ(mostrados(), (QStringList{"SEM SAL", "BEM PASSADO"}));
  // The inner query sorts the links by their key so that the names are joined in the order they
  // were added; the result must match the grid after the removal.
  EXPECT_EQ(valor("select list(O.OBS_NOME, ',') from (select * from GRUPOS_OBSERV order by GRP_OBS_ID) L "
                  "join OBSERVACOES O on O.OBS_ID = L.GRP_PK_OBS where L.GRP_PK_ID = " +
                  grupo),
            "SEM SAL,BEM PASSADO");
}

// "Imprimir" sends the test page of the selected printer to its port.
TEST_F(GruposEImpressoras, ImprimirMandaAPaginaDeTesteParaAImpressoraDaLinha) {
  direito("IMPRESSORAS", "1111");
  escpos::testing::ImpressoraTcpFalsa impressora;
  executar(
      "insert into IMPRESSORAS (IMP_NOME, IMP_PORTA, IMP_LINGUAGEM, IMP_COLUNAS, IMP_COPIAS) values "
      "('BALCAO', '" +
      impressora.Porta() + "', 1, 48, 1)");
  auto filasAntes = filasImpressao();
  // An empty list of print queues keeps the screen independent of the printers installed on the
  // machine running the test.
  filasImpressao() = [] { return std::vector<std::string>{}; };
  {
    TviewImpressorasComandas tela(nullptr, &TModelImpressoras::Classe());
    // No column title of the list is cut.
    auto* grade = tela.findChild<QTableView*>("JvDBGrid1");
    for (int c = 0; c < grade->model()->columnCount(); ++c) {
      const QString titulo = grade->model()->headerData(c, Qt::Horizontal).toString();
      // Strictly greater: a column exactly as wide as its title would fail, since the header needs
      // some room around the text.
      EXPECT_GT(grade->columnWidth(c), grade->horizontalHeader()->fontMetrics().horizontalAdvance(titulo))
          << titulo.toStdString();
    }
    clicar(&tela, "btnUltimo");
    clicar(&tela, "btnImprimir");
  }
  // The screen is closed by the end of its block before the received bytes are examined. They must
  // hold the page title and the name of the selected printer.
  const std::string recebido = impressora.RecebidoAposFechar(1);
  EXPECT_NE(recebido.find("TESTE DE IMPRESSAO"), std::string::npos) << escpos::testing::hex(recebido);
  EXPECT_NE(recebido.find("Impressora : BALCAO"), std::string::npos);
  EXPECT_TRUE(dialogos_.mensagens.isEmpty());
  // "Tipo de Linguagem" reads as the families' names.
  {
    TviewImpressorasComandas tela(nullptr, &TModelImpressoras::Classe());
    auto* linguagem = tela.findChild<QComboBox*>("IMP_LINGUAGEM");
    ASSERT_NE(linguagem, nullptr);
    EXPECT_EQ(linguagem->itemText(1).toStdString(), "ESC/POS (Epson)");
    // No entry may begin with pp, which would be an internal identifier shown in place of a
    // readable name.
    for (int i = 0; i < linguagem->count(); ++i) EXPECT_FALSE(linguagem->itemText(i).startsWith("pp"));
  }

  // A test page that does not come out names the printer and its address.
  const std::string morta = "TCP:127.0.0.1:" + std::to_string(escpos::testing::portaSemImpressora());
  // The table holds a single printer, so the update needs no condition; the address now leads to a
  // port where no printer answers.
  executar("update IMPRESSORAS set IMP_PORTA = '" + morta + "'");
  std::vector<std::string> caixas;
  // The handler captures caixas by reference, so the previous one has to be restored before this
  // test ends and the vector is destroyed.
  const auto anterior = SetShowMessageHandler([&](const std::string& t) { caixas.push_back(t); });
  {
    TviewImpressorasComandas tela(nullptr, &TModelImpressoras::Classe());
    clicar(&tela, "btnUltimo");
    clicar(&tela, "btnImprimir");
  }
  SetShowMessageHandler(anterior);
  // Both hooks are restored before the ASSERT below, which would leave the test at once if it
  // failed.
  filasImpressao() = filasAntes;
  ASSERT_EQ(caixas.size(), 1u);
  // Only the beginning is compared, as the rest of the text, after the failure to connect, may
  // vary.
  EXPECT_TRUE(caixas[0].starts_with("Página de teste não impressa na impressora \"BALCAO\" (" + morta +
                                    "): Não foi possível conectar"))
      << caixas[0];
}

// "Copias" holds what the tickets count (up to 9 copies of an item): the
// field takes no more, and a row above it is not saved; the screen says so.
TEST_F(GruposEImpressoras, CopiasAteONoveQueOsTicketsContam) {
  direito("IMPRESSORAS", "1111");
  // Written straight to the table, because the field itself would not let 12 be typed.
  executar("insert into IMPRESSORAS (IMP_NOME, IMP_PORTA, IMP_COPIAS) values ('COZINHA', 'TCP:127.0.0.1:9100', 12)");
  auto filasAntes = filasImpressao();
  filasImpressao() = [] { return std::vector<std::string>{}; };
  {
    TviewImpressorasComandas tela(nullptr, &TModelImpressoras::Classe());
    auto* copias = filho<QLineEdit>(&tela, "IMP_COPIAS");
    int pos = 0;
    // validate takes its text and position by non-const reference, hence the named variables
    // instead of literals.
    QString dez = "10";
    // Any state other than Acceptable will do, so the validator may call 10 either invalid or
    // incomplete.
    EXPECT_NE(copias->validator()->validate(dez, pos), QValidator::Acceptable);
    QString nove = "9";
    EXPECT_EQ(copias->validator()->validate(nove, pos), QValidator::Acceptable);
    EXPECT_EQ(copias->toolTip().toStdString(), kCopiasAte);
    clicar(&tela, "btnUltimo");
    clicar(&tela, "btnAlterar");
    // setText does not consult the validator, so the value reaches the save and the check made
    // there is what gets tested.
    copias->setText("12");  // as a row saved before the screen held it
    clicar(&tela, "btnGravar");
    EXPECT_EQ(valor("select IMP_COPIAS from IMPRESSORAS where IMP_NOME = 'COZINHA'"), "12");
    ASSERT_FALSE(dialogos_.mensagens.isEmpty());
    // The last message is the one compared, and it must be the same text the field shows as its
    // tooltip.
    EXPECT_EQ(dialogos_.mensagens.back().toStdString(), kCopiasAte);
  }
  filasImpressao() = filasAntes;
}

}  // namespace
}  // namespace talvora::app::teste
