/*
 * Maintains customer records and lets other screens pick a customer. In the registry, the taxpayer
 * indicator decides which document boxes are open, and state and municipality travel through
 * lugares_ instead of a binding, so the edit and save steps copy them between the model and the
 * lists by hand. The postal-code button calls whatever function consultaCep() holds, by default
 * the ViaCEP request, and writes the first address into the form. The search dialog turns typed
 * text into a query for its grid; a confirmed row is loaded into escolhido, which
 * selecionarCliente hands to its caller.
 */
#include "app/view_cliente.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "app/config_suporte.h"
#include "app/http_cliente.h"
#include "app/listas_lugares.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/show_message.h"
#include "platform/unicode.h"
#include "registry/model_pessoas.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"
#include "ui/moldura_dialogo.h"

namespace talvora::app {
namespace {

// The public ViaCEP address applies unless the support file exists and its "ServidorCep" key gives
// another. Trailing slashes are dropped because consultarViaCep appends "/ws/" itself.
std::string servidorCep() {
  std::string servidor = "https://viacep.com.br";
  std::error_code erro;
  const auto arquivo = arquivoConfigSuporte();
  // The error_code form of exists() does not throw on a file-system error; such an error counts as
  // no file, and the default stays.
  if (std::filesystem::exists(arquivo, erro))
    servidor = IniFile(arquivo).readString("Suporte", "ServidorCep", servidor);
  while (!servidor.empty() && servidor.back() == '/') servidor.pop_back();
  return servidor;
}

// Lets the code be typed with punctuation: "12345-678" becomes "12345678".
std::string apenasDigitos(const std::string& texto) {
  std::string d;
  for (char c : texto)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

}  // namespace

std::vector<TEnderecoCep> consultarViaCep(const std::string& cep) {
  const std::string codigo = apenasDigitos(cep);
  // A postal code has exactly eight digits. Anything else returns empty without a request, which
  // the screen reports just like an unknown code.
  if (codigo.size() != 8) return {};
  const ConfigSuporte config = lerConfigSuporte();
  OpcoesHttp opcoes;
  opcoes.accept = "application/json";
  opcoes.tempoConexaoMs = config.tempoConexaoMs;
  opcoes.tempoTotalMs = config.tempoLimiteMs;
  const RespostaHttp r = httpGet(servidorCep() + "/ws/" + codigo + "/json/", opcoes);
  if (r.status != 200) return {};
  // With exceptions switched off, a malformed body gives a discarded value, which is not an object
  // and so ends in the empty result below.
  const auto json = nlohmann::json::parse(r.corpo, nullptr, false);
  // For a well-formed but unknown code ViaCEP still answers 200, with an "erro" member in place of
  // the address.
  if (!json.is_object() || json.contains("erro")) return {};
  // A member that is missing or not a string, such as null, becomes an empty text instead of
  // raising a type error.
  auto texto = [&](const char* campo) {
    return json.contains(campo) && json[campo].is_string() ? json[campo].get<std::string>() : std::string();
  };
  // The values are matched by position, so their order must follow the fields of TEnderecoCep; the
  // service's "localidade" fills municipio.
  return {TEnderecoCep{texto("logradouro"), texto("complemento"), texto("bairro"), texto("localidade"), texto("uf")}};
}

// Returns a reference to one shared function object, so an assignment through it stays in force
// for later lookups.
TConsultaCep& consultaCep() {
  static TConsultaCep consulta = consultarViaCep;
  return consulta;
}

TviewCliente::TviewCliente(QWidget* AOwner, const persistence::TClassTabela* Classe) : TviewTemplate(AOwner, Classe) {
  setObjectName("viewCliente");
  setTitulo("Cadastro de Cliente");
  _lista.push_back(std::make_unique<TMyLiveBind>("CLI_ID", "cxTextID", TEnumVar::tvString));
  auto campo = [this](const char* coluna, const char* rotulo) {
    auto* e = new QLineEdit(this);
    e->setObjectName(coluna);
    ficha()->addRow(QString::fromUtf8(rotulo), e);
    _lista.push_back(std::make_unique<TMyLiveBind>(coluna, coluna, TEnumVar::tvString));
    return e;
  };
  cbIndicador_ = new QComboBox(this);
  cbIndicador_->setObjectName("INDICADOR_IE");
  // The positions carry rules in indicadorMudou and btSalvarClick: 0 is a taxpayer, 1 exempt, 2
  // not a taxpayer. Reordering the items would change those rules and the meaning of stored
  // values.
  cbIndicador_->addItems({"Contribuinte ICMS", "Contribuinte Isento", QString::fromUtf8("Não Contribuinte")});
  ficha()->addRow(QString::fromUtf8("Indicador Inscrição Estadual"), cbIndicador_);
  _lista.push_back(std::make_unique<TMyLiveBind>("INDICADOR_IE", "INDICADOR_IE", TEnumVar::tvIndexCombo));
  campo("CNPJ", "CNPJ");
  campo("CPF", "CPF");
  campo("IE_RG", "IE");
  campo("IM", "IM");
  campo("NOME", "NOME/RAZÃO");
  campo("FANTASIA", "FANTASIA");
  // Built without the campo helper because the box shares its row with the search button.
  auto* cep = new QLineEdit(this);
  cep->setObjectName("CEP");
  _lista.push_back(std::make_unique<TMyLiveBind>("CEP", "CEP", TEnumVar::tvString));
  auto* buscar = new QPushButton("Buscar CEP", this);
  buscar->setObjectName("btnBuscarCep");
  buscar->setAutoDefault(false);
  connect(buscar, &QPushButton::clicked, this, [this] { executar([this] { buscarCep(); }); });
  auto* linhaCep = new QHBoxLayout;
  linhaCep->addWidget(cep);
  linhaCep->addWidget(buscar);
  ficha()->addRow("CEP", linhaCep);
  campo("LOGRADOURO", "LOGRADOURO");
  campo("NUMERO", "NÚMERO");
  campo("COMPLEMENTO", "COMPLEMENTO");
  campo("BAIRRO", "BAIRRO");
  cbEstado_ = new QComboBox(this);
  cbEstado_->setObjectName("cbEstado");
  cbMunicipio_ = new QComboBox(this);
  cbMunicipio_->setObjectName("cbMunicipio");
  cbMunicipio_->setMinimumWidth(260);
  ficha()->addRow("ESTADO", cbEstado_);
  ficha()->addRow(QString::fromUtf8("MUNICÍPIO"), cbMunicipio_);
  campo("FONE", "FONE");
  campo("EMAIL", "EMAIL");
  lugares_ = new TListasLugares(cbEstado_, cbMunicipio_, this);
  // Connected last on purpose: addItems has already moved the index to 0, and indicadorMudou uses
  // the CNPJ, CPF and IE boxes without a null test, so they must exist before it can run.
  connect(cbIndicador_, &QComboBox::currentIndexChanged, this, [this](int i) { indicadorMudou(i); });
  if (AClasse) lugares_->carregarEstados();
}

// CNPJ is open for the three indicators, CPF for position 2 and IE for position 0. With -1 the
// three boxes are closed and their texts kept.
void TviewCliente::indicadorMudou(int i) {
  auto* cnpj = findChild<QLineEdit*>("CNPJ");
  auto* cpf = findChild<QLineEdit*>("CPF");
  auto* ie = findChild<QLineEdit*>("IE_RG");
  cnpj->setEnabled(i >= 0 && i < 3);
  cpf->setEnabled(i == 2);
  ie->setEnabled(i == 0);
  if (i < 0) return;
  // Replaces whatever the IE box held: "ISENTO" for an exempt customer, empty for the others.
  ie->setText(i == 1 ? "ISENTO" : "");
  // setText() clears the modified flag, so it is set again to mark the new text as an edit.
  ie->setModified(true);
}

void TviewCliente::btInsertClick() {
  TviewTemplate::btInsertClick();
  lugares_->limpar();
  // Setting 0 on a box already at 0 emits no signal. Passing through -1 makes indicadorMudou run,
  // so the boxes match the indicator on each new record.
  cbIndicador_->setCurrentIndex(-1);
  cbIndicador_->setCurrentIndex(0);
}

void TviewCliente::btEditClick() {
  TviewTemplate::btEditClick();
  const auto* c = dynamic_cast<const TModelCliente*>(_factoryClasse.get());
  // State and municipality have no binding, so they are shown from the model once the base has
  // opened the record.
  if (c) lugares_->mostrar(c->UF, c->MUNICIPIO);
}

void TviewCliente::btSalvarClick() {
  auto* c = dynamic_cast<TModelCliente*>(_factoryClasse.get());
  if (!c) Abort();
  const int indicador = cbIndicador_->currentIndex();
  if (indicador < 0) {
    avisar(this, QString::fromUtf8(kIndicadorObrigatorio));
    Abort();
  }
  // Positions 0 and 1 need a CNPJ, and one made of spaces counts as empty; a customer who is not a
  // taxpayer may be saved without it.
  if (indicador < 2 && findChild<QLineEdit*>("CNPJ")->text().trimmed().isEmpty()) {
    avisar(this, QString::fromUtf8(kCNPJObrigatorio));
    Abort();
  }
  // A chosen municipality sets code, name and state together. If none is chosen, and the lists
  // were changed or no code was stored, code and name are emptied and the state comes from the
  // list. Otherwise the lists were not touched and the stored place is kept.
  if (lugares_->municipioEscolhido()) {
    c->COD_MUN = lugares_->codigoMunicipio();
    c->MUNICIPIO = lugares_->municipio();
    c->UF = lugares_->uf();
  } else if (lugares_->alterado() || c->COD_MUN == 0) {
    // A customer may have no municipality: stored empty, never a guessed one.
    c->COD_MUN = 0;
    c->MUNICIPIO.clear();
    c->UF = lugares_->uf();
  }
  // Comes last because the place fields must be in the model before the base saves it.
  TviewTemplate::btSalvarClick();
}

void TviewCliente::buscarCep() {
  std::vector<TEnderecoCep> enderecos;
  // Covers just the lookup: on failure the user sees the reason and the form keeps what was typed.
  try {
    enderecos = consultaCep()(findChild<QLineEdit*>("CEP")->text().toStdString());
  } catch (const std::exception& e) {
    avisar(this, QString::fromUtf8("Não foi possível consultar o CEP: ") + QString::fromUtf8(e.what()));
    return;
  }
  if (enderecos.empty()) {
    avisar(this, QString::fromUtf8(kNenhumEndereco));
    return;
  }
  const TEnderecoCep& e = enderecos.front();
  auto preencher = [this](const char* nome, const std::string& texto) {
    auto* caixa = findChild<QLineEdit*>(nome);
    caixa->setText(QString::fromStdString(texto));
    caixa->setModified(true);
  };
  preencher("LOGRADOURO", unicodeUpper(e.logradouro));
  // The service gives no house number and the old one belonged to the previous address, so it is
  // emptied, and the focus goes there at the end.
  preencher("NUMERO", "");
  preencher("COMPLEMENTO", unicodeUpper(e.complemento));
  preencher("BAIRRO", unicodeUpper(e.bairro));
  // findText compares case-sensitively here, hence the upper case, and gives -1 for no match,
  // which leaves nothing selected. The state goes first so that the municipality is searched in
  // the list as it stands after that change.
  cbEstado_->setCurrentIndex(cbEstado_->findText(QString::fromStdString(unicodeUpper(e.uf))));
  cbMunicipio_->setCurrentIndex(cbMunicipio_->findText(QString::fromStdString(unicodeUpper(e.municipio))));
  findChild<QLineEdit*>("NUMERO")->setFocus();
}

TviewConsultaCliente::TviewConsultaCliente(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("viewConsultaCliente");
  setWindowTitle("Consulta Cliente");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  resize(860, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* barra = new QFrame(this);
  barra->setObjectName("pnlTitulo");
  barra->setStyleSheet("#pnlTitulo { background: #1f3b57; } #pnlTitulo QLabel { color: white; font-size: 18px; }");
  auto* linha = new QHBoxLayout(barra);
  linha->addWidget(new QLabel("Consulta Cliente", barra), 1);
  auto* fechar = new QPushButton(QString::fromUtf8("✖"), barra);
  fechar->setObjectName("btnFechar");
  fechar->setAutoDefault(false);
  connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
  linha->addWidget(fechar);
  layout->addWidget(barra);
  auto* corpo = new QVBoxLayout;
  corpo->setContentsMargins(12, 8, 12, 8);
  layout->addLayout(corpo, 1);
  corpo->addWidget(new QLabel(" Listagem ", this));
  auto* busca = new QHBoxLayout;
  busca->addWidget(new QLabel(QString::fromUtf8("Opções de Busca"), this));
  cbOpcao_ = new QComboBox(this);
  cbOpcao_->setObjectName("cbOpcaoBusca");
  // filtrar maps positions 1 and 2 to the CNPJ and CPF columns, so the order here must stay in
  // step with it.
  cbOpcao_->addItems({QString::fromUtf8("Razão Social"), "CNPJ", "CPF"});
  busca->addWidget(cbOpcao_);
  edBusca_ = new QLineEdit(this);
  edBusca_->setObjectName("edBusca");
  busca->addWidget(edBusca_, 1);
  corpo->addLayout(busca);
  grade_ = new QTableView(this);
  grade_->setObjectName("gridClientes");
  modelo_ = new TModeloGrade(grade_);
  grade_->setModel(modelo_);
  grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade_->verticalHeader()->hide();
  grade_->horizontalHeader()->setStretchLastSection(true);
  corpo->addWidget(grade_, 1);
  lblRegistros_ = new QLabel(this);
  lblRegistros_->setObjectName("lblRegistros");
  corpo->addWidget(lblRegistros_);
  connect(edBusca_, &QLineEdit::textEdited, this, [this](const QString& t) { filtrar(t); });
  connect(grade_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { selecionar(i.row()); });
  // Fills the grid with the full customer list at opening; the model and the count label must
  // already exist.
  filtrar({});
  centralizar(this, AOwner);
}

// Defined here, where TModelCliente is complete; the header just declares it, and deleting through
// unique_ptr needs the full type.
TviewConsultaCliente::~TviewConsultaCliente() = default;

int TviewConsultaCliente::linhas() const { return modelo_->rowCount(); }

void TviewConsultaCliente::abrir(const std::string& sql, const std::string& valor) {
  const persistence::TResultORM r =
      valor.empty() ? persistence::consultarModelo(TModelCliente::Classe(), sql)
                    : persistence::consultarModelo(TModelCliente::Classe(), sql,
                                                   {{"BUSCA", persistence::TParamValue::texto(valor)}});
  modelo_->setQuery(r.qryReturn);
  lblRegistros_->setText(QString("Registros Encontrados : %1").arg(modelo_->rowCount()));
}

void TviewConsultaCliente::filtrar(const QString& texto) {
  if (texto.isEmpty()) {
    abrir("select * from CLIENTE order by CLI_ID", {});
    return;
  }
  // The typed text is bound, so a quote is just a letter; "%" stays a wildcard.
  const char* coluna = cbOpcao_->currentIndex() == 1 ? "CNPJ" : cbOpcao_->currentIndex() == 2 ? "CPF" : "NOME";
  // Just the column name, one of three literals, is joined into the SQL. "MAR" is bound as "%MAR%"
  // and so matches anywhere in the column.
  abrir(std::string("select * from CLIENTE where ") + coluna + " like :BUSCA order by CLI_ID",
        "%" + texto.toStdString() + "%");
}

void TviewConsultaCliente::selecionar(int linha) {
  auto q = modelo_->query();
  // Covers a model without a query, an empty result and a row outside the grid, such as the -1 of
  // an invalid index.
  if (!q || q->isEmpty() || linha < 0 || linha >= modelo_->rowCount()) return;
  if (!confirmar(this, QString::fromUtf8(kSelecionarCliente))) return;
  q->moveTo(linha);
  // The customer is loaded afresh by its key, so the result does not depend on this dialog's query
  // after it closes.
  escolhido = std::make_unique<TModelCliente>(q->fieldByName("CLI_ID").asInteger());
  accept();
}

std::unique_ptr<TModelCliente> selecionarCliente(QWidget* AOwner) {
  TviewConsultaCliente tela(AOwner);
  tela.exec();
  // escolhido is a member, not a local variable, so it needs an explicit move; ownership passes to
  // the caller before the dialog is destroyed.
  return std::move(tela.escolhido);
}

}  // namespace talvora::app
