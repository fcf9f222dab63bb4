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
  void arquivo(const char* nome, const std::string& conteudo) {
    home_.write(std::string("ArquivosImportacoes/") + nome, conteudo);
  }
  bool existe(const char* nome) const { return std::filesystem::exists(home_ / "ArquivosImportacoes" / nome); }
  static void marcar(QWidget* tela, const char* nome) { filho<QCheckBox>(tela, nome)->setChecked(true); }

  static constexpr const char* kCabecalho = "BARRAS|NOME|CUSTO|PRECO|ATIVO|UNIDADE|GRUPO|ICMS|NCM|QTD\n";
};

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
    arquivo("tab_municipios.txt", arquivoMun);
    clicar(&tela, "btnMunicipios");
    EXPECT_EQ(valor("select list(MUN_DESCRICAO) from MUNICIPIOS"), "SÃO PAULO");
  }

  // The state check box does not stand for the municipalities.
  marcar(&tela, "ckUF");
  filho<QCheckBox>(&tela, "ckMunicipios")->setChecked(false);
  dialogos_.perguntas.clear();
  clicar(&tela, "btnMunicipios");
  EXPECT_TRUE(dialogos_.perguntas.isEmpty());

  const int chaveAntes = std::stoi(valor("select max(UF_ID) from UF"));
  clicar(&tela, "btnUF");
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
  const auto lista = [this] {
    return valor("select count(*) || ':' || list(MUN_DESCRICAO, ',') from (select MUN_DESCRICAO from MUNICIPIOS "
                 "order by MUN_ID)");
  };
  arquivo("tab_municipios.txt", "IBGE|NOME\n3550308|Campinas\n3304557|Niteroi\n");
  TviewImportacoes tela(nullptr);
  marcar(&tela, "ckMunicipios");
  clicar(&tela, "btnMunicipios");
  const std::string antes = lista();
  ASSERT_EQ(antes, "2:CAMPINAS,NITEROI");

  std::string utf16 = "\xFF\xFE";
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
      {"um nome de um megabyte", "IBGE|NOME\n3550308|Campinas\n1|" + megabyte + "\n", "recusado, linha 3: o campo 2"},
      {"só o cabeçalho", "IBGE|NOME\n", "recusado: o arquivo não tem linhas de dados"},
      {"vazio", "", "recusado: o arquivo não tem linhas de dados"},
  };
  const std::string nome = (home_ / "ArquivosImportacoes/tab_municipios.txt").string();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    arquivo("tab_municipios.txt", c.conteudo);
    dialogos_.mensagens.clear();
    mensagens_.clear();
    clicar(&tela, "btnMunicipios");
    EXPECT_EQ(lista(), antes);
    EXPECT_TRUE(dialogos_.mensagens.isEmpty()) << dialogos_.mensagens.join("\n").left(200).toStdString();
    ASSERT_EQ(mensagens_.size(), 1u);
    EXPECT_EQ(mensagens_[0].rfind("Arquivo \"" + nome + "\" " + c.onde, 0), 0u) << mensagens_[0].substr(0, 300);
    EXPECT_LT(mensagens_[0].size(), nome.size() + 200) << "a bad line is quoted cut short";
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
  EXPECT_EQ(tela.linhasFeitas(), 2u);
}

TEST_F(Importacoes, MunicipiosDoPaisComProgressoAteOFim) {
  std::string conteudo = "IBGE|NOME\n";
  for (int i = 0; i < 5570; ++i) conteudo += std::to_string(1100000 + i) + "|MUNICIPIO " + std::to_string(i) + "\n";
  arquivo("tab_municipios.txt", conteudo);
  TviewImportacoes tela(nullptr);
  marcar(&tela, "ckMunicipios");
  clicar(&tela, "btnMunicipios");
  EXPECT_EQ(tela.linhasFeitas(), 5570u);
  EXPECT_EQ(tela.linhasTotal(), 5570u);
  EXPECT_EQ(filho<QLabel>(&tela, "lblProgresso")->text(), "5570 de 5570");
  EXPECT_EQ(contar("MUNICIPIOS"), 5570);
}

}  // namespace
}  // namespace talvora::app::teste
