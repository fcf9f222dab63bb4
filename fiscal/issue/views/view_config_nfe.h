// The NF-e and NFC-e settings screen: the single CONFIGNFE row with the
// certificate (a PFX file with its password, or a certificate of the store by
// its serial number), the layout, environment and numbering, and the folders
// of the fiscal files.
#pragma once

#include <QString>
#include <memory>

#include "ui/view_template.h"

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;

namespace talvora::fiscal {

// The folder and file dialogs of the settings screen; tests answer them.
class ISeletorArquivos {
 public:
  virtual ~ISeletorArquivos() = default;
  // The folder chosen, starting at `inicio`; empty when cancelled.
  virtual QString pasta(QWidget* AOwner, const QString& inicio) = 0;
  // The certificate file chosen; empty when cancelled.
  virtual QString arquivo(QWidget* AOwner, const QString& atual) = 0;
  // The file of the authorities' certificate chain chosen; empty when cancelled.
  virtual QString arquivoCA(QWidget* AOwner, const QString& atual) { return arquivo(AOwner, atual); }
};
// Installs the dialogs (none: the platform's); returns the ones before.
std::shared_ptr<ISeletorArquivos> SetSeletorArquivos(std::shared_ptr<ISeletorArquivos> seletor);

class TviewConfigNFE : public app::TviewTemplate {
  Q_OBJECT

 public:
  TviewConfigNFE(QWidget* AOwner, const persistence::TClassTabela* Classe);
  ~TviewConfigNFE() override;

  // Button "*": the serial number of the certificate the user picks.
  void selecionarCertificado();

 protected:
  void btInsertClick() override;
  void btEditClick() override;
  void btSalvarClick() override;

 private:
  // A folder field with its button, on the "Pastas" page.
  QHBoxLayout* campoPasta(QWidget* pagina, const char* coluna, bool inicioTalvora);
  void tipoCertificadoMudou(int posicao);
  // The row of the authorities' certificate chain (file or folder), on the "Pastas" page.
  void campoCadeiaCA(QFormLayout* pagina, QWidget* pai);

  QLineEdit* edCertificado_;
  QLineEdit* edSerie_;
  QLineEdit* edSenha_;
  QLineEdit* edModuloPKCS11_;
  QComboBox* cbTipoCertificado_;
};

}  // namespace talvora::fiscal
