/*
 * Builds the settings form in three tabs and moves its values between the widgets and one
 * TModelConfig_NFe. Most fields travel through the bindings in `_lista`, while the folders, the
 * certificate file and the CA chain are copied by hand when a row is edited or saved. btEditClick
 * leaves the loaded row in `_factoryClasse`, and btSalvarClick writes the fields into the object
 * it finds there. Widgets are found by object name, which for the bound fields and the folders is
 * the column name, so renaming one cuts it off from its data. The file and folder dialogs sit
 * behind an interface that can be replaced.
 */
#include "fiscal/issue/views/view_config_nfe.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <string>

#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/model_config_nfe.h"
#include "fiscal/services/configuracoes.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace talvora::fiscal {
namespace {

// The dialogs used when none are installed; Qt returns an empty string when the user cancels, as
// the interface requires.
class SeletorArquivosQt : public ISeletorArquivos {
 public:
  QString pasta(QWidget* AOwner, const QString& inicio) override {
    return QFileDialog::getExistingDirectory(AOwner, "Selecione a pasta", inicio);
  }
  QString arquivo(QWidget* AOwner, const QString& atual) override {
    return QFileDialog::getOpenFileName(AOwner, "Certificado", atual, "Certificado (*.pfx *.p12);;Todos (*)");
  }
  QString arquivoCA(QWidget* AOwner, const QString& atual) override {
    return QFileDialog::getOpenFileName(AOwner, "Cadeia de certificados da SEFAZ", atual,
                                        "Certificados (*.pem *.crt *.cer);;Todos (*)");
  }
};

// Holds the installed dialogs; a function-local static is built on first use, so the order in
// which files are initialised does not matter. Null means the default ones.
std::shared_ptr<ISeletorArquivos>& seletorArquivos() {
  static std::shared_ptr<ISeletorArquivos> s;
  return s;
}

// Looked up at each click rather than kept by the view, so dialogs installed after the window was
// opened are used too.
ISeletorArquivos& seletorAtual() {
  static SeletorArquivosQt padrao;
  return seletorArquivos() ? *seletorArquivos() : padrao;
}

// One entry drives the four places that handle a folder: the field on the page, the proposal for a
// new row, loading and saving. A folder added to the table needs no other code in this view.
struct Pasta {
  const char* rotulo;
  const char* coluna;
  // A pointer to member, so the loops can read and write the right field of whatever row they
  // hold.
  std::string TModelConfig_NFe::*membro;
  const char* proposta;  // the folder a new row proposes, under the Talvora folder ("": none)
};

const Pasta kPastas[] = {
    {"Path NFe", "PATHARQNFE", &TModelConfig_NFe::PATHARQNFE, "ArquivosXML/NFe"},
    {"Path Inutilizados", "PATHARQINU", &TModelConfig_NFe::PATHARQINU, "ArquivosXML/Inutilizados"},
    {"Path Eventos", "PATHARQEVENTOS", &TModelConfig_NFe::PATHARQEVENTOS, "ArquivosXML/Eventos"},
    {"Path Cancelados", "PATHARQCANT", &TModelConfig_NFe::PATHARQCANT, "ArquivosXML/Cancelados"},
    {"Path Carta de Correção", "PATHARQCCE", &TModelConfig_NFe::PATHARQCCE, "ArquivosXML/CCe"},
    {"Path Schemas", "PATHARQSCHEMAS", &TModelConfig_NFe::PATHARQSCHEMAS, ""},
    {"Path Logs", "PATHARQLOGS", &TModelConfig_NFe::PATHARQLOGS, "ArquivosXML/Logs"},
};

// An empty proposal gives an empty string, without asking talvoraPath to build a path from an
// empty name.
std::string pastaProposta(const Pasta& p) { return *p.proposta ? talvoraPath(p.proposta).string() : std::string(); }

// The object name is what findChild and the bindings look for, so it has to be the column name for
// bound fields.
QLineEdit* campoTexto(QWidget* pai, const char* nome) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(nome);
  return e;
}

QComboBox* lista(QWidget* pai, const char* nome, const QStringList& itens) {
  auto* c = new QComboBox(pai);
  c->setObjectName(nome);
  c->addItems(itens);
  // Adding items selects the first one; -1 takes that back, so an unloaded form does not show a
  // choice nobody made.
  c->setCurrentIndex(-1);
  return c;
}

}  // namespace

// Hands back the previous dialogs, so a caller can put them back afterwards; passing null restores
// the default ones.
std::shared_ptr<ISeletorArquivos> SetSeletorArquivos(std::shared_ptr<ISeletorArquivos> seletor) {
  std::shared_ptr<ISeletorArquivos> anterior = std::move(seletorArquivos());
  seletorArquivos() = std::move(seletor);
  return anterior;
}

TviewConfigNFE::TviewConfigNFE(QWidget* AOwner, const persistence::TClassTabela* Classe)
    : TviewTemplate(AOwner, Classe) {
  setObjectName("viewConfigNFE");
  setTitulo("Configurações NFe/NFCe");
  auto* abas = new QTabWidget(this);
  abas->setObjectName("pgConfig");

  auto* geral = new QWidget(abas);
  geral->setObjectName("tabGeral");
  auto* colunas = new QHBoxLayout(geral);
  auto* grpCert = new QWidget(geral);
  auto* cert = new QFormLayout(grpCert);
  auto* grpGeral = new QWidget(geral);
  auto* dados = new QFormLayout(grpGeral);
  colunas->addWidget(grpCert, 1);
  colunas->addWidget(grpGeral, 1);

  edCertificado_ = campoTexto(grpCert, "edCertificado");
  auto* btArquivo = new QToolButton(grpCert);
  btArquivo->setObjectName("btCertificado");
  btArquivo->setText("...");
  connect(btArquivo, &QToolButton::clicked, this, [this] {
    const QString escolhido = seletorAtual().arquivo(this, edCertificado_->text());
    // An empty answer means cancelled, and the path already in the field is kept.
    if (!escolhido.isEmpty()) edCertificado_->setText(escolhido);
  });
  auto* linhaArquivo = new QHBoxLayout;
  linhaArquivo->addWidget(edCertificado_, 1);
  linhaArquivo->addWidget(btArquivo);
  edSerie_ = campoTexto(grpCert, "CERTNUMSERIE");
  auto* btSerie = new QPushButton("*", grpCert);
  btSerie->setObjectName("btSelecionarCertificado");
  btSerie->setAutoDefault(false);
  btSerie->setFixedWidth(34);
  connect(btSerie, &QPushButton::clicked, this, [this] { executar([this] { selecionarCertificado(); }); });
  auto* linhaSerie = new QHBoxLayout;
  linhaSerie->addWidget(edSerie_, 1);
  linhaSerie->addWidget(btSerie);
  edSenha_ = campoTexto(grpCert, "CERTSENHA");
  edSenha_->setEchoMode(QLineEdit::Password);
  edSenha_->setToolTip("Senha do arquivo do certificado (A1) ou PIN do token ou cartão (A3)");
  cbTipoCertificado_ = lista(grpCert, "TIPO_CERTIFICADO", {"Certificado A1", "Certificado A3"});
  // An A3 certificate is on a token or card, reached through its maker's
  // PKCS#11 module; left empty, the p11-kit proxy brings the modules installed.
  edModuloPKCS11_ = campoTexto(grpCert, "MODULOPKCS11");
  edModuloPKCS11_->setPlaceholderText("p11-kit (módulos instalados)");
  edModuloPKCS11_->setToolTip("Biblioteca PKCS#11 do fabricante do token ou cartão (.so)");
  cert->addRow(new QLabel("<b>Certificado Digital </b>", grpCert));
  cert->addRow("Certificado", linhaArquivo);
  cert->addRow("Numero de Série", linhaSerie);
  cert->addRow("Senha", edSenha_);
  cert->addRow("Modelo certificado", cbTipoCertificado_);
  cert->addRow("Módulo PKCS#11", edModuloPKCS11_);

  auto* versao = lista(grpGeral, "VERSAOLAYOUT", {"Versão 2.0", "Versão 3.0", "Versão 3.10", "Versão 4.0"});
  // The row keeps the list's position: the grid shows the version chosen.
  mostrarColunaComo("VERSAOLAYOUT", [versao](const QString& posicao) {
    // The stored position "3" shows as "Versão 4.0"; text that is not a number, or lies outside
    // the list, shows as it is stored. Reordering the list would change the meaning of the rows
    // already saved.
    bool ok = false;
    const int i = posicao.toInt(&ok);
    return ok && i >= 0 && i < versao->count() ? versao->itemText(i) : posicao;
  });
  auto* ambiente = lista(grpGeral, "NFE_AMBIENTE", {"Produção", "Homologação"});
  dados->addRow(new QLabel("<b>Geral</b>", grpGeral));
  dados->addRow("Versão Layout", versao);
  dados->addRow("Número da Última NFe", campoTexto(grpGeral, "NFE_NSU"));
  dados->addRow("Ambiente ", ambiente);
  dados->addRow("Série", campoTexto(grpGeral, "NFE_SERIE"));
  dados->addRow("Modelo", campoTexto(grpGeral, "NFE_MODELO"));
  abas->addTab(geral, "Configurações Gerais ");

  auto* pastas = new QWidget(abas);
  pastas->setObjectName("tabPastas");
  auto* formPastas = new QFormLayout(pastas);
  // Only the "Path NFe" button opens at the Talvora folder; the others open at the path in their
  // own field.
  for (const Pasta& p : kPastas) {
    formPastas->addRow(QString::fromUtf8(p.rotulo),
                       campoPasta(pastas, p.coluna, p.membro == &TModelConfig_NFe::PATHARQNFE));
  }
  campoCadeiaCA(formPastas, pastas);
  abas->addTab(pastas, "Pastas");
  abas->addTab(new QWidget(abas), "Danfe");
  ficha()->addRow(abas);

  using app::TEnumVar;
  // The column name serves as the widget's name too. A field left out of this table, such as
  // edCertificado, PATHARQCA or the folders, must be copied by hand in btEditClick and
  // btSalvarClick, or it is neither loaded nor saved.
  const std::pair<const char*, TEnumVar> bindings[] = {
      {"CERTNUMSERIE", TEnumVar::tvString},
      {"NFE_NSU", TEnumVar::tvString},
      {"CERTSENHA", TEnumVar::tvString},
      {"VERSAOLAYOUT", TEnumVar::tvIndexCombo},
      {"TIPO_CERTIFICADO", TEnumVar::tvIndexCombo},
      {"NFE_AMBIENTE", TEnumVar::tvIndexCombo},
      {"NFE_SERIE", TEnumVar::tvString},
      {"NFE_MODELO", TEnumVar::tvString},
      {"MODULOPKCS11", TEnumVar::tvString},
  };
  _lista.push_back(std::make_unique<app::TMyLiveBind>("ID", "cxTextID", TEnumVar::tvString));
  for (const auto& [coluna, tipo] : bindings)
    _lista.push_back(std::make_unique<app::TMyLiveBind>(coluna, coluna, tipo));

  connect(cbTipoCertificado_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int posicao) { tipoCertificadoMudou(posicao); });
  // The list starts at -1 and has sent no signal yet, so the enabled state of the fields is set
  // here once, as for an A1.
  tipoCertificadoMudou(0);
  // One settings row: the fiscal issue reads row 1 only.
  if (registrosEncontrados() > 0)
    if (auto* inserir = findChild<QPushButton*>("btnInserir")) inserir->setEnabled(false);
}

TviewConfigNFE::~TviewConfigNFE() = default;

// The button is named after its column, as in "btPATHARQLOGS". The widgets belong to the page, but
// the layout returned has no parent until the caller adds it to the form.
QHBoxLayout* TviewConfigNFE::campoPasta(QWidget* pagina, const char* coluna, bool inicioTalvora) {
  auto* campo = campoTexto(pagina, coluna);
  auto* botao = new QToolButton(pagina);
  botao->setObjectName(QString("bt") + coluna);
  botao->setText("...");
  connect(botao, &QToolButton::clicked, this, [this, campo, inicioTalvora] {
    // Read when the button is clicked, so the dialog starts from what the field holds then and not
    // from what it held when the page was built.
    const QString inicio = inicioTalvora ? QString::fromStdString(talvoraPath("").string()) : campo->text();
    const QString escolhida = seletorAtual().pasta(this, inicio);
    if (!escolhida.isEmpty()) campo->setText(escolhida);
  });
  auto* linha = new QHBoxLayout;
  linha->addWidget(campo, 1);
  linha->addWidget(botao);
  return linha;
}

// The chain may be a single file or a folder, and one dialog cannot pick both, so two buttons
// write to the same field. The field is found again by the name PATHARQCA when a row is loaded or
// saved.
void TviewConfigNFE::campoCadeiaCA(QFormLayout* pagina, QWidget* pai) {
  auto* campo = campoTexto(pai, "PATHARQCA");
  campo->setToolTip(QString::fromUtf8(
      "Arquivo (.pem, .crt) ou pasta com a cadeia de certificados dos servidores da SEFAZ (ICP-Brasil), "
      "usada na verificação da conexão segura além das autoridades do sistema."));
  auto* arquivo = new QToolButton(pai);
  arquivo->setObjectName("btPATHARQCA");
  arquivo->setText("Arquivo...");
  connect(arquivo, &QToolButton::clicked, this, [this, campo] {
    const QString escolhido = seletorAtual().arquivoCA(this, campo->text());
    if (!escolhido.isEmpty()) campo->setText(escolhido);
  });
  auto* pasta = new QToolButton(pai);
  pasta->setObjectName("btPATHARQCAPasta");
  pasta->setText("Pasta...");
  connect(pasta, &QToolButton::clicked, this, [this, campo] {
    const QString escolhida = seletorAtual().pasta(this, campo->text());
    if (!escolhida.isEmpty()) campo->setText(escolhida);
  });
  auto* linha = new QHBoxLayout;
  linha->addWidget(campo, 1);
  linha->addWidget(arquivo);
  linha->addWidget(pasta);
  pagina->addRow(QString::fromUtf8(kCampoCadeiaCA), linha);
}

// Position 0, and -1 for no choice, count as A1: the file is open to editing and the serial number
// and module are closed. Position 1 reverses this. The password is left alone because both kinds
// use it.
void TviewConfigNFE::tipoCertificadoMudou(int posicao) {
  const bool a1 = posicao <= 0;
  edCertificado_->setEnabled(a1);
  if (auto* b = findChild<QToolButton*>("btCertificado")) b->setEnabled(a1);
  // The password opens the PFX file of an A1 and is the card's PIN for an A3.
  edSerie_->setEnabled(!a1);
  edModuloPKCS11_->setEnabled(!a1);
}

// Passes the module as it stands in the field, so a new one can be tried before it is saved.
void TviewConfigNFE::selecionarCertificado() {
  TControllerOrva orva;
  const std::string serie = orva.getSelecionarCertificado(this, edModuloPKCS11_->text().toStdString());
  edSerie_->setText(QString::fromStdString(serie));
  // setText clears the modified flag; setting it again makes the picked number count as typed by
  // the user.
  edSerie_->setModified(true);
}

void TviewConfigNFE::btInsertClick() {
  // The base class runs first, so the proposals below stand over whatever it puts in the fields.
  TviewTemplate::btInsertClick();
  // A new row proposes folders of the Talvora folder, made when first written
  // to; "Path Schemas" stays empty: the schemas the program carries.
  for (const Pasta& p : kPastas)
    if (auto* campo = findChild<QLineEdit*>(p.coluna)) campo->setText(QString::fromStdString(pastaProposta(p)));
  // These two paths are in neither the bindings nor the folder table, so without clearing them the
  // ones of the row shown before would pass into the new row.
  edCertificado_->clear();
  if (auto* ca = findChild<QLineEdit*>("PATHARQCA")) ca->clear();
}

void TviewConfigNFE::btEditClick() {
  TviewTemplate::btEditClick();
  // Row 1 is the one the fiscal issue reads, whatever row the grid shows.
  auto config = std::make_unique<TModelConfig_NFe>(1);
  // A model whose ID is not 1 means that there is no row 1; the row of the current entity is then
  // loaded by its own ID.
  if (config->ID != 1) config = std::make_unique<TModelConfig_NFe>(dynamic_cast<TModelConfig_NFe&>(entidade()).ID);
  // Handles the fields listed in `_lista`; the folders, the certificate file and the CA chain are
  // not among them and follow one by one.
  gerenciamentoFORM(this, *config, _lista, app::TInOut::recebe);
  for (const Pasta& p : kPastas)
    if (auto* campo = findChild<QLineEdit*>(p.coluna)) campo->setText(QString::fromStdString((*config).*p.membro));
  edCertificado_->setText(QString::fromStdString(config->CERTIFICADO));
  if (auto* ca = findChild<QLineEdit*>("PATHARQCA")) ca->setText(QString::fromStdString(config->PATHARQCA));
  // Called directly because the list sends no signal when the loaded row has the same type as the
  // one shown before.
  tipoCertificadoMudou(cbTipoCertificado_->currentIndex());
  // Comes last, since `config` is null after the move. From here the view owns the row, and
  // btSalvarClick writes into this same object.
  _factoryClasse = std::move(config);
}

void TviewConfigNFE::btSalvarClick() {
  // The cast gives null both when no row is held and when it is of another type; stopping there
  // keeps the lines below from writing through a null pointer.
  auto* config = dynamic_cast<TModelConfig_NFe*>(_factoryClasse.get());
  if (!config) Abort();
  for (const Pasta& p : kPastas)
    if (auto* campo = findChild<QLineEdit*>(p.coluna)) (*config).*p.membro = campo->text().toStdString();
  config->CERTIFICADO = edCertificado_->text().toStdString();
  // Only this path is trimmed; the others are saved exactly as typed.
  if (auto* ca = findChild<QLineEdit*>("PATHARQCA")) config->PATHARQCA = ca->text().trimmed().toStdString();
  // The base class saves last, after the fields outside the bindings have reached the object.
  TviewTemplate::btSalvarClick();
}

}  // namespace talvora::fiscal
