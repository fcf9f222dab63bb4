// The small catalogue registries: units, ICMS, PIS and COFINS rules,
// observations and NCM codes. Each is the record-maintenance template with its
// own fields; the NCM screen also imports the official NCM list.
#pragma once

#include <QStringList>

#include "ui/view_template.h"

class QLineEdit;

namespace talvora::app {

inline constexpr const char* kImportacaoConcluida = "Importação concluida com sucesso!";

// The items of the tax-rule lists; the index of the chosen item is stored.
QStringList listaCST();
QStringList listaCSOSN();
QStringList listaOrigem();

// A template screen whose record page is only bound fields.
class TviewCadastroSimples : public TviewTemplate {
  Q_OBJECT

 public:
  TviewCadastroSimples(QWidget* AOwner, const persistence::TClassTabela* Classe, const QString& titulo);

 protected:
  // A text box for `coluna`, named after the column, on the record page.
  QLineEdit* campo(const char* coluna, const QString& rotulo, TEnumVar tipo = TEnumVar::tvString);
  void lista(const char* coluna, const QString& rotulo, const QStringList& itens);
  void chave(const char* coluna);
};

class TviewUnidade : public TviewCadastroSimples {
  Q_OBJECT
 public:
  TviewUnidade(QWidget* AOwner, const persistence::TClassTabela* Classe);
};

// The messages of a rule whose ICMS code does not fit the company's regime.
inline constexpr const char* kCSOSNDoSimples =
    "O campo \"CSOSN\" precisa de um código do Simples Nacional: a empresa é do Simples Nacional, e a NFC-e leva o "
    "CSOSN da tributação. Escolha, por exemplo, \"102 - Tributada pelo Simples Nacional sem permissão de crédito\".";
inline constexpr const char* kCSTDoRegimeNormal =
    "O campo \"CST\" precisa de um código: a empresa não é do Simples Nacional, e a NFC-e leva o CST da "
    "tributação.";

// A new rule opens on the codes that fit the company's regime (a Simples
// Nacional company's on CSOSN 102, sale without credit), and a rule whose
// code does not fit is not saved, the field named.
class TviewTributacao : public TviewCadastroSimples {
  Q_OBJECT
 public:
  TviewTributacao(QWidget* AOwner, const persistence::TClassTabela* Classe);

 protected:
  void btInsertClick() override;
  void btSalvarClick() override;
};

class TviewTribPIS : public TviewCadastroSimples {
  Q_OBJECT
 public:
  TviewTribPIS(QWidget* AOwner, const persistence::TClassTabela* Classe);
};

class TviewTribCOFINS : public TviewCadastroSimples {
  Q_OBJECT
 public:
  TviewTribCOFINS(QWidget* AOwner, const persistence::TClassTabela* Classe);
};

class TviewObservacoes : public TviewCadastroSimples {
  Q_OBJECT
 public:
  TviewObservacoes(QWidget* AOwner, const persistence::TClassTabela* Classe);
};

class TProgressoImportacao;

class TviewNCM : public TviewCadastroSimples {
  Q_OBJECT
 public:
  TviewNCM(QWidget* AOwner, const persistence::TClassTabela* Classe);

  // "Importar NCM": the whole of "ncm.txt" or nothing, with its progress.
  void importarNCM();
  const TProgressoImportacao* progresso() const { return progresso_; }

 private:
  TProgressoImportacao* progresso_;
};

}  // namespace talvora::app
