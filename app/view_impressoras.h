// The order-ticket printers registry: name, command language, port (a network
// address or a spooler queue), columns, line feeds, copies, paper cut and cash
// drawer, and a test page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/view_template.h"

class QComboBox;

namespace talvora::app {

class TModelImpressoras;

// The spooler's queues for the ports list (tests replace it).
std::function<std::vector<std::string>()>& filasImpressao();
// The print server's test page on the given printer (tests replace it).
std::function<bool(const TModelImpressoras&, const std::string&)>& testeImpressao();

inline constexpr const char* kPortaRedeExemplo = "TCP:192.168.0.100:9100";
// Beside "Copias": the tickets count up to nine copies of an item.
inline constexpr const char* kCopiasAte = "Copias: de 0 a 9 (os tickets contam até 9 cópias de cada item)";

class TviewImpressorasComandas : public TviewTemplate {
  Q_OBJECT

 public:
  TviewImpressorasComandas(QWidget* AOwner, const persistence::TClassTabela* Classe);

  void imprimirTeste();

 protected:
  void btInsertClick() override;
  void btEditClick() override;
  void btSalvarClick() override;

 private:
  QComboBox* cbLinguagem_;
};

}  // namespace talvora::app
