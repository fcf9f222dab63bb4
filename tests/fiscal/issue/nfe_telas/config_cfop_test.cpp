// The NF-e settings and the CFOP registries as the user keeps them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "fiscal/issue/model_cfop.h"
#include "fiscal/issue/model_config_nfe.h"
#include "fiscal/issue/views/seletor_certificado_qt.h"
#include "fiscal/issue/views/view_cfop.h"
#include "fiscal/issue/views/view_config_nfe.h"
#include "fiscal/services/certificate_store.h"
#include "platform/paths.h"
#include "platform/show_message.h"
#include "tests/fiscal/issue/nfe_telas/banco_telas_nfe.h"
#include "tests/fiscal/services/test_certificates.h"

namespace talvora::fiscal::teste_telas {
namespace {

// The folder and file dialogs answer what the test chose and tell where they started.
struct DialogosArquivo : ISeletorArquivos {
  QString pastaEscolhida, arquivoEscolhido;
  // The starting folders of the folder dialogs, in the order they were opened; the file dialog's
  // start is not kept.
  std::vector<QString> inicios;
  QString pasta(QWidget*, const QString& inicio) override {
    inicios.push_back(inicio);
    return pastaEscolhida;
  }
  QString arquivo(QWidget*, const QString&) override { return arquivoEscolhido; }
};

// The certificate picker takes the first certificate it is offered.
struct PrimeiroCertificado : SeletorCertificado {
  // The serial numbers offered, added up over all calls, so an empty list shows that no
  // certificate was offered so far.
  std::vector<std::string> oferecidos;
  std::string Selecionar(const TListaCertificados& lista, const std::string&, const std::string&) override {
    for (int i = 0; i < lista.Count(); ++i) oferecidos.push_back(lista.GetObject(i).NumeroSerie);
    // An empty list of certificates is answered with an empty serial number, since front() needs
    // at least one element.
    return oferecidos.empty() ? std::string() : oferecidos.front();
  }
};

// Puts the recorded dialogs and the picker in the place of the real ones for each test, so that no
// window waits for a user, and points the user's certificate store at a temporary folder.
class ConfigNFe : public BancoTelasNFe {
 protected:
  void SetUp() override {
    BancoTelasNFe::SetUp();
    // The selector in force before is kept, and TearDown puts it back so that later tests don't
    // get this one's answers.
    arquivosAntes_ = SetSeletorArquivos(dialogos_arquivo_);
    DefinirSeletorCertificado(seletor_);
  }
  void TearDown() override {
    DefinirSeletorCertificado(nullptr);
    SetSeletorArquivos(arquivosAntes_);
    BancoTelasNFe::TearDown();
  }
  static QLineEdit* campo(QWidget* tela, const char* nome) { return filho<QLineEdit>(tela, nome); }

  std::shared_ptr<DialogosArquivo> dialogos_arquivo_ = std::make_shared<DialogosArquivo>();
  std::shared_ptr<ISeletorArquivos> arquivosAntes_;
  std::shared_ptr<PrimeiroCertificado> seletor_ = std::make_shared<PrimeiroCertificado>();
  talvora::testing::TempDir store_;
  // Declared after store_ because members are initialised in order and this one takes the folder's
  // path. Both exist before SetUp runs.
  talvora::testing::ScopedEnv storeDoUsuario_{"TALVORA_CERT_STORE", store_.path().string()};
};

TEST_F(ConfigNFe, OneRowEditedWithAnA3CertificateFromTheStoreAndItsFolders) {
  // Puts one certificate into the temporary store, which is why the picker is later expected to be
  // offered exactly one.
  ImportarPFX(slCurrentUser, "My", talvora::testing::lerCertificado("empresa.pfx"), talvora::testing::kSenhaPFX);
  TviewConfigNFE tela(nullptr, &TModelConfig_NFe::Classe());
  // The shop already has its settings row and there may be just one, so inserting is closed.
  EXPECT_FALSE(filho(&tela, "btnInserir")->isEnabled());

  clicar(&tela, "btnAlterar");
  ASSERT_FALSE(tela.naListagem());
  EXPECT_EQ(campo(&tela, "edCertificado")->text().toStdString(), valor("select CERTIFICADO from CONFIGNFE"));
  EXPECT_EQ(campo(&tela, "PATHARQNFE")->text().toStdString(), (pasta_ / "nfe").string());
  EXPECT_EQ(campo(&tela, "NFE_NSU")->text(), "41");
  EXPECT_EQ(filho<QComboBox>(&tela, "VERSAOLAYOUT")->currentText(), "Versão 4.0");
  // The stored row uses a certificate file, so the serial number and the module are closed until
  // the type changes to A3 below.
  EXPECT_FALSE(campo(&tela, "CERTNUMSERIE")->isEnabled());

  EXPECT_FALSE(campo(&tela, "MODULOPKCS11")->isEnabled());

  // An A3: the password is the card's PIN, and the module reaches the card.
  filho<QComboBox>(&tela, "TIPO_CERTIFICADO")->setCurrentIndex(1);
  EXPECT_TRUE(campo(&tela, "CERTSENHA")->isEnabled());
  EXPECT_FALSE(campo(&tela, "edCertificado")->isEnabled());
  EXPECT_TRUE(campo(&tela, "CERTNUMSERIE")->isEnabled());
  EXPECT_TRUE(campo(&tela, "MODULOPKCS11")->isEnabled());
  // A module that cannot be loaded is told before any certificate is offered.
  campo(&tela, "MODULOPKCS11")->setText("/nao/existe/libtoken.so");
  std::vector<std::string> erros;
  // The handler writes to the local erros, so the one before it is put back right after the click.
  auto mensagensAntes = SetShowMessageHandler([&](const std::string& m) { erros.push_back(m); });
  clicar(&tela, "btSelecionarCertificado");
  SetShowMessageHandler(mensagensAntes);
  EXPECT_TRUE(seletor_->oferecidos.empty());
  ASSERT_EQ(erros.size(), 1u);
  // rfind from position 0 compares the beginning of the message; whatever follows this text is
  // left unchecked.
  EXPECT_EQ(erros[0].rfind("Módulo PKCS#11 \"/nao/existe/libtoken.so\" não pôde ser carregado", 0), 0u) << erros[0];
  // With no module named, the picker is offered the certificate imported into the user's store
  // above.
  campo(&tela, "MODULOPKCS11")->clear();
  clicar(&tela, "btSelecionarCertificado");
  ASSERT_EQ(seletor_->oferecidos.size(), 1u);
  EXPECT_EQ(campo(&tela, "CERTNUMSERIE")->text().toStdString(), seletor_->oferecidos[0]);
  // Typed after the pick, because picking with a module that can't be loaded stops at the message
  // seen above. Saving takes the path as text.
  campo(&tela, "MODULOPKCS11")->setText("/opt/token/libtoken.so");

  // The NF-e folder's dialog starts at the Talvora folder, the others at their own.
  dialogos_arquivo_->pastaEscolhida = "/dados/xml";
  clicar(&tela, "btPATHARQNFE");
  dialogos_arquivo_->pastaEscolhida = "/dados/logs";
  clicar(&tela, "btPATHARQLOGS");
  ASSERT_EQ(dialogos_arquivo_->inicios.size(), 2u);
  EXPECT_EQ(dialogos_arquivo_->inicios[0].toStdString(), talvoraPath("").string());
  EXPECT_EQ(dialogos_arquivo_->inicios[1].toStdString(), (pasta_ / "logs").string());
  filho<QComboBox>(&tela, "NFE_AMBIENTE")->setCurrentIndex(0);
  clicar(&tela, "btnGravar");

  EXPECT_TRUE(tela.naListagem()) << dialogos_.mensagens.join("; ").toStdString();
  // One string covers the changed columns and two left alone, the number 41 and the "inu" folder.
  // A null in any of them would make the whole string null and fail the comparison.
  EXPECT_EQ(valor("select TIPO_CERTIFICADO || ':' || CERTNUMSERIE || ':' || NFE_AMBIENTE || ':' || PATHARQNFE || "
                  "':' || PATHARQLOGS || ':' || NFE_NSU || ':' || PATHARQINU || ':' || MODULOPKCS11 from CONFIGNFE "
                  "where ID = 1"),
            "1:" + seletor_->oferecidos[0] + ":0:/dados/xml:/dados/logs:41:" + (pasta_ / "inu").string() +
                ":/opt/token/libtoken.so");
  // Still one row, so saving updated the settings instead of adding a second set.
  EXPECT_EQ(contar("CONFIGNFE"), 1);
}

TEST_F(ConfigNFe, WithoutARowInsertCreatesItThenIsDisabled) {
  // The shop comes with a settings row; without it the screen opens with inserting allowed.
  executar("delete from CONFIGNFE");
  {
    TviewConfigNFE tela(nullptr, &TModelConfig_NFe::Classe());
    ASSERT_TRUE(filho(&tela, "btnInserir")->isEnabled());
    clicar(&tela, "btnInserir");
    dialogos_arquivo_->arquivoEscolhido = "/certificados/loja.pfx";
    clicar(&tela, "btCertificado");
    // Typed key by key, so the text passes through the field's keyboard handling as a user's
    // would; setText would bypass it.
    QTest::keyClicks(campo(&tela, "CERTSENHA"), "segredo");
    QTest::keyClicks(campo(&tela, "NFE_SERIE"), "1");
    filho<QComboBox>(&tela, "VERSAOLAYOUT")->setCurrentIndex(3);
    filho<QComboBox>(&tela, "TIPO_CERTIFICADO")->setCurrentIndex(0);
    filho<QComboBox>(&tela, "NFE_AMBIENTE")->setCurrentIndex(1);
    clicar(&tela, "btnGravar");
  }
  // The model, 55, is not entered above: a new row gets it without the user's help.
  EXPECT_EQ(valor("select CERTIFICADO || ':' || CERTSENHA || ':' || VERSAOLAYOUT || ':' || NFE_AMBIENTE || ':' || "
                  "NFE_MODELO || ':' || TIPO_CERTIFICADO from CONFIGNFE"),
            "/certificados/loja.pfx:segredo:3:1:55:0");
  // A second screen, opened after the save, has to find the row in the database and close
  // inserting again.
  TviewConfigNFE outra(nullptr, &TModelConfig_NFe::Classe());
  EXPECT_FALSE(filho(&outra, "btnInserir")->isEnabled());
}

// A new row opens at layout 4.00 in homologation, so one saved as it opens
// sends nothing obsolete to the real authority; a stored row keeps its codes.
TEST_F(ConfigNFe, ANewRowStartsAt400InHomologationAndAStoredRowKeepsItsCodes) {
  // Code 0 differs from what a new row starts with in both columns (3 and 1), so an edit that
  // applied those starting values would show up as "3:1" instead of "0:0" after the save.
  executar("update CONFIGNFE set VERSAOLAYOUT = 0, NFE_AMBIENTE = 0");
  {
    TviewConfigNFE tela(nullptr, &TModelConfig_NFe::Classe());
    clicar(&tela, "btnAlterar");
    EXPECT_EQ(filho<QComboBox>(&tela, "VERSAOLAYOUT")->currentText(), "Versão 2.0");
    EXPECT_EQ(filho<QComboBox>(&tela, "NFE_AMBIENTE")->currentText(), "Produção");
    clicar(&tela, "btnGravar");
  }
  EXPECT_EQ(valor("select VERSAOLAYOUT || ':' || NFE_AMBIENTE from CONFIGNFE"), "0:0");

  executar("delete from CONFIGNFE");
  TviewConfigNFE tela(nullptr, &TModelConfig_NFe::Classe());
  clicar(&tela, "btnInserir");
  EXPECT_EQ(filho<QComboBox>(&tela, "VERSAOLAYOUT")->currentText(), "Versão 4.0");
  EXPECT_EQ(filho<QComboBox>(&tela, "NFE_AMBIENTE")->currentText(), "Homologação");
  // Its folders are proposed under the Talvora folder; the schemas stay the program's own.
  const std::pair<const char*, const char*> pastas[] = {
      {"PATHARQNFE", "ArquivosXML/NFe"},       {"PATHARQINU", "ArquivosXML/Inutilizados"},
      {"PATHARQEVENTOS", "ArquivosXML/Eventos"}, {"PATHARQCANT", "ArquivosXML/Cancelados"},
      {"PATHARQCCE", "ArquivosXML/CCe"},       {"PATHARQLOGS", "ArquivosXML/Logs"}};
  // The folders are compared as the form opens, before anything is typed, so they come from the
  // form's own proposal.
  for (const auto& [coluna, pasta] : pastas)
    EXPECT_EQ(campo(&tela, coluna)->text().toStdString(), talvoraPath(pasta).string()) << coluna;
  EXPECT_EQ(campo(&tela, "PATHARQSCHEMAS")->text(), "");
  clicar(&tela, "btnGravar");
  // Nothing was touched between inserting and saving, so these are the starting values themselves:
  // 3 is shown as "Versão 4.0" and 1 as "Homologação".
  EXPECT_EQ(valor("select VERSAOLAYOUT || ':' || NFE_AMBIENTE from CONFIGNFE"), "3:1");
  EXPECT_EQ(valor("select PATHARQNFE from CONFIGNFE"), talvoraPath("ArquivosXML/NFe").string());
  // The list shows the version chosen, not the list's position.
  auto* grade = filho<QTableView>(&tela, "JvDBGrid1");
  // The column is found by its title, so the grid's columns may change order. Without a match it
  // stays at -1 and the assertion stops the test before the cell is read.
  int versao = -1;
  for (int c = 0; c < grade->model()->columnCount(); ++c)
    if (grade->model()->headerData(c, Qt::Horizontal).toString() == "Versão do Layout") versao = c;
  ASSERT_GE(versao, 0);
  EXPECT_EQ(grade->model()->index(0, versao).data().toString(), "Versão 4.0");
}

// The chain of the authority's certificates is a file or a folder, kept with
// the row and shown again when it is edited.
TEST_F(ConfigNFe, TheAuthoritysChainIsAFileOrAFolder) {
  struct Caso {
    const char* botao;
    const char* escolhido;
  };
  // Both buttons fill the same column. The second pass edits the row that the first one saved, so
  // it also checks that a folder replaces a file.
  for (const Caso& c : {Caso{"btPATHARQCA", "/certificados/icp-brasil.pem"}, Caso{"btPATHARQCAPasta", "/certificados/icp"}}) {
    SCOPED_TRACE(c.botao);
    TviewConfigNFE tela(nullptr, &TModelConfig_NFe::Classe());
    clicar(&tela, "btnAlterar");
    // Both dialogs get the same answer, so the path arrives whichever of them the button opens.
    dialogos_arquivo_->arquivoEscolhido = dialogos_arquivo_->pastaEscolhida = c.escolhido;
    clicar(&tela, c.botao);
    clicar(&tela, "btnGravar");
    EXPECT_EQ(valor("select PATHARQCA from CONFIGNFE where ID = 1"), c.escolhido);
    // A new screen has to load the path from the row; the first one would still hold it in its
    // field.
    TviewConfigNFE outra(nullptr, &TModelConfig_NFe::Classe());
    clicar(&outra, "btnAlterar");
    EXPECT_EQ(campo(&outra, "PATHARQCA")->text().toStdString(), c.escolhido);
  }
}

// Needs no shop or store: the list is built in memory and the real dialog is driven through its
// widgets.
TEST(SeletorCertificadoQt, ListsTheStoresCertificatesAndAnswersTheOnePicked) {
  TListaCertificados lista;
  for (const char* serie : {"0A1B", "7F00"}) {
    TDadosCertificado& c = lista.New();
    c.NumeroSerie = serie;
    c.RazaoSocial = std::string("EMPRESA ") + serie;
    c.DataVenc = EncodeDate(2027, 1, 31);
  }
  SeletorCertificadoQt seletor;
  // Accepting row 1 answers "7F00", which a picker that took the first row would miss. Cancelling
  // answers an empty string even though row 0 is selected at that moment.
  const struct {
    int linha;
    bool ok;
    const char* serie;
  } casos[] = {{1, true, "7F00"}, {0, false, ""}};
  for (const auto& caso : casos) {
    // Arranged before Selecionar is called, because that call doesn't return until its dialog
    // closes; the function acts on the dialog while it is open.
    talvora::testing::quandoModal("QDialog", [&](QWidget* janela) {
      auto* grade = janela->findChild<QTableWidget*>("gridCertificados");
      ASSERT_NE(grade, nullptr);
      EXPECT_EQ(grade->rowCount(), 2);
      // Column 3 shows the expiry date set above, day first.
      EXPECT_EQ(grade->item(0, 3)->text(), "31/01/2027");
      grade->selectRow(caso.linha);
      auto* botoes = janela->findChild<QDialogButtonBox*>();
      // This click closes the dialog and lets Selecionar return.
      botoes->button(caso.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(seletor.Selecionar(lista, "Selecione um Certificado", "Selecione o Certificado que deseja utilizar:"),
              caso.serie);
  }
}

// Adds nothing to the shop; it gives the CFOP tests a suite name of their own.
class CadastroCFOP : public BancoTelasNFe {};

TEST_F(CadastroCFOP, TypedInLowerCaseIsStoredInCapitalsAndEditedByItsRow) {
  // Removes the two CFOPs the shop comes with, so that the queries below see just the row typed
  // here.
  executar("delete from CFOP");
  TviewCFOP tela(nullptr, &TModelCFOP::Classe());
  clicar(&tela, "btnInserir");
  QTest::keyClicks(filho<QLineEdit>(&tela, "CFOP"), "5102");
  QTest::keyClicks(filho<QLineEdit>(&tela, "DESCRICAO"), "venda");
  // Checked before saving: the capitals appear in the field as the text is typed, not first in the
  // database.
  EXPECT_EQ(filho<QLineEdit>(&tela, "DESCRICAO")->text(), "VENDA");
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select CFOP || ':' || DESCRICAO from CFOP"), "5102:VENDA");

  // No row is picked first, as the one just saved is the only one in the list.
  clicar(&tela, "btnAlterar");
  EXPECT_EQ(filho<QLineEdit>(&tela, "DESCRICAO")->text(), "VENDA");
  // The keys land after the loaded text, so "VENDA" becomes "VENDA DE MERCADORIA".
  QTest::keyClicks(filho<QLineEdit>(&tela, "DESCRICAO"), " de mercadoria");
  clicar(&tela, "btnGravar");
  // The count shows that the edit changed the stored row; had it inserted another, the result
  // would begin with 2.
  EXPECT_EQ(valor("select count(*) || ':' || max(DESCRICAO) from CFOP"), "1:VENDA DE MERCADORIA");
}

}  // namespace
}  // namespace talvora::fiscal::teste_telas
