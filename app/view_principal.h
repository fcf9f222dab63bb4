// The main window: its creation runs the start-up, and it then offers the
// main menu, the submenus and the tiles from which the other screens open, the
// update panel, and leaving the program.
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>
#include <memory>

#include "app/assistente_db.h"
#include "app/inicializacao.h"

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace talvora::app {

inline constexpr const char* kEncerrarSistema = "Deseja encerrar o sistema?";

// The start-up's screens as the program shows them.
class TelasInicioQt : public iTelasInicio {
 public:
  TelasInicioQt(QWidget* owner, FabricaAssistenteDB fabrica, std::function<void(int)> definirUsuario);
  ~TelasInicioQt() override;

  void exibirMensagem(const std::string& texto) override;
  void abrirAssistenteBanco() override;
  bool abrirSplash() override;
  TSaidaLOGIN abrirLogin() override;
  iTelaVersao& telaVersao() override;

 private:
  QWidget* owner_;
  FabricaAssistenteDB fabrica_;
  std::function<void(int)> definirUsuario_;
  std::unique_ptr<iTelaVersao> telaVersao_;
};

// The program that the update panel starts: "Atualizador" in the section
// "Suporte" of the support settings file, or "AppsUPDATE/qemoUpdate.exe" in the
// Talvora folder.
QString comandoAtualizador();

class CorpoPrincipal;

class TviewPrincipal : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMenuAberto = 230;
  static constexpr int kMenuCompacto = 55;
  static constexpr int kSubmenuAberto = 250;

  explicit TviewPrincipal(QWidget* parent = nullptr);
  ~TviewPrincipal() override;

  // Runs the start-up; false when the program ends instead of showing the window.
  bool iniciar();
  bool iniciar(iTelasInicio& telas, const ServicosInicio& servicos);

  // Shows the window over the whole free area of its screen.
  void mostrarMaximizada();

  bool menuAberto() const { return menuAberto_; }
  bool submenuAberto() const;
  bool atualizacaoDisponivel() const { return atualizacao_; }
  // The action behind a menu entry or tile, by its caption.
  QAction* acao(const QString& caption) const { return acoes_.value(caption); }

  void alternarMenu();
  void escolherCategoria(const QString& categoria);
  void sair();
  // Leaves as "Sair" does once answered: the database closed, the window closed.
  void encerrar();

 private:
  QFrame* montarToolbar();
  QFrame* montarMenu();
  QFrame* montarSubmenu();
  QWidget* montarTiles();
  void criarAcoes();
  void abrirMenu(bool abrir);
  void abrirSubmenu(bool abrir);
  void abrirChamado();
  void posicionarCorpo();

  QMap<QString, QAction*> acoes_;
  QToolButton* imgMenu_;
  QLabel* lblVersao_;
  QLabel* lblUsuario_;
  QLabel* lblCaixa_;
  QLabel* lbIPComputador_;
  QPushButton* pnAtualizacao_;
  CorpoPrincipal* corpo_;
  QWidget* tiles_;
  QFrame* SV_;
  QListWidget* CategoryButtons1_;
  QFrame* SplitView1_;
  QLabel* lblCategoria2_;
  QListWidget* CategoryButtons2_;
  QString categoriaAtual_;
  bool menuAberto_ = true;
  bool atualizacao_ = false;
};

}  // namespace talvora::app
