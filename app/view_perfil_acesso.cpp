/*
 * Shows a profile's access codes as combos and turns the chosen levels back into codes. One table
 * drives it all: the constructor builds a combo per row, importar fills the combos from a model's
 * columns, and exportar writes them to the object being edited. Inserting and editing call the
 * base handler and then importar, while saving calls exportar before the base handler. The combo
 * items and the level table share their order, so an item index doubles as a table index.
 */
#include "app/view_perfil_acesso.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "registry/model_usuario.h"

namespace talvora::app {

// Each row ties a combo to a profile column. The object name must be unique because combo()
// searches by it, and the column must be a property name of the profile class, or exportar skips
// the row. The first 15 rows go to "Cadastros" and the other 11 to "Movimentações".
const TComboPerfil kCombosPerfil[26] = {
    {"cxComboBox1", "Produto", "PRODUTO", true},
    {"cxComboBox2", "Unidade", "UNIDADES", true},
    {"cxComboBox3", "Tributação", "TRIBUTACAO", true},
    {"cxComboBox4", "PIS", "TRIBUTACAO_PIS", true},
    {"cxComboBox5", "COFINS", "TRIBUTACAO_COFINS", true},
    {"cxComboBox6", "NCM", "NCM", true},
    {"cxComboBox7", "Grupos", "GRUPOS", true},
    {"cxComboBox8", "Cliente", "CLIENTE", true},
    {"cxComboBox9", "Impressora", "IMPRESSORAS", true},
    {"cxComboBox10", "Caixa", "CAIXA", true},
    {"cxComboBox11", "Mesa", "MESAS", true},
    {"cxComboBox12", "Vendedor", "VENDEDOR", true},
    {"cxComboBox13", "Usuário", "USUARIOS", true},
    {"cxComboBox14", "Empresa", "EMPRESA", true},
    {"cxComboBox15", "CFOP", "CFOP", true},
    {"cxComboBox16", "Vendas VAREJO", "VENDA_VAREJO", false},
    {"cxComboBox17", "Vendas RESTAURANTE", "VENDA_RESTAURANTE", false},
    {"cxComboBox18", "Vendas NFE", "VENDA_NFE", false},
    {"cxComboBox19", "Ajuste de ESTOQUE", "AJUSTE_ESTOQUE", false},
    {"cxComboBox20", "Relatórios", "RELATORIOS", false},
    {"cxComboBox21", "Configurações", "CONFIGURACOES", false},
    {"cxComboBox22", "Perfil de Acesso", "PERFIL_ACESSO", false},
    {"cxComboBox23", "Cancelamento de Cupom", "CANCELAR_VENDA", false},
    {"cxComboBox24", "Reforço de CAIXA", "REFORCO_CAIXA", false},
    {"cxComboBox25", "Sangria de CAIXA", "SANGRIA_CAIXA", false},
    {"cxComboBox26", "Configurações NFe", "CONFIGNFE", false},
};

namespace {

// Item index and code; only the first three are offered in the combos.
struct NivelAcesso {
  int numero;  // the code read as a decimal number
  const char* codigo;
};
// The first three rows must stay in the order of the items added by preencherNiveisAcesso. The
// other four are known codes with no item of their own, which selecionarNivelAcesso turns into an
// empty selection.
constexpr NivelAcesso kNiveis[] = {{1111, "1111"}, {0, "0000"},   {100, "0100"}, {1100, "1100"},
                                   {110, "0110"},  {101, "0101"}, {1110, "1110"}};
constexpr int kNivelTotal = 0;
constexpr int kNivelNegado = 1;

}  // namespace

void preencherNiveisAcesso(QComboBox* combo) { combo->addItems({"Acesso Total", "Acesso Negado", "Leitura"}); }

// Codes are compared as decimal numbers, so "100" and "0100" are the same level. "0100" gives 100
// and selects index 2, "Leitura"; "1100" matches index 3, which is past the three items, so the
// combo is cleared. Text that is not a number, the empty string included, counts as 0 and shows
// "Acesso Negado".
void selecionarNivelAcesso(QComboBox* combo, const std::string& code) {
  bool ok = false;
  int numero = QString::fromStdString(code).trimmed().toInt(&ok);
  if (!ok) numero = 0;
  int indice = -1;
  for (int i = 0; i < static_cast<int>(std::size(kNiveis)); ++i)
    if (kNiveis[i].numero == numero) indice = i;
  combo->setCurrentIndex(indice < combo->count() ? indice : -1);
}

// The bounds check covers index -1, the cleared combo, for which the answer is empty.
std::string codigoNivelAcesso(const QComboBox* combo) {
  const int i = combo->currentIndex();
  return i >= 0 && i < static_cast<int>(std::size(kNiveis)) ? kNiveis[i].codigo : std::string();
}

TviewPerfilAcesso::TviewPerfilAcesso(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : TviewTemplate(AOwner, Classe) {
  setObjectName("viewPerfilAcesso");
  setTitulo("Perfil de Acesso");
  // Only the key and the description are bound through the list; the access columns travel through
  // importar and exportar instead.
  _lista.push_back(std::make_unique<TMyLiveBind>("ID", "cxTextID", TEnumVar::tvString));
  _lista.push_back(std::make_unique<TMyLiveBind>("DESCRICAO", "cxTextEdit1", TEnumVar::tvString));

  auto* descricao = new QLineEdit(this);
  descricao->setObjectName("cxTextEdit1");
  ficha()->addRow("Descrição do perfil", descricao);

  auto* abas = new QTabWidget(this);
  abas->setObjectName("cxPageControl2");
  auto* cadastros = new QWidget(abas);
  auto* movimentacoes = new QWidget(abas);
  auto* formCadastros = new QFormLayout(cadastros);
  auto* formMovimentacoes = new QFormLayout(movimentacoes);
  abas->addTab(cadastros, "Cadastros");
  abas->addTab(movimentacoes, QString::fromUtf8("Movimentações"));
  for (const auto& c : kCombosPerfil) {
    auto* pai = c.cadastros ? cadastros : movimentacoes;
    auto* cb = new QComboBox(pai);
    cb->setObjectName(c.combo);
    cb->setEditable(false);  // only the levels can be chosen
    cb->setMinimumWidth(200);
    preencherNiveisAcesso(cb);
    // Adding items to an empty combo selects the first one, "Acesso Total". Clearing it keeps a
    // combo that was not loaded from exporting full access.
    cb->setCurrentIndex(-1);
    (c.cadastros ? formCadastros : formMovimentacoes)->addRow(QString::fromUtf8(c.rotulo), cb);
  }
  // "Produto" alone shows its level in colour.
  QComboBox* produto = combo("cxComboBox1");
  // Connected after the loop has filled and cleared the combo, so only later selections set the
  // colour.
  connect(produto, &QComboBox::currentIndexChanged, produto, [produto](int i) {
    if (i == kNivelTotal) produto->setStyleSheet("color: #008000;");
    if (i == kNivelNegado) produto->setStyleSheet("color: #ff0000;");
  });

  auto* autorizar = new QPushButton("Autorizar todos", this);
  autorizar->setObjectName("lblAutorizarTodos");
  autorizar->setFlat(true);
  autorizar->setCursor(Qt::PointingHandCursor);
  connect(autorizar, &QPushButton::clicked, this, [this] { todos("1111"); });
  auto* negar = new QPushButton("Negar todos", this);
  negar->setObjectName("lblNegarTodos");
  negar->setFlat(true);
  negar->setCursor(Qt::PointingHandCursor);
  connect(negar, &QPushButton::clicked, this, [this] { todos("0000"); });
  auto* linha = new QHBoxLayout;
  linha->addWidget(autorizar);
  linha->addWidget(negar);
  linha->addStretch();
  ficha()->addRow(linha);
  ficha()->addRow(abas);
}

// Searches at every depth, since the combos sit inside the tab pages. The callers use the result
// without a null check, so the constructor must have built a combo for each name they pass.
QComboBox* TviewPerfilAcesso::combo(const char* nome) const { return findChild<QComboBox*>(nome); }

// Changes just what the combos show; the profile object gets the codes when exportar runs on
// saving.
void TviewPerfilAcesso::todos(const char* codigo) {
  for (const auto& c : kCombosPerfil) selecionarNivelAcesso(combo(c.combo), codigo);
}

// Sets all 26 combos, so no level of a previously shown profile stays behind.
void TviewPerfilAcesso::importar(const TModelPerfilAcesso& model) {
  for (const auto& c : kCombosPerfil) selecionarNivelAcesso(combo(c.combo), model.getPropertyByName(c.coluna));
}

void TviewPerfilAcesso::exportar() {
  // With no object being edited there is nowhere to write the codes.
  if (!_factoryClasse) return;
  const persistence::TClassTabela& classe = _factoryClasse->classe();
  for (const auto& c : kCombosPerfil) {
    const std::string codigo = codigoNivelAcesso(combo(c.combo));
    // A stored "1100" shows no level, gives an empty code here and is skipped, so saving the
    // profile does not overwrite it.
    if (codigo.empty()) continue;
    if (const persistence::TPropriedade* p = classe.propriedade(c.coluna)) p->escrever(*_factoryClasse, codigo);
  }
}

void TviewPerfilAcesso::btInsertClick() {
  TviewTemplate::btInsertClick();
  // A default-constructed model resets the combos to a new profile's initial codes in place of
  // those of the last profile shown.
  importar(TModelPerfilAcesso());
}

void TviewPerfilAcesso::btEditClick() {
  TviewTemplate::btEditClick();
  // The object is read after the base handler has run. If it is missing or is not a profile, the
  // cast gives null and the combos stay as they are.
  if (auto* perfil = dynamic_cast<const TModelPerfilAcesso*>(_factoryClasse.get())) importar(*perfil);
}

void TviewPerfilAcesso::btSalvarClick() {
  // The codes must be in the object before the base handler saves it; in the reverse order the
  // chosen levels would miss that save.
  exportar();
  TviewTemplate::btSalvarClick();
}

}  // namespace talvora::app
