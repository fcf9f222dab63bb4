/*
 * Shows the certificates it is given in a modal window and returns the serial number of the chosen
 * row, or an empty string when the user cancels or no row is current. Rows are filled in the order
 * of the list, so the grid's current row is also the index into it; sorting the grid would break
 * that match. instalarSeletorCertificado registers an instance as the picker, held by a shared
 * pointer.
 */
#include "fiscal/issue/views/seletor_certificado_qt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "platform/datetime.h"

namespace talvora::fiscal {

std::string SeletorCertificadoQt::Selecionar(const TListaCertificados& certificados, const std::string& titulo,
                                             const std::string& texto) {
  // The window lives on the stack and owns its widgets as children, so they go with it when the
  // method returns; without an active window it simply has no parent.
  QDialog janela(QApplication::activeWindow());
  janela.setObjectName("viewSeletorCertificado");
  janela.setWindowTitle(QString::fromStdString(titulo));
  janela.resize(760, 360);
  auto* col = new QVBoxLayout(&janela);
  col->addWidget(new QLabel(QString::fromStdString(texto), &janela));
  auto* grade = new QTableWidget(certificados.Count(), 5, &janela);
  grade->setObjectName("gridCertificados");
  grade->setHorizontalHeaderLabels({"Titular", "CNPJ/CPF", "Certificadora", "Validade", "Número de Série"});
  grade->verticalHeader()->hide();
  grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grade->setSelectionBehavior(QAbstractItemView::SelectRows);
  grade->setSelectionMode(QAbstractItemView::SingleSelection);
  grade->horizontalHeader()->setStretchLastSection(true);
  for (int i = 0; i < certificados.Count(); ++i) {
    const TDadosCertificado& c = certificados.GetObject(i);
    const std::string campos[] = {c.RazaoSocial, c.CNPJ, c.Certificadora, DateToStr(c.DataVenc), c.NumeroSerie};
    for (int k = 0; k < 5; ++k) grade->setItem(i, k, new QTableWidgetItem(QString::fromStdString(campos[k])));
  }
  grade->resizeColumnsToContents();
  // The first row starts selected, so OK works at once; with an empty list the current row stays
  // -1 and even OK returns an empty string.
  if (certificados.Count() > 0) grade->selectRow(0);
  col->addWidget(grade, 1);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &janela);
  botoes->button(QDialogButtonBox::Ok)->setText("OK");
  botoes->button(QDialogButtonBox::Cancel)->setText("Cancelar");
  QObject::connect(botoes, &QDialogButtonBox::accepted, &janela, &QDialog::accept);
  QObject::connect(botoes, &QDialogButtonBox::rejected, &janela, &QDialog::reject);
  // The click has already made its row current, so accepting is enough.
  QObject::connect(grade, &QTableWidget::cellDoubleClicked, &janela, &QDialog::accept);
  col->addWidget(botoes);
  if (janela.exec() != QDialog::Accepted || grade->currentRow() < 0) return {};
  return certificados.GetObject(grade->currentRow()).NumeroSerie;
}

void instalarSeletorCertificado() { DefinirSeletorCertificado(std::make_shared<SeletorCertificadoQt>()); }

}  // namespace talvora::fiscal
