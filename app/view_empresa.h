// The company registry (one row: the issuer of the documents) and the station
// registry (the cash registers, their NFC-e series and number, address and
// printer).
#pragma once

#include "ui/view_template.h"

class QComboBox;

namespace talvora::app {

class TListasLugares;

inline constexpr const char* kSemUF = "Nenhuma UF encontrada.Realizando uma importação de UF.";
inline constexpr const char* kSemMunicipio = "Nenhum MUNICIPIO encontrado.Realizando uma importação de MUNICIPIOS.";
inline constexpr const char* kEmpresaSemMunicipio = "Escolha o estado e o município da empresa!";

class TviewEmpresa : public TviewTemplate {
  Q_OBJECT

 public:
  TviewEmpresa(QWidget* AOwner, const persistence::TClassTabela* Classe);

 protected:
  void btInsertClick() override;
  void btEditClick() override;
  void btSalvarClick() override;

 private:
  // Fills an empty UF or MUNICIPIOS table from its import file; false when the
  // file could not be imported (its error has been shown).
  bool importarSeVazia(const char* tabela, const char* aviso, const char* arquivo);

  QComboBox* cbEstado_;
  QComboBox* cbMunicipio_;
  TListasLugares* lugares_;
};

class TviewCaixa : public TviewTemplate {
  Q_OBJECT

 public:
  TviewCaixa(QWidget* AOwner, const persistence::TClassTabela* Classe);
  bool menuAberto() const;

 protected:
  void btEditClick() override;
  void btSalvarClick() override;

 private:
  QComboBox* cbImpressora_;
  QWidget* menu_;
};

}  // namespace talvora::app
