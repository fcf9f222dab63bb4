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
  EXPECT_EQ(mensagens_[0].rfind("Linha 3: 222|CHA|um real", 0), 0u) << mensagens_[0];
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
  EXPECT_EQ(mensagens_[0].rfind("Linha 3: ", 0), 0u) << mensagens_[0];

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
  arquivo("tab_uf.txt", "SIGLA|NOME|IBGE\n");
  clicar(&tela, "btnUF");
  EXPECT_EQ(contar("UF"), 0);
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
