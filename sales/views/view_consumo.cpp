/*
 * Shows the tables of the house as a map and takes an order for one of them on a second page.
 * Opening a table binds the shared TModelConsumo, and each product tapped goes first to that order
 * and then to pedido_, the copy from which the line grid is rebuilt. Sending stores the order and
 * prints its tickets; a counter order, table 0, goes straight on to payment. Item removal,
 * transfers, payment and reprints start from the selected tile, and most of them end by reading
 * the map again, which a timer does as well. The shared order must be freed when a page is left.
 */
#include "sales/views/view_consumo.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/number_format.h"
#include "platform/show_message.h"
#include "registry/controller_brivel.h"
#include "registry/model_pessoas.h"
#include "registry/model_produto.h"
#include "sales/controller_consumo.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/model_venda.h"
#include "sales/selecao_vendedor.h"
#include "sales/tickets_40col.h"
#include "sales/views/acao_tela.h"
#include "sales/views/grade_tiles.h"
#include "sales/views/view_controle_caixa.h"
#include "sales/views/view_transferencia_mesa.h"
#include "ui/aberturas.h"
#include "ui/avisos_telas.h"
#include "ui/busca_texto.h"
#include "ui/mensagens.h"
#include "ui/modelo_grade.h"
#include "ui/tick_timer.h"

namespace talvora::sales {

namespace {

const QColor kMesaAberta(223, 82, 47);
const QColor kMesaLivre(145, 197, 73);
const QColor kProdutoEscolhido(165, 191, 196);

QString dinheiro(double valor) { return QString::fromStdString(FormatFloat("R$ #,##0.00", valor)); }

// The query's field called `campo`, -1 when it has none.
int indice(const persistence::TQuery& q, const char* campo) {
  for (int i = 0; i < q.fieldCount(); ++i)
    if (q.field(i).fieldName() == campo) return i;
  return -1;
}

// A column the query lacks reads as an empty string, and as 0 in the two readers below, so
// painting and lookups need no check of their own for it.
QString texto(const persistence::TQuery& q, int linha, const char* campo) {
  const int i = indice(q, campo);
  return i < 0 ? QString() : QString::fromStdString(q.displayTextAt(linha, i));
}

long long inteiro(const persistence::TQuery& q, int linha, const char* campo) {
  const int i = indice(q, campo);
  return i < 0 ? 0 : persistence::valueAsInteger(q.valueAt(linha, i));
}

double real(const persistence::TQuery& q, int linha, const char* campo) {
  const int i = indice(q, campo);
  return i < 0 ? 0 : persistence::valueAsFloat(q.valueAt(linha, i));
}

// Lines that came from another table are written in green.
class ModeloItensMesa : public app::TModeloGrade {
 public:
  // Only the text colour is decided here. The row is checked against the query first, since a row
  // past its end has no ITE_TRANSF to read; such a row, like the other roles, is answered by the
  // base model.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::ForegroundRole && query() && index.row() < query()->recordCount())
      return texto(*query(), index.row(), "ITE_TRANSF") == "S" ? QColor(Qt::darkGreen) : QColor(Qt::black);
    return TModeloGrade::data(index, role);
  }
};

QPushButton* botao(const QString& caption, const char* nome, QWidget* pai) {
  auto* b = new QPushButton(caption, pai);
  b->setObjectName(nome);
  b->setMinimumHeight(36);
  return b;
}

QLabel* rotulo(const QString& caption, const char* nome, QWidget* pai) {
  auto* l = new QLabel(caption, pai);
  l->setObjectName(nome);
  return l;
}

int arredondar(double x) { return static_cast<int>(RoundTo(x, 0)); }

}  // namespace

// The models are made in the initialiser list because montar() hands the tile grids references to
// them. The order below matters too: widgets first, then the queries that fill them, then the
// session's data, and the timer last.
TviewConsumo::TviewConsumo(QWidget* AOwner)
    : QDialog(AOwner),
      mGrupos_(std::make_unique<app::TModeloGrade>()),
      mProdutos_(std::make_unique<app::TModeloGrade>()),
      mObsGrupo_(std::make_unique<app::TModeloGrade>()),
      mLinhas_(std::make_unique<app::TModeloGrade>()),
      mMapa_(std::make_unique<app::TModeloGrade>()),
      mItens_(std::make_unique<ModeloItensMesa>()) {
  setWindowTitle("Tela de Consumo");
  resize(1024, 768);
  montar();
  // A resize of one of these five widgets lays the tiles out again in eventFilter(). The filters
  // go on after montar(), when the grids that ajustarTiles() touches exist.
  for (QWidget* w : {static_cast<QWidget*>(gridGrupos_), static_cast<QWidget*>(gridMapa_), painelProdutos_,
                     painelObservacoes_, painelLinhas_})
    w->installEventFilter(this);
  carregarDados();
  const app::TControllerBrivel& sessao = app::TControllerBrivel::GetInstance();
  numeroCaixa_ = sessao.getNumeroCaixa();
  temImpressora_ = sessao.hasImpressora();
  if (!temImpressora_) {
    const QString motivo = QString::fromStdString(sessao.motivoSemImpressora());
    lblSemImpressora_->setText("Conferência de Mesa indisponível. " + motivo);
    lblSemImpressora_->show();
    btnConferencia_->setToolTip(motivo);
  }
  atualizarSessao();
  mostrarMapa();
  // Each tick works on widgets and queries prepared above, so the timer starts only once they are
  // all in place.
  timer_ = app::newTickTimer();
  timer_->start(1000, [this] { executarAcao([this] { tique(); }); });
}

TviewConsumo::~TviewConsumo() {
  // The tick's callback holds a pointer to this screen, so the timer is stopped before the members
  // it works on are destroyed.
  if (timer_) timer_->stop();
  // An order being taken ends with the screen: a shared order left behind
  // would keep its table and lines for the next one taken.
  if (paginas_->currentIndex() == 1) TModelConsumo::freeInstancia();
}

void TviewConsumo::montar() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  // The position of a page is its meaning elsewhere: 0 is the map and 1 the order. The destructor
  // and adicionarProduto() test for 1, so a page added before these two would break both tests.
  paginas_ = new QStackedWidget(this);
  paginas_->addWidget(montarMapa());
  paginas_->addWidget(montarPedido());
  layout->addWidget(paginas_);
}

QWidget* TviewConsumo::montarMapa() {
  auto* pagina = new QWidget(this);
  auto* corpo = new QHBoxLayout(pagina);
  auto* esquerda = new QVBoxLayout;
  auto* titulo = new QHBoxLayout;
  auto* lblTitulo = rotulo("Mapa de Mesas", "lblTituloMapa", pagina);
  lblTitulo->setStyleSheet("font-size: 16pt; font-weight: bold;");
  auto* imagem = botao("?", "imgMapa", pagina);
  imagem->setFixedWidth(36);
  connect(imagem, &QPushButton::clicked, this, [] { ShowMessage("Método em construcao!!!"); });
  swAbertas_ = new QCheckBox("Todas Mesas", pagina);
  swAbertas_->setObjectName("swAbertas");
  // The label tells which filter is in force, not what a click would do. atualizarMapa() reads the
  // box itself, so the map is loaded again with the new state.
  connect(swAbertas_, &QCheckBox::toggled, this, [this](bool on) {
    swAbertas_->setText(on ? "Apenas Mesas Abertas" : "Todas Mesas");
    executarAcao([this] { atualizarMapa(); });
  });
  lblAtualiza_ = rotulo("", "lblAtualiza", pagina);
  titulo->addWidget(lblTitulo);
  titulo->addWidget(imagem);
  titulo->addStretch();
  titulo->addWidget(lblAtualiza_);
  titulo->addWidget(swAbertas_);
  esquerda->addLayout(titulo);
  // The grid keeps no data of its own: it works over mMapa_ and calls pintarMesa() for a tile. One
  // click selects the table for the buttons at the side, a double click opens its order.
  gridMapa_ = new GradeTiles(pagina, *mMapa_, [this](QPainter& p, const QRect& a, int l) { pintarMesa(p, a, l); });
  gridMapa_->setObjectName("gridMapa");
  gridMapa_->setMinimumSize(400, 300);
  connect(gridMapa_, &GradeTiles::clicado, this, [this](int l) { executarAcao([this, l] { selecionarMesa(l); }); });
  connect(gridMapa_, &GradeTiles::duploClique, this, [this](int l) { executarAcao([this, l] { abrirPedido(l); }); });
  esquerda->addWidget(gridMapa_, 1);

  auto* sessao = new QGridLayout;
  lblDataAbertura_ = rotulo("", "lblDataAbertura", pagina);
  lblHoraAbertura_ = rotulo("", "lblHoraAbertura", pagina);
  lblSuprimento_ = rotulo("", "lblSuprimento", pagina);
  lblSangria_ = rotulo("", "lblSangria", pagina);
  sessao->addWidget(new QLabel("Data Abertura:", pagina), 0, 0);
  sessao->addWidget(lblDataAbertura_, 0, 1);
  sessao->addWidget(new QLabel("Hora Abertura:", pagina), 0, 2);
  sessao->addWidget(lblHoraAbertura_, 0, 3);
  sessao->addWidget(new QLabel("Suprimento:", pagina), 1, 0);
  sessao->addWidget(lblSuprimento_, 1, 1);
  sessao->addWidget(new QLabel("Sangria:", pagina), 1, 2);
  sessao->addWidget(lblSangria_, 1, 3);
  esquerda->addLayout(sessao);
  auto* caixaBotoes = new QHBoxLayout;
  // The place in this list is the operation number that caixa() switches on: 0 closes the
  // register, 1 and 2 are reinforcement and withdrawal, 3 cancels and 4 falls to the default, the
  // reprint. An entry put in the middle would shift the ones after it, so the switch must change
  // with it.
  const std::pair<const char*, const char*> botoesCaixa[] = {{"FECHAR CAIXA", "btnFecharCaixa"},
                                                             {"REFORÇO", "btnReforco"},
                                                             {"SANGRIA", "btnSangria"},
                                                             {"CANCELAR", "btnCancelarVenda"},
                                                             {kBotaoReimpressao, "btnReimprimirVenda"}};
  for (int i = 0; i < static_cast<int>(std::size(botoesCaixa)); ++i) {
    auto* b = botao(QString::fromUtf8(botoesCaixa[i].first), botoesCaixa[i].second, pagina);
    connect(b, &QPushButton::clicked, this, [this, i] { executarAcao([this, i] { caixa(i); }); });
    caixaBotoes->addWidget(b);
  }
  esquerda->addLayout(caixaBotoes);
  corpo->addLayout(esquerda, 3);

  auto* direita = new QVBoxLayout;
  direita->addWidget(rotulo("Itens da Mesa", "lblItensMesa", pagina));
  gridItens_ = new QTableView(pagina);
  gridItens_->setObjectName("gridItens");
  gridItens_->setModel(mItens_.get());
  // Whole rows, one at a time: excluirItem() and transferirItem() work on the grid's current row
  // and read the product from it.
  gridItens_->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridItens_->setSelectionMode(QAbstractItemView::SingleSelection);
  gridItens_->horizontalHeader()->setStretchLastSection(true);
  direita->addWidget(gridItens_, 1);
  auto* acoes = new QHBoxLayout;
  auto* excluir = botao("Excluir Item", "btnExcluirItem", pagina);
  auto* mover = botao("Transferir Item", "btnTransferirItem", pagina);
  connect(excluir, &QPushButton::clicked, this, [this] { executarAcao([this] { excluirItem(); }); });
  connect(mover, &QPushButton::clicked, this, [this] { executarAcao([this] { transferirItem(); }); });
  acoes->addWidget(excluir);
  acoes->addWidget(mover);
  direita->addLayout(acoes);
  auto* total = new QHBoxLayout;
  total->addWidget(new QLabel("Total :", pagina));
  lblTotalMesa_ = rotulo("", "lblTotalMesa", pagina);
  lblTotalMesa_->setStyleSheet("font-size: 14pt; font-weight: bold;");
  total->addWidget(lblTotalMesa_, 1);
  direita->addLayout(total);
  btnEncerrar_ = botao("Encerrar Atendimento", "btnEncerrarAtendimento", pagina);
  btnTransferencia_ = botao("Transferência Mesa", "btnTransferenciaMesa", pagina);
  btnConferencia_ = botao("Conferência de Mesa", "btnConferenciaMesa", pagina);
  connect(btnEncerrar_, &QPushButton::clicked, this, [this] { executarAcao([this] { encerrarAtendimento(); }); });
  connect(btnTransferencia_, &QPushButton::clicked, this, [this] { executarAcao([this] { transferirMesa(); }); });
  connect(btnConferencia_, &QPushButton::clicked, this, [this] { executarAcao([this] { conferenciaMesa(); }); });
  // The kitchen and bar tickets an earlier send could not print.
  btnPendentes_ = botao(kImprimirPendentes, "btnImprimirPendentes", pagina);
  connect(btnPendentes_, &QPushButton::clicked, this, [this] { executarAcao([this] { imprimirPendentes(); }); });
  auto* pessoas = new QHBoxLayout;
  pessoas->addWidget(new QLabel("Qtd de Pessoas na Mesa :", pagina));
  edPessoas_ = new QSpinBox(pagina);
  edPessoas_->setObjectName("edPessoas");
  // The lower bound keeps zero people from ever reaching the table check that conferenciaMesa()
  // prints.
  edPessoas_->setRange(1, 999);
  pessoas->addWidget(edPessoas_);
  auto* garcon = botao("ALTERAR GARÇON", "btnAlterarGarcon", pagina);
  connect(garcon, &QPushButton::clicked, this, [this] { executarAcao([this] { alterarGarcon(); }); });
  auto* sair = botao("Sair[F12]", "btnSair", pagina);
  sair->setShortcut(Qt::Key_F12);
  connect(sair, &QPushButton::clicked, this, &QDialog::reject);
  direita->addWidget(btnEncerrar_);
  direita->addWidget(btnTransferencia_);
  direita->addLayout(pessoas);
  direita->addWidget(btnConferencia_);
  // Without a station printer the table check stays greyed: the reason shows below it.
  lblSemImpressora_ = rotulo("", "lblSemImpressora", pagina);
  lblSemImpressora_->setWordWrap(true);
  lblSemImpressora_->setStyleSheet("color: #8a1f11;");
  lblSemImpressora_->hide();
  direita->addWidget(lblSemImpressora_);
  direita->addWidget(btnPendentes_);
  // Finished orders whose items did not reach their printer, until they are
  // printed or the waiter lets them go.
  painelEncerrados_ = new QWidget(pagina);
  painelEncerrados_->setObjectName("painelEncerradosPendentes");
  auto* encerrados = new QVBoxLayout(painelEncerrados_);
  encerrados->setContentsMargins(0, 0, 0, 0);
  auto* tituloEncerrados = rotulo(kPedidosEncerradosPendentes, "lblEncerradosPendentes", painelEncerrados_);
  tituloEncerrados->setStyleSheet("color: #8a1f11; font-weight: bold;");
  encerrados->addWidget(tituloEncerrados);
  listaEncerrados_ = new QListWidget(painelEncerrados_);
  listaEncerrados_->setObjectName("listaEncerradosPendentes");
  listaEncerrados_->setMaximumHeight(80);
  encerrados->addWidget(listaEncerrados_);
  auto* acoesEncerrados = new QHBoxLayout;
  auto* imprimirEncerradoBotao = botao("Imprimir", "btnImprimirEncerrado", painelEncerrados_);
  auto* dispensarEncerradoBotao = botao("Dispensar", "btnDispensarEncerrado", painelEncerrados_);
  connect(imprimirEncerradoBotao, &QPushButton::clicked, this, [this] { executarAcao([this] { imprimirEncerrado(); }); });
  connect(dispensarEncerradoBotao, &QPushButton::clicked, this,
          [this] { executarAcao([this] { dispensarEncerrado(); }); });
  acoesEncerrados->addWidget(imprimirEncerradoBotao);
  acoesEncerrados->addWidget(dispensarEncerradoBotao);
  encerrados->addLayout(acoesEncerrados);
  // Hidden until atualizarEncerradosPendentes() finds a finished order with unprinted items; it
  // hides again when the list is empty.
  painelEncerrados_->hide();
  direita->addWidget(painelEncerrados_);
  direita->addWidget(garcon);
  direita->addWidget(sair);
  corpo->addLayout(direita, 2);
  return pagina;
}

QWidget* TviewConsumo::montarPedido() {
  auto* pagina = new QWidget(this);
  auto* corpo = new QHBoxLayout(pagina);
  gridGrupos_ = new GradeTiles(
      pagina, *mGrupos_, [this](QPainter& p, const QRect& a, int l) { pintarTexto(p, a, l, *mGrupos_, "GRP_NOME"); });
  gridGrupos_->setObjectName("gridGrupos");
  gridGrupos_->setFixedWidth(150);
  // A group chosen ends a search: clearing the field brings back the grouped products.
  connect(gridGrupos_, &GradeTiles::clicado, this, [this] {
    // clear() emits textChanged, and the empty text makes pesquisar() load the grouped products.
    // With the field already empty no signal would come, so the model is given the current
    // products directly.
    if (!edPesquisa_->text().isEmpty())
      edPesquisa_->clear();
    else
      mProdutos_->setQuery(produtos_);
  });
  corpo->addWidget(gridGrupos_);

  auto* meio = new QVBoxLayout;
  auto* busca = new QHBoxLayout;
  edPesquisa_ = new QLineEdit(pagina);
  edPesquisa_->setObjectName("edPesquisa");
  edPesquisa_->setPlaceholderText("Pesquise o produto aqui");
  connect(edPesquisa_, &QLineEdit::returnPressed, this, [this] { executarAcao([this] { pesquisar(); }); });
  // A search waits for Enter, but emptying the field acts at once, whether by keyboard or by
  // clear(), so the full product list comes back without another key.
  connect(edPesquisa_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t.isEmpty()) executarAcao([this] { pesquisar(); });
  });
  swCodigo_ = new QCheckBox("Descrição", pagina);
  swCodigo_->setObjectName("swCodigo");
  // Ticked means the typed text is a product code, unticked a part of the name; pesquisar() reads
  // the box when the search runs, so toggling it alone searches nothing.
  connect(swCodigo_, &QCheckBox::toggled, this, [this](bool on) { swCodigo_->setText(on ? "Codigo" : "Descrição"); });
  busca->addWidget(edPesquisa_, 1);
  busca->addWidget(swCodigo_);
  meio->addLayout(busca);
  painelProdutos_ = new QWidget(pagina);
  auto* lp = new QVBoxLayout(painelProdutos_);
  lp->setContentsMargins(0, 0, 0, 0);
  gridProdutos_ = new GradeTiles(painelProdutos_, *mProdutos_,
                                 [this](QPainter& p, const QRect& a, int l) { pintarProduto(p, a, l); });
  gridProdutos_->setObjectName("gridProdutos");
  connect(gridProdutos_, &GradeTiles::clicado, this,
          [this](int l) { executarAcao([this, l] { adicionarProduto(l); }); });
  lp->addWidget(gridProdutos_);
  meio->addWidget(painelProdutos_, 3);
  painelObservacoes_ = new QWidget(pagina);
  auto* lo = new QVBoxLayout(painelObservacoes_);
  lo->setContentsMargins(0, 0, 0, 0);
  // LookupObs is not a column of the table: carregarDados() adds it to the query as a lookup, and
  // without that the tiles would be painted blank.
  gridObservacoes_ = new GradeTiles(painelObservacoes_, *mObsGrupo_, [this](QPainter& p, const QRect& a, int l) {
    pintarTexto(p, a, l, *mObsGrupo_, "LookupObs");
  });
  gridObservacoes_->setObjectName("gridObservacoes");
  connect(gridObservacoes_, &GradeTiles::clicado, this,
          [this](int l) { executarAcao([this, l] { adicionarObservacao(l); }); });
  lo->addWidget(gridObservacoes_);
  meio->addWidget(painelObservacoes_, 1);
  corpo->addLayout(meio, 3);

  painelLinhas_ = new QWidget(pagina);
  auto* direita = new QVBoxLayout(painelLinhas_);
  lblMesa_ = rotulo("", "lblMesa", painelLinhas_);
  lblMesa_->setStyleSheet("font-size: 16pt; font-weight: bold;");
  direita->addWidget(lblMesa_);
  linhas_ = new QTableView(painelLinhas_);
  linhas_->setObjectName("gridPedido");
  linhas_->setModel(mLinhas_.get());
  linhas_->setSelectionBehavior(QAbstractItemView::SelectRows);
  linhas_->setSelectionMode(QAbstractItemView::SingleSelection);
  linhas_->horizontalHeader()->setStretchLastSection(true);
  connect(linhas_, &QTableView::clicked, this,
          [this](const QModelIndex& i) { executarAcao([this, i] { escolherLinha(i.row()); }); });
  direita->addWidget(linhas_, 1);
  auto* maisMenos = new QHBoxLayout;
  auto* mais = botao("+", "btnMais", painelLinhas_);
  auto* menos = botao("-", "btnMenos", painelLinhas_);
  connect(mais, &QPushButton::clicked, this, [this] {
    executarAcao([this] {
      // With no line chosen the row is -1 and nothing happens. Otherwise the line's product is
      // looked up by code in the loaded list and added through adicionarProduto(), so the shared
      // order, the tile's count and the line grow together as they do on a tap.
      const int i = linhas_->currentIndex().row();
      if (i < 0 || i >= static_cast<int>(pedido_.size())) return;
      for (int l = 0; l < produtos_->recordCount(); ++l)
        if (inteiro(*produtos_, l, "PROD_ID") == pedido_[i].cod) return adicionarProduto(l);
    });
  });
  // removerLinha() itself refuses the -1 that comes when no line is chosen.
  connect(menos, &QPushButton::clicked, this,
          [this] { executarAcao([this] { removerLinha(linhas_->currentIndex().row()); }); });
  maisMenos->addWidget(mais);
  maisMenos->addWidget(menos);
  direita->addLayout(maisMenos);
  lblTotalPedido_ = rotulo("", "lblTotalPedido", painelLinhas_);
  lblTotalPedido_->setStyleSheet("font-size: 14pt; font-weight: bold;");
  direita->addWidget(lblTotalPedido_);
  btnGravar_ = botao("Enviar Pedido", "btnGravarPedido", painelLinhas_);
  btnCancelar_ = botao("Cancelar Pedido", "btnCancelarPedido", painelLinhas_);
  connect(btnGravar_, &QPushButton::clicked, this, [this] { executarAcao([this] { gravarPedido(); }); });
  connect(btnCancelar_, &QPushButton::clicked, this, [this] { executarAcao([this] { cancelarPedido(); }); });
  direita->addWidget(btnGravar_);
  direita->addWidget(btnCancelar_);
  corpo->addWidget(painelLinhas_, 2);
  return pagina;
}

// Opens the queries from master to detail: products are asked for with the groups query, and the
// observations of a group with linhasQ_, the in-memory copy of the order lines. A master must
// therefore exist before its detail is requested.
void TviewConsumo::carregarDados() {
  const TControllerConsumo consultas;
  grupos_ = consultas.getGrupos().qryReturn;
  produtos_ = consultas.getProdutosConsumo(grupos_, true).qryReturn;
  observacoes_ = consultas.getObservacoes().qryReturn;
  linhasQ_ = persistence::TQuery::criar();
  // pedido_ is still empty here, so this call only gives linhasQ_ its columns, which the detail
  // query below is built on. obsGrupo_ does not exist yet, which is why mostrarLinhas() and
  // escolherLinha() test it before use.
  mostrarLinhas(-1);
  obsGrupo_ = consultas.getDetailObservacoes(linhasQ_).qryReturn;
  // The lookup field is added while the query is closed and appears when it opens again. It takes
  // OBS_NOME from the observations row whose OBS_ID equals this row's GRP_PK_OBS.
  obsGrupo_->close();
  obsGrupo_->addLookupField({"LookupObs", persistence::TFieldType::ftString, 50, "", "", true}, "GRP_PK_OBS",
                            observacoes_, "OBS_ID", "OBS_NOME", 0);
  obsGrupo_->open();
  mObsGrupo_->setQuery(obsGrupo_);
  mGrupos_->setQuery(grupos_);
  mProdutos_->setQuery(produtos_);
  if (!grupos_->isEmpty()) gridGrupos_->selecionar(0);
  atualizarMapa();
}

// Reads the map and what hangs from it: items, total, buttons and the finished orders still owing
// tickets. Actions that change a table call it afterwards, so the screen shows the database's
// state and not a guess.
void TviewConsumo::atualizarMapa() {
  // What is remembered is the tile's position, not its table. If the position is gone, the first
  // tile is chosen: with tile 12 selected and 8 tables left, the selection goes to tile 0.
  const int anterior = gridMapa_->selecionada();
  mapaQ_ = TModelConsumo::getMapaMesaConsumo(swAbertas_->isChecked() ? TFetch::Abertos : TFetch::Todos).qryReturn;
  if (auto* f = mapaQ_->findField("VLORCON")) f->setDisplayFormat("R$ #,##0.00");
  const TControllerConsumo consultas;
  // Items and total are asked for again because they hang from the map query, and the one they
  // were tied to has just been replaced.
  itens_ = consultas.getItemConsumo(mapaQ_).qryReturn;
  total_ = consultas.getTotalItemConsumo(mapaQ_).qryReturn;
  mMapa_->setQuery(mapaQ_);
  // An empty map has no tile to select, so the items grid is given its new query here directly.
  if (mapaQ_->isEmpty()) {
    mostrarItens();
  } else {
    gridMapa_->selecionar(anterior >= 0 && anterior < mapaQ_->recordCount() ? anterior : 0);
  }
  atualizarTotal();
  atualizarBotoesMesa();
  atualizarEncerradosPendentes();
}

// The items query opens again whenever the map moves, with its plain columns.
void TviewConsumo::mostrarItens() {
  // Only the name and the quantity are shown. The other columns are hidden, not dropped:
  // ITE_PROD_FK still tells the item actions which product to handle, and ITE_TRANSF still colours
  // the row.
  for (int i = 0; i < itens_->fieldCount(); ++i) {
    persistence::TField& f = itens_->field(i);
    if (f.fieldName() == "ITE_PROD_NOME")
      f.setDisplayLabel("Descrição");
    else if (f.fieldName() == "ITE_CON_QTD")
      f.setDisplayLabel("Quant.");
    else
      f.setVisible(false);
  }
  mItens_->setQuery(itens_);
}

// The row that came with the click is not used: the helpers ask the grid for its selected tile,
// the same source the action buttons use later.
void TviewConsumo::selecionarMesa(int) {
  mostrarItens();
  atualizarTotal();
  atualizarBotoesMesa();
  // The number of people belongs to one table's check, so it goes back to 1 when an open table is
  // clicked, rather than carrying over from the table before.
  if (temImpressora_ && statusSelecionado() == "A") edPessoas_->setValue(1);
}

// No total query, or one without rows, is shown as a zero amount, so the figure of the table
// selected before does not stay on the screen.
void TviewConsumo::atualizarTotal() {
  const bool vazio = !total_ || total_->isEmpty();
  lblTotalMesa_->setText(dinheiro(vazio ? 0 : total_->fieldByName("TOTAL").asFloat()));
}

// Paying and moving need an open order; the check and the number of people need a station printer
// as well. The reprint button depends on the count of unprinted items alone.
void TviewConsumo::atualizarBotoesMesa() {
  const bool aberta = statusSelecionado() == "A";
  btnEncerrar_->setEnabled(aberta);
  btnTransferencia_->setEnabled(aberta);
  btnConferencia_->setEnabled(temImpressora_ && aberta);
  edPessoas_->setEnabled(temImpressora_ && aberta);
  // Pending tickets are counted only for an open table; a free one gives 0 without the count being
  // asked for. With 3 items waiting the button is enabled and its caption ends in "(3)".
  const int pendentes = aberta ? pendentesDoPedido(conIdSelecionado()) : 0;
  btnPendentes_->setEnabled(pendentes > 0);
  btnPendentes_->setText(pendentes > 0 ? QString("%1 (%2)").arg(kImprimirPendentes).arg(pendentes)
                                       : QString(kImprimirPendentes));
}

// With no open register the labels keep what they showed. The dates and amounts are read from the
// same object that has just answered that a register is open.
void TviewConsumo::atualizarSessao() {
  TModelControleCaixa controle;
  if (!controle.isCaixaAberto()) return;
  lblDataAbertura_->setText(QString::fromStdString(DateToStr(controle.CONT_DT_ABERTURA)));
  lblHoraAbertura_->setText(QString::fromStdString(TimeToStr(controle.CONT_HR_ABERTURA)));
  lblSuprimento_->setText(dinheiro(controle.CONT_VLOR_REFORCO));
  lblSangria_->setText(dinheiro(controle.CONT_VLOR_SANGRIA));
}

// Answers 0 when there is no map or no valid tile selected. The callers pass this on as the
// order's key, so 0 stands for no order.
int TviewConsumo::conIdSelecionado() const {
  const int l = gridMapa_->selecionada();
  return mapaQ_ && l >= 0 && l < mapaQ_->recordCount() ? static_cast<int>(inteiro(*mapaQ_, l, "CON_ID")) : 0;
}

// An empty string for no selection compares unequal to "A", so the buttons treat it like a free
// table.
QString TviewConsumo::statusSelecionado() const {
  const int l = gridMapa_->selecionada();
  return mapaQ_ && l >= 0 && l < mapaQ_->recordCount() ? texto(*mapaQ_, l, "CON_STATUS") : QString();
}

void TviewConsumo::mostrarMapa() {
  paginas_->setCurrentIndex(0);
  atualizarSessao();
}

// Paints one tile from the map's row: red for an open table, green otherwise, with table, amount
// and waiter from top to bottom. The coloured part is smaller than the cell, which leaves the gap
// between tiles: a cell of 120 by 120 gets a block of 110 by 113, starting 5 to the right and 3
// down.
void TviewConsumo::pintarMesa(QPainter& p, const QRect& area, int linha) const {
  const bool aberta = texto(*mapaQ_, linha, "CON_STATUS") == "A";
  const QRect cor(area.x() + 5, area.y() + 3, area.width() - 10, area.height() - 7);
  p.fillRect(cor, aberta ? kMesaAberta : kMesaLivre);
  // Table number 0 is the counter, here as in abrirPedido() and conferirPendentes(), so it is
  // written by name and not as a number.
  const long long mesa = inteiro(*mapaQ_, linha, "MESA_ID");
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  f.setPointSize(12);
  p.setFont(f);
  const QRect texto1 = cor.adjusted(6, 4, -6, -4);
  p.drawText(texto1, Qt::AlignTop | Qt::AlignLeft, mesa == 0 ? QString("BALCAO") : QString("Mesa %1").arg(mesa));
  f.setPointSize(10);
  p.setFont(f);
  p.drawText(texto1, Qt::AlignVCenter | Qt::AlignLeft, texto(*mapaQ_, linha, "VLORCON"));
  p.drawText(texto1, Qt::AlignBottom | Qt::AlignLeft, texto(*mapaQ_, linha, "CON_GARCON"));
}

void TviewConsumo::pintarProduto(QPainter& p, const QRect& area, int linha) const {
  const persistence::TQuery& q = *mProdutos_->query();
  p.fillRect(area.adjusted(1, 1, -1, -1), QColor(236, 240, 241));
  // QTD counts how often the product was added from this list. The highlight goes over the
  // background but leaves a thin edge of it, and the texts are drawn last so that neither covers
  // them.
  if (inteiro(q, linha, "QTD") > 0)
    p.fillRect(QRect(area.x() + 2, area.y() + 2, area.width() - 5, area.height() - 4), kProdutoEscolhido);
  p.setPen(Qt::black);
  const QRect t = area.adjusted(5, 4, -5, -4);
  p.drawText(t, Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap, texto(q, linha, "PROD_NOME"));
  p.drawText(t, Qt::AlignBottom | Qt::AlignHCenter, dinheiro(real(q, linha, "PROD_PRECO")));
}

// Serves both the groups and the observations: the caller says which model and which column, and
// the look stays the same.
void TviewConsumo::pintarTexto(QPainter& p, const QRect& area, int linha, app::TModeloGrade& m,
                               const char* campo) const {
  p.fillRect(area.adjusted(1, 1, -1, -1), QColor(52, 73, 94));
  p.setPen(Qt::white);
  p.drawText(area.adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, texto(*m.query(), linha, campo));
}

// The panels get their size after the window does: the tiles are laid out
// again whenever one of them is resized.
bool TviewConsumo::eventFilter(QObject* alvo, QEvent* evento) {
  // The event is only watched, not used up: it goes on to the base class, so the resized widget
  // still handles its own resize.
  if (evento->type() == QEvent::Resize) ajustarTiles();
  return QDialog::eventFilter(alvo, evento);
}

// Turns sizes in pixels into counts of rows and columns, in that order, by dividing by a wanted
// tile size and rounding. A map grid 960 wide and 600 high gives 5 rows and 8 columns. For
// products and observations a margin is taken off the panel first: 530 high gives (530 - 50) / 96
// = 5 rows.
void TviewConsumo::ajustarTiles() {
  gridGrupos_->setDimensoes(arredondar(gridGrupos_->height() / 60.0), 1);
  gridMapa_->setDimensoes(arredondar(gridMapa_->height() / 120.0), arredondar(gridMapa_->width() / 120.0));
  gridProdutos_->setDimensoes(arredondar((painelProdutos_->height() - 50) / 96.0),
                              arredondar((painelProdutos_->width() - 50) / 105.0));
  gridObservacoes_->setDimensoes(arredondar((painelObservacoes_->height() - 20) / 93.0),
                                 arredondar((painelObservacoes_->width() - 20) / 102.0));
  // The order lines show whole rows only.
  const int linhas = std::max(1, arredondar((painelLinhas_->height() - 218) / 50.0));
  // A panel 718 high gives (718 - 218) / 50 = 10 lines, and a viewport of 480 is then cut into
  // rows of 48. The floor of 1 above keeps this division away from zero while the panel is still
  // small, and no row gets lower than 20.
  linhas_->verticalHeader()->setDefaultSectionSize(std::max(20, linhas_->viewport()->height() / linhas));
  linhas_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

// The shared order calls this as its observer, so the total and the table name come from the order
// itself and not from pedido_. It is not the repaint of the same name that QWidget has.
bool TviewConsumo::update(const TDados& aDados) {
  lblTotalPedido_->setText("TOTAL: " + dinheiro(aDados.ftValorPedido));
  lblMesa_->setText(QString::fromStdString(aDados.txMesaSelecionada));
  return true;
}

// Runs once a second and counts from 0 to 14. The label goes from 14 down to 0, and the tick that
// shows 0 resets the counter and loads the map, so a refresh comes every 15 ticks. It goes on
// while an order is being taken, and leaves pedido_ alone.
void TviewConsumo::tique() {
  lblAtualiza_->setText(QString("Atualiza em %1 segundos").arg(14 - contador_));
  if (contador_ < 14) {
    ++contador_;
    return;
  }
  contador_ = 0;
  atualizarMapa();
}

// ---- order page ----

void TviewConsumo::abrirPedido(int linha) {
  // The table number is taken before the map is loaded again, because afterwards the same row may
  // hold another table.
  const int mesa = static_cast<int>(inteiro(*mapaQ_, linha, "MESA_ID"));
  atualizarMapa();
  QString status;
  // The status is looked up by table number in the fresh map. A table no longer there, as can
  // happen when only open ones are listed, leaves it empty and is opened like a free one.
  for (int l = 0; l < mapaQ_->recordCount(); ++l)
    if (inteiro(*mapaQ_, l, "MESA_ID") == mesa) status = texto(*mapaQ_, l, "CON_STATUS");
  // The instance is bound to the table first, and this screen registers as observer before
  // sendDadosObserver(), otherwise the labels would keep the last order's table and total.
  TModelConsumo& pedido = TModelConsumo::getInstancia(mesa);
  TModelConsumo::addObserver(this);
  pedido.CON_STATUS = status == "A" ? "A" : "";
  pedido.modoBALCAO = mesa == 0;
  pedido.sendDadosObserver();
  btnGravar_->setText(pedido.modoBALCAO ? "Encerrar Venda" : "Enviar Pedido");
  btnCancelar_->setText(pedido.modoBALCAO ? "Cancelar Venda" : "Cancelar Pedido");
  // The lines of an earlier order are dropped before the page is shown, so pedido_ starts as empty
  // as the new request.
  pedido_.clear();
  mostrarLinhas(-1);
  paginas_->setCurrentIndex(1);
}

// Rebuilds the in-memory query from pedido_, the list the screen edits, and chooses a line
// afterwards. Changes are made in pedido_ first and then shown through here; a change made in
// linhasQ_ alone would be lost at the next call.
void TviewConsumo::mostrarLinhas(int selecionar) {
  using persistence::TFieldType;
  persistence::TResultadoSQL r;
  // The values pushed below must keep the order of these columns. GRP_ID and GRP_PK_ID are hidden
  // from the grid but stay in the rows, where the observations query hanging from linhasQ_ can
  // read them.
  r.colunas = {{"cod", TFieldType::ftInteger, 0},    {"nome", TFieldType::ftString, 35},
               {"qtd", TFieldType::ftFloat, 0},      {"obs", TFieldType::ftString, 50},
               {"GRP_ID", TFieldType::ftInteger, 0}, {"GRP_PK_ID", TFieldType::ftInteger, 0}};
  for (const LinhaPedido& l : pedido_)
    r.linhas.push_back({static_cast<long long>(l.cod), l.nome.toStdString(), l.qtd, l.obs.toStdString(),
                        static_cast<long long>(l.GRP_ID), static_cast<long long>(l.GRP_PK_ID)});
  linhasQ_->carregar(std::move(r));
  for (int i = 0; i < linhasQ_->fieldCount(); ++i) {
    persistence::TField& f = linhasQ_->field(i);
    if (f.fieldName() == "nome")
      f.setDisplayLabel("Produto");
    else if (f.fieldName() == "qtd")
      f.setDisplayLabel("Qtd");
    else if (f.fieldName() == "obs")
      f.setDisplayLabel("Obs");
    else
      f.setVisible(false);
  }
  mLinhas_->setQuery(linhasQ_);
  // The wanted row is clamped to the lines that exist: after the last of 4 lines is removed, row 3
  // becomes 2, and -1 becomes 0. clamp() needs at least one line, so an empty order takes the
  // other branch.
  if (!pedido_.empty())
    escolherLinha(std::clamp(selecionar, 0, static_cast<int>(pedido_.size()) - 1));
  else if (obsGrupo_)
    mObsGrupo_->setQuery(obsGrupo_);
}

// The group observations follow the line chosen.
void TviewConsumo::escolherLinha(int linha) {
  if (linha < 0 || linha >= linhasQ_->recordCount()) return;
  // Moving the query is what makes the observations follow, and adicionarObservacao() later takes
  // its line from this position. The selection in the grid is only what the user sees of it.
  linhasQ_->moveTo(linha);
  linhas_->selectRow(linha);
  if (obsGrupo_) mObsGrupo_->setQuery(obsGrupo_);
}

// Adds one unit of a product to three places: the shared order, the count on the tile and the line
// on the screen. The shared order goes first, and when it refuses nothing else is touched, so the
// copies do not run ahead of it.
void TviewConsumo::adicionarProduto(int linha) {
  if (paginas_->currentIndex() != 1 || linha < 0 || linha >= produtos_->recordCount()) return;
  produtos_->moveTo(linha);
  const int cod = produtos_->fieldByName("PROD_ID").asInteger();
  if (!TModelConsumo::getInstancia().addItensConsumo(cod, 1)) return;
  persistence::TField& qtd = produtos_->fieldByName("QTD");
  qtd.setAsInteger(qtd.asInteger() + 1);
  // A product has one line, found by its code: a second tap raises that line's quantity instead of
  // adding a line.
  auto it = std::find_if(pedido_.begin(), pedido_.end(), [cod](const LinhaPedido& l) { return l.cod == cod; });
  if (it == pedido_.end()) {
    LinhaPedido nova;
    nova.cod = cod;
    // Cut to 35 characters, the width mostrarLinhas() declares for the name column.
    nova.nome = QString::fromStdString(produtos_->fieldByName("PROD_NOME").asString()).left(35);
    nova.GRP_ID = grupos_->isEmpty() ? 0 : grupos_->fieldByName("GRP_ID").asInteger();
    nova.GRP_PK_ID = obsGrupo_->isEmpty() ? 0 : obsGrupo_->fieldByName("GRP_PK_ID").asInteger();
    it = pedido_.insert(pedido_.end(), nova);
  }
  // Runs for a found line and a new one alike. The iterator is still good here because insert()
  // returned a fresh one; the old would not survive the vector growing.
  it->qtd += 1;
  mostrarLinhas(static_cast<int>(it - pedido_.begin()));
  gridProdutos_->QWidget::update();
}

// Takes one unit off a line. A bad row or a quantity under 1 ends it silently, while a refusal by
// the shared order is told to the user and leaves the line as it was.
void TviewConsumo::removerLinha(int i) {
  if (i < 0 || i >= static_cast<int>(pedido_.size()) || pedido_[i].qtd < 1) return;
  if (!TModelConsumo::getInstancia().delItensConsumo(pedido_[i].cod, 1)) {
    app::exibirMensagem(this, "Quantidade a baixar maior que a pedida", true, 3);
    return;
  }
  pedido_[i].qtd -= 1;
  // A line whose quantity reaches 0 disappears, and mostrarLinhas(i) then chooses the one that
  // moved into its place, or the new last line.
  if (pedido_[i].qtd <= 0) pedido_.erase(pedido_.begin() + i);
  mostrarLinhas(i);
}

void TviewConsumo::adicionarObservacao(int linha) {
  // The line is the one linhasQ_ stands on, set by escolherLinha(). After the change the same
  // index is shown again, so several observations can be tapped in a row for one line.
  const int i = linhasQ_->row();
  if (i < 0 || i >= static_cast<int>(pedido_.size()) || linha < 0 || linha >= obsGrupo_->recordCount()) return;
  const QString nome = texto(*obsGrupo_, linha, "LookupObs");
  auto obs = std::make_unique<TModelItemConsumoObserv>();
  obs->FNomeObservacao = nome.toStdString();
  obs->ITE_CON_OBS_PK = produtos_->isEmpty() ? 0 : produtos_->fieldByName("PROD_ID").asInteger();
  obs->ITE_CON_OBS_OBS = static_cast<int>(inteiro(*obsGrupo_, linha, "GRP_PK_OBS"));
  // The order takes ownership of the observation here; obs is empty afterwards, so the text for
  // the line uses nome, read before.
  TModelConsumo::getInstancia().addObservacaoItem(pedido_[i].cod, std::move(obs));
  // The first observation opens the text and later ones are joined to it: tapping "A" and then "B"
  // gives "Obs: A / B".
  pedido_[i].obs = (pedido_[i].obs.isEmpty() ? "Obs: " : pedido_[i].obs + " / ") + nome;
  mostrarLinhas(i);
}

// Typed text reaches the database only as a bound value: a code must be a
// whole number (anything else finds nothing), a description is matched as a
// part of the name, quotes and all.
void TviewConsumo::pesquisar() {
  // Spaces around the text are ignored, so a field holding only spaces counts as empty and brings
  // back the products of the group.
  const QString textoBusca = edPesquisa_->text().trimmed();
  if (textoBusca.isEmpty()) {
    produtos_ = TControllerConsumo().getProdutosConsumo(grupos_, true).qryReturn;
    mProdutos_->setQuery(produtos_);
    return;
  }
  // A search looks past the chosen group, but still offers only products with status 1 that are
  // not marked as ingredients; the code or the name is added to these two conditions.
  persistence::TListaCondicoes condicoes = {{"PROD_STATUS", 1, persistence::TOperatorSQL::igual},
                                            {"PROD_INGREDIENTE", std::string("N"), persistence::TOperatorSQL::igual}};
  if (swCodigo_->isChecked()) {
    bool numero = false;
    const int codigo = textoBusca.toInt(&numero);
    // A text such as "12a" is no whole number. The grid gets no query and shows nothing, while
    // produtos_ is still given a valid list, since other methods use it without testing for null.
    if (!numero) {
      produtos_ = TControllerConsumo().getProdutosConsumo(grupos_, true).qryReturn;
      mProdutos_->setQuery(nullptr);
      return;
    }
    condicoes.push_back({"PROD_ID", codigo, persistence::TOperatorSQL::igual});
  } else {
    // A text longer than any name finds nothing.
    if (!app::textoPodeAchar(app::TModelProduto::Classe(), "PROD_NOME", textoBusca.toStdString(),
                             persistence::TOperatorSQL::like)) {
      produtos_ = TControllerConsumo().getProdutosConsumo(grupos_, true).qryReturn;
      mProdutos_->setQuery(nullptr);
      return;
    }
    condicoes.push_back({"PROD_NOME", textoBusca.toStdString(), persistence::TOperatorSQL::like});
  }
  persistence::TResultORM r = persistence::buscarObjeto(app::TModelProduto(), condicoes, {});
  persistence::TDaoFiredac::getInstancia().Commit();
  // The search result has no QTD of its own. The field is added while the query is closed, because
  // adicionarProduto() writes to it and pintarProduto() reads it to mark chosen tiles.
  r.qryReturn->close();
  r.qryReturn->addInternalCalcField({"QTD", persistence::TFieldType::ftInteger, 0, "", "", true});
  r.qryReturn->open();
  produtos_ = r.qryReturn;
  mProdutos_->setQuery(produtos_);
}

// Ends the order on the screen, whether sent, cancelled or paid: the shared instance, the lines,
// the search and the counts go, and the map comes back freshly read.
void TviewConsumo::liberarPedido() {
  TModelConsumo::freeInstancia();
  pedido_.clear();
  mostrarLinhas(-1);
  mostrarMapa();
  edPesquisa_->clear();
  // Clearing the field reloads the products only if there was text in it. They are loaded here in
  // either case, so that the QTD counts of the finished order do not mark tiles in the next one.
  produtos_ = TControllerConsumo().getProdutosConsumo(grupos_, true).qryReturn;
  mProdutos_->setQuery(produtos_);
  atualizarMapa();
}

// The order is stored first and printed afterwards, and each failure has its own way out: a
// refused save keeps the lines, a failed print does not. A table's order ends here in
// liberarPedido(), a counter order in encerrarPedido().
void TviewConsumo::gravarPedido() {
  if (pedido_.empty()) {
    app::avisar(this, "Nenhum item no pedido!");
    return;
  }
  TModelConsumo& pedido = TModelConsumo::getInstancia();
  // The mode is noted once at the start, as it steers the question, the printing and the way out.
  // For a counter order the payment frees the shared instance, so pedido must not be touched after
  // it.
  const bool balcao = pedido.modoBALCAO;
  if (!app::confirmar(this, balcao ? "Deseja encerrar essa VENDA?" : "Deseja gravar esse PEDIDO?")) return;
  // Nothing of a failed save is stored: the lines stay, to be sent again.
  if (!pedido.saveConsumo()) {
    const std::string motivo = pedido.motivoDaRecusa();
    app::avisar(this, QString::fromStdString("Não foi possível gravar o pedido! Os itens continuam no pedido." +
                                             (motivo.empty() ? std::string() : "\n" + motivo)));
    return;
  }
  // The order is stored: a printer that fails must not keep the lines, or
  // sending them again would store them twice.
  std::string falhaDaImpressao;
  // A table's order is printed whatever the settings say; a counter order only when the
  // configuration asks for it.
  if (!balcao || app::TControllerBrivel::GetInstance().getConfiguracoes().getBalcaoImprimePedido()) {
    try {
      TPrinter40col_Consumo().impressaoPedido(pedido);
    } catch (const std::exception& e) {
      falhaDaImpressao = e.what();
      // A table's next send prints them; a counter order is finished now,
      // so the question comes before its payment.
      if (!balcao) ShowMessage("Pedido gravado.\n" + falhaDaImpressao);
    }
  } else {
    // A counter that prints no order owes no ticket.
    dispensarPendentesDoPedido(pedido.CON_ID);
  }
  if (balcao) {
    // The counter's order goes to its payment on the instance that took it;
    // closing it frees the instance and the lines. It is the order just
    // saved, by its key: the map may hold other open counter orders (another
    // station's in payment, one a failed issue left open) on tiles alike.
    const int conId = pedido.CON_ID;
    // The answer is not used: the counter sale goes on to payment whether the tickets were printed
    // or left for the list of pending ones.
    if (!falhaDaImpressao.empty()) conferirPendentes(conId, 0, "Venda gravada.\n" + falhaDaImpressao);
    mostrarMapa();
    atualizarMapa();
    for (int l = 0; l < mapaQ_->recordCount(); ++l)
      if (inteiro(*mapaQ_, l, "CON_ID") == conId) gridMapa_->selecionar(l);
    encerrarPedido(conId, 0);
    return;
  }
  liberarPedido();
}

// Cancelling writes nothing to the database from here: it only drops the shared order and the
// lines not yet sent. Items of the table stored by an earlier send are not touched.
void TviewConsumo::cancelarPedido() {
  const bool balcao = TModelConsumo::getInstancia().modoBALCAO;
  if (!app::confirmar(this, balcao ? "Deseja cancelar essa VENDA?" : "Deseja cancelar esse pedido?")) return;
  liberarPedido();
}

// ---- map page ----

void TviewConsumo::encerrarAtendimento() {
  const int l = gridMapa_->selecionada();
  // Order and table are noted before the questions below are asked, so that a refresh of the map
  // meanwhile cannot put another table in their place.
  const int conId = conIdSelecionado();
  const int mesa = l >= 0 ? static_cast<int>(inteiro(*mapaQ_, l, "MESA_ID")) : 0;
  // Items that did not reach their printer are named before the table is
  // paid: once it is, no send of the table will print them.
  conferirPendentes(conId, mesa, {});
  encerrarPedido(conId, mesa);
}

// Runs the payment and then cleans up whether it succeeded or threw. The error is held, the sale
// and the shared order are released, the map is read, and only then is the error passed on to the
// caller.
void TviewConsumo::encerrarPedido(int conId, int mesa) {
  // The map is read again however the payment ended; that reads the
  // database, so it runs here, after the payment, never from a destructor.
  std::exception_ptr falha;
  try {
    pagarPedido(conId, mesa);
  } catch (...) {
    falha = std::current_exception();
  }
  // The sale goes before the order because its CONSUMO is a plain pointer into the shared
  // instance; freed the other way round, the sale would be left pointing at nothing.
  venda_.reset();
  TModelConsumo::freeInstancia();
  executarAcao([this] { liberarPedido(); });
  if (falha) std::rethrow_exception(falha);
}

// Prepares the sale for the payment screen. The order is loaded into the shared instance and
// linked before totalizarVenda(), and the total is made before the screen opens.
void TviewConsumo::pagarPedido(int conId, int mesa) {
  // The order's open sale, left by an issue that failed, goes on: the order
  // never gets a second sale and a second NFC-e.
  venda_ = TModelVenda::abrirVendaConsumo(conId, numeroCaixa_);
  TModelConsumo& pedido = TModelConsumo::getInstancia(mesa).getObjectConsumo(conId);
  // The sale borrows the order and does not own it, so the shared instance must live as long as
  // venda_ does; encerrarPedido() releases them in that order.
  venda_->CONSUMO = &pedido;
  venda_->VEN_VENDEDOR = pedido.CON_COD_GARCON;
  // An order without a waiter's name leaves the seller object of the sale unset; only the code has
  // been copied.
  if (!pedido.CON_GARCON.empty()) {
    app::TModelVendedor garcom;
    garcom.VENDEDOR_ID = pedido.CON_COD_GARCON;
    garcom.VENDEDOR_NOME = pedido.CON_GARCON;
    venda_->setVendedor(garcom);
  }
  venda_->totalizarVenda();
  app::abrirTela("abrirPagamento", this);
}

// Asks the database for the order's items by its key instead of trusting the grid. Called after an
// item was removed or moved away, so a table that lost its last item is closed and does not stay
// open with nothing on it.
void TviewConsumo::encerrarSeVazio(int conId) {
  if (TControllerConsumo().getItemConsumo(conId).qryReturn->isEmpty()) {
    TModelConsumo::encerraConsumo(conId, numeroCaixa_);
    atualizarMapa();
  }
}

// The map's changes are refused by the database when another station is
// finishing the order or it is no longer open (a map not yet refreshed): the
// cashier reads why, and the map shows the tables as they are now.
void TviewConsumo::excluirItem() {
  const QModelIndex i = gridItens_->currentIndex();
  if (!i.isValid() || i.row() >= itens_->recordCount()) return;
  // Order, name and product are copied before the question is shown, since itens_ may be replaced
  // by a map refresh while it waits for an answer.
  const int conId = conIdSelecionado();
  const QString nome = texto(*itens_, i.row(), "ITE_PROD_NOME");
  const int produto = static_cast<int>(inteiro(*itens_, i.row(), "ITE_PROD_FK"));
  if (!app::confirmar(this, "Deseja excluir ( \" " + nome + " \" ) do pedido?")) return;
  // An empty text means the removal was done; anything else is the reason it was refused. The map
  // is loaded before the reason is shown, so the cashier reads it over the current state.
  if (const std::string recusa = TModelConsumo::delItemConsumo(produto, conId, numeroCaixa_); !recusa.empty()) {
    atualizarMapa();
    app::avisar(this, QString::fromStdString(recusa));
    return;
  }
  atualizarMapa();
  encerrarSeVazio(conId);
  atualizarTotal();
}

void TviewConsumo::transferirItem() {
  const QModelIndex i = gridItens_->currentIndex();
  if (!i.isValid() || i.row() >= itens_->recordCount()) return;
  const int origem = conIdSelecionado();
  const int produto = static_cast<int>(inteiro(*itens_, i.row(), "ITE_PROD_FK"));
  TviewTranferenciaMesa dialogo(this);
  dialogo.exec();
  // Zero or less means no table was chosen, so the dialog was left without an answer and nothing
  // is moved.
  if (dialogo.mesaEscolhida() <= 0) return;
  const persistence::TResultORM alvo = TModelConsumo::verificaMesaAberta(dialogo.mesaEscolhida());
  const int destino = alvo.qryReturn->isEmpty() ? 0 : alvo.qryReturn->fieldByName("CON_ID").asInteger();
  // Compared before the test for 0, so that with nothing selected, where both keys are 0, the
  // transfer itself is refused instead of the target being called closed.
  if (destino == origem) {
    app::avisar(this, "Transferência não pode ser realizada!");
    return;
  }
  // A single item can go only to a table that already has an order; unlike transferirMesa(), no
  // order is opened to receive it.
  if (destino == 0) {
    app::avisar(this, "Mesa não está aberta!");
    return;
  }
  if (const std::string recusa = TModelConsumo::transferenciaItem(produto, origem, destino, numeroCaixa_);
      !recusa.empty()) {
    atualizarMapa();
    app::avisar(this, QString::fromStdString(recusa));
    return;
  }
  app::avisar(this, "Transferência realizada com sucesso!");
  atualizarMapa();
  // Comes after the success notice and the reload: moving the last item leaves the source order
  // empty, and it is closed then.
  encerrarSeVazio(origem);
  atualizarTotal();
}

// Moves a whole order to another table. A free target first gets an order of its own, saved empty
// to obtain a key; that order is undone if the transfer is then refused.
void TviewConsumo::transferirMesa() {
  const int origem = conIdSelecionado();
  TviewTranferenciaMesa dialogo(this);
  dialogo.exec();
  const int mesa = dialogo.mesaEscolhida();
  if (mesa <= 0) return;
  const persistence::TResultORM alvo = TModelConsumo::verificaMesaAberta(mesa);
  int destino = alvo.qryReturn->isEmpty() ? 0 : alvo.qryReturn->fieldByName("CON_ID").asInteger();
  if (destino == origem) {
    app::avisar(this, "Transferência não pode ser realizada!");
    return;
  }
  // An order that cannot go is said before a table is opened to receive it.
  if (const std::string recusa = recusaDoMapa(origem, numeroCaixa_); !recusa.empty()) {
    atualizarMapa();
    app::avisar(this, QString::fromStdString(recusa));
    return;
  }
  // Frees the shared order on each way out, exceptions included, but only once this method has
  // taken it. The flag is set right after getInstancia(), before anything that may fail.
  struct Liberar {
    bool ativo = false;
    ~Liberar() {
      if (ativo) TModelConsumo::freeInstancia();
    }
  } liberar;
  bool abriuDestino = false;
  // The empty status marks the order as new. Saving it gives CON_ID, the key the transfer needs,
  // and only a key above 0 counts as an order opened here and to be undone later.
  if (destino == 0) {
    TModelConsumo& novo = TModelConsumo::getInstancia(mesa);
    liberar.ativo = true;
    TModelConsumo::addObserver(this);
    novo.CON_STATUS = "";
    novo.sendDadosObserver();
    novo.saveConsumo();
    atualizarMapa();
    destino = novo.CON_ID;
    abriuDestino = destino > 0;
  }
  // The payments are read while they still belong to the source order; after the transfer they go
  // with the items, and the notice could no longer name them.
  const std::vector<TFormaPagto> pagos = pagamentosDoPedido(origem);
  if (const std::string recusa = TModelConsumo::transferirConsumo(origem, destino, numeroCaixa_); !recusa.empty()) {
    // The table opened for it is left as it was: free, with no order.
    if (abriuDestino) TModelConsumo::desfazPedidoVazio(destino);
    atualizarMapa();
    app::avisar(this, QString::fromStdString(recusa));
    return;
  }
  app::avisar(this, pagos.empty() ? QString("Transferência realizada com sucesso!")
                                  : QString::fromStdString("Transferência realizada com sucesso! Os " +
                                                           textoPagamentos(pagos) +
                                                           " já pagos por ela seguem com os itens para a Mesa " +
                                                           std::to_string(mesa) + " e contam lá."));
  atualizarMapa();
}

void TviewConsumo::conferenciaMesa() {
  // A number still being typed is not yet the box's value. This takes it in, so the check is
  // divided by what the user sees in the field.
  edPessoas_->interpretText();
  impressaoConferenciaMesa(conIdSelecionado(), edPessoas_->value());
}

void TviewConsumo::imprimirPendentes() {
  const int l = gridMapa_->selecionada();
  // No tile selected gives table 0, the same number as the counter; the key passed along with it
  // is then 0 as well.
  const int mesa = mapaQ_ && l >= 0 && l < mapaQ_->recordCount() ? static_cast<int>(inteiro(*mapaQ_, l, "MESA_ID")) : 0;
  imprimirPendentesDe(conIdSelecionado(), mesa);
}

// A ticket a printer holds is printed again only when the waiter says so,
// asked about its items alone: those a printer never got print either way.
// The buttons follow what was printed, failure or not; nothing is read from
// the database while an error unwinds.
void TviewConsumo::imprimirPendentesDe(int conId, int mesa) {
  std::vector<TPendenciaImpressao> retidas = pendenciasDoPedido(conId);
  // Puts the held tickets first and keeps their order. With A held, B not and C held, the list
  // becomes A, C, B and the result points at B: outras is true, and the erase leaves A and C for
  // the question.
  const auto naoRetidas = std::stable_partition(retidas.begin(), retidas.end(), [](const auto& p) { return p.retida; });
  const bool outras = naoRetidas != retidas.end();
  retidas.erase(naoRetidas, retidas.end());
  bool reimprimir = false;
  if (!retidas.empty()) {
    reimprimir = app::confirmar(
        this, QString::fromStdString("Uma impressora recebeu o ticket destes itens inteiro e não o concluiu: ele "
                                     "pode sair quando ela for normalizada." +
                                     textoPendencias(retidas) + "\n\nImprimir de novo mesmo assim?"));
    // A "no" ends the matter only when all the pending items are held ones. If others wait too,
    // the printing goes on for those with reimprimir false.
    if (!reimprimir && !outras) return;
  }
  std::string falha;
  bool impressos = false;
  try {
    impressos = imprimirPendentesDoPedido(conId, mesa, reimprimir);
  } catch (const std::exception& e) {
    // The message is kept and thrown again after the map was read, so the buttons and the pending
    // list already show what did get printed before the failure.
    falha = e.what();
  }
  atualizarMapa();
  if (!falha.empty()) throw std::runtime_error(falha);
  app::avisar(this, impressos ? QString("Itens pendentes impressos.")
                              : QString::fromStdString("Nenhum item do pedido " + std::to_string(conId) +
                                                       " estava pendente: outro caixa já os imprimiu ou dispensou, "
                                                       "e este não imprimiu nada."));
}

// Asks and prints until nothing is pending, which answers true, or the user says no, which answers
// false. The first question may carry a reason from the caller; without one it lists the items.
bool TviewConsumo::conferirPendentes(int conId, int mesa, std::string motivo) {
  for (;;) {
    const std::vector<TPendenciaImpressao> pendencias = pendenciasDoPedido(conId);
    if (pendencias.empty()) return true;
    // The user's "yes" to the question covers the held tickets too, so this is what later allows
    // them to be printed again.
    const bool retida = std::any_of(pendencias.begin(), pendencias.end(), [](const auto& p) { return p.retida; });
    std::string texto = motivo.empty() ? std::string(mesa == 0 ? "Itens do Balcão" : "Itens da Mesa " +
                                                                                           std::to_string(mesa)) +
                                             " (pedido " + std::to_string(conId) + ") não impressos:" +
                                             textoPendencias(pendencias)
                                       : motivo;
    texto += std::string("\n\nImprimir de novo agora? Se não, eles ficam listados no Mapa de Mesas, em \"") +
             kPedidosEncerradosPendentes + "\", até serem impressos ou dispensados.";
    if (!app::confirmar(this, QString::fromStdString(texto))) return false;
    // Cleared before the attempt, so the next round lists what is still pending; if the attempt
    // fails, the error takes its place and opens the next question. With everything printed, the
    // next round finds nothing and ends.
    motivo.clear();
    try {
      imprimirPendentesDoPedido(conId, mesa, retida);
    } catch (const std::exception& e) {
      motivo = e.what();
    }
  }
}

void TviewConsumo::atualizarEncerradosPendentes() {
  // Looks back one day from today, so orders finished yesterday are still offered. The rows are
  // added in the order of encerrados_, and the two actions below use the row number as index into
  // it.
  encerrados_ = pedidosEncerradosComPendentes(Date() - 1);
  listaEncerrados_->clear();
  for (const auto& p : encerrados_)
    listaEncerrados_->addItem(QString("%1 - pedido %2: %3 %4")
                                  .arg(p.mesa == 0 ? QString("Balcão") : QString("Mesa %1").arg(p.mesa))
                                  .arg(p.conId)
                                  .arg(p.pendentes)
                                  .arg(p.pendentes == 1 ? "item" : "itens"));
  painelEncerrados_->setVisible(!encerrados_.empty());
}

void TviewConsumo::imprimirEncerrado() {
  const int i = listaEncerrados_->currentRow();
  if (i < 0 || i >= static_cast<int>(encerrados_.size())) return;
  // Key and table are passed by value, which matters because the printing ends in a map refresh
  // that replaces encerrados_.
  imprimirPendentesDe(encerrados_[i].conId, encerrados_[i].mesa);
}

void TviewConsumo::dispensarEncerrado() {
  const int i = listaEncerrados_->currentRow();
  if (i < 0 || i >= static_cast<int>(encerrados_.size())) return;
  // A copy, not a reference: while the question is open a refresh may rebuild encerrados_, and the
  // order dismissed must be the one that was named.
  const TPedidoComPendentes pedido = encerrados_[i];
  if (!app::confirmar(this, QString::fromStdString("Dispensar os itens não impressos do pedido " +
                                                   std::to_string(pedido.conId) + "?" +
                                                   textoPendencias(pendenciasDoPedido(pedido.conId)) +
                                                   "\n\nEles não serão mais impressos.")))
    return;
  dispensarPendentesDoPedido(pedido.conId);
  atualizarMapa();
}

void TviewConsumo::alterarGarcon() {
  const std::shared_ptr<app::TModelVendedor> vendedor = selecionarVendedor();
  if (!vendedor) return;
  persistence::executarSQL("UPDATE CONSUMO set CON_COD_GARCON = :COD , CON_GARCON = :NOME where CON_ID = :ID",
                           {{"COD", persistence::TParamValue::inteiro(vendedor->VENDEDOR_ID)},
                            {"NOME", persistence::TParamValue::texto(vendedor->VENDEDOR_NOME)},
                            {"ID", persistence::TParamValue::inteiro(conIdSelecionado())}});
  // The map is read right away, so the countdown starts over and the next automatic refresh is a
  // full round later.
  contador_ = 0;
  atualizarMapa();
}

// The numbers are the positions of the buttons in montarMapa(). Reinforcement and withdrawal share
// a branch, as both change the amounts shown under the map.
void TviewConsumo::caixa(int operacao) {
  switch (operacao) {
    case 0: {
      TviewControleCaixa(this, TOperacao::Fechamento).exec();
      // Leaving the closing dialog does not prove the register was closed, so a new object is
      // asked. Only when it is closed does this screen end; after a cancelled closing the work
      // goes on.
      if (!TModelControleCaixa().isCaixaAberto()) reject();
      break;
    }
    case 1:
    case 2:
      TviewControleCaixa(this, operacao == 1 ? TOperacao::Reforco : TOperacao::Sangria).exec();
      atualizarSessao();
      break;
    case 3: app::abrirTela("abrirCancelamentoVendas", this); break;
    // A receipt or a DANFCE that did not come out is handed again from here.
    default: app::abrirTela("abrirReimpressaoVendas", this);
  }
}

}  // namespace talvora::sales
