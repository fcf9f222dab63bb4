/*
 * Lets the user load products, states and municipalities from fixed text files, one button for
 * each. The three public methods differ in file, checkbox, question and model, and share
 * executarImportacao, which does the checks, runs the import and reports the outcome. Line counts
 * flow from the model through a callback into progresso_, where linhasFeitas and linhasTotal read
 * them. Only the product import acts on the result afterwards.
 */
#include "app/view_importacoes.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/importacao_arquivos.h"
#include "app/progresso_importacao.h"
#include "app/view_cadastros.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/show_message.h"
#include "registry/model_lugares.h"
#include "registry/model_produto.h"
#include "ui/avisos_telas.h"
#include "ui/moldura_dialogo.h"

namespace talvora::app {
namespace {

std::filesystem::path arquivoImportacao(const char* nome) {
  return talvoraPath(std::string("ArquivosImportacoes/") + nome);
}

}  // namespace

TviewImportacoes::TviewImportacoes(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("viewImportacoes");
  resize(720, 560);
  auto* corpo = montarTelaComTitulo(this, QString::fromUtf8("Importação/População de dados"));
  // Builds one framed block and wires its button to the given member function. It returns the
  // checkbox, kept for the later check, and the block's layout, to which the product block adds
  // its instructions.
  auto grupo = [this, corpo](const QString& titulo, const QString& marca, const char* nomeMarca, const QString& botao,
                             const char* nomeBotao, void (TviewImportacoes::*acao)()) {
    auto* g = new QGroupBox(titulo, this);
    auto* l = new QVBoxLayout(g);
    auto* linhaAcao = new QHBoxLayout;
    auto* ck = new QCheckBox(marca, g);
    ck->setObjectName(nomeMarca);
    auto* b = new QPushButton(botao, g);
    b->setObjectName(nomeBotao);
    // Push buttons in a QDialog are auto-default, so Enter could start an import without this.
    b->setAutoDefault(false);
    b->setMinimumHeight(34);
    // acao is captured by value because the click comes long after this helper has returned. The
    // call is direct, so executarImportacao itself turns import errors into messages.
    connect(b, &QPushButton::clicked, this, [this, acao] { (this->*acao)(); });
    linhaAcao->addWidget(ck);
    linhaAcao->addStretch();
    linhaAcao->addWidget(b);
    l->addLayout(linhaAcao);
    corpo->addWidget(g);
    return std::pair{ck, l};
  };
  auto [ckp, lp] = grupo("Importar produtos", "Importar PRODUTOS", "ckProdutos", "Importar Produtos", "btnProdutos",
                         &TviewImportacoes::importarProdutos);
  ckProdutos_ = ckp;
  // The layout the reader takes (group, ICMS rate and NCM, no CEST).
  auto* instrucoes = new QPlainTextEdit(this);
  instrucoes->setObjectName("memInstrucoes");
  instrucoes->setReadOnly(true);
  instrucoes->setMaximumHeight(110);
  instrucoes->setPlainText(
      QString::fromUtf8(
          "Instruções :\n--> Layout:  \nBARRAS|NOME|PRECO_CUSTO|PRECO_CONS|ATIVO|UNIDADE|GRUPO|ICMS|NCM|QTD\n"
          "--> Observação:\n O arquivo deve está localizado na pasta ") +
      QString::fromStdString(arquivoImportacao("Produtos.txt").string()));
  lp->addWidget(instrucoes);
  ckUF_ = grupo("Importar UF", "Importar UF", "ckUF", "Importar UF", "btnUF", &TviewImportacoes::importarUF).first;
  ckMunicipios_ = grupo(QString::fromUtf8("Importar Municípios"), "Importar Municipios", "ckMunicipios",
                        "Importar Municipios", "btnMunicipios", &TviewImportacoes::importarMunicipios)
                      .first;

  progresso_ = new TProgressoImportacao(this);
  corpo->addWidget(progresso_);
  corpo->addStretch();
  centralizar(this, AOwner);
}

std::size_t TviewImportacoes::linhasFeitas() const { return progresso_->feitas(); }
std::size_t TviewImportacoes::linhasTotal() const { return progresso_->total(); }

// Each caller passes its own lambda type, hence the template. It can be defined here rather than
// in the header because its uses are all below.
template <class Importar>
bool TviewImportacoes::executarImportacao(const char* arquivo, QCheckBox* marca, const char* pergunta,
                                          Importar importar) {
  const std::filesystem::path caminho = arquivoImportacao(arquivo);
  // The missing file is reported first, before the checkbox or the question, so nobody confirms an
  // import that cannot start.
  if (!std::filesystem::exists(caminho)) {
    avisar(this, QString::fromUtf8(kArquivoNaoEncontrado));
    return false;
  }
  // An unticked box ends the import silently: the || stops there and the question is not asked.
  if (!marca->isChecked() || !confirmar(this, QString::fromUtf8(pergunta))) return false;
  // The old progress is cleared only once the import is confirmed, so a start that is turned down
  // leaves the last counts readable.
  progresso_->limpar();
  TResultadoImportacao resultado;
  try {
    // The file is read and checked whole before the transaction: a refused
    // file, or one that gives no row, leaves every table as it was.
    resultado = importarArquivo(caminho, [&](const TLinhasImportacao& linhas) {
      return importar(linhas, [this](std::size_t f, std::size_t t) { progresso_->passo(f, t); });
    });
  } catch (const EAbort&) {
    // The entity has shown its own message (a barcode in use).
    return false;
  } catch (const std::exception& e) {
    // Must stay behind the EAbort handler, which ends quietly; an error that reaches this one has
    // not been shown yet.
    ShowMessage(e.what());
    return false;
  }
  avisar(this, QString::fromStdString(mensagemImportacao(resultado)));
  // Finishing without an error is not enough: with 0 rows stored the user sees the message, but
  // the caller gets false. For the products that keeps the file in its folder.
  return resultado.gravados > 0;
}

void TviewImportacoes::importarProdutos() {
  // The lambda only picks the model; reading, messages and the progress callback come from
  // executarImportacao.
  const bool importou = executarImportacao("Produtos.txt", ckProdutos_, kPerguntaProdutos,
                                           [](const TLinhasImportacao& linhas, const TPassoImportacao& passo) {
                                             return TModelProduto().ImportarProdutos(linhas, passo);
                                           });
  // A file imported is removed, so that it is never imported twice.
  if (importou) {
    std::error_code ec;
    std::filesystem::remove(arquivoImportacao("Produtos.txt"), ec);
  }
}

// The place lists are replaced whole, and only once every line of the file
// passed its checks: a refused file leaves the list as it was.
void TviewImportacoes::importarUF() {
  executarImportacao("tab_uf.txt", ckUF_, kPerguntaUF, [](const TLinhasImportacao& linhas, const TPassoImportacao& passo) {
    // The company screen calls this same method with the lines alone, to fill an empty table. Here
    // the progress callback and a final true go with them, as the table may already have rows.
    return TModelUF().ImportarUFs(linhas, passo, true);
  });
}

void TviewImportacoes::importarMunicipios() {
  executarImportacao("tab_municipios.txt", ckMunicipios_, kPerguntaMunicipios,
                     [](const TLinhasImportacao& linhas, const TPassoImportacao& passo) {
                       return TModelMunicipios().ImportarMunicipios(linhas, passo, true);
                     });
}

}  // namespace talvora::app
