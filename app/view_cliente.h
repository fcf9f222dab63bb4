// The customer registry (with the taxpayer indicator rules, the state and
// municipality lists and the postal-code lookup) and the customer search that
// the sale screens use to pick a customer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/view_template.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace talvora::app {

class TListasLugares;
class TModelCliente;

inline constexpr const char* kIndicadorObrigatorio = "Indicador de IE é obrigatorio";
inline constexpr const char* kCNPJObrigatorio = "CNPJ é obrigatório";
inline constexpr const char* kNenhumEndereco = "Nenhum Endereço encontrado";
inline constexpr const char* kSelecionarCliente = "Deseja selecionar esse cliente?";

struct TEnderecoCep {
  std::string logradouro;
  std::string complemento;
  std::string bairro;
  std::string municipio;
  std::string uf;
};

// The postal-code lookup: the addresses of a code; none when the service does
// not know it. Raises when the service cannot be reached.
using TConsultaCep = std::function<std::vector<TEnderecoCep>(const std::string& cep)>;
// Ours: the ViaCEP web service at the address of "suporte.ini".
std::vector<TEnderecoCep> consultarViaCep(const std::string& cep);
// The lookup the customer screen uses (tests replace it).
TConsultaCep& consultaCep();

class TviewCliente : public TviewTemplate {
  Q_OBJECT

 public:
  TviewCliente(QWidget* AOwner, const persistence::TClassTabela* Classe);

  void buscarCep();

 protected:
  void btInsertClick() override;
  void btEditClick() override;
  void btSalvarClick() override;

 private:
  void indicadorMudou(int i);

  QComboBox* cbIndicador_;
  QComboBox* cbEstado_;
  QComboBox* cbMunicipio_;
  TListasLugares* lugares_;
};

class TviewConsultaCliente : public QDialog {
  Q_OBJECT

 public:
  explicit TviewConsultaCliente(QWidget* AOwner);
  ~TviewConsultaCliente() override;

  // The customer chosen; none when the screen closed without a choice.
  std::unique_ptr<TModelCliente> escolhido;

  void filtrar(const QString& texto);
  void selecionar(int linha);
  int linhas() const;

 private:
  void abrir(const std::string& sql, const std::string& valor);

  QComboBox* cbOpcao_;
  QLineEdit* edBusca_;
  QTableView* grade_;
  class TModeloGrade* modelo_;
  QLabel* lblRegistros_;
};

// Shows the customer search modal; the chosen customer, or none.
std::unique_ptr<TModelCliente> selecionarCliente(QWidget* AOwner);

}  // namespace talvora::app
