/*
 * Builds the entry forms for the issuing company and for the cash stations on top of
 * TviewTemplate. Both constructors register column and widget names in _lista; the place and
 * printer combos are not in that list, so the click overrides copy them by hand. On edit the base
 * runs first, and the combos are then set from the record in _factoryClasse; on save they are
 * written into that record before the base stores it. The company screen also fills empty state
 * and municipality tables from text files while it is being constructed.
 */
#include "app/view_empresa.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/importacao_arquivos.h"
#include "app/listas_lugares.h"
#include "app/view_cadastros.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/show_message.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"
#include "registry/model_lugares.h"
#include "ui/aberturas.h"
#include "ui/avisos_telas.h"

namespace talvora::app {
namespace {

// The column name does three jobs: it is the widget's object name and both names of the binding.
// The two binding names can differ, as in "ID" and "cxTextID", where the second is the object
// name, so setObjectName and the binding must change together.
QLineEdit* campoCadastro(QWidget* tela, TListaBind& lista, QFormLayout* ficha, const char* coluna,
                         const QString& rotulo) {
  auto* e = new QLineEdit(tela);
  e->setObjectName(coluna);
  ficha->addRow(rotulo, e);
  lista.push_back(std::make_unique<TMyLiveBind>(coluna, coluna, TEnumVar::tvString));
  return e;
}

// A count(*) without group by gives one row even for an empty table, so N is read without an eof
// test. The table name is joined into the SQL text as it stands; callers pass fixed names.
int contarLinhas(const char* tabela) {
  persistence::TResultORM r = persistence::consultarSQL(std::string("select count(*) as N from ") + tabela);
  return r.qryReturn->fieldByName("N").asInteger();
}

// Each item carries IMP_ID as its data, so a printer is found by ID whatever its position. A
// QComboBox selects the first item added while it is empty; the closing -1 undoes that, or a
// station without a printer would appear to have the first one.
void carregarImpressoras(QComboBox* cb) {
  cb->clear();
  persistence::TResultORM r = persistence::consultarSQL("select * from IMPRESSORAS");
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
    cb->addItem(QString::fromStdString(r.qryReturn->fieldByName("IMP_NOME").asString()),
                r.qryReturn->fieldByName("IMP_ID").asInteger());
  cb->setCurrentIndex(-1);
}

// The one entry of a screen's side menu; the menu is the entry's parent.
QPushButton* entradaDeMenuLateral(QWidget* tela, const char* legenda, const char* nome) {
  auto* menu = new QFrame(tela);
  menu->setObjectName("pnlMenu");
  // The selectors go by object name, so they hold only while the frame is called pnlMenu, and they
  // leave the buttons outside it alone.
  menu->setStyleSheet(
      "#pnlMenu { background: #2b4f73; } #pnlMenu QPushButton { color: white; text-align: left; "
      "background: transparent; border: none; padding: 8px; font-size: 14px; }");
  menu->setFixedWidth(220);
  auto* col = new QVBoxLayout(menu);
  auto* entrada = new QPushButton(legenda, menu);
  entrada->setObjectName(nome);
  entrada->setAutoDefault(false);
  col->addWidget(entrada);
  col->addStretch();
  return entrada;
}

}  // namespace

TviewEmpresa::TviewEmpresa(QWidget* AOwner, const persistence::TClassTabela* Classe) : TviewTemplate(AOwner, Classe) {
  setObjectName("viewEmpresa");
  setTitulo("Cadastro da Empresa");
  _lista.push_back(std::make_unique<TMyLiveBind>("ID", "cxTextID", TEnumVar::tvString));
  // The company's labels are all in capitals.
  if (auto* rotulo = qobject_cast<QLabel*>(ficha()->labelForField(findChild<QWidget*>("cxTextID"))))
    rotulo->setText(QString::fromUtf8("CÓDIGO"));
  const std::pair<const char*, const char*> campos[] = {{"CNPJCPF", "CNPJ"},
                                                        {"IE", "INSCRIÇÃO ESTADUAL"},
                                                        {"RAZAO", "RAZÃO SOCIAL"},
                                                        {"FANTASIA", "FANTASIA"},
                                                        {"FONE", "FONE"},
                                                        {"CEP", "CEP"},
                                                        {"LOGRADOURO", "LOGRADOURO"},
                                                        {"NUMERO", "NÚMERO"},
                                                        {"COMPLEMENTO", "COMPLEMENTO"},
                                                        {"BAIRRO", "BAIRRO"},
                                                        {"CSCID", "COD. NFCe"},
                                                        {"TOKEN", "TOKEN NFCe"}};
  for (const auto& [coluna, rotulo] : campos) campoCadastro(this, _lista, ficha(), coluna, QString::fromUtf8(rotulo));
  auto* crt = new QComboBox(this);
  crt->setObjectName("CRT");
  crt->addItems({"CRT Simples Nacional", "CRT Simples Excesso Receita", "CRT Regime Normal"});
  ficha()->addRow("REGIME", crt);
  _lista.push_back(std::make_unique<TMyLiveBind>("CRT", "CRT", TEnumVar::tvIndexCombo));
  cbEstado_ = new QComboBox(this);
  cbEstado_->setObjectName("cbEstado");
  cbMunicipio_ = new QComboBox(this);
  cbMunicipio_->setObjectName("cbMunicipio");
  cbMunicipio_->setMinimumWidth(260);
  ficha()->addRow("ESTADO", cbEstado_);
  ficha()->addRow(QString::fromUtf8("MUNICÍPIO"), cbMunicipio_);
  lugares_ = new TListasLugares(cbEstado_, cbMunicipio_, this);
  // The issuer's fiscal settings are kept beside the issuer.
  auto* configNFe = entradaDeMenuLateral(this, "Config NFe/NFCe", "mnConfigNFe");
  connect(configNFe, &QPushButton::clicked, this, [this] { executar([this] { abrirTela("abrirConfigNFe", this); }); });
  ancorarMenuLateral(configNFe->parentWidget());
  // What follows reads the database. With a null AClasse the form is complete, but nothing is
  // counted or imported and the state list stays unfilled.
  if (!AClasse) return;

  // The system keeps one company, whatever the imports below do.
  if (contarLinhas("EMPRESA") > 0)
    if (auto* inserir = findChild<QPushButton*>("btnInserir")) inserir->setEnabled(false);
  // States come first: if their import fails, the municipalities are not tried and no states are
  // loaded. A failed municipality import does not stop the states from being listed, so its result
  // is not looked at.
  if (!importarSeVazia("UF", kSemUF, "tab_uf.txt")) return;
  importarSeVazia("MUNICIPIOS", kSemMunicipio, "tab_municipios.txt");
  lugares_->carregarEstados();
}

// One existing row is enough to count the table as filled, and then nothing is shown or read.
// Otherwise the notice appears before the file is opened, and an exception from the import becomes
// a message and false instead of leaving the constructor.
bool TviewEmpresa::importarSeVazia(const char* tabela, const char* aviso, const char* arquivo) {
  if (contarLinhas(tabela) > 0) return true;
  avisar(this, QString::fromUtf8(aviso));
  const std::filesystem::path caminho = talvoraPath(std::string("ArquivosImportacoes/") + arquivo);
  TResultadoImportacao resultado;
  try {
    // Wrapping tabela in std::string makes the comparison go by text; comparing the char pointers
    // would compare addresses. A name other than "UF" goes to the municipality import.
    resultado = importarArquivo(caminho, [&](const TLinhasImportacao& linhas) {
      return std::string(tabela) == "UF" ? TModelUF().ImportarUFs(linhas)
                                         : TModelMunicipios().ImportarMunicipios(linhas);
    });
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return false;
  }
  // True means that no exception came out of the import; how many rows were stored is told only
  // through this message.
  avisar(this, QString::fromStdString(mensagemImportacao(resultado)));
  return true;
}

void TviewEmpresa::btInsertClick() {
  TviewTemplate::btInsertClick();
  lugares_->limpar();
}

// The place is looked up by the state and city names in the record, not by CODMUNICIPIO.
void TviewEmpresa::btEditClick() {
  TviewTemplate::btEditClick();
  const auto* e = dynamic_cast<const TModelEmpresa*>(_factoryClasse.get());
  if (e) lugares_->mostrar(e->UF, e->CIDADE);
}

// Three outcomes: a chosen municipality overwrites code, city and state together, so they cannot
// disagree; no choice after a change, or with a stored code of 0, is refused; no choice and no
// change keeps what is stored. So a record with code 3550308 and untouched combos is saved with
// that code.
void TviewEmpresa::btSalvarClick() {
  auto* e = dynamic_cast<TModelEmpresa*>(_factoryClasse.get());
  // Abort() leaves the method by an exception, so the lines below can rely on e.
  if (!e) Abort();
  if (lugares_->municipioEscolhido()) {
    e->CODMUNICIPIO = lugares_->codigoMunicipio();
    e->CIDADE = lugares_->municipio();
    e->UF = lugares_->uf();
  } else if (lugares_->alterado() || e->CODMUNICIPIO == 0) {
    // Documents carry this code: no municipality is better refused than guessed.
    avisar(this, kEmpresaSemMunicipio);
    Abort();
  }
  TviewTemplate::btSalvarClick();
}

TviewCaixa::TviewCaixa(QWidget* AOwner, const persistence::TClassTabela* Classe) : TviewTemplate(AOwner, Classe) {
  setObjectName("viewCaixa");
  setTitulo("Cadastro de Caixa");
  _lista.push_back(std::make_unique<TMyLiveBind>("ID", "cxTextID", TEnumVar::tvString));
  const std::pair<const char*, const char*> campos[] = {
      {"NOMECX", "Nome"}, {"SERIE", "Série"}, {"NSU", "NSU"}, {"IPCAIXA", "IP"}};
  for (const auto& [coluna, rotulo] : campos) campoCadastro(this, _lista, ficha(), coluna, QString::fromUtf8(rotulo));
  // The printer has no entry in _lista; btEditClick and btSalvarClick carry it between the combo
  // and IMPRESSORA.
  cbImpressora_ = new QComboBox(this);
  cbImpressora_->setObjectName("cbImpressora");
  cbImpressora_->setMinimumWidth(250);
  ficha()->addRow("Impressora", cbImpressora_);

  auto* formas = entradaDeMenuLateral(this, "Formas de Pagamento", "mnFormasPagamento");
  connect(formas, &QPushButton::clicked, this,
          [this] { executar([this] { abrirTela("abrirFormasPagamento", this); }); });
  menu_ = formas->parentWidget();
  ancorarMenuLateral(menu_);

  if (AClasse) carregarImpressoras(cbImpressora_);
}

// isHidden() asks about the menu itself. isVisible() would also be false whenever the window
// around it is not on screen.
bool TviewCaixa::menuAberto() const { return !menu_->isHidden(); }

void TviewCaixa::btEditClick() {
  TviewTemplate::btEditClick();
  // The station as read now, with the number it read: a number that a sale
  // takes while the page is open is then never written back.
  auto caixa = std::make_unique<TModelCaixa>(dynamic_cast<const TModelCaixa&>(*_factoryClasse).ID);
  gerenciamentoFORM(this, *caixa, _lista, TInOut::recebe);
  // An IMPRESSORA of 0 means no printer and clears the combo. findData gives -1 for an ID that is
  // no longer listed, so a deleted printer also shows as no choice.
  cbImpressora_->setCurrentIndex(caixa->IMPRESSORA >= 1 ? cbImpressora_->findData(caixa->IMPRESSORA) : -1);
  // The fresh record must replace the one the base loaded, since btSalvarClick works on
  // _factoryClasse. The move comes last because it leaves caixa null.
  _factoryClasse = std::move(caixa);
}

void TviewCaixa::btSalvarClick() {
  auto* c = dynamic_cast<TModelCaixa*>(_factoryClasse.get());
  if (!c) Abort();
  c->IMPRESSORA = cbImpressora_->currentIndex() >= 0 ? cbImpressora_->currentData().toInt() : 0;
  // Saved as typed; a production series another station has is said once
  // the row is stored (the others are read before: a new row has no ID yet).
  gerenciamentoFORM(this, *c, _lista, TInOut::envia);
  // The text is worked out before the row is stored but shown after it; if the base save throws,
  // no warning appears.
  const std::string aviso = avisoSerieDeOutroCaixa(c->SERIE, c->ID);
  TviewTemplate::btSalvarClick();
  if (!aviso.empty()) avisar(this, QString::fromStdString(aviso));
}

}  // namespace talvora::app
