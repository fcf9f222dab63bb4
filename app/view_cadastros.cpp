/*
 * Builds small record-maintenance forms by pairing database columns with input widgets. The
 * constructors go through chave, campo and lista, which add a binding to the inherited _lista;
 * campo and lista also put a widget named after the column on the record page. The tax-rule form
 * stores list positions, so its grid turns them back into codes, and its insert and save steps
 * read the company's regime afresh before choosing or accepting a code. The NCM form adds a file
 * import that reports progress, shows the result and then refreshes the list.
 */
#include "app/view_cadastros.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "app/importacao_arquivos.h"
#include "app/progresso_importacao.h"
#include "persistence/facade.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "registry/model_catalogo.h"
#include "registry/model_empresa.h"
#include "ui/avisos_telas.h"

namespace talvora::app {

// The order is part of the stored data: "20 - Com redução da BC" is position 2, so an item
// inserted above it would make rows stored as 2 show another code. The text before the first " - "
// is what the grid displays.
QStringList listaCST() {
  return {QString::fromUtf8("00 - Tributada integralmente"),
          QString::fromUtf8("10 - Tributada e com cobrança do ICMS por substituição tributária"),
          QString::fromUtf8("20 - Com redução da BC"),
          QString::fromUtf8("30 - Isenta / não tributada e com cobrança do ICMS por substituição tributária"),
          QString::fromUtf8("40 - Isenta"),
          QString::fromUtf8("41 - Não tributada"),
          QString::fromUtf8("45 - Não definido"),
          QString::fromUtf8("50 - Com suspensão"),
          QString::fromUtf8("51 - Com diferimento"),
          QString::fromUtf8("60 - ICMS cobrado anteriormente por substituição tributária"),
          QString::fromUtf8("70 - Com redução da BC e cobrança do ICMS por substituição tributária"),
          QString::fromUtf8("90 - Outras")};
}

// Position 0 stands for no CSOSN, and btSalvarClick refuses it for a Simples Nacional company.
// kCSOSN102 relies on "102" staying at position 2.
QStringList listaCSOSN() {
  return {
      QString::fromUtf8("Vazio - CRT Regime normal"),
      QString::fromUtf8("101 - Tributada pelo Simples Nacional com permissão de crédito"),
      QString::fromUtf8("102 - Tributada pelo Simples Nacional sem permissão de crédito"),
      QString::fromUtf8("103 - Isenção do ICMS no Simples Nacional para faixa de receita bruta"),
      QString::fromUtf8("201 - Tributada pelo Simples Nacional com permissão de crédito e com cobrança do ICMS por "
                        "substituição tributária"),
      QString::fromUtf8("202 - Tributada pelo Simples Nacional sem permissão de crédito e com cobrança do ICMS por "
                        "substituição tributária"),
      QString::fromUtf8("203 - Isenção do ICMS no Simples Nacional para faixa de receita bruta e com cobrança do ICMS "
                        "por substituição tributária"),
      QString::fromUtf8("300 - Imune"),
      QString::fromUtf8("400 - Não tributada pelo Simples Nacional"),
      QString::fromUtf8("500 - ICMS cobrado anteriormente por substituição tributária (substituído) ou por "
                        "antecipação"),
      QString::fromUtf8("900 - Outros")};
}

// Here position and code coincide, 0 to 7. Some descriptions contain a further " - ", which does
// no harm because the grid keeps just the piece before the first one.
QStringList listaOrigem() {
  return {QString::fromUtf8("0 - Origem Nacional"),
          QString::fromUtf8("1 - Origem Estrangeira - Importação Direta"),
          QString::fromUtf8("2 - Origem Estrangeira - Mercado Interno"),
          QString::fromUtf8("3 - Origem Nacional -  Importação superior a 40%"),
          QString::fromUtf8("4 - Origem Nacional - Processo Produtivo"),
          QString::fromUtf8("5 - Origem Nacional - Conteúdo de Importação inferior ou igual a 40%"),
          QString::fromUtf8("6 - Estrangeira - Importação direta, sem similar nacional"),
          QString::fromUtf8("7 - Estrangeira - Adquirida no mercado interno, sem similar nacional")};
}

TviewCadastroSimples::TviewCadastroSimples(QWidget* AOwner, const persistence::TClassTabela* Classe,
                                           const QString& titulo)
    : TviewTemplate(AOwner, Classe) {
  setTitulo(titulo);
}

// Binds the key to the widget named "cxTextID" and adds no row to the record page, unlike campo
// and lista.
void TviewCadastroSimples::chave(const char* coluna) {
  _lista.push_back(std::make_unique<TMyLiveBind>(coluna, "cxTextID", TEnumVar::tvString));
}

// The box is returned so that the caller can adjust it, for instance to limit its width.
QLineEdit* TviewCadastroSimples::campo(const char* coluna, const QString& rotulo, TEnumVar tipo) {
  auto* e = new QLineEdit(this);
  e->setObjectName(coluna);
  ficha()->addRow(rotulo, e);
  // Column and widget share one name, so this second argument has to match the object name set
  // above.
  _lista.push_back(std::make_unique<TMyLiveBind>(coluna, coluna, tipo));
  return e;
}

void TviewCadastroSimples::lista(const char* coluna, const QString& rotulo, const QStringList& itens) {
  auto* c = new QComboBox(this);
  c->setObjectName(coluna);
  c->addItems(itens);
  // Adding items to an empty combo box selects the first one. Going back to -1 keeps "nothing
  // chosen" distinct from position 0, which is a real code in the CST and origin lists.
  c->setCurrentIndex(-1);
  ficha()->addRow(rotulo, c);
  // tvIndexCombo ties the column to the chosen position, not to the item's text.
  _lista.push_back(std::make_unique<TMyLiveBind>(coluna, coluna, TEnumVar::tvIndexCombo));
}

TviewUnidade::TviewUnidade(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : TviewCadastroSimples(AOwner, Classe, "Cadastro de Unidades") {
  setObjectName("viewUnidade");
  setWindowTitle("Cadastro de Unidade de Medidas");
  chave("UNI_ID");
  campo("UNI_NOME", "Unidade");
  campo("UNI_SIGLA", "Sigla")->setMaximumWidth(120);
}

TviewTributacao::TviewTributacao(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : TviewCadastroSimples(AOwner, Classe, QString::fromUtf8("Cadastro de Tributação")) {
  setObjectName("viewTributacao");
  chave("TRIB_ID");
  campo("TRIB_NOME", "Nome");
  campo("TRIB_CFOP", "CFOP")->setMaximumWidth(120);
  lista("TRIB_CST_ORIG", "CST Origem", listaOrigem());
  lista("TRIB_CST", "CST", listaCST());
  lista("TRIB_CSOSN", "CSOSN", listaCSOSN());
  campo("TRIB_ALIQ", "Aliquota", TEnumVar::tvFloat)->setMaximumWidth(120);
  // The rows keep each list's position: the grid shows the code chosen there.
  const std::pair<const char*, QStringList> listas[] = {
      {"TRIB_CST_ORIG", listaOrigem()}, {"TRIB_CST", listaCST()}, {"TRIB_CSOSN", listaCSOSN()}};
  // Each lambda takes its own copy of the list, since the local array is gone once the constructor
  // returns while the grid still needs the texts.
  for (const auto& [coluna, itens] : listas)
    mostrarColunaComo(coluna, [itens = itens](const QString& posicao) {
      // Position "5" of the CST list is "41 - Não tributada" and shows as "41". A value that is
      // empty, not a number or outside the list is shown unchanged.
      bool ok = false;
      const int i = posicao.toInt(&ok);
      return ok && i >= 0 && i < itens.size() ? itens[i].section(" - ", 0, 0) : posicao;
    });
}

namespace {

// Whether the registered company is of the Simples Nacional (its first CRT,
// "CRT Simples Nacional"); nothing before a company is registered.
std::optional<bool> empresaDoSimples() {
  // A company ID of 0 means none is registered. The empty result is kept apart from false because
  // the callers differ: btInsertClick treats it as "not Simples", while btSalvarClick skips the
  // check.
  const TModelEmpresa empresa;
  if (empresa.ID == 0) return std::nullopt;
  return empresa.CRT == 0;
}

constexpr int kCSOSN102 = 2;  // its position in the CSOSN list

}  // namespace

// The base opens the new record first, so the preselection is made on that record. Without a
// company, or under another regime, the box stays as the base left it.
void TviewTributacao::btInsertClick() {
  TviewCadastroSimples::btInsertClick();
  if (empresaDoSimples().value_or(false)) findChild<QComboBox*>("TRIB_CSOSN")->setCurrentIndex(kCSOSN102);
}

// Checks the one list that matters for the company's regime before handing over to the base save.
// With no company registered there is no regime to check against, so the rule is saved as it is.
void TviewTributacao::btSalvarClick() {
  const std::optional<bool> doSimples = empresaDoSimples();
  if (!doSimples) return TviewCadastroSimples::btSalvarClick();
  const bool simples = *doSimples;
  auto* lista = findChild<QComboBox*>(simples ? "TRIB_CSOSN" : "TRIB_CST");
  // The limits differ because position 0 differs: in the CSOSN list it is "Vazio" and is refused
  // along with -1, while in the CST list it is "00 - Tributada integralmente", a valid choice.
  if (simples ? lista->currentIndex() <= 0 : lista->currentIndex() < 0) {
    avisar(this, QString::fromUtf8(simples ? kCSOSNDoSimples : kCSTDoRegimeNormal));
    lista->setFocus();
    // Abort() leaves by raising EAbort, so the base save below is not reached.
    Abort();
  }
  TviewCadastroSimples::btSalvarClick();
}

TviewTribPIS::TviewTribPIS(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : TviewCadastroSimples(AOwner, Classe, "Cadastro PIS") {
  setObjectName("viewTribPIS");
  chave("TRIB_PIS_ID");
  campo("TRIB_PIS_NOME", "Nome");
  campo("TRIB_PIS_ALIQ", QString::fromUtf8("Alíquota"), TEnumVar::tvFloat)->setMaximumWidth(120);
  // Free text here, not a position in listaCST as on the ICMS form.
  campo("TRIB_PIS_CST", "CST")->setMaximumWidth(120);
}

TviewTribCOFINS::TviewTribCOFINS(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : TviewCadastroSimples(AOwner, Classe, "Cadastro COFINS") {
  setObjectName("viewTribCOFINS");
  chave("TRIB_COFINS_ID");
  campo("TRIB_COFINS_NOME", "Nome");
  campo("TRIB_COFINS_ALIQ", QString::fromUtf8("Alíquota"), TEnumVar::tvFloat)->setMaximumWidth(120);
  campo("TRIB_COFINS_CST", "CST")->setMaximumWidth(120);
}

TviewObservacoes::TviewObservacoes(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : TviewCadastroSimples(AOwner, Classe, QString::fromUtf8("Cadastro de Observações")) {
  setObjectName("viewObservacoes");
  chave("OBS_ID");
  campo("OBS_NOME", "Nome");
}

TviewNCM::TviewNCM(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : TviewCadastroSimples(AOwner, Classe, "Cadastro de NCM") {
  setObjectName("viewNCM");
  chave("NCM_ID");
  campo("NCM_CODIGO", "NCM")->setMaximumWidth(160);
  campo("NCM_DESCRICAO", QString::fromUtf8("Descrição"));
  auto* importar = new QPushButton("Importar NCM", this);
  importar->setObjectName("btnImportarNCM");
  // In a dialog, an auto-default button can be pressed by Enter in a text box; this keeps Enter
  // from starting an import.
  importar->setAutoDefault(false);
  importar->setMinimumHeight(34);
  connect(importar, &QPushButton::clicked, this, [this] { executar([this] { importarNCM(); }); });
  // Shown once an import starts.
  progresso_ = new TProgressoImportacao(this);
  progresso_->hide();
  // The import belongs with the list it fills.
  if (auto* listagem = findChild<QWidget*>("tabListagem"); listagem && listagem->layout()) {
    // Stretch and alignment are arguments of QBoxLayout, hence the cast; the progress widget gets
    // by with the general QLayout call.
    if (auto* l = qobject_cast<QBoxLayout*>(listagem->layout())) l->addWidget(importar, 0, Qt::AlignLeft);
    listagem->layout()->addWidget(progresso_);
  }
}

void TviewNCM::importarNCM() {
  // Clears what an earlier import left in the progress display before showing it again.
  progresso_->limpar();
  progresso_->show();
  const std::filesystem::path arquivo = talvoraPath("ArquivosImportacoes/ncm.txt");
  // The whole list or none of it, read and checked before anything is stored.
  const TResultadoImportacao resultado = importarArquivo(arquivo, [this](const TLinhasImportacao& linhas) {
    // The model receives the lines that were read and calls back with the rows done and the total,
    // which moves the progress display.
    return TModelNCM().importarNCM(linhas,
                                   [this](std::size_t feitas, std::size_t total) { progresso_->passo(feitas, total); });
  });
  avisar(this, QString::fromStdString(mensagemImportacao(resultado)));
  // Runs after the message whether resultado tells of success or failure, so the list shows what
  // is now stored.
  atualizar();
}

}  // namespace talvora::app
