/*
 * Drives the company, cash register and settings screens through their own controls and then
 * checks what reached the database. Tests first write rows or import files, then open a screen,
 * because the screen reads them while it is being built; later steps type, choose and press
 * buttons by object name. What the screens say is read back from two places, the dialogs recorded
 * in dialogos_ and the messages gathered in mensagens_. Both keep growing within a test, so they
 * are cleared before a step whose messages are compared on their own.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "app/view_configuracoes.h"
#include "app/view_empresa.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"
#include "tests/app/telas/banco_telas.h"

namespace talvora::app::teste {
namespace {

class Instalacao : public BancoTelas {
 protected:
  static void escrever(QWidget* tela, const char* caixa, const QString& texto) {
    auto* e = filho<QLineEdit>(tela, caixa);
    // Emptying and filling the field with key events makes Qt emit textEdited and apply
    // validators, which setText would not do. The selection lets a single Backspace drop the old
    // text.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, texto);
  }
  // Chooses as the user does, so the screen sees the change.
  static void escolherItem(QWidget* tela, const char* lista, const QString& texto) {
    auto* cb = filho<QComboBox>(tela, lista);
    const int i = cb->findText(texto);
    // A failed ASSERT leaves only this helper; the failure is recorded and the calling test goes
    // on with its next step.
    ASSERT_GE(i, 0) << texto.toStdString();
    cb->setCurrentIndex(i);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand.
    emit cb->activated(i);
  }
  static void empresa() {
    // One complete company row whose state, city and code agree, for tests that need a company
    // already registered.
    executar(
        "insert into EMPRESA (CNPJCPF, RAZAO, UF, CIDADE, CODMUNICIPIO, CRT) "
        "values ('11222333000181', 'LOJA', 'SP', 'SÃO PAULO', 3550308, 0)");
  }
};

// Three towns share one name and differ only in code, so the name alone cannot decide which code
// to store. The state chosen must decide: RJ leads to 3300605, not to 3506300 of SP or 3107109.
TEST_F(Instalacao, MunicipioHomonimoGuardaOCodigoDoEstadoEscolhido) {
  direito("EMPRESA", "1111");
  executar("insert into MUNICIPIOS (MUN_IBGE, MUN_DESCRICAO) values ('3107109', 'BOM JESUS')");  // not of SP/RJ
  executar("insert into MUNICIPIOS (MUN_IBGE, MUN_DESCRICAO) values ('3300605', 'BOM JESUS')");
  executar("insert into MUNICIPIOS (MUN_IBGE, MUN_DESCRICAO) values ('3506300', 'BOM JESUS')");
  TviewEmpresa tela(nullptr, &TModelEmpresa::Classe());
  clicar(&tela, "btnInserir");
  escrever(&tela, "RAZAO", "MERCADO");
  escrever(&tela, "CNPJCPF", "11222333000181");

  // None chosen: refused, nothing stored.
  clicar(&tela, "btnGravar");
  EXPECT_EQ(dialogos_.mensagens, QStringList{kEmpresaSemMunicipio});
  EXPECT_EQ(contar("EMPRESA"), 0);

  // The refused insert is still open here: the test picks state and town and saves again without
  // pressing btnInserir or retyping the name and document.
  escolherItem(&tela, "cbEstado", "RJ");
  QStringList rj;
  for (int i = 0; i < filho<QComboBox>(&tela, "cbMunicipio")->count(); ++i)
    rj << filho<QComboBox>(&tela, "cbMunicipio")->itemText(i);
  // The comparison covers order as well as content, and shows that the other two BOM JESUS rows
  // are kept out of the list for RJ.
  EXPECT_EQ(rj, (QStringList{"RIO DE JANEIRO", "BOM JESUS"}));
  escolherItem(&tela, "cbMunicipio", "BOM JESUS");
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select UF || '/' || CIDADE || '/' || CODMUNICIPIO from EMPRESA"), "RJ/BOM JESUS/3300605");
}

TEST_F(Instalacao, EmpresaEditadaSemTocarNoMunicipioOMantem) {
  direito("EMPRESA", "1111");
  empresa();
  // A municipality the lists do not hold: an edit must not guess another.
  executar("update EMPRESA set CIDADE = 'VILA ANTIGA', CODMUNICIPIO = 3599999");
  TviewEmpresa tela(nullptr, &TModelEmpresa::Classe());
  // With a company row present, inserting a second one is not offered; the existing row can only
  // be altered.
  EXPECT_FALSE(filho(&tela, "btnInserir")->isEnabled());
  clicar(&tela, "btnAlterar");
  escrever(&tela, "FANTASIA", "LOJINHA");
  clicar(&tela, "btnGravar");
  // Only FANTASIA was typed, so state, city and code must come back exactly as the update left
  // them, although 3599999 matches no entry of the lists.
  EXPECT_EQ(valor("select FANTASIA || '/' || UF || '/' || CIDADE || '/' || CODMUNICIPIO from EMPRESA"),
            "LOJINHA/SP/VILA ANTIGA/3599999");
}

TEST_F(Instalacao, EmpresaImportaEstadosUmaVezEInserirFicaDesligado) {
  direito("EMPRESA", "1111");
  empresa();
  // Both tables are emptied but only the municipality file is removed, so one opening shows an
  // import that works followed by one that cannot.
  executar("delete from UF");
  executar("delete from MUNICIPIOS");
  std::filesystem::remove(home_ / "ArquivosImportacoes/tab_municipios.txt");
  {
    TviewEmpresa tela(nullptr, &TModelEmpresa::Classe());
    // The missing municipality file ends the opening, yet a company row still
    // keeps "Inserir[F2]" off.
    EXPECT_FALSE(filho(&tela, "btnInserir")->isEnabled());
    EXPECT_EQ(dialogos_.mensagens,
              (QStringList{kSemUF, "Importação concluida com sucesso! 3 registros importados.", kSemMunicipio}));
    // The success text of the state import is recorded as a dialog, while the failed municipality
    // import leaves its single message here.
    EXPECT_EQ(mensagens_.size(), 1u);
  }
  EXPECT_EQ(contar("UF"), 3);
  EXPECT_EQ(contar("MUNICIPIOS"), 0);
  dialogos_.mensagens.clear();
  // One municipality is enough for the table to count as filled. With states kept from the first
  // opening, the second one has nothing to import and must stay silent, and the count of 3 shows
  // that the states were not added twice.
  executar("insert into MUNICIPIOS (MUN_IBGE, MUN_DESCRICAO) values ('3550308', 'SÃO PAULO')");
  TviewEmpresa tela(nullptr, &TModelEmpresa::Classe());
  EXPECT_TRUE(dialogos_.mensagens.isEmpty());
  EXPECT_EQ(contar("UF"), 3);
}

// A municipality file with its header only, or with another separator, stores
// nothing and is refused naming it, rather than reported as imported; lines
// missing a field are counted apart from the rows stored.
TEST_F(Instalacao, EmpresaRecusaArquivoDeMunicipiosSemLinhaUtilEContaOsGravados) {
  direito("EMPRESA", "1111");
  empresa();
  const struct {
    std::string conteudo;
    std::string mensagem;
  } casos[] = {
      {"MUN_IBGE|MUN_DESCRICAO\n\n", "recusado: o arquivo não tem linhas de dados além do cabeçalho; nada foi importado."},
      {"MUN_IBGE;MUN_DESCRICAO\n3550308;SAO PAULO\n3304557;NITEROI\n", "recusado, linha 2: \"3550308;SAO PAULO\""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.conteudo);
    // The offer to import appears only while the table is empty, so each case starts from an empty
    // one.
    executar("delete from MUNICIPIOS");
    const auto arquivo = home_.write("ArquivosImportacoes/tab_municipios.txt", c.conteudo);
    dialogos_.mensagens.clear();
    mensagens_.clear();
    TviewEmpresa tela(nullptr, &TModelEmpresa::Classe());
    EXPECT_EQ(dialogos_.mensagens, QStringList{kSemMunicipio});
    ASSERT_EQ(mensagens_.size(), 1u);
    // rfind with position 0 matches only at the start of the string, so this is a prefix check:
    // the message must begin with the file's path and the reason, and may go on after them.
    EXPECT_EQ(mensagens_[0].rfind("Arquivo \"" + arquivo.string() + "\" " + c.mensagem, 0), 0u) << mensagens_[0];
    EXPECT_EQ(contar("MUNICIPIOS"), 0);
  }
  home_.write("ArquivosImportacoes/tab_municipios.txt", "MUN_IBGE|MUN_DESCRICAO\n3550308|SAO PAULO\n3304557\n");
  dialogos_.mensagens.clear();
  TviewEmpresa tela(nullptr, &TModelEmpresa::Classe());
  EXPECT_EQ(dialogos_.mensagens,
            (QStringList{kSemMunicipio, "Importação concluida com sucesso! 1 registro importado. 1 linha incompleta "
                                        "ignorada (linha 3)."}));
  EXPECT_EQ(contar("MUNICIPIOS"), 1);
}

// The screen must write NSU only when the operator changed it. It loads 10, the table moves on to
// 12, and saving a new name and printer has to leave 12; writing back the loaded 10 would make
// numbers already used come out again. A typed 500 is a deliberate change and is stored.
TEST_F(Instalacao, CaixaNaoDevolveNSUUsadoPorOutraConexaoMasGravaODigitado) {
  direito("CAIXA", "1111");
  executar("insert into IMPRESSORAS (IMP_NOME, IMP_PORTA) values ('COZINHA', 'TCP:127.0.0.1:9100')");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA, IMPRESSORA) values ('CAIXA 1', 1, 10, 'ESTACAO', 0)");
  const std::string id = valor("select max(ID) from CAIXA");
  TviewCaixa tela(nullptr, &TModelCaixa::Classe());
  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnAlterar");
  EXPECT_EQ(filho<QLineEdit>(&tela, "NSU")->text(), "10");
  // An IMPRESSORA of 0 stands for no printer and shows as an empty choice, index -1; the last step
  // of the test checks the same mapping on the way back.
  EXPECT_EQ(filho<QComboBox>(&tela, "cbImpressora")->currentIndex(), -1);
  // A sale takes numbers while the page is open.
  executar("update CAIXA set NSU = 12 where ID = " + id);
  escrever(&tela, "NOMECX", "CAIXA FRENTE");
  escolherItem(&tela, "cbImpressora", "COZINHA");
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select NOMECX || '/' || NSU || '/' || IMPRESSORA from CAIXA where ID = " + id),
            "CAIXA FRENTE/12/" + valor("select max(IMP_ID) from IMPRESSORAS"));

  // Going to the record and altering it again reloads the fields, so the second edit starts from
  // the stored 12.
  clicar(&tela, "btnUltimo");
  clicar(&tela, "btnAlterar");
  escrever(&tela, "NSU", "500");
  filho<QComboBox>(&tela, "cbImpressora")->setCurrentIndex(-1);
  clicar(&tela, "btnGravar");
  EXPECT_EQ(valor("select NSU || '/' || IMPRESSORA from CAIXA where ID = " + id), "500/0");
}

// Two stations in one production series give their NFC-e the same numbers,
// and the authority refuses the second (539): the screen says so on saving.
// Series 0 (homologation) is every station's on the first day.
TEST_F(Instalacao, CaixaDizQuandoASerieDeProducaoJaEDeOutroCaixa) {
  direito("CAIXA", "1111");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('CAIXA 1', 1, 10, 'ESTACAO1')");
  executar("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('', 0, 0, 'ESTACAO9')");
  TviewCaixa tela(nullptr, &TModelCaixa::Classe());
  struct Caso {
    const char* nome;
    const char* serie;
    QStringList mensagens;
  };
  // The cases run in order on one record: the first save completes the insert, the following ones
  // alter the row just saved.
  const Caso casos[] = {
      {"another station's production series", "1",
       {"A série 1 já é do caixa CAIXA 1. Em produção cada caixa emite na sua própria série: dois caixas na mesma "
        "série dão às suas NFC-e os mesmos números, e a SEFAZ rejeita a segunda (539). Dê a este caixa uma série "
        "que nenhum outro use."}},
      {"a series of its own", "2", {}},
      {"homologation, shared", "0", {}},
  };
  clicar(&tela, "btnInserir");
  escrever(&tela, "NOMECX", "CAIXA 2");
  escrever(&tela, "IPCAIXA", "ESTACAO2");
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    escrever(&tela, "SERIE", caso.serie);
    dialogos_.mensagens.clear();
    clicar(&tela, "btnGravar");
    EXPECT_EQ(dialogos_.mensagens, caso.mensagens);
    // The message warns but does not block: the shared series 1 is stored too.
    EXPECT_EQ(valor("select SERIE from CAIXA where NOMECX = 'CAIXA 2'"), caso.serie) << "saved as typed";
    // Reopens CAIXA 2 for the next case; it is the last row because it was inserted after the
    // other two.
    clicar(&tela, "btnUltimo");
    clicar(&tela, "btnAlterar");
  }
  // A series that is no number is named as the screen labels it, not by its column.
  escrever(&tela, "SERIE", "1a");
  dialogos_.mensagens.clear();
  clicar(&tela, "btnGravar");
  EXPECT_EQ(dialogos_.mensagens, QStringList{QString::fromUtf8("\"1a\" não é um número válido para o campo Série!")});
  clicar(&tela, "btnCancelar");

  // Given series 0 too, the unnamed station is named by its number.
  executar("update CAIXA set SERIE = 2 where IPCAIXA = 'ESTACAO9'");
  // The last case left CAIXA 2 in series 0, so ESTACAO9 is the only station in series 2.
  EXPECT_EQ(outrosCaixasDaSerie(2, 0),
            std::vector<std::string>{"nº " + valor("select ID from CAIXA where IPCAIXA = 'ESTACAO9'")});
}

TEST_F(Instalacao, ConfiguracoesEscondemEmissaoForaDoFiscalEGuardamOQueMostram) {
  TviewConfiguracoes tela(nullptr);
  auto* modo = filho<TInterruptor>(&tela, "swModoVenda");
  auto* emissao = filho<TInterruptor>(&tela, "swEmissao");
  auto* ramo = filho<TInterruptor>(&tela, "swRamo");
  // Clicks only when needed, so the test starts from fiscal mode with emission on, whatever the
  // stored settings were.
  if (!modo->isChecked()) modo->click();
  if (!emissao->isChecked()) emissao->click();
  EXPECT_EQ(emissao->corPolegar(), QColor("#2e9e44"));
  if (ramo->isChecked()) ramo->click();
  // isHidden reports whether the widget itself was hidden, even if the window is not on display;
  // isVisible would be false in that case for every field.
  EXPECT_FALSE(filho<QLineEdit>(&tela, "edTaxaServico")->isHidden());
  auto* taxa = filho<QLineEdit>(&tela, "edTaxaServico");
  taxa->clear();
  QTest::keyClicks(taxa, "1x0%,005");  // only a number is taken
  // The x and the % are dropped, and the final 5 would be a third decimal, so 10,00 remains.
  EXPECT_EQ(taxa->text(), "10,00");
  ramo->click();  // retail hides the charge, which is still stored
  EXPECT_TRUE(filho<QLineEdit>(&tela, "edTaxaServico")->isHidden());

  modo->click();  // non-fiscal
  EXPECT_TRUE(emissao->isHidden());
  // Leaving fiscal mode also turns emission off, not just out of sight, so the hidden switch
  // cannot store a stale choice.
  EXPECT_FALSE(emissao->isChecked());
  EXPECT_EQ(modo->corPolegar(), QColor("#d23c3c"));
  filho<QSpinBox>(&tela, "edDigitosBalanca")->setValue(7);
  // The spin box limits 7 to its maximum of 5, and 5 is what gets saved.
  EXPECT_EQ(filho<QSpinBox>(&tela, "edDigitosBalanca")->value(), 5);
  clicar(&tela, "btnGravarConfig");
  EXPECT_EQ(dialogos_.mensagens, QStringList{kConfigAlterada});
  // The cast fixes two decimals, so the charge typed as 10,00 compares as 10.00. It is saved
  // although its field is hidden.
  EXPECT_EQ(valor("select MODO_VENDA || '/' || RAMO_ATUACAO || '/' || FORMA_EMISSAO_NFCE || '/' || "
                  "cast(TAXA_SERVICO as numeric(9,2)) || '/' || QUANTIDADE_DIGITOS_BAL from CONFIGURACOES"),
            "N/V/C/10.00/5");

  modo->click();  // fiscal again: the emission form shows off until turned on
  EXPECT_FALSE(emissao->isHidden());
  EXPECT_FALSE(emissao->isChecked());
}

}  // namespace
}  // namespace talvora::app::teste
