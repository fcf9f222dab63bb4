/*
 * Builds the main window around a table of captions and runs the start-up before the window is
 * used. The constructor creates one QAction per caption, hands the window to conectarAcoes, and
 * then builds the menu, tiles, submenu and toolbar. Menu entries and tiles keep only a caption: a
 * click looks it up in acoes_ and triggers what it finds, so the strings in the tables are the
 * link between them. The side menu, the tiles and the submenu are children of corpo_ without a
 * layout, and posicionarCorpo places them on each resize and each change of the menu's width.
 * iniciar fills the labels from the start-up's result.
 */
#include "app/view_principal.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/cliente_rest.h"
#include "app/config_suporte.h"
#include "app/controller_views.h"
#include "app/sessao_programa.h"
#include "app/view_login.h"
#include "app/view_manutencao_db.h"
#include "app/view_rest.h"
#include "app/view_splash.h"
#include "persistence/facade.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "ui/avisos_telas.h"

namespace talvora::app {
namespace {

// The texts are UTF-8 literals and go through QString::fromUtf8 before any comparison or display.
// An entry without a submenu needs an action whose caption equals nome, because escolherCategoria
// triggers that one.
struct Categoria {
  const char* nome;
  const char* submenu;  // null: the entry acts at once
  std::vector<const char*> entradas;
};

// The list is built on the first call and lives until the program ends, so the pointers that
// categoria() returns into it stay valid.
const std::vector<Categoria>& categorias() {
  static const std::vector<Categoria> lista = {
      {"Cadastros",
       "Menu de Cadastros",
       {"Cadastro de Produto", "Cadastro de Cliente", "Cadastro de Impressoras", "Cadastro de Caixa",
        "Cadastro de Mesas", "Vendedores", "Usuários", "Empresa", "CFOP"}},
      {"Vendas", "Menu de Vendas", {"Venda Varejo", "Venda Restaurante", "Nota Fiscal Eletrônica"}},
      {"Ajuste de Estoque", nullptr, {}},
      {"Relatórios", "Menu de Relatórios", {"Relatórios de Vendas", "Relatório Fiscal"}},
      {"Configurações",
       "Menu de Configurações",
       {"Config. Sistema", "Config NFe/NFCe", "Importações", "Perfil de Acesso"}},
  };
  return lista;
}

// The match is exact, accents and case included. An unknown name gives null, which the caller has
// to check.
const Categoria* categoria(const QString& nome) {
  for (const auto& c : categorias())
    if (nome == QString::fromUtf8(c.nome)) return &c;
  return nullptr;
}

// Tiles of the start screen: caption and the action a click runs (the
// support tile has its own handler).
struct Tile {
  const char* caption;
  // Must equal a caption created in criarAcoes, or the click finds no action and does nothing. The
  // caption may differ from it: "Mapa de Mesas" runs "Venda Restaurante".
  const char* acao;
};
constexpr Tile kTiles[] = {
    {"Venda Varejo", "Venda Varejo"},
    {"Mapa de Mesas", "Venda Restaurante"},
    {"Cadastro de Produtos", "Cadastro de Produto"},
    {"Abrir Chamado no Suporte Tecnico", nullptr},
    {".", "Nota Fiscal Eletrônica"},
    {"Monitor de NFCe", "Monitor de NFCe"},
};
// This and kTileFigura are positions in kTiles, counted from 0: 3 is the entry with the null
// action, 4 the one with the caption ".". Reordering the table means changing both.
constexpr int kTileChamado = 3;
constexpr int kTileFigura = 4;
constexpr int kTileLargura = 200;
constexpr int kTileAltura = 110;
// Must agree with "padding: 8px" in kEstiloTile. The picture's size is worked out from it: 200 - 2
// * 8 = 184 wide and 110 - 2 * 8 = 94 high.
constexpr int kBordaTile = 8;  // the tiles' padding

// White on these blues reads at 7 : 1 or better.
constexpr const char* kEstiloTile =
    "QPushButton { background: #1f5f8b; color: white; border: none; font-size: 13pt; font-weight: bold;"
    " padding: 8px; } QPushButton:hover { background: #174a6d; } QPushButton:pressed { background: #123a56; }";
constexpr const char* kEstiloToolbar =
    "#pnlToolbar { background: #1f3b57; } #pnlToolbar QLabel { color: white; font-size: 11pt; }"
    " #pnlToolbar QToolButton { color: white; background: #2e5a84; border: 1px solid #7fa3c6;"
    " border-radius: 4px; padding: 4px 14px; font-size: 12pt; font-weight: bold; }"
    " #pnlToolbar QToolButton:hover { background: #3a6c9c; }";
constexpr const char* kEstiloMenu =
    "QListWidget { background: #24313f; color: white; border: none; font-size: 12pt; outline: none; }"
    " QListWidget::item { padding: 10px 6px; } QListWidget::item:selected { background: #1f5f8b; color: white; }"
    " QLabel { background: #24313f; color: white; font-size: 12pt; font-weight: bold; padding: 10px 6px; }";

// The compact menu shows its categories by picture only.
QIcon iconeCategoria(QWidget* w, int i) {
  static constexpr QStyle::StandardPixmap figuras[] = {QStyle::SP_FileDialogContentsView, QStyle::SP_DialogApplyButton,
                                                       QStyle::SP_BrowserReload, QStyle::SP_FileDialogDetailedView,
                                                       QStyle::SP_ComputerIcon};
  // The remainder keeps the index inside the five pictures: a sixth category, i = 5, would show
  // the first picture again instead of reading past the array.
  return w->style()->standardIcon(figuras[i % std::size(figuras)]);
}

QLabel* rotulo(const QString& texto, const char* nome, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  if (nome) l->setObjectName(nome);
  return l;
}

// The small window of the version check, with its news shown as every other
// message of the start-up.
class TelaVersaoInicio : public iTelaVersao {
 public:
  // The owner serves twice: as parent of the waiting window, which espera_ handles, and as parent
  // of the messages, which go through avisar.
  explicit TelaVersaoInicio(QWidget* owner) : owner_(owner), espera_(owner) {}
  void mostrarEspera(const std::string& texto) override { espera_.mostrarEspera(texto); }
  void fecharEspera() override { espera_.fecharEspera(); }
  void exibirMensagem(const std::string& texto) override { avisar(owner_, QString::fromStdString(texto)); }

 private:
  QWidget* owner_;
  TelaVersaoQt espera_;
};

}  // namespace

// The area under the toolbar: menus and tiles placed by the main window.
class CorpoPrincipal : public QWidget {
 public:
  CorpoPrincipal(QWidget* pai, std::function<void()> posicionar) : QWidget(pai), posicionar_(std::move(posicionar)) {}

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // The callback uses SV_, tiles_ and SplitView1_, which are created after this widget. Qt holds
    // back the resize events of a widget that is not yet shown, so the first one comes when the
    // constructor has set all three.
    posicionar_();
  }

 private:
  std::function<void()> posicionar_;
};

TelasInicioQt::TelasInicioQt(QWidget* owner, FabricaAssistenteDB fabrica, std::function<void(int)> definirUsuario)
    : owner_(owner),
      fabrica_(std::move(fabrica)),
      definirUsuario_(std::move(definirUsuario)),
      telaVersao_(std::make_unique<TelaVersaoInicio>(owner)) {}

TelasInicioQt::~TelasInicioQt() = default;

void TelasInicioQt::exibirMensagem(const std::string& texto) { avisar(owner_, QString::fromStdString(texto)); }

void TelasInicioQt::abrirAssistenteBanco() { app::abrirAssistenteBanco(owner_, fabrica_); }

// Calling an empty std::function throws, so an absent factory is turned into a null assistant
// here.
bool TelasInicioQt::abrirSplash() { return app::abrirSplash(owner_, fabrica_ ? fabrica_() : nullptr); }

TSaidaLOGIN TelasInicioQt::abrirLogin() {
  // The second callback lets the login open the database assistant through this object, with the
  // same owner and factory. It captures this, so the object has to outlive the login.
  return app::abrirLogin(owner_, {definirUsuario_, [this] { abrirAssistenteBanco(); }});
}

iTelaVersao& TelasInicioQt::telaVersao() { return *telaVersao_; }

// The default path is used in two cases: there is no settings file, or the file has no
// "Atualizador" entry. The result is a command line, which the update panel splits into program
// and arguments.
QString comandoAtualizador() {
  const std::filesystem::path padrao = talvoraPath("AppsUPDATE/qemoUpdate.exe");
  std::error_code erro;
  const auto arquivo = arquivoConfigSuporte();
  // With the error code, exists() answers false for a path it cannot query instead of throwing,
  // and the default then applies.
  if (!std::filesystem::exists(arquivo, erro)) return QString::fromStdString(padrao.string());
  const IniFile ini(arquivo);
  return QString::fromStdString(ini.readString("Suporte", "Atualizador", padrao.string()));
}

TviewPrincipal::TviewPrincipal(QWidget* parent) : QWidget(parent) {
  setObjectName("viewPrincipal");
  setWindowTitle("TalvoraPDV");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // The actions come first: conectarAcoes receives this window, and acao() finds only what
  // criarAcoes has put into acoes_.
  criarAcoes();
  conectarAcoes(*this);

  // The tiles keep their place whatever the menus do: they start where the
  // open main menu ends, and the submenu lies over them, so a click on a tile's
  // spot never lands on another one because a menu opened.
  corpo_ = new CorpoPrincipal(this, [this] { posicionarCorpo(); });
  corpo_->setObjectName("corpoPrincipal");
  montarMenu();
  tiles_ = montarTiles();
  montarSubmenu();
  // The three were created as children of the window. Moving them into corpo_ makes their
  // coordinates relative to it, which posicionarCorpo counts on, and makes them siblings, so
  // raise() can put the submenu above the tiles.
  for (QWidget* w : {static_cast<QWidget*>(SV_), tiles_, static_cast<QWidget*>(SplitView1_)}) w->setParent(corpo_);
  SplitView1_->raise();

  auto* status = new QFrame(this);
  status->setObjectName("Panel1");
  auto* linhaStatus = new QHBoxLayout(status);
  lblCaixa_ = rotulo("", "lblCaixa", status);
  lbIPComputador_ = rotulo("", "lbIPComputador", status);
  linhaStatus->addWidget(lblCaixa_);
  linhaStatus->addStretch();
  linhaStatus->addWidget(lbIPComputador_);

  pnAtualizacao_ = new QPushButton("Atualização Disponível", this);
  pnAtualizacao_->setObjectName("pnAtualizacao");
  pnAtualizacao_->setStyleSheet("background: #f0a30a; color: white; font-size: 16px; padding: 8px;");
  // Stays hidden until iniciar gets a result that reports an update.
  pnAtualizacao_->hide();
  connect(pnAtualizacao_, &QPushButton::clicked, this, [] {
    // The updater runs on its own; the program keeps running.
    QStringList partes = QProcess::splitCommand(comandoAtualizador());
    // splitCommand cuts at spaces outside double quotes. A blank setting gives an empty list, from
    // which takeFirst must not be called.
    if (partes.isEmpty()) return;
    const QString programa = partes.takeFirst();
    comUmaskDeOrigem([&] { QProcess::startDetached(programa, partes); });
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(montarToolbar());
  layout->addWidget(pnAtualizacao_);
  // Only the body has a stretch factor, so it takes the height the other rows leave. Showing the
  // update panel makes the body shorter, and the resize that follows places the menus and tiles
  // again.
  layout->addWidget(corpo_, 1);
  layout->addWidget(status);
}

// Nothing is deleted by hand: the widgets and actions held as plain pointers are Qt children of
// this window and go with it.
TviewPrincipal::~TviewPrincipal() = default;

// Captions are the keys of acoes_ and have to be unique, since inserting one again would replace
// the earlier action in the map. The tables give 9 + 3 + 2 + 4 = 18 entries, and the two added at
// the end make 20.
void TviewPrincipal::criarAcoes() {
  auto nova = [this](const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(caption);
    acoes_.insert(caption, a);
  };
  for (const auto& c : categorias())
    for (const char* e : c.entradas) nova(QString::fromUtf8(e));
  // These two stand in no submenu: the first belongs to a category that acts at once, the second
  // to a tile. Without them acao() would return null for both.
  nova("Ajuste de Estoque");
  nova("Monitor de NFCe");
}

QFrame* TviewPrincipal::montarToolbar() {
  auto* barra = new QFrame(this);
  barra->setObjectName("pnlToolbar");
  barra->setStyleSheet(kEstiloToolbar);
  auto* linha = new QHBoxLayout(barra);
  imgMenu_ = new QToolButton(barra);
  imgMenu_->setObjectName("imgMenu");
  imgMenu_->setText("☰");
  connect(imgMenu_, &QToolButton::clicked, this, [this] { alternarMenu(); });
  auto* btnSair = new QToolButton(barra);
  btnSair->setObjectName("Image1");
  btnSair->setText("Sair");
  connect(btnSair, &QToolButton::clicked, this, [this] { sair(); });
  // Unknown until the start-up has run: empty rather than a made-up value.
  lblVersao_ = rotulo("", "lblVersao", barra);
  lblUsuario_ = rotulo("", "lblUsuario", barra);
  linha->addWidget(imgMenu_);
  linha->addWidget(rotulo("TalvoraPDV", "lblTitle", barra));
  linha->addStretch();
  linha->addWidget(rotulo("Versão: ", nullptr, barra));
  linha->addWidget(lblVersao_);
  linha->addSpacing(16);
  linha->addWidget(rotulo("Usuário: ", nullptr, barra));
  linha->addWidget(lblUsuario_);
  linha->addSpacing(16);
  linha->addWidget(btnSair);
  return barra;
}

QFrame* TviewPrincipal::montarMenu() {
  SV_ = new QFrame(this);
  SV_->setObjectName("SV");
  SV_->setStyleSheet(kEstiloMenu);
  auto* layout = new QVBoxLayout(SV_);
  layout->setContentsMargins(0, 0, 0, 0);
  CategoryButtons1_ = new QListWidget(SV_);
  CategoryButtons1_->setObjectName("CategoryButtons1");
  CategoryButtons1_->setIconSize(QSize(24, 24));
  CategoryButtons1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  int i = 0;
  for (const auto& c : categorias()) {
    auto* item = new QListWidgetItem(iconeCategoria(this, i++), QString::fromUtf8(c.nome), CategoryButtons1_);
    // The name is kept apart from the shown text because abrirMenu empties the text in compact
    // mode. Clicks read it from here, so they work in both widths.
    item->setData(Qt::UserRole, QString::fromUtf8(c.nome));
    item->setToolTip(QString::fromUtf8(c.nome));
  }
  layout->addWidget(CategoryButtons1_);
  connect(CategoryButtons1_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { escolherCategoria(item->data(Qt::UserRole).toString()); });
  // Matches the starting value of menuAberto_, which is true. The first click on the toolbar
  // button therefore closes the menu.
  SV_->setFixedWidth(kMenuAberto);
  return SV_;
}

// Builds an empty panel with the neutral title "Menus". Its entries and title come from
// escolherCategoria, and iniciar closes it once the start-up has succeeded.
QFrame* TviewPrincipal::montarSubmenu() {
  SplitView1_ = new QFrame(this);
  SplitView1_->setObjectName("SplitView1");
  // Opaque: it lies over the tiles.
  SplitView1_->setStyleSheet(QString(kEstiloMenu) + " #SplitView1 { background: #24313f; }");
  SplitView1_->setFixedWidth(kSubmenuAberto);
  auto* layout = new QVBoxLayout(SplitView1_);
  layout->setContentsMargins(0, 0, 0, 0);
  lblCategoria2_ = rotulo("Menus", "lblCategoria2", SplitView1_);
  CategoryButtons2_ = new QListWidget(SplitView1_);
  CategoryButtons2_->setObjectName("CategoryButtons2");
  layout->addWidget(lblCategoria2_);
  layout->addWidget(CategoryButtons2_);
  connect(CategoryButtons2_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Closed before the entry's screen or message opens, so it never lies over them.
    const QString entrada = item->text();
    abrirSubmenu(false);
    if (QAction* a = acao(entrada)) a->trigger();
  });
  return SplitView1_;
}

namespace {

// The NF-e tile shows a picture over its whole face instead of a caption.
QIcon figuraNotaFiscal() {
  QPixmap figura(kTileLargura - 2 * kBordaTile, kTileAltura - 2 * kBordaTile);
  // A new pixmap holds undefined pixels. Filling it with transparency lets the tile's own colours,
  // hover included, show around the sheet.
  figura.fill(Qt::transparent);
  QPainter p(&figura);
  p.setRenderHint(QPainter::Antialiasing);
  // In the picture of 184 by 94 the sheet spans x from 92 - 34 = 58 to 126 and y from 12 to 82.
  // The three lines then fall at y = 42, 54 and 66, below the text, which ends at 36.
  const QRectF folha(figura.width() / 2.0 - 34, 12, 68, figura.height() - 24);
  p.setPen(QPen(QColor("#1f5f8b"), 2));
  p.setBrush(Qt::white);
  p.drawRoundedRect(folha, 4, 4);
  for (int i = 1; i <= 3; ++i) {
    const qreal y = folha.top() + 18 + i * 12;
    p.drawLine(QPointF(folha.left() + 10, y), QPointF(folha.right() - 10, y));
  }
  QFont fonte = p.font();
  fonte.setBold(true);
  fonte.setPixelSize(16);
  p.setFont(fonte);
  p.setPen(QColor("#1f5f8b"));
  p.drawText(QRectF(folha.left(), folha.top() + 2, folha.width(), 22), Qt::AlignCenter, "NF-e");
  return QIcon(figura);
}

// Tiles keep their size and flow into as many columns as the width allows (at
// most four); what does not fit in height scrolls.
class GradeTiles : public QScrollArea {
 public:
  explicit GradeTiles(QWidget* pai) : QScrollArea(pai), conteudo_(new QWidget) {
    setObjectName("dxTileControl1");
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what lets the column stretch widen the
    // tiles beyond their minimum.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* coluna = new QVBoxLayout(conteudo_);
    coluna->setContentsMargins(kMargem, kMargem, kMargem, kMargem);
    auto* grupo = rotulo("Atalhos rápidos", "lblGrupoTiles", conteudo_);
    QFont fonte = grupo->font();
    // pointSize() is -1 when the font was set in pixels, and then 14 is used. Otherwise the title
    // is four points larger: 9 becomes 13.
    fonte.setPointSize(fonte.pointSize() > 0 ? fonte.pointSize() + 4 : 14);
    fonte.setBold(true);
    grupo->setFont(fonte);
    coluna->addWidget(grupo);
    grade_ = new QGridLayout;
    grade_->setSpacing(kEspaco);
    coluna->addLayout(grade_);
    coluna->addStretch();
    setWidget(conteudo_);
  }
  // Only records the tile; distribuir puts it in the grid. Add all tiles before the first
  // distribuir, because a later call that finds the same number of columns returns without placing
  // anything.
  void adicionar(QWidget* tile) { tiles_.push_back(tile); }
  int colunas() const { return colunas_; }

  // Lays the visible tiles out for the viewport's current width.
  void distribuir() {
    // n tiles have n - 1 gaps between them, so one gap is added to the width before dividing. A
    // viewport of 900 gives 900 - 32 = 868, and (868 + 12) / (200 + 12) gives 4 columns; one of
    // 600 gives 580 / 212, which is 2. The clamp keeps at least one column, so the divisions by
    // colunas_ below never meet zero.
    const int largura = viewport()->width() - 2 * kMargem;
    int minimo = kTileLargura;
    // isHidden() is true only after an explicit hide and not just because the window is not shown
    // yet, so the layout can be worked out while the window is being built. The widest visible
    // tile sets the width for all.
    for (QWidget* t : tiles_)
      if (!t->isHidden()) minimo = std::max(minimo, t->minimumWidth());
    const int cabem = std::clamp((largura + kEspaco) / (minimo + kEspaco), 1, kColunasMax);
    // With the same number of columns the grid stretches by itself. The starting value 0 is never
    // reached by the clamp, so the first call always lays the tiles out.
    if (cabem == colunas_) return;
    colunas_ = cabem;
    for (QWidget* t : tiles_) grade_->removeWidget(t);
    // Going from four columns to two, the last two would otherwise keep their stretch and hold
    // empty space.
    for (int c = 0; c < kColunasMax; ++c) grade_->setColumnStretch(c, 0);
    int i = 0;
    for (QWidget* t : tiles_) {
      if (t->isHidden()) continue;  // a hidden tile leaves no gap
      // i counts placed tiles and not positions in tiles_. With four columns the fifth visible
      // tile has i = 4 and goes to row 1, column 0.
      grade_->addWidget(t, i / colunas_, i % colunas_);
      ++i;
    }
    for (int c = 0; c < colunas_; ++c) grade_->setColumnStretch(c, 1);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    distribuir();
  }

 private:
  static constexpr int kMargem = 16;
  static constexpr int kEspaco = 12;
  static constexpr int kColunasMax = 4;
  QWidget* conteudo_;
  QGridLayout* grade_;
  std::vector<QWidget*> tiles_;
  int colunas_ = 0;
};

}  // namespace

QWidget* TviewPrincipal::montarTiles() {
  auto* area = new GradeTiles(this);
  QWidget* conteudo = area->widget();
  for (int i = 0; i < static_cast<int>(std::size(kTiles)); ++i) {
    const bool figura = i == kTileFigura;
    // The NF-e tile's caption "." lies under its picture: it is the name, not a text to show.
    auto* tile = new QPushButton(figura ? QString() : QString::fromUtf8(kTiles[i].caption), conteudo);
    tile->setObjectName(QString("tile%1").arg(i));
    tile->setAccessibleName(QString::fromUtf8(kTiles[i].caption));
    tile->setMinimumWidth(kTileLargura);
    tile->setFixedHeight(kTileAltura);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tile->setStyleSheet(kEstiloTile);
    if (figura) {
      tile->setIcon(figuraNotaFiscal());
      tile->setIconSize(QSize(kTileLargura - 2 * kBordaTile, kTileAltura - 2 * kBordaTile));
      tile->setToolTip("Nota Fiscal Eletrônica");
    }
    if (i == kTileChamado) {
      // Hidden before distribuir runs at the end of this method, so the grid never reserves a cell
      // for it.
      tile->hide();  // nothing shows it; its handler stays ready
      connect(tile, &QPushButton::clicked, this, [this] { abrirChamado(); });
    } else {
      const QString nome = QString::fromUtf8(kTiles[i].acao);
      connect(tile, &QPushButton::clicked, this, [this, nome] {
        if (QAction* a = acao(nome)) a->trigger();
      });
    }
    // Wide enough for its whole caption in the tiles' font.
    tile->ensurePolished();
    // Raises the minimum of 200 for a longer caption. distribuir uses the largest minimum for
    // every column, so one tile of 260 turns the four columns of a 900 viewport into 880 / 272 =
    // 3.
    tile->setMinimumWidth(std::max(kTileLargura, tile->sizeHint().width()));
    area->adicionar(tile);
  }
  area->distribuir();
  return area;
}

bool TviewPrincipal::iniciar() {
  // telas lives on the stack, so the start-up has to be done with it when the other overload
  // returns.
  TelasInicioQt telas(this, novoAssistentePrograma, definirUsuarioSessao);
  // The program's services read files of the Talvora folder (the support
  // settings name the update server): a folder that is not the user's own is
  // refused before that.
  try {
    conferirPastaTalvora();
  } catch (const EPastaTalvora& e) {
    telas.exibirMensagem(e.what());
    return false;
  }
  return iniciar(telas, servicosDoPrograma());
}

// Takes the screens and services from its caller, so the start-up can run with others than the
// program's own. When the result says to end, it returns before touching any label.
bool TviewPrincipal::iniciar(iTelasInicio& telas, const ServicosInicio& servicos) {
  const ResultadoInicio r = executarInicio(telas, servicos);
  if (r.encerrar) return false;
  lblUsuario_->setText(QString::fromStdString(r.usuario));
  lblCaixa_->setText(QString::fromStdString(r.caixa));
  lblVersao_->setText(QString::fromStdString(r.versao));
  // The update flag and the address are taken over only when the version check ran. Otherwise the
  // panel stays hidden and the address label empty.
  if (r.versaoVerificada) {
    atualizacao_ = r.atualizacao;
    pnAtualizacao_->setVisible(atualizacao_);
    lbIPComputador_->setText(QString::fromStdString(r.ip));
  }
  // The submenu waits for a category to fill it, whatever the version check found.
  abrirSubmenu(false);
  return true;
}

// Uses the primary screen when the window has none of its own. With neither, the geometry is left
// alone and only the maximising is asked for.
void TviewPrincipal::mostrarMaximizada() {
  // Without a window manager (a kiosk, a bare X server) maximising does
  // nothing: the window takes the screen's free area itself first.
  if (const QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen())
    setGeometry(tela->availableGeometry());
  showMaximized();
}

void TviewPrincipal::posicionarCorpo() {
  const int altura = corpo_->height();
  SV_->setGeometry(0, 0, SV_->width(), altura);
  // The tiles start at the open width of 230 even when the menu is 55 wide. The submenu starts at
  // the menu's real width instead, so it covers 230 to 480 or 55 to 305. The max avoids a negative
  // width in a body narrower than the menu.
  tiles_->setGeometry(kMenuAberto, 0, std::max(0, corpo_->width() - kMenuAberto), altura);
  SplitView1_->setGeometry(SV_->width(), 0, kSubmenuAberto, altura);
}

// Asks for the explicit hide state, so the answer also holds while the main window itself is not
// on screen.
bool TviewPrincipal::submenuAberto() const { return !SplitView1_->isHidden(); }

void TviewPrincipal::alternarMenu() { abrirMenu(!menuAberto_); }

void TviewPrincipal::abrirMenu(bool abrir) {
  menuAberto_ = abrir;
  // The width changes before posicionarCorpo, which reads it back from SV_ to place the submenu.
  SV_->setFixedWidth(abrir ? kMenuAberto : kMenuCompacto);
  posicionarCorpo();
  // The compact menu keeps only the initials of its categories.
  for (int i = 0; i < CategoryButtons1_->count(); ++i) {
    auto* item = CategoryButtons1_->item(i);
    const QString nome = item->data(Qt::UserRole).toString();
    // In compact mode the text is emptied and the icon remains; on opening, the name comes back
    // from the item's data.
    item->setText(abrir ? nome : QString());
  }
  // The submenu follows the menu. Its list is not cleared on closing, so reopening shows the
  // entries of the last category chosen.
  abrirSubmenu(abrir);
}

void TviewPrincipal::abrirSubmenu(bool abrir) {
  SplitView1_->setVisible(abrir);
  if (abrir) SplitView1_->raise();
}

// Works as a switch per category. With "Vendas" open, choosing "Relatórios" closes the panel,
// refills it and shows it again; choosing "Relatórios" once more only closes it.
void TviewPrincipal::escolherCategoria(const QString& nome) {
  const Categoria* c = categoria(nome);
  if (!c) return;
  if (!c->submenu) {
    // Returns before categoriaAtual_ and the submenu are touched, so a submenu that is open stays
    // as it is.
    if (QAction* a = acao(nome)) a->trigger();
    return;
  }
  // Closing here makes the test below take the filling branch. Without it, a click on another
  // category would only close the panel.
  if (nome != categoriaAtual_ && submenuAberto()) abrirSubmenu(false);
  categoriaAtual_ = nome;
  if (submenuAberto()) {
    abrirSubmenu(false);
  } else {
    CategoryButtons2_->clear();
    for (const char* e : c->entradas) CategoryButtons2_->addItem(QString::fromUtf8(e));
    abrirSubmenu(true);
  }
  lblCategoria2_->setText(QString::fromUtf8(c->submenu));
}

void TviewPrincipal::abrirChamado() {
  bool ok = false;
  const QString problema =
      QInputDialog::getText(this, "Pergunta", "Relate o problema", QLineEdit::Normal, QString(), &ok);
  // Only cancelling stops here: an empty text confirmed with OK is still sent.
  if (!ok) return;
  try {
    const std::string resposta = ClienteREST().abrirChamado(kCnpjChamado, problema.toStdString());
    avisar(this, QString::fromStdString(resposta));
  } catch (const EAbort&) {
    // No answer from the service: the user may try again.
  }
}

// Only this path asks. encerrar closes without a question, for callers that already have the
// answer.
void TviewPrincipal::sair() {
  if (!confirmar(this, kEncerrarSistema)) return;
  encerrar();
}

void TviewPrincipal::encerrar() {
  // The connection is closed first because Qt by default ends the event loop when the last window
  // closes.
  persistence::fecharConexao();
  close();
}

}  // namespace talvora::app
