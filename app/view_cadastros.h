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

class TviewTributacao : public TviewCadastroSimples {
  Q_OBJECT
 public:
  TviewTributacao(QWidget* AOwner, const persistence::TClassTabela* Classe);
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
