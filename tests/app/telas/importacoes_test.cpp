/*
 * Drives the import screen by its buttons and checks what reaches the database, the dialogs and
 * the import folder. A test writes a text file below home_, ticks the box that goes with a button
 * and clicks it, then reads tables back through SQL. Outcomes arrive on two channels: completed
 * imports and an absent file show in dialogos_.mensagens, while refusals of a file's content land
 * in mensagens_. Both lists accumulate, so a test that clicks repeatedly clears them before it
 * compares again.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <filesystem>

#include "app/view_cadastros.h"
#include "app/view_importacoes.h"
#include "tests/app/telas/banco_telas.h"

namespace talvora::app::teste {
namespace {

class Importacoes : public BancoTelas {
 protected:
  // Writing again under the same name replaces the content, which is how a test swaps a damaged
  // file for a mended one between two clicks on the same screen.
  void arquivo(const char* nome, const std::string& conteudo) {
    home_.write(std::string("ArquivosImportacoes/") + nome, conteudo);
  }
  bool existe(const char* nome) const { return std::filesystem::exists(home_ / "ArquivosImportacoes" / nome); }
  // The tick outlives a click, whether the import succeeds or is refused, so a test sets it once
  // and clicks as often as it needs.
  static void marcar(QWidget* tela, const char* nome) { filho<QCheckBox>(tela, nome)->setChecked(true); }

  static constexpr const char* kCabecalho = "BARRAS|NOME|CUSTO|PRECO|ATIVO|UNIDADE|GRUPO|ICMS|NCM|QTD\n";
};

// Fixes the order of the screen's checks: an absent file is reported before the tick is looked at,
// and the question comes only after both. Asking before checking the tick would break the silent
// case in the middle.
TEST_F(Importacoes, ProdutosSoComMarcaEArquivoRemovidoDepois) {
  TviewImportacoes tela(nullptr);
  clicar(&tela, "btnProdutos");  // no file: reported even unticked
  EXPECT_EQ(dialogos_.mensagens, QStringList{kArquivoNaoEncontrado});

  arquivo("Produtos.txt", std::string(kCabecalho) + "789|AGUA|1,00|2,00|1|UNIDADE|BEBIDAS|18|22011000|5\n");
  dialogos_.mensagens.clear();
  clicar(&tela, "btnProdutos");  // unticked: no question, no message
  EXPECT_TRUE(dialogos_.perguntas.isEmpty());
  EXPECT_TRUE(dialogos_.mensagens.isEmpty());

  marcar(&tela, "ckProdutos");
  // This click goes through: one question, one stored row, then the file is removed. The removal
  // is what makes the next click report an absent file instead of importing the same product
  // twice.
  clicar(&tela, "btnProdutos");
  EXPECT_EQ(dialogos_.perguntas, QStringList{kPerguntaProdutos});
  EXPECT_EQ(dialogos_.mensagens, QStringList{"Importação concluida com sucesso! 1 registro importado."});
  EXPECT_EQ(valor("select PROD_NOME from PRODUTO where PROD_BARRAS = '789'"), "AGUA");
  EXPECT_FALSE(existe("Produtos.txt"));
  dialogos_.mensagens.clear();
  clicar(&tela, "btnProdutos");
  EXPECT_EQ(dialogos_.mensagens, QStringList{kArquivoNaoEncontrado});
}

TEST_F(Importacoes, ArquivoDeProdutosRuimNaLinha3NaoMudaNadaEFica) {
  const int produtos = contar("PRODUTO"), grupos = contar("GRUPOS");
  arquivo("Produtos.txt", std::string(kCabecalho) + "111|SUCO|1,00|3,00|1|UNIDADE|SUCOS|12|20098990|0\n" +
                              "222|CHA|um real|3,00|1|UNIDADE|CHAS|12||0\n");
  TviewImportacoes tela(nullptr);
  marcar(&tela, "ckProdutos");
  clicar(&tela, "btnProdutos");
  EXPECT_FALSE(dialogos_.mensagens.contains(kImportacaoConcluida));
  // Stops here if there is no refusal, since the next check indexes the first element.
  ASSERT_EQ(mensagens_.size(), 1u);
  EXPECT_EQ(mensagens_[0], "Arquivo \"" + (home_ / "ArquivosImportacoes/Produtos.txt").string() +
                               "\" recusado, linha 3: o campo 3 (preço de custo) \"um real\" não é um número.");
  EXPECT_EQ(contar("PRODUTO"), produtos);
  EXPECT_EQ(contar("GRUPOS"), grupos);
  EXPECT_TRUE(existe("Produtos.txt"));

  // Mended, the same file imports: its first barcode was never stored.
  arquivo("Produtos.txt", std::string(kCabecalho) + "111|SUCO|1,00|3,00|1|UNIDADE|SUCOS|12|20098990|0\n" +
                              "222|CHA|1,00|3,00|1|UNIDADE|CHAS|12||0\n");
  clicar(&tela, "btnProdutos");
  EXPECT_EQ(contar("PRODUTO"), produtos + 2);
}

TEST_F(Importacoes, LugaresSubstituidosInteirosOuMantidos) {
  TviewImportacoes tela(nullptr);
  marcar(&tela, "ckMunicipios");
  // The inner select orders by key before list() joins the names, so the two strings differ only
  // if the rows do.
  const std::string antes = valor(
      "select list(MUN_DESCRICAO, ',') from (select MUN_DESCRICAO from MUNICIPIOS "
      "order by MUN_ID)");
  arquivo("tab_municipios.txt", "IBGE|NOME\n3550308|Campinas\n3304557|" + std::string(120, 'X') + "\n");
  clicar(&tela, "btnMunicipios");
  EXPECT_EQ(valor("select list(MUN_DESCRICAO, ',') from (select MUN_DESCRICAO from MUNICIPIOS order by MUN_ID)"),
            antes);
  ASSERT_EQ(mensagens_.size(), 1u);
  EXPECT_NE(mensagens_[0].find("recusado, linha 3: "), std::string::npos) << mensagens_[0];

  // Windows-1252 and UTF-8 with a byte-order mark read alike.
  for (const std::string& arquivoMun : {std::string("IBGE|NOME\r\n3550308|S\xE3o Paulo\r\n"),
                                        std::string("\xEF\xBB\xBFIBGE|NOME\n3550308|São Paulo\n")}) {
    // The first pass writes ã as the single byte E3, the second as two UTF-8 bytes after the mark
    // EF BB BF. Both must give the same upper-case name, and being the whole list it also shows
    // that the earlier municipalities were replaced, not added to.
    arquivo("tab_municipios.txt", arquivoMun);
    clicar(&tela, "btnMunicipios");
    EXPECT_EQ(valor("select list(MUN_DESCRICAO) from MUNICIPIOS"), "SÃO PAULO");
  }

  // The state check box does not stand for the municipalities.
  marcar(&tela, "ckUF");
  filho<QCheckBox>(&tela, "ckMunicipios")->setChecked(false);
  // Earlier clicks left their questions in the list; without clearing it the check for no question
  // would fail.
  dialogos_.perguntas.clear();
  clicar(&tela, "btnMunicipios");
  EXPECT_TRUE(dialogos_.perguntas.isEmpty());

  // The highest key before the import is the yardstick: if the lowest key afterwards is greater,
  // no old row was kept or updated in place.
  const int chaveAntes = std::stoi(valor("select max(UF_ID) from UF"));
  clicar(&tela, "btnUF");
  // A second import in a row must still leave 3 states, as rows are replaced and do not pile up.
  clicar(&tela, "btnUF");
  EXPECT_EQ(contar("UF"), 3);
  EXPECT_GT(std::stoi(valor("select min(UF_ID) from UF")), chaveAntes);
  // A state file with its header only is refused: it no longer empties UF.
  arquivo("tab_uf.txt", "SIGLA|NOME|IBGE\n");
  clicar(&tela, "btnUF");
  EXPECT_EQ(contar("UF"), 3);
}

// A file that gives no row (another separator, UTF-16, a line of a megabyte
// without "|", NUL bytes, nothing but the header) is refused naming the file
// and its first bad line, quoted short, and leaves the table as it was; it is
// never reported as imported.
TEST_F(Importacoes, ArquivoSemLinhaUtilNaoEsvaziaATabelaENomeiaALinha) {
  // Joins the row count and the names in one string, such as "2:CAMPINAS,NITEROI", so one
  // comparison notices lost, added and altered rows.
  const auto lista = [this] {
    return valor("select count(*) || ':' || list(MUN_DESCRICAO, ',') from (select MUN_DESCRICAO from MUNICIPIOS "
                 "order by MUN_ID)");
  };
  arquivo("tab_municipios.txt", "IBGE|NOME\n3550308|Campinas\n3304557|Niteroi\n");
  TviewImportacoes tela(nullptr);
  marcar(&tela, "ckMunicipios");
  clicar(&tela, "btnMunicipios");
  const std::string antes = lista();
  // The table must hold known rows first; if it were empty, finding it unchanged after a refusal
  // would prove nothing.
  ASSERT_EQ(antes, "2:CAMPINAS,NITEROI");

  std::string utf16 = "\xFF\xFE";
  // Builds little-endian UTF-16 by hand after the mark FF FE: each ASCII character is followed by
  // a zero byte, so "I" becomes 49 00. The braces make a string of two characters.
  for (char c : std::string("IBGE|NOME\r\n3550308|Campinas\r\n")) utf16 += std::string{c, '\0'};
  const std::string megabyte(1 << 20, 'X');
  const struct {
    const char* nome;
    std::string conteudo;
    const char* onde;  // what the refusal says after the file's name
  } casos[] = {
      {"ponto e vírgula", "IBGE;NOME\n3550308;Campinas\n3304557;Niteroi\n", "recusado, linha 2: \"3550308;Campinas\""},
      {"tabulação", "IBGE\tNOME\n3550308\tCampinas\n", "recusado, linha 2: "},
      {"UTF-16", utf16, "recusado, linha 1: o arquivo está em UTF-16"},
      {"NUL num nome", "IBGE|NOME\n3550308|Camp" + std::string(1, '\0') + "inas\n", "recusado, linha 2: tem o caractere nulo"},
      {"uma linha longa sem |", "IBGE|NOME\n" + megabyte + "\n", "recusado, linha 2: \"XXXXXXXX"},
      {"um nome de um megabyte", "IBGE|NOME\n3550308|Campinas\n3304557|" + megabyte + "\n", "recusado, linha 3: o campo 2"},
      {"só o cabeçalho", "IBGE|NOME\n", "recusado: o arquivo não tem linhas de dados"},
      {"vazio", "", "recusado: o arquivo não tem linhas de dados"},
  };
  const std::string nome = (home_ / "ArquivosImportacoes/tab_municipios.txt").string();
  // The screen is reused across the cases, so both message lists are emptied before each click; a
  // leftover would break the check for exactly one refusal.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    arquivo("tab_municipios.txt", c.conteudo);
    dialogos_.mensagens.clear();
    mensagens_.clear();
    clicar(&tela, "btnMunicipios");
    EXPECT_EQ(lista(), antes);
    EXPECT_TRUE(dialogos_.mensagens.isEmpty()) << dialogos_.mensagens.join("\n").left(200).toStdString();
    ASSERT_EQ(mensagens_.size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the message is left open because it
    // may quote the damaged line.
    EXPECT_EQ(mensagens_[0].rfind("Arquivo \"" + nome + "\" " + c.onde, 0), 0u) << mensagens_[0].substr(0, 300);
    // The path's length is added to the limit so that a long temporary folder does not matter.
    // With the megabyte cases, quoting the line whole would exceed the 200 spare bytes many times
    // over.
    EXPECT_LT(mensagens_[0].size(), nome.size() + 200) << "a bad line is quoted cut short";
  }
}

// A damaged file, at its third line, for each field's values that no shop has:
// the import screen refuses it before anything is replaced, naming the file,
// the line, the field and the value, and the list is as it was (the places
// are not emptied, no product is added) and the file stays for its mending.
TEST_F(Importacoes, ValoresQueNenhumaLojaTemRecusamOArquivoInteiroNomeandoALinha) {
  // Condenses three tables into one string. RDB$DATABASE is Firebird's one-row system table, so
  // the select gives a single value, and coalesce is needed because the sum over no products is
  // null, which would turn the whole concatenation null.
  const auto lista = [this] {
    return valor("select (select list(MUN_IBGE || MUN_DESCRICAO) from MUNICIPIOS) || '/' || "
                 "(select list(UF_SIGLA || UF_IBGE) from UF) || '/' || "
                 "(select count(*) || ':' || coalesce(sum(PROD_PRECO), 0) from PRODUTO) from RDB$DATABASE");
  };
  const std::string antes = lista();
  const std::string produto = std::string(kCabecalho) + "111|SUCO|1,00|3,00|1|UNIDADE|SUCOS|12|20098990|4\n";
  auto comPreco = [&](const std::string& custo, const std::string& preco) {
    return produto + "222|CHA|" + custo + "|" + preco + "|1|UNIDADE|CHAS|12||0\n";
  };
  // The values cover different ways to be wrong. "1e308" reads as a number but passes the limit,
  // while "nan" and "inf" count as no number at all; the municipality code of 20 digits would not
  // fit in 64 bits; 9904557 has the right 7 digits but a prefix, 99, that is no registered state.
  const struct {
    const char* arquivo;
    const char* botao;
    const char* marca;
    std::string conteudo;
    const char* motivo;  // what the refusal says after "linha 3: "
  } casos[] = {
      {"tab_municipios.txt", "btnMunicipios", "ckMunicipios", "IBGE|NOME\n3550308|Campinas\n1 or 1=1|Niteroi\n",
       "o campo 1 (código IBGE) \"1 or 1=1\" não é o código IBGE de um município: são 7 dígitos."},
      {"tab_municipios.txt", "btnMunicipios", "ckMunicipios",
       "IBGE|NOME\n3550308|Campinas\n33045570000000000000|Niteroi\n",
       "o campo 1 (código IBGE) \"33045570000000000000\" não é o código IBGE de um município: são 7 dígitos."},
      {"tab_municipios.txt", "btnMunicipios", "ckMunicipios", "IBGE|NOME\n3550308|Campinas\n9904557|Niteroi\n",
       "o campo 1 (código IBGE) \"9904557\" começa por 99, que não é o código de nenhuma UF cadastrada."},
      {"tab_uf.txt", "btnUF", "ckUF", "SIGLA|NOME|IBGE\nSP|São Paulo|35\nRJ|Rio|1 or 1=1\n",
       "o campo 3 (código IBGE) \"1 or 1=1\" não é um número inteiro."},
      {"tab_uf.txt", "btnUF", "ckUF", "SIGLA|NOME|IBGE\nSP|São Paulo|35\nRJ|Rio|330\n",
       "o campo 3 (código IBGE) \"330\" não é o código IBGE de uma UF: são 2 dígitos."},
      {"tab_uf.txt", "btnUF", "ckUF", "SIGLA|NOME|IBGE\nSP|São Paulo|35\n1;|Rio|33\n",
       "o campo 1 (sigla) \"1;\" não é a sigla de uma UF: são 2 letras."},
      {"Produtos.txt", "btnProdutos", "ckProdutos", comPreco("1,00", "1e308"),
       "o campo 4 (preço de venda) \"1e308\" passa de 99.999.999.999,99, o maior valor que o campo aceita."},
      {"Produtos.txt", "btnProdutos", "ckProdutos", comPreco("1,00", "-1"),
       "o campo 4 (preço de venda) \"-1\" é negativo: o campo não aceita valores negativos."},
      {"Produtos.txt", "btnProdutos", "ckProdutos", comPreco("1,00", "nan"),
       "o campo 4 (preço de venda) \"nan\" não é um número."},
      {"Produtos.txt", "btnProdutos", "ckProdutos", comPreco("1,00", "inf"),
       "o campo 4 (preço de venda) \"inf\" não é um número."},
      {"Produtos.txt", "btnProdutos", "ckProdutos", comPreco("-0,50", "3,00"),
       "o campo 3 (preço de custo) \"-0,50\" é negativo: o campo não aceita valores negativos."},
      {"Produtos.txt", "btnProdutos", "ckProdutos", produto + "222|CHA|1,00|3,00|1|UNIDADE|CHAS|12||nan\n",
       "o campo 10 (quantidade) \"nan\" não é um número."},
      {"Produtos.txt", "btnProdutos", "ckProdutos", produto + "222|CHA|1,00|3,00|1|UNIDADE|CHAS|12||1e300\n",
       "o campo 10 (quantidade) \"1e300\" passa de 99.999.999.999,99, o maior valor que o campo aceita."},
      {"Produtos.txt", "btnProdutos", "ckProdutos", produto + "222|CHA|1,00|3,00|7|UNIDADE|CHAS|12||0\n",
       "o campo 5 (status) \"7\" não é 1 (ativo) nem 0 (inativo)."},
      {"Produtos.txt", "btnProdutos", "ckProdutos", produto + "222|CHA|1,00|3,00|1|UNIDADE|CHAS|180||0\n",
       "o campo 8 (alíquota de ICMS) \"180\" passa de 100, o maior valor que o campo aceita."},
  };
  TviewImportacoes tela(nullptr);
  for (const char* marca : {"ckMunicipios", "ckUF", "ckProdutos"}) marcar(&tela, marca);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.motivo);
    arquivo(c.arquivo, c.conteudo);
    dialogos_.mensagens.clear();
    mensagens_.clear();
    clicar(&tela, c.botao);
    EXPECT_TRUE(dialogos_.mensagens.isEmpty()) << dialogos_.mensagens.join("\n").toStdString();
    // Comparing the whole vector demands exactly one refusal with exactly this text, so a second
    // message or a changed word fails too.
    EXPECT_EQ(mensagens_, std::vector<std::string>{"Arquivo \"" + (home_ / "ArquivosImportacoes" / c.arquivo).string() +
                                                   "\" recusado, linha 3: " + c.motivo});
    EXPECT_EQ(lista(), antes);
    EXPECT_TRUE(existe(c.arquivo));
  }
}

// Lines missing a field are skipped as before, and the message counts the rows
// stored and the lines skipped.
TEST_F(Importacoes, MensagemContaOsRegistrosGravadosEAsLinhasIgnoradas) {
  arquivo("tab_municipios.txt", "IBGE|NOME\n3550308|Campinas\n3304557\n\n|Sem codigo\n3300605|Bom Jesus\n");
  TviewImportacoes tela(nullptr);
  marcar(&tela, "ckMunicipios");
  clicar(&tela, "btnMunicipios");
  EXPECT_EQ(dialogos_.mensagens,
            QStringList{"Importação concluida com sucesso! 2 registros importados. 2 linhas incompletas ignoradas "
                        "(a primeira, linha 3)."});
  EXPECT_EQ(contar("MUNICIPIOS"), 2);
  // The progress figure counts the two stored rows, not the skipped lines.
  EXPECT_EQ(tela.linhasFeitas(), 2u);
}

TEST_F(Importacoes, MunicipiosDoPaisComProgressoAteOFim) {
  std::string conteudo = "IBGE|NOME\n";
  // The codes run from 3500000 to 3505569, so they keep 7 digits and begin with 35, a state code
  // the import accepts.
  for (int i = 0; i < 5570; ++i) conteudo += std::to_string(3500000 + i) + "|MUNICIPIO " + std::to_string(i) + "\n";
  arquivo("tab_municipios.txt", conteudo);
  TviewImportacoes tela(nullptr);
  marcar(&tela, "ckMunicipios");
  clicar(&tela, "btnMunicipios");
  EXPECT_EQ(tela.linhasFeitas(), 5570u);
  EXPECT_EQ(tela.linhasTotal(), 5570u);
  // The label is checked besides the counters, so the last progress update must have reached the
  // screen and not stopped at some earlier step.
  EXPECT_EQ(filho<QLabel>(&tela, "lblProgresso")->text(), "5570 de 5570");
  EXPECT_EQ(contar("MUNICIPIOS"), 5570);
}

}  // namespace
}  // namespace talvora::app::teste
