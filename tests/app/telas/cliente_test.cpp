/*
 * Tests the customer form, its CEP lookup, the customer search and the form of the order printers,
 * by working their widgets and reading the stored rows back. The CEP lookup is pointed by
 * suporte.ini at a server inside the test program, and the list of print queues is replaced by a
 * fixed one, so neither an outside service nor a real printer takes part.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/view_cliente.h"
#include "app/view_impressoras.h"
#include "registry/model_caixa.h"
#include "registry/model_pessoas.h"
#include "tests/app/servidor_http_teste.h"
#include "tests/app/telas/banco_telas.h"

namespace talvora::app::teste {
namespace {

class Clientes : public BancoTelas {
 protected:
  void SetUp() override {
    // The base class creates and opens the database first; the right below is an update on one of
    // its tables.
    BancoTelas::SetUp();
    direito("CLIENTE", "1111");
  }
  static QLineEdit* caixaCliente(QWidget* tela, const char* nome) { return filho<QLineEdit>(tela, nome); }
  static void digitarCliente(QWidget* tela, const char* nome, const QString& texto) {
    auto* e = caixaCliente(tela, nome);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, texto);
  }
  // The test calls this again with the screen still open, so it relies on the address being read
  // anew for each search.
  void servidorCep(const std::string& endereco) {
    home_.write("suporte.ini", "[Suporte]\nServidorCep=" + endereco + "\nTempoConexao=500\nTempoLimite=2000\n");
  }
};

TEST_F(Clientes, IndicadorDeIEComandaOsCamposEOQueSeGrava) {
  TviewCliente tela(nullptr, &TModelCliente::Classe());
  clicar(&tela, "btnInserir");
  auto* indicador = filho<QComboBox>(&tela, "INDICADOR_IE");
  EXPECT_EQ(indicador->currentIndex(), 0);
  struct Caso {
    int indice;
    bool cpf, ie;
    const char* textoIE;
  };
  // The order matters. The list opens at 0, so beginning with 1 makes every step a real change,
  // and going from 1 to 2 shows that the "ISENTO" put in by the first step is cleared again.
  for (const Caso& c : {Caso{1, false, false, "ISENTO"}, Caso{2, true, false, ""}, Caso{0, false, true, ""}}) {
    indicador->setCurrentIndex(c.indice);
    EXPECT_TRUE(caixaCliente(&tela, "CNPJ")->isEnabled()) << c.indice;
    EXPECT_EQ(caixaCliente(&tela, "CPF")->isEnabled(), c.cpf) << c.indice;
    EXPECT_EQ(caixaCliente(&tela, "IE_RG")->isEnabled(), c.ie) << c.indice;
    EXPECT_EQ(caixaCliente(&tela, "IE_RG")->text(), c.textoIE) << c.indice;
  }
  // The loop ends on position 0, where a customer without a CNPJ is refused and nothing is stored.
  digitarCliente(&tela, "NOME", "ANA");
  clicar(&tela, "btnGravar");
  EXPECT_EQ(dialogos_.mensagens, QStringList{kCNPJObrigatorio});
  EXPECT_EQ(contar("CLIENTE"), 0);

  // The refused form is still open with its name typed, so changing the indicator alone is enough
  // for the save to pass.
  indicador->setCurrentIndex(2);
  clicar(&tela, "btnGravar");
  // No municipality chosen: stored empty, not the list's first row.
  EXPECT_EQ(valor("select INDICADOR_IE || '/' || coalesce(COD_MUN, 0) || '/' || coalesce(MUNICIPIO, '') from CLIENTE"),
            "2/0/");
}

TEST_F(Clientes, MunicipiosDoEstadoPeloPrefixoEEdicaoSemTocarMantemOGuardado) {
  // The first two digits of an IBGE code give the state, 35 being São Paulo's. CAMPINAS is
  // therefore the only one of these three rows that the SP list may show.
  executar("insert into MUNICIPIOS (MUN_IBGE, MUN_DESCRICAO) values ('3509502', 'CAMPINAS')");
  executar("insert into MUNICIPIOS (MUN_IBGE, MUN_DESCRICAO) values ('3135000', 'JANUARIA')");
  // A code whose digits hold "35" further on is not of the state.
  executar("insert into MUNICIPIOS (MUN_IBGE, MUN_DESCRICAO) values ('3303500', 'NOVA IGUACU')");
  // This municipality and its code are not in MUNICIPIOS, so the list has no entry to match them.
  // A save that took the list's current row would replace them, which the first query below would
  // show.
  executar(
      "insert into CLIENTE (NOME, INDICADOR_IE, UF, MUNICIPIO, COD_MUN) "
      "values ('ANA', 2, 'SP', 'VILA ANTIGA', 3599999)");
  TviewCliente tela(nullptr, &TModelCliente::Classe());
  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnAlterar");
  auto* estado = filho<QComboBox>(&tela, "cbEstado");
  auto* municipio = filho<QComboBox>(&tela, "cbMunicipio");
  EXPECT_EQ(estado->currentText(), "SP");
  QStringList sp;
  for (int i = 0; i < municipio->count(); ++i) sp << municipio->itemText(i);
  EXPECT_EQ(sp, (QStringList{QString::fromUtf8("SÃO PAULO"), "CAMPINAS"}));
  digitarCliente(&tela, "FANTASIA", "ANINHA");
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select FANTASIA || '/' || UF || '/' || MUNICIPIO || '/' || COD_MUN from CLIENTE"),
            "ANINHA/SP/VILA ANTIGA/3599999");

  // Chosen by the user, the municipality and its code are stored.
  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnAlterar");
  municipio->setCurrentIndex(municipio->findText("CAMPINAS"));
  // Qt emits activated only when the user picks an entry, not for setCurrentIndex, so the test
  // sends it by hand to make this count as the user's choice.
  emit municipio->activated(municipio->currentIndex());
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select UF || '/' || MUNICIPIO || '/' || COD_MUN from CLIENTE"), "SP/CAMPINAS/3509502");
}

TEST_F(Clientes, CepDeUmServidorLocal) {
  talvora::testing::ServidorHttpTeste servidor;
  servidor.responder("/ws/01001000/json/",
                     {200, R"({"logradouro":"Praça da Sé","complemento":"lado ímpar","bairro":"Sé",)"
                           R"("localidade":"São Paulo","uf":"SP"})"});
  servidor.responder("/ws/99999999/json/", {200, R"({"erro": true})"});
  servidorCep(servidor.endereco());
  TviewCliente tela(nullptr, &TModelCliente::Classe());
  clicar(&tela, "btnInserir");
  // A number typed before the search belongs to the old address: the address found must empty it,
  // as checked below.
  digitarCliente(&tela, "NUMERO", "10");
  digitarCliente(&tela, "CEP", "01001000");
  clicar(&tela, "btnBuscarCep");
  EXPECT_EQ(caixaCliente(&tela, "LOGRADOURO")->text(), QString::fromUtf8("PRAÇA DA SÉ"));
  EXPECT_EQ(caixaCliente(&tela, "COMPLEMENTO")->text(), QString::fromUtf8("LADO ÍMPAR"));
  EXPECT_EQ(caixaCliente(&tela, "NUMERO")->text(), "");
  EXPECT_EQ(filho<QComboBox>(&tela, "cbEstado")->currentText(), "SP");
  EXPECT_EQ(filho<QComboBox>(&tela, "cbMunicipio")->currentText(), QString::fromUtf8("SÃO PAULO"));

  // An unknown CEP is also answered with status 200, and only the "erro" in the body tells it
  // apart.
  digitarCliente(&tela, "CEP", "99999999");
  clicar(&tela, "btnBuscarCep");
  EXPECT_EQ(dialogos_.mensagens.last(), kNenhumEndereco);

  // No server: a clear message and nothing filled.
  servidorCep("http://127.0.0.1:1");
  // Emptied first because it may still hold the street of an earlier search, and the last check
  // could not tell that from a newly filled one.
  digitarCliente(&tela, "LOGRADOURO", "");
  digitarCliente(&tela, "CEP", "01001000");
  clicar(&tela, "btnBuscarCep");
  EXPECT_TRUE(dialogos_.mensagens.last().startsWith(QString::fromUtf8("Não foi possível consultar o CEP")));
  EXPECT_EQ(caixaCliente(&tela, "LOGRADOURO")->text(), "");
}

TEST_F(Clientes, ConsultaFiltraComTextoLigadoEFechadaSemEscolhaNaoRespondeNinguem) {
  executar("insert into CLIENTE (NOME, CPF, INDICADOR_IE) values ('JOAO D''AGUA', '12345678901', 2)");
  executar("insert into CLIENTE (NOME, CPF, INDICADOR_IE) values ('MARIA', '98765432100', 2)");
  TviewConsultaCliente tela(nullptr);
  EXPECT_EQ(tela.linhas(), 2);
  // An apostrophe pasted into the SQL text would end the string there; the search must treat it as
  // part of the name.
  tela.filtrar("D'AGUA");
  EXPECT_EQ(tela.linhas(), 1);
  // A percent sign typed by the user works as a wildcard: "M%A" finds MARIA and not the other
  // customer.
  tela.filtrar("M%A");
  EXPECT_EQ(tela.linhas(), 1);
  // Position 2 searches by CPF, and a part from the middle is enough: 6543 is inside 98765432100
  // but not inside 12345678901.
  filho<QComboBox>(&tela, "cbOpcaoBusca")->setCurrentIndex(2);
  tela.filtrar("6543");
  EXPECT_EQ(tela.linhas(), 1);
  tela.filtrar("");
  EXPECT_EQ(tela.linhas(), 2);
  // The one prepared answer is a no, so picking row 0 chooses nobody; the pick of row 1 then goes
  // through.
  dialogos_.respostas = {false};
  tela.selecionar(0);
  EXPECT_EQ(tela.escolhido, nullptr);
  tela.selecionar(1);
  ASSERT_NE(tela.escolhido, nullptr);
  EXPECT_EQ(tela.escolhido->NOME, "MARIA");

  // A second search closed without a choice answers none, not the last one.
  TviewConsultaCliente outra(nullptr);
  outra.reject();
  EXPECT_EQ(outra.escolhido, nullptr);
}

}  // namespace
}  // namespace talvora::app::teste

namespace talvora::app::teste {
namespace {

class Impressoras : public BancoTelas {};

TEST_F(Impressoras, NovaComecaCom48ColunasUmaCopiaECorteELinguagemZero) {
  direito("IMPRESSORAS", "1111");
  // The queue source is a function shared by the whole program, so it is kept here and put back
  // after the block, when the screen is already destroyed.
  auto filasAntes = filasImpressao();
  filasImpressao() = [] { return std::vector<std::string>{"cozinha", "bar"}; };
  {
    TviewImpressorasComandas tela(nullptr, &TModelImpressoras::Classe());
    auto* portas = filho<QComboBox>(&tela, "IMP_PORTA");
    QStringList itens;
    for (int i = 0; i < portas->count(); ++i) itens << portas->itemText(i);
    EXPECT_EQ(itens, (QStringList{kPortaRedeExemplo, "RAW:cozinha", "RAW:bar"}));
    clicar(&tela, "btnInserir");
    EXPECT_EQ(filho<QLineEdit>(&tela, "IMP_COLUNAS")->text(), "48");
    EXPECT_EQ(filho<QLineEdit>(&tela, "IMP_COPIAS")->text(), "1");
    EXPECT_TRUE(filho<QCheckBox>(&tela, "IMP_CORTAPAPEL")->isChecked());
    QTest::keyClicks(filho<QLineEdit>(&tela, "IMP_NOME"), "COZINHA");
    // Position 0 is the sample network port, so 1 is "RAW:cozinha", the first of the two queues.
    portas->setCurrentIndex(1);
    clicar(&tela, "btnGravar");
  }
  filasImpressao() = filasAntes;
  // Apart from the name and the port, the row holds what the form proposed: 48 columns, one copy,
  // the cutter as 1, and language 0, which the test never sets.
  EXPECT_EQ(valor("select IMP_LINGUAGEM || '/' || IMP_PORTA || '/' || IMP_COLUNAS || '/' || IMP_COPIAS || '/' || "
                  "IMP_CORTAPAPEL from IMPRESSORAS where IMP_NOME = 'COZINHA'"),
            "0/RAW:cozinha/48/1/1");
}

}  // namespace
}  // namespace talvora::app::teste
