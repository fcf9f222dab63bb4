// The state and municipality lists of the company and customer screens: all
// states, and the municipalities of the chosen state (those whose IBGE code
// begins with the state's). Remembers whether the user changed either, so a
// record edited without touching them keeps its stored municipality.
#pragma once

#include <QObject>
#include <string>

class QComboBox;

namespace talvora::app {

class TListasLugares : public QObject {
  Q_OBJECT

 public:
  TListasLugares(QComboBox* estado, QComboBox* municipio, QObject* pai);

  // Loads all states and clears the municipality list; answers the states found.
  int carregarEstados();
  // Shows the stored state and municipality; the change mark is cleared.
  void mostrar(const std::string& uf, const std::string& municipio);
  void limpar();

  bool alterado() const { return alterado_; }
  bool municipioEscolhido() const;
  std::string uf() const;
  std::string municipio() const;
  int codigoMunicipio() const;

 private:
  void filtrar();

  QComboBox* estado_;
  QComboBox* municipio_;
  bool alterado_ = false;
};

}  // namespace talvora::app
