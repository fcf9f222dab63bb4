/*
 * Keeps two combo boxes in step: whenever the current state changes, by the user or by code,
 * filtrar refills the municipality list from the database. carregarEstados has to run before
 * mostrar, which finds a stored state only among the items already loaded. mostrar and limpar
 * reset the change mark, so it tells what the user did since the last record was shown.
 */
#include "app/listas_lugares.h"

#include <QComboBox>

#include "persistence/facade.h"
#include "persistence/query.h"
#include "registry/model_lugares.h"

namespace talvora::app {

TListasLugares::TListasLugares(QComboBox* estado, QComboBox* municipio, QObject* pai)
    : QObject(pai), estado_(estado), municipio_(municipio) {
  connect(estado_, &QComboBox::currentIndexChanged, this, [this] { filtrar(); });
  // Only the user's choices mark the lists changed.
  connect(estado_, &QComboBox::activated, this, [this] { alterado_ = true; });
  connect(municipio_, &QComboBox::activated, this, [this] { alterado_ = true; });
}

int TListasLugares::carregarEstados() {
  // The first item added to an empty combo box becomes current by itself; unblocked, that would
  // run filtrar for a state nobody chose.
  const QSignalBlocker bloqueio(estado_);
  estado_->clear();
  persistence::TResultORM r = persistence::buscarTodos(TModelUF::Classe());
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
    estado_->addItem(QString::fromStdString(r.qryReturn->fieldByName("UF_SIGLA").asString()),
                     r.qryReturn->fieldByName("UF_IBGE").asInteger());
  estado_->setCurrentIndex(-1);
  municipio_->clear();
  return estado_->count();
}

void TListasLugares::filtrar() {
  municipio_->clear();
  if (estado_->currentIndex() < 0) return;
  // The numeric state code becomes a text prefix: 35 gives "35", which matches a MUN_IBGE such as
  // "3550308".
  const std::string prefixo = std::to_string(estado_->currentData().toInt());
  persistence::TResultORM r =
      persistence::consultarSQL("select * from MUNICIPIOS where MUN_IBGE starting with :P order by MUN_ID",
                                {{"P", persistence::TParamValue::texto(prefixo)}});
  for (r.qryReturn->first(); !r.qryReturn->eof(); r.qryReturn->next())
    municipio_->addItem(QString::fromStdString(r.qryReturn->fieldByName("MUN_DESCRICAO").asString()),
                        QString::fromStdString(r.qryReturn->fieldByName("MUN_IBGE").asString()));
  // Undoes the automatic selection of the first item, so municipioEscolhido stays false until one
  // is picked.
  municipio_->setCurrentIndex(-1);
}

void TListasLugares::mostrar(const std::string& uf, const std::string& municipio) {
  // A changed index runs filtrar before this call returns, so the next line already searches the
  // right municipalities. A name not in the list gives -1, which selects nothing.
  estado_->setCurrentIndex(estado_->findText(QString::fromStdString(uf)));
  municipio_->setCurrentIndex(municipio_->findText(QString::fromStdString(municipio)));
  alterado_ = false;
}

void TListasLugares::limpar() {
  estado_->setCurrentIndex(-1);
  municipio_->clear();
  alterado_ = false;
}

bool TListasLugares::municipioEscolhido() const { return municipio_->currentIndex() >= 0; }
std::string TListasLugares::uf() const { return estado_->currentText().toStdString(); }
std::string TListasLugares::municipio() const { return municipio_->currentText().toStdString(); }
// 0 when nothing is selected or the stored code is not a number.
int TListasLugares::codigoMunicipio() const { return municipio_->currentData().toString().toInt(); }

}  // namespace talvora::app
