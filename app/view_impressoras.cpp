/*
 * Registers the ticket printers and prints a test page on the one selected in the grid. Most
 * fields travel through _lista; the language combo is copied by hand on edit and save, its index
 * being the stored number. The spooler queues and the test print are reached through two
 * replaceable functions, so the screen itself never talks to a spooler or print server directly.
 */
#include "app/view_impressoras.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

#include "escpos/raw_spooler.h"
#include "persistence/query.h"
#include "platform/errors.h"
#include "registry/model_caixa.h"
#include "sales/servidor_impressao.h"
#include "sales/tickets_40col.h"
#include "ui/avisos_telas.h"

namespace talvora::app {

// Returns a reference to a function-local static, so a caller can assign another source of queue
// names and later calls will use it. The default asks a new CUPS spooler on each call.
std::function<std::vector<std::string>()>& filasImpressao() {
  static std::function<std::vector<std::string>()> filas = [] { return escpos::CriarSpoolerCups()->Impressoras(); };
  return filas;
}

// Replaceable in the same way as filasImpressao. An empty function is allowed here: imprimirTeste
// checks for it and then does nothing.
std::function<bool(const TModelImpressoras&, const std::string&)>& testeImpressao() {
  static std::function<bool(const TModelImpressoras&, const std::string&)> teste =
      [](const TModelImpressoras& impressora, const std::string& nome) {
        sales::TControllerServidorImpressao servidor;
        return servidor.testeImpressao(impressora, nome);
      };
  return teste;
}

TviewImpressorasComandas::TviewImpressorasComandas(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : TviewTemplate(AOwner, Classe) {
  setObjectName("viewImpressorasComandas");
  setTitulo("Impressoras");
  _lista.push_back(std::make_unique<TMyLiveBind>("IMP_ID", "cxTextID", TEnumVar::tvString));
  auto* nome = new QLineEdit(this);
  nome->setObjectName("IMP_NOME");
  ficha()->addRow("Nome da Impressora", nome);
  _lista.push_back(std::make_unique<TMyLiveBind>("IMP_NOME", "IMP_NOME", TEnumVar::tvString));
  // Not in _lista: btEditClick and btSalvarClick move the index. Inserting or reordering captions
  // would change the meaning of stored numbers; "ESC/POS (Epson)" is 1, for instance.
  cbLinguagem_ = new QComboBox(this);
  cbLinguagem_->setObjectName("IMP_LINGUAGEM");
  // The families in the order of their stored number (IMP_LINGUAGEM).
  cbLinguagem_->addItems({"Texto puro", "ESC/POS (Epson)", "Bematech", "Daruma", "Elgin", "Diebold"});
  cbLinguagem_->setCurrentIndex(-1);
  ficha()->addRow("Tipo de Linguagem", cbLinguagem_);
  auto* porta = new QComboBox(this);
  porta->setObjectName("IMP_PORTA");
  porta->setEditable(true);
  porta->setMinimumWidth(280);
  porta->addItem(kPortaRedeExemplo);
  if (AClasse) {
    std::vector<std::string> filas;
    try {
      // The first pair of parentheses fetches the function, the second calls it. If it throws,
      // filas stays empty and the combo keeps its network example.
      filas = filasImpressao()();
    } catch (const std::exception&) {
      // Without a spooler the network port can still be typed.
    }
    // A queue named cozinha is offered as "RAW:cozinha", and that whole text is what IMP_PORTA
    // holds.
    for (const auto& f : filas) porta->addItem(QString::fromStdString("RAW:" + f));
  }
  ficha()->addRow("Impressora Instalada", porta);
  _lista.push_back(std::make_unique<TMyLiveBind>("IMP_PORTA", "IMP_PORTA", TEnumVar::tvString));
  const std::pair<const char*, const char*> numeros[] = {
      {"IMP_COLUNAS", "Colunas"}, {"IMP_ESPACO", "Pula Linha"}, {"IMP_COPIAS", "Copias"}};
  for (const auto& [coluna, rotulo] : numeros) {
    auto* e = new QLineEdit(this);
    e->setObjectName(coluna);
    e->setMaximumWidth(100);
    ficha()->addRow(rotulo, e);
    _lista.push_back(std::make_unique<TMyLiveBind>(coluna, coluna, TEnumVar::tvString));
  }
  // The copies the tickets count, and no more.
  auto* copias = findChild<QLineEdit*>("IMP_COPIAS");
  // The validator limits typing only; text set by code passes it by, so btSalvarClick checks the
  // upper limit again. copias owns it and deletes it.
  copias->setValidator(new QIntValidator(0, sales::kMaximoCopiasTicket, copias));
  copias->setToolTip(QString::fromUtf8(kCopiasAte));
  ficha()->addRow("", new QLabel(QString::fromUtf8(kCopiasAte), this));
  const std::pair<const char*, const char*> marcas[] = {{"IMP_CORTAPAPEL", "Corta Papel"},
                                                        {"IMP_ABREGAVETA", "Abre a Gaveta"}};
  for (const auto& [coluna, rotulo] : marcas) {
    auto* c = new QCheckBox(rotulo, this);
    c->setObjectName(coluna);
    ficha()->addRow("", c);
    _lista.push_back(std::make_unique<TMyLiveBind>(coluna, coluna, TEnumVar::tvChecked));
  }
  auto* imprimir = new QPushButton("Imprimir", this);
  imprimir->setObjectName("btnImprimir");
  imprimir->setAutoDefault(false);
  imprimir->setMinimumHeight(34);
  connect(imprimir, &QPushButton::clicked, this, [this] { executar([this] { imprimirTeste(); }); });
  if (auto* listagem = findChild<QWidget*>("tabListagem"))
    if (auto* l = qobject_cast<QBoxLayout*>(listagem->layout())) l->addWidget(imprimir, 0, Qt::AlignLeft);
}

// The defaults are filled in after the base has prepared the new record. The language is left
// without a choice, so none is suggested.
void TviewImpressorasComandas::btInsertClick() {
  TviewTemplate::btInsertClick();
  findChild<QLineEdit*>("IMP_COLUNAS")->setText("48");
  findChild<QLineEdit*>("IMP_COPIAS")->setText("1");
  findChild<QCheckBox*>("IMP_CORTAPAPEL")->setChecked(true);
  cbLinguagem_->setCurrentIndex(-1);
}

// A stored number outside the list shows as no choice: with six families, 0 to 5 select an item,
// while 6 or -1 clears the combo.
void TviewImpressorasComandas::btEditClick() {
  TviewTemplate::btEditClick();
  const auto* p = dynamic_cast<const TModelImpressoras*>(_factoryClasse.get());
  cbLinguagem_->setCurrentIndex(
      p && p->IMP_LINGUAGEM >= 0 && p->IMP_LINGUAGEM < cbLinguagem_->count() ? p->IMP_LINGUAGEM : -1);
}

void TviewImpressorasComandas::btSalvarClick() {
  auto* p = dynamic_cast<TModelImpressoras*>(_factoryClasse.get());
  if (!p) Abort();
  // Without a choice the record keeps the number it had, so saving does not overwrite one the
  // combo could not show.
  if (cbLinguagem_->currentIndex() >= 0) p->IMP_LINGUAGEM = cbLinguagem_->currentIndex();
  // toInt gives 0 for empty or non-numeric text, so that passes here; only a number above the
  // limit stops the save, before the base is called.
  if (findChild<QLineEdit*>("IMP_COPIAS")->text().trimmed().toInt() > sales::kMaximoCopiasTicket) {
    avisar(this, QString::fromUtf8(kCopiasAte));
    Abort();
  }
  TviewTemplate::btSalvarClick();
}

void TviewImpressorasComandas::imprimirTeste() {
  persistence::TQuery* q = DSPrimario();
  // Calling an empty std::function would throw, hence the third test. With no row there is no
  // printer to test, and the method returns without a message.
  if (!q || q->isEmpty() || !testeImpressao()) return;
  // The grid supplies only the ID; the test uses the record as stored under it, not values typed
  // in an open form.
  const TModelImpressoras impressora(q->fieldByName("IMP_ID").asInteger());
  try {
    testeImpressao()(impressora, impressora.IMP_NOME);
  } catch (const std::exception& e) {
    // The error is thrown again with the printer's name and port in front, as the original text
    // alone need not say which device failed.
    throw std::runtime_error("Página de teste não impressa na impressora \"" + impressora.IMP_NOME + "\" (" +
                             impressora.IMP_PORTA + "): " + e.what());
  }
}

}  // namespace talvora::app
