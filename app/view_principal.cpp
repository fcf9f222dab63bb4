#include "app/view_principal.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/cliente_rest.h"
#include "app/config_suporte.h"
#include "app/controller_views.h"
#include "app/sessao_programa.h"
#include "app/ui/avisos_telas.h"
#include "app/view_login.h"
#include "app/view_manutencao_db.h"
#include "app/view_rest.h"
#include "app/view_splash.h"
#include "persistence/facade.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace talvora::app {
namespace {

struct Categoria {
  const char* nome;
  const char* submenu;  // null: the entry acts at once
  std::vector<const char*> entradas;
};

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

const Categoria* categoria(const QString& nome) {
  for (const auto& c : categorias())
    if (nome == QString::fromUtf8(c.nome)) return &c;
  return nullptr;
}

// Tiles of the start screen: caption and the action a click runs (the
// support tile has its own handler).
struct Tile {
  const char* caption;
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
constexpr int kTileChamado = 3;

QLabel* rotulo(const QString& texto, const char* nome, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  if (nome) l->setObjectName(nome);
  return l;
}

// The small window of the version check, with its news shown as every other
// message of the start-up.
class TelaVersaoInicio : public iTelaVersao {
 public:
  explicit TelaVersaoInicio(QWidget* owner) : owner_(owner), espera_(owner) {}
  void mostrarEspera(const std::string& texto) override { espera_.mostrarEspera(texto); }
  void fecharEspera() override { espera_.fecharEspera(); }
  void exibirMensagem(const std::string& texto) override { avisar(owner_, QString::fromStdString(texto)); }

 private:
  QWidget* owner_;
  TelaVersaoQt espera_;
};

}  // namespace

TelasInicioQt::TelasInicioQt(QWidget* owner, FabricaAssistenteDB fabrica, std::function<void(int)> definirUsuario)
    : owner_(owner),
      fabrica_(std::move(fabrica)),
      definirUsuario_(std::move(definirUsuario)),
      telaVersao_(std::make_unique<TelaVersaoInicio>(owner)) {}

TelasInicioQt::~TelasInicioQt() = default;

void TelasInicioQt::exibirMensagem(const std::string& texto) { avisar(owner_, QString::fromStdString(texto)); }

void TelasInicioQt::abrirAssistenteBanco() { app::abrirAssistenteBanco(owner_, fabrica_); }

bool TelasInicioQt::abrirSplash() { return app::abrirSplash(owner_, fabrica_ ? fabrica_() : nullptr); }

TSaidaLOGIN TelasInicioQt::abrirLogin() {
  return app::abrirLogin(owner_, {definirUsuario_, [this] { abrirAssistenteBanco(); }});
}

iTelaVersao& TelasInicioQt::telaVersao() { return *telaVersao_; }

QString comandoAtualizador() {
  const std::filesystem::path padrao = talvoraPath("AppsUPDATE/qemoUpdate.exe");
  std::error_code erro;
  const auto arquivo = arquivoConfigSuporte();
  if (!std::filesystem::exists(arquivo, erro)) return QString::fromStdString(padrao.string());
  const IniFile ini(arquivo);
  return QString::fromStdString(ini.readString("Suporte", "Atualizador", padrao.string()));
}

TviewPrincipal::TviewPrincipal(QWidget* parent) : QWidget(parent) {
  setObjectName("viewPrincipal");
  setWindowTitle("TalvoraPDV");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  criarAcoes();
  conectarAcoes(*this);

  auto* corpo = new QHBoxLayout;
  corpo->setContentsMargins(0, 0, 0, 0);
  corpo->setSpacing(0);
  corpo->addWidget(montarMenu());
  corpo->addWidget(montarSubmenu());
  corpo->addWidget(montarTiles(), 1);

  auto* status = new QFrame(this);
  status->setObjectName("Panel1");
  auto* linhaStatus = new QHBoxLayout(status);
  lblCaixa_ = rotulo("", "lblCaixa", status);
  lbIPComputador_ = rotulo("Caixa 000", "lbIPComputador", status);
  linhaStatus->addWidget(lblCaixa_);
  linhaStatus->addStretch();
  linhaStatus->addWidget(lbIPComputador_);

  pnAtualizacao_ = new QPushButton("Atualização Disponível", this);
  pnAtualizacao_->setObjectName("pnAtualizacao");
  pnAtualizacao_->setStyleSheet("background: #f0a30a; color: white; font-size: 16px; padding: 8px;");
  pnAtualizacao_->hide();
  connect(pnAtualizacao_, &QPushButton::clicked, this, [] {
    // The updater runs on its own; the program keeps running.
    QStringList partes = QProcess::splitCommand(comandoAtualizador());
    if (partes.isEmpty()) return;
    const QString programa = partes.takeFirst();
    QProcess::startDetached(programa, partes);
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(montarToolbar());
  layout->addWidget(pnAtualizacao_);
  layout->addLayout(corpo, 1);
  layout->addWidget(status);
}

TviewPrincipal::~TviewPrincipal() = default;

void TviewPrincipal::criarAcoes() {
  auto nova = [this](const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(caption);
    acoes_.insert(caption, a);
  };
  for (const auto& c : categorias())
    for (const char* e : c.entradas) nova(QString::fromUtf8(e));
  nova("Ajuste de Estoque");
  nova("Monitor de NFCe");
}

QFrame* TviewPrincipal::montarToolbar() {
  auto* barra = new QFrame(this);
  barra->setObjectName("pnlToolbar");
  barra->setStyleSheet("#pnlToolbar { background: #1f3b57; } QLabel, QToolButton { color: white; }");
  auto* linha = new QHBoxLayout(barra);
  imgMenu_ = new QToolButton(barra);
  imgMenu_->setObjectName("imgMenu");
  imgMenu_->setText("☰");
  connect(imgMenu_, &QToolButton::clicked, this, [this] { alternarMenu(); });
  auto* btnSair = new QToolButton(barra);
  btnSair->setObjectName("Image1");
  btnSair->setText("Sair");
  connect(btnSair, &QToolButton::clicked, this, [this] { sair(); });
  lblVersao_ = rotulo("1.0.0", "lblVersao", barra);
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
  auto* layout = new QVBoxLayout(SV_);
  layout->setContentsMargins(0, 0, 0, 0);
  CategoryButtons1_ = new QListWidget(SV_);
  CategoryButtons1_->setObjectName("CategoryButtons1");
  for (const auto& c : categorias()) {
    auto* item = new QListWidgetItem(QString::fromUtf8(c.nome), CategoryButtons1_);
    item->setData(Qt::UserRole, QString::fromUtf8(c.nome));
  }
  layout->addWidget(CategoryButtons1_);
  connect(CategoryButtons1_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { escolherCategoria(item->data(Qt::UserRole).toString()); });
  SV_->setFixedWidth(kMenuAberto);
  return SV_;
}

QFrame* TviewPrincipal::montarSubmenu() {
  SplitView1_ = new QFrame(this);
  SplitView1_->setObjectName("SplitView1");
  SplitView1_->setFixedWidth(kSubmenuAberto);
  auto* layout = new QVBoxLayout(SplitView1_);
  layout->setContentsMargins(0, 0, 0, 0);
  lblCategoria2_ = rotulo("Menus", "lblCategoria2", SplitView1_);
  CategoryButtons2_ = new QListWidget(SplitView1_);
  CategoryButtons2_->setObjectName("CategoryButtons2");
  layout->addWidget(lblCategoria2_);
  layout->addWidget(CategoryButtons2_);
  connect(CategoryButtons2_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (QAction* a = acao(item->text())) a->trigger();
    abrirSubmenu(false);
  });
  return SplitView1_;
}

QFrame* TviewPrincipal::montarTiles() {
  auto* tiles = new QFrame(this);
  tiles->setObjectName("dxTileControl1");
  auto* layout = new QVBoxLayout(tiles);
  layout->addWidget(rotulo("Atalhos rápidos", "lblGrupoTiles", tiles));
  auto* grade = new QGridLayout;
  int coluna = 0, linha = 0;
  for (int i = 0; i < static_cast<int>(std::size(kTiles)); ++i) {
    auto* tile = new QPushButton(QString::fromUtf8(kTiles[i].caption), tiles);
    tile->setObjectName(QString("tile%1").arg(i));
    tile->setMinimumSize(240, 120);
    if (i == 4) tile->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    if (i == kTileChamado) {
      tile->hide();  // nothing shows it; its handler stays ready
      connect(tile, &QPushButton::clicked, this, [this] { abrirChamado(); });
    } else {
      const QString nome = QString::fromUtf8(kTiles[i].acao);
      connect(tile, &QPushButton::clicked, this, [this, nome] {
        if (QAction* a = acao(nome)) a->trigger();
      });
    }
    if (tile->isHidden()) continue;  // a hidden tile leaves no gap
    grade->addWidget(tile, linha, coluna);
    if (++coluna == 4) coluna = 0, ++linha;
  }
  layout->addLayout(grade);
  layout->addStretch();
  return tiles;
}

bool TviewPrincipal::iniciar() {
  TelasInicioQt telas(this, novoAssistentePrograma, definirUsuarioSessao);
  return iniciar(telas, servicosDoPrograma());
}

bool TviewPrincipal::iniciar(iTelasInicio& telas, const ServicosInicio& servicos) {
  const ResultadoInicio r = executarInicio(telas, servicos);
  if (r.encerrar) return false;
  lblUsuario_->setText(QString::fromStdString(r.usuario));
  lblCaixa_->setText(QString::fromStdString(r.caixa));
  if (r.versaoVerificada) {
    lblVersao_->setText(QString::fromStdString(r.versao));
    atualizacao_ = r.atualizacao;
    pnAtualizacao_->setVisible(atualizacao_);
    lbIPComputador_->setText(QString::fromStdString(r.ip));
    abrirSubmenu(false);
  }
  return true;
}

bool TviewPrincipal::submenuAberto() const { return !SplitView1_->isHidden(); }

void TviewPrincipal::alternarMenu() { abrirMenu(!menuAberto_); }

void TviewPrincipal::abrirMenu(bool abrir) {
  menuAberto_ = abrir;
  SV_->setFixedWidth(abrir ? kMenuAberto : kMenuCompacto);
  // The compact menu keeps only the initials of its categories.
  for (int i = 0; i < CategoryButtons1_->count(); ++i) {
    auto* item = CategoryButtons1_->item(i);
    const QString nome = item->data(Qt::UserRole).toString();
    item->setText(abrir ? nome : nome.left(1));
  }
  abrirSubmenu(abrir);
}

void TviewPrincipal::abrirSubmenu(bool abrir) { SplitView1_->setVisible(abrir); }

void TviewPrincipal::escolherCategoria(const QString& nome) {
  const Categoria* c = categoria(nome);
  if (!c) return;
  if (!c->submenu) {
    if (QAction* a = acao(nome)) a->trigger();
    return;
  }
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
  if (!ok) return;
  try {
    const std::string resposta = ClienteREST().abrirChamado(kCnpjChamado, problema.toStdString());
    avisar(this, QString::fromStdString(resposta));
  } catch (const EAbort&) {
    // No answer from the service: the user may try again.
  }
}

void TviewPrincipal::sair() {
  if (!confirmar(this, kEncerrarSistema)) return;
  persistence::fecharConexao();
  close();
}

}  // namespace talvora::app
