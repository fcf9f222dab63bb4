// The small borderless window shown while the program waits for the support
// service, and the version check's screens built on it. The calls themselves
// live in ClienteREST, apart from any window.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "app/controller_versao_json.h"

class QLabel;

namespace talvora::app {

class TviewREST : public QDialog {
  Q_OBJECT

 public:
  explicit TviewREST(QWidget* parent = nullptr);

  void setTexto(const QString& texto);
  QString texto() const;

 private:
  QLabel* lblMensagem_;
};

// What the main window hands to verificarVersao: TviewREST while the published
// file is fetched, the information window for the news.
class TelaVersaoQt : public iTelaVersao {
 public:
  explicit TelaVersaoQt(QWidget* owner);
  ~TelaVersaoQt() override;

  void mostrarEspera(const std::string& texto) override;
  void fecharEspera() override;
  void exibirMensagem(const std::string& texto) override;

 private:
  QWidget* owner_;
  std::unique_ptr<TviewREST> espera_;
};

}  // namespace talvora::app
