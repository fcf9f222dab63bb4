/*
 * Runs the retail till: codes are typed or scanned, become lines of the current sale, and the sale
 * is then paid, cancelled or left stored. Key presses pass through eventFilter to teclaVenda,
 * which acts by page: the sale or the product search. venda_ is null while the till is free, and
 * linhas_ mirrors its items for the grid; atualizar redraws both and must follow a change to
 * either. A product chosen in the search returns to the code field and is sold from there by
 * venderCodigo. Leaving goes through done, which decides whether an open sale may stay behind.
 */
#include "sales/views/view_caixa_varejo.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string>

#include "persistence/query.h"
#include "platform/codepage.h"
#include "platform/number_format.h"
#include "registry/controller_brivel.h"
#include "registry/model_produto.h"
#include "sales/consultas_estoque.h"
#include "sales/controller_vendas.h"
#include "sales/dinheiro.h"
#include "sales/model_controle_caixa.h"
#include "sales/model_venda.h"
#include "sales/views/acao_tela.h"
#include "sales/views/view_controle_caixa.h"
#include "sales/views/view_lista_vendas.h"
#include "sales/views/view_pagamento_pdv.h"
#include "ui/aberturas.h"
#include "ui/avisos_telas.h"
#include "ui/modelo_grade.h"
#include "ui/view_template.h"

namespace talvora::sales {

namespace {

// These indexes follow the order in which montar adds the pages to the stack. The search is 2
// because an empty page holds index 1, so adding or removing a page there means changing them.
constexpr int kPaginaVenda = 0;
constexpr int kPaginaPesquisa = 2;

// Windows-1252 codes of the typed characters that the sale page ignores,
// beside the ASCII punctuation.
constexpr std::array<int, 19> kIgnorados{131, 163, 168, 170, 174, 180, 181, 186, 188, 189,
                                         191, 198, 216, 221, 223, 230, 248, 253, 254};

// The character's code in Windows-1252; -1 for text of more than one
// character or one that code page cannot hold.
int codigoWindows1252(const QString& texto) {
  // Keys such as the arrows carry no text, so they give -1 and match none of the character tests
  // in teclaVenda.
  if (texto.isEmpty()) return -1;
  const std::string utf8 = texto.toStdString();
  const std::string bytes = utf8ToCodePage(utf8, CodePage::Cp1252);
  // A lone "?" is taken as the conversion's substitute for a character it could not hold, unless
  // the user really typed "?".
  if (bytes.size() != 1 || (bytes == "?" && utf8 != "?")) return -1;
  return static_cast<unsigned char>(bytes[0]);
}

// Plain ASCII letters only; an accented letter does not count and so does not open the product
// search.
bool letra(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool ignorado(int c) {
  // Digits, the asterisk, the comma and the backslash stay usable, while other ASCII punctuation
  // is dropped: "-" (45) is ignored and "," (44) goes on. The space (32) lies outside this range.
  if (c >= 33 && c <= 126) return !letra(c) && !(c >= '0' && c <= '9') && c != '*' && c != ',' && c != '\\';
  return std::find(kIgnorados.begin(), kIgnorados.end(), c) != kIgnorados.end();
}

QString textoVarejo(double v, const char* formato) { return QString::fromStdString(FormatFloat(formato, v)); }

// Reads a number back from the label that displays it, so the text must be one StrToFloat accepts:
// no currency sign and no thousands separator.
double numeroRotulo(const QLabel* l) { return StrToFloat(l->text().toStdString()); }

QLabel* rotuloVarejo(const QString& t, const char* nome, int pontos, QWidget* pai, bool negrito = true) {
  auto* l = new QLabel(t, pai);
  l->setObjectName(nome);
  QFont f = l->font();
  f.setPointSize(pontos);
  f.setBold(negrito);
  l->setFont(f);
  return l;
}

}  // namespace

TviewCaixaVarejo::TviewCaixaVarejo(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("viewCaixaVarejo");
  setWindowTitle("Venda Varejo");
  resize(1024, 768);
  montar();
  auto& brivel = app::TControllerBrivel::GetInstance();
  // The scale label mask must be set before the first code is sold, as venderCodigo reads the
  // prefix and splits the label by it.
  balanca_.setCodificacao(mascaraEtiquetaBalanca(brivel.getQuantidadeDigitoBalanca()));
  if (brivel.isCaixa()) lblCaixa_->setText(QString::fromStdString(brivel.getNomeCaixa()));
  atualizar();
  mostrarVenda();
  // findChildren does not include the dialog itself, hence the separate call after the loop. Both
  // must come after montar, since a widget created later would not have its keys filtered.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);
  executarAcao([this] { retomarVendaAberta(); });
}

void TviewCaixaVarejo::retomarVendaAberta() {
  const int caixa = app::TControllerBrivel::GetInstance().getNumeroCaixa();
  // A sale bound to the NFC-e that left with it comes back at once, as it
  // went: the cashier sees it before typing the next item.
  enum class Retomada { Correcao, Presa, CaixaFechado } porque = Retomada::Correcao;
  // Three searches run in order and stop at the first sale found. The reason is set before its
  // search, so it matches the sale in hand when the message is chosen below.
  auto venda = TModelVenda::vendaAguardandoCorrecao(caixa);
  if (!venda) {
    porque = Retomada::Presa;
    venda = TModelVenda::vendaPresaADocumento(caixa);
  }
  if (!venda) {
    porque = Retomada::CaixaFechado;
    venda = TModelVenda::vendaDeixadaParaOCaixa(caixa);
  }
  if (!venda) return;
  venda_ = std::move(venda);
  linhas_.clear();
  // The grid lines are not stored apart from the sale, so they are rebuilt from its items with the
  // same line value rule that venderLinha uses.
  for (const TItemVendaVarejo& i : venda_->LISTA_PRODUTOS)
    linhas_.push_back({i.ITE_PROD_FK, QString::fromStdString(i.ITE_PROD_NOME), i.ITE_VEN_QTD, i.ITE_VEN_PRECO,
                       valorDaLinha(i.ITE_VEN_QTD, i.ITE_VEN_PRECO)});
  // Totalled before atualizar, which shows the sale's total as it finds it.
  venda_->totalizarVenda();
  atualizar();
  const std::string texto = porque == Retomada::Presa          ? textoVendaPresaRetomada(*venda_)
                            : porque == Retomada::CaixaFechado ? textoVendaRetomadaComOCaixa(*venda_)
                                                               : textoVendaRetomada(*venda_);
  app::avisar(this, QString::fromStdString(texto));
}

TviewCaixaVarejo::~TviewCaixaVarejo() = default;

int TviewCaixaVarejo::pagina() const { return paginas_->currentIndex(); }

void TviewCaixaVarejo::montar() {
  auto* tudo = new QVBoxLayout(this);
  tudo->setContentsMargins(0, 0, 0, 0);
  tudo->setSpacing(0);
  auto* barra = new QWidget(this);
  barra->setObjectName("pnlTitulo");
  barra->setStyleSheet(
      "#pnlTitulo { background: #1f3b57; } #pnlTitulo QLabel { color: white; }"
      " #pnlTitulo QPushButton { color: white; background: transparent; border: none; font-weight: bold; }");
  auto* linha = new QHBoxLayout(barra);
  lblCaixa_ = rotuloVarejo("CAIXA 000", "lblCaixa", 14, barra);
  linha->addWidget(lblCaixa_);
  linha->addStretch();
  lblStatus_ = rotuloVarejo("CAIXA LIVRE", "lblStatus", 16, barra);
  linha->addWidget(lblStatus_);
  linha->addStretch();
  auto* fechar = new QPushButton("X", barra);
  fechar->setObjectName("btnSair");
  // Without focus the button cannot take the keyboard away from the code field, and without
  // auto-default Enter does not press it while a code is being sold.
  fechar->setFocusPolicy(Qt::NoFocus);
  fechar->setAutoDefault(false);
  fechar->setFixedSize(36, 30);
  // Closing a visible dialog ends in done, so this button passes through the same checks on an
  // open sale as any other way out.
  connect(fechar, &QPushButton::clicked, this, &QDialog::close);
  linha->addWidget(fechar);
  tudo->addWidget(barra);

  paginas_ = new QStackedWidget(this);
  paginas_->setObjectName("pgVendas");
  paginas_->addWidget(montarVenda());
  paginas_->addWidget(new QWidget(paginas_));  // not used
  paginas_->addWidget(montarPesquisa());
  tudo->addWidget(paginas_, 1);
  auto* rodape = rotuloVarejo(
      "F1 Gaveta   F5 Pagar   F6 Cancelar   F7 Produtos   F9 Reforço   F10 Sangria   F11 Fechamento   "
      "F12 Reimpressão",
      "lblAtalhos", 10, this, false);
  rodape->setContentsMargins(10, 4, 10, 4);
  tudo->addWidget(rodape);
}

QWidget* TviewCaixaVarejo::montarVenda() {
  auto* pagina = new QWidget(paginas_);
  pagina->setObjectName("tsVendas");
  auto* corpo = new QHBoxLayout(pagina);
  auto* esquerda = new QVBoxLayout;
  lblNomeProduto_ = rotuloVarejo("", "lblNomeProduto", 20, pagina);
  lblNomeProduto_->setStyleSheet("background: #fff8dc; padding: 6px;");
  lblNomeProduto_->setMinimumHeight(48);
  esquerda->addWidget(lblNomeProduto_);
  gradeItens_ = new QTableWidget(0, 5, pagina);
  gradeItens_->setObjectName("gridItens");
  gradeItens_->setHorizontalHeaderLabels({"Código", "Nome", "Qtd", "Unitário", "Total"});
  gradeItens_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  gradeItens_->verticalHeader()->hide();
  gradeItens_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gradeItens_->setSelectionBehavior(QAbstractItemView::SelectRows);
  gradeItens_->setSelectionMode(QAbstractItemView::SingleSelection);
  esquerda->addWidget(gradeItens_, 1);
  auto* dica = rotuloVarejo("Selecione o item e pressione DELETE para removê-lo", "lblDica", 9, pagina, false);
  esquerda->addWidget(dica);
  corpo->addLayout(esquerda, 3);

  auto* direita = new QGridLayout;
  int n = 0;
  // Adds a caption and, on the next row, its value label, and stores that label in the member
  // passed by reference. Each call uses two rows: the code field ends on row 1, so the quantity
  // has its caption on row 2 and its value on row 3.
  auto campo = [&](const char* titulo, QLabel*& alvo, const char* nome, const char* inicial, int pontos) {
    direita->addWidget(rotuloVarejo(QString::fromUtf8(titulo), "", 10, pagina, false), n++, 0, 1, 2);
    alvo = rotuloVarejo(inicial, nome, pontos, pagina);
    alvo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    direita->addWidget(alvo, n++, 0, 1, 2);
  };
  direita->addWidget(rotuloVarejo("CÓDIGO / BARRAS", "", 10, pagina, false), n++, 0, 1, 2);
  edCodigo_ = new QLineEdit(pagina);
  edCodigo_->setObjectName("edCodigo");
  // Room for a 13-digit scale label and one more character.
  edCodigo_->setMaxLength(14);
  edCodigo_->setPlaceholderText("CÓDIGO / BARRAS");
  QFont fc = edCodigo_->font();
  fc.setPointSize(20);
  edCodigo_->setFont(fc);
  direita->addWidget(edCodigo_, n++, 0, 1, 2);
  campo("Quantidade", lblQuantidade_, "lblQuantidade", "1", 18);
  campo("Preço Unitário", lblPrecoUnitario_, "lblPrecoUnitario", "0,00", 18);
  campo("Total do Item", lblTotalItem_, "lblTotalItem", "0,00", 18);
  campo("Última quantidade", lblUltimaQtd_, "lblUltimaQtd", "0", 12);
  lblVolume_ = rotuloVarejo("000", "lblVolume", 12, pagina);
  auto* volume = new QHBoxLayout;
  volume->addWidget(rotuloVarejo("Volume : ", "", 12, pagina));
  volume->addWidget(lblVolume_);
  volume->addStretch();
  direita->addLayout(volume, n++, 0, 1, 2);
  imgEstoqueMinimo_ = rotuloVarejo("ESTOQUE MÍNIMO", "imgEstoqueMinimo", 12, pagina);
  imgEstoqueMinimo_->setStyleSheet("color: white; background: #d9822b; padding: 4px;");
  imgEstoqueMinimo_->setAlignment(Qt::AlignCenter);
  imgEstoqueMinimo_->hide();
  direita->addWidget(imgEstoqueMinimo_, n++, 0, 1, 2);
  // An empty row takes the spare height, which keeps the total to pay at the bottom of the column.
  direita->setRowStretch(n++, 1);
  direita->addWidget(rotuloVarejo("TOTAL A PAGAR", "", 14, pagina), n++, 0, 1, 2);
  lblTotalPagar_ = rotuloVarejo("0,00", "lblTotalPagar", 30, pagina);
  lblTotalPagar_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblTotalPagar_->setStyleSheet("color: #0a5c2b;");
  direita->addWidget(lblTotalPagar_, n++, 0, 1, 2);
  corpo->addLayout(direita, 2);
  return pagina;
}

QWidget* TviewCaixaVarejo::montarPesquisa() {
  auto* pagina = new QWidget(paginas_);
  pagina->setObjectName("tsConsulta");
  auto* col = new QVBoxLayout(pagina);
  col->addWidget(rotuloVarejo("Consulta de Produtos", "lblConsulta", 16, pagina));
  edPesquisa_ = new QLineEdit(pagina);
  edPesquisa_->setObjectName("edPesquisa");
  edPesquisa_->setPlaceholderText("Descrição | Código de Barras");
  col->addWidget(edPesquisa_);
  // Emptying the field restores the full list at once; any other text waits for Enter, so the
  // database is not searched at each letter.
  connect(edPesquisa_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t.isEmpty()) executarAcao([this] { pesquisar(); });
  });
  gradePesquisa_ = new QTableView(pagina);
  gradePesquisa_->setObjectName("gridPesquisa");
  gradePesquisa_->setSelectionBehavior(QAbstractItemView::SelectRows);
  gradePesquisa_->setSelectionMode(QAbstractItemView::SingleSelection);
  gradePesquisa_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gradePesquisa_->verticalHeader()->hide();
  gradePesquisa_->horizontalHeader()->setStretchLastSection(true);
  pesquisa_ = std::make_unique<app::TModeloGrade>();
  // The view does not take ownership of its model, so pesquisa_ keeps it alive.
  gradePesquisa_->setModel(pesquisa_.get());
  connect(gradePesquisa_, &QTableView::doubleClicked, this, [this] { executarAcao([this] { escolherPesquisa(); }); });
  col->addWidget(gradePesquisa_, 1);
  return pagina;
}

bool TviewCaixaVarejo::eventFilter(QObject* alvo, QEvent* evento) {
  if (evento->type() != QEvent::KeyPress) return QDialog::eventFilter(alvo, evento);
  // Keys come to the focused control (or to the form when none has the
  // focus); one a control did not use goes on to its parents, already seen.
  QWidget* foco = QApplication::focusWidget();
  // One key press may travel from the focused control up through its parents, which carry this
  // filter too. Acting only at the starting point keeps a single F5 or Delete from running twice.
  const bool origem = alvo == foco || (alvo == this && (!foco || !isAncestorOf(foco)));
  if (!origem) return QDialog::eventFilter(alvo, evento);
  bool usada = false;
  executarAcao([&] { usada = teclaVenda(alvo, static_cast<QKeyEvent*>(evento)); });
  // A key that was used stops here; otherwise the control receives it as usual, which is how
  // digits typed in the code field get there.
  return usada || QDialog::eventFilter(alvo, evento);
}

bool TviewCaixaVarejo::teclaVenda(QObject* alvo, QKeyEvent* tecla) {
  const int k = tecla->key();
  // Esc returns to the sale page from any page. As it is consumed here, it does not reach the
  // dialog, where it would close the till.
  if (k == Qt::Key_Escape) {
    mostrarVenda();
    return true;
  }
  if (pagina() == kPaginaPesquisa) {
    if (alvo == edPesquisa_) {
      if (k == Qt::Key_Down) {
        gradePesquisa_->setFocus();
        return true;
      }
      if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        pesquisar();
        return true;
      }
    }
    // A key that carries text chooses the selected product, as Enter does. The arrows have no
    // text, so they fall through and move the selection.
    if (alvo == gradePesquisa_ && (!tecla->text().isEmpty() || k == Qt::Key_Return || k == Qt::Key_Enter)) {
      escolherPesquisa();
      return true;
    }
    // Remaining keys go to the focused control, so the sale's function keys do nothing while the
    // search is shown.
    return false;
  }
  if (pagina() != kPaginaVenda) return false;
  switch (k) {
    case Qt::Key_F1: abrirGavetaCaixa(); return true;
    case Qt::Key_F5: pagar(); return true;
    case Qt::Key_F6: cancelar(); return true;
    case Qt::Key_F7: abrirPesquisa(QString()); return true;
    case Qt::Key_F9:
      // Permission is asked for before the check for an open sale. The cash movement screen opens
      // only with no sale in progress, but the key counts as used either way.
      if (autorizado("REFORCO_CAIXA") && !venda_) {
        TviewControleCaixa tela(this, TOperacao::Reforco);
        tela.exec();
      }
      return true;
    case Qt::Key_F10:
      if (autorizado("SANGRIA_CAIXA") && !venda_) {
        TviewControleCaixa tela(this, TOperacao::Sangria);
        tela.exec();
      }
      return true;
    case Qt::Key_F11: fechamentoCaixa(); return true;
    case Qt::Key_F12:
      if (!venda_) {
        TViewListaVendas tela(this, TOpcao::REIMPRESSAO);
        tela.exec();
      }
      return true;
    case Qt::Key_Delete:
      if (!linhas_.empty() && !vendaRecusaMudanca()) {
        // currentRow is -1 when nothing is selected, and the first line is then taken. After a
        // sale atualizar selects the last line, so Delete normally offers the item just entered.
        const int linha = std::max(0, gradeItens_->currentRow());
        if (app::confirmar(this, "Deseja cancelar o item :" + linhas_.at(linha).Nome)) removerLinha(linha);
      }
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: venderCodigo(); return true;
    default: break;
  }
  // From here on the typed character decides, not the key code. The order matters: letters open
  // the search, ignored characters are swallowed, the asterisk sets the quantity, and what is left
  // may go to the code field.
  const int c = codigoWindows1252(tecla->text());
  if (c == 127 && alvo == gradeItens_) {
    if (!linhas_.empty() && !vendaRecusaMudanca()) removerLinha(std::max(0, gradeItens_->currentRow()));
    return true;
  }
  if (letra(c)) {
    abrirPesquisa(tecla->text());
    return true;
  }
  if (ignorado(c)) return true;
  if (c == '*') {
    quantidade();
    return true;
  }
  // What reaches the code field is typed there, wherever the focus is.
  if (!tecla->text().isEmpty() && alvo != edCodigo_ && c >= 32) {
    edCodigo_->setFocus();
    edCodigo_->insert(tecla->text());
    return true;
  }
  return false;
}

void TviewCaixaVarejo::mostrarVenda() {
  paginas_->setCurrentIndex(kPaginaVenda);
  edCodigo_->setFocus();
}

// The typed number becomes the quantity of the next item and the field is freed for its code: "3",
// "*", then a code and Enter sells three. An empty field leaves the quantity as it was.
void TviewCaixaVarejo::quantidade() {
  if (edCodigo_->text().isEmpty()) return;
  lblQuantidade_->setText(edCodigo_->text());
  edCodigo_->clear();
}

void TviewCaixaVarejo::venderCodigo() {
  const QString codigo = edCodigo_->text();
  bool inteiro = false;
  // An empty field or a text with anything but a whole number is not a code, and Enter then does
  // nothing.
  codigo.toLongLong(&inteiro);
  if (!inteiro) return;
  // Checked before the product search, so a sale that can no longer change opens no query and
  // loses no line; the warning has already been given.
  if (vendaRecusaMudanca()) {
    edCodigo_->clear();
    return;
  }
  const bool etiqueta = codigo.size() == 13 && codigo.startsWith(QString::fromStdString(balanca_.Prefixo()));
  std::string busca = codigo.toStdString();
  if (etiqueta) {
    balanca_.Desmembrar(codigo.trimmed().toStdString());
    // Going through a number drops the leading zeros of the label's product code, so "00123" is
    // searched as "123".
    busca = std::to_string(std::stoll(balanca_.Codigo()));
  }
  const auto produtos = pesquisarProdutos(1, busca).qryReturn;
  if (produtos->isEmpty()) {
    app::avisar(this, "Nenhum produto encontrado!");
    edCodigo_->clear();
    return;
  }
  produtos->first();
  const int id = produtos->fieldByName("PROD_ID").asInteger();
  const double preco = produtos->fieldByName("PROD_PRECO").asFloat();
  // The sale is opened by the first product found, so an unknown code on a free till opens none.
  if (!venda_) {
    venda_ = TModelVenda::abrirVenda(TTipoVenda::VAREJO, app::TControllerBrivel::GetInstance().getNumeroCaixa());
    linhas_.clear();
  }
  // A weighed product without a price would weigh infinitely much.
  if (etiqueta && preco > 0) lblQuantidade_->setText(QString::fromStdString(FloatToStr(balanca_.Total() / preco)));
  lblNomeProduto_->setText(QString::fromStdString(produtos->fieldByName("PROD_NOME").asString()));
  // Written without a thousands separator because the price is read back from this label, both
  // just below and in venderLinha. The price sold is therefore the one shown, with two decimals.
  lblPrecoUnitario_->setText(textoVarejo(preco, "0.00"));
  // The line is worth what the sale makes of it (a tie goes to the even cent),
  // so the lines shown add up to the total charged.
  lblTotalItem_->setText(
      textoVarejo(valorDaLinha(numeroRotulo(lblQuantidade_), numeroRotulo(lblPrecoUnitario_)), "0.00"));
  // The search summed the product's movements as it ran: that is its stock now.
  if (!venderLinha(id, produtos->fieldByName("PROD_QTD_MIN").asFloat(), produtos->fieldByName("PROD_QTD").asInteger()))
    return;
  lblUltimaQtd_->setText(lblQuantidade_->text() + " x ");
  edCodigo_->clear();
  // A quantity holds for one item; the next code sells a single unit unless another is set.
  lblQuantidade_->setText("1");
}

// Sells what the labels show: name, quantity and unit price must be set before the call, and
// venda_ must exist. Returns false when the sale refuses the item, with the grid line withdrawn.
bool TviewCaixaVarejo::venderLinha(int produto, double estoqueMinimo, int estoque) {
  imgEstoqueMinimo_->hide();
  // The banner only informs and does not stop the sale. With a minimum of 5, a stock of 4 shows it
  // and a stock of 5 does not; a minimum of zero turns it off.
  if (estoqueMinimo > 0 && estoque < estoqueMinimo) imgEstoqueMinimo_->show();
  const double qtd = numeroRotulo(lblQuantidade_);
  const double unitario = numeroRotulo(lblPrecoUnitario_);
  linhas_.push_back({produto, lblNomeProduto_->text(), qtd, unitario, valorDaLinha(qtd, unitario)});
  const Linha& l = linhas_.back();
  if (!venda_->venderItemVarejo(l.Codigo, l.Nome.toStdString(), l.Qtd, l.Unitario)) {
    // The line was added before the sale was asked, so a refusal takes it back and keeps the grid
    // equal to the sale.
    linhas_.pop_back();
    atualizar();
    return false;
  }
  atualizar();
  return true;
}

// True means the change must not go on and the user has already been told why, so callers just
// stop. With no sale there is nothing to refuse.
bool TviewCaixaVarejo::vendaRecusaMudanca() {
  if (!venda_) return false;
  const std::string recusa = venda_->recusaPorNFCeEnviada();
  if (recusa.empty()) return false;
  app::avisar(this, QString::fromStdString(recusa));
  return true;
}

void TviewCaixaVarejo::removerLinha(int linha) {
  if (linha < 0 || linha >= static_cast<int>(linhas_.size())) return;
  // The grid line goes only once the sale has cancelled the item; if it refuses, both keep it.
  if (venda_->cancelarItemVarejo(linhas_[linha].Codigo)) linhas_.erase(linhas_.begin() + linha);
  atualizar();
}

void TviewCaixaVarejo::atualizar() {
  if (venda_) {
    lblTotalPagar_->setText(textoVarejo(venda_->VEN_TOTAL, "R$ #,##0.00"));
    lblStatus_->setText("CAIXA EM VENDA");
    lblVolume_->setText(textoVarejo(venda_->getQTDItensVarejo(), "###000"));
  } else {
    // Without a sale there can be no lines, so they are dropped here, and callers need only reset
    // venda_ and call atualizar.
    linhas_.clear();
    lblTotalPagar_->setText("0,00");
    lblNomeProduto_->clear();
    lblTotalItem_->setText("0,00");
    lblUltimaQtd_->setText("0");
    lblStatus_->setText("CAIXA LIVRE");
    lblVolume_->setText("000");
    lblPrecoUnitario_->setText("0,00");
  }
  gradeItens_->setRowCount(static_cast<int>(linhas_.size()));
  for (int i = 0; i < static_cast<int>(linhas_.size()); ++i) {
    const Linha& l = linhas_[i];
    const QString celulas[] = {QString::number(l.Codigo), l.Nome, QString::fromStdString(FloatToStr(l.Qtd)),
                               textoVarejo(l.Unitario, "#,##0.00"), textoVarejo(l.Total, "#,##0.00")};
    for (int c = 0; c < 5; ++c) {
      // The table owns the items it is given and deletes the ones they replace, so making new ones
      // on each refresh leaks nothing.
      auto* item = new QTableWidgetItem(celulas[c]);
      if (c != 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      gradeItens_->setItem(i, c, item);
    }
  }
  // The newest line becomes the current one, which also scrolls a long sale down to it.
  if (!linhas_.empty()) gradeItens_->setCurrentCell(static_cast<int>(linhas_.size()) - 1, 0);
}

void TviewCaixaVarejo::pagar() {
  imgEstoqueMinimo_->hide();
  if (!venda_) return;
  if (venda_->VEN_TOTAL <= 0) {
    app::avisar(this, "Valor do subtotal está zerado!");
    return;
  }
  // The payment screen opens only if the sale accepts this step. It works on the same sale, so the
  // status read afterwards tells how it ended.
  if (venda_->preFinalizaVenda(app::TControllerBrivel::GetInstance().getNumeroCaixa())) {
    TviewPagamentoPDV tela(this, *venda_);
    tela.exec();
  }
  // A finished sale frees the till. Any other status keeps it on screen, so a payment that was
  // left can be resumed or more items added.
  if (venda_->VEN_STATUS == "F") venda_.reset();
  atualizar();
}

void TviewCaixaVarejo::cancelar() {
  if (!autorizado("CANCELAR_VENDA")) return;
  imgEstoqueMinimo_->hide();
  // With no sale in progress, the same key leads to the list for cancelling an earlier sale.
  if (!venda_) {
    TViewListaVendas tela(this, TOpcao::CANCELAMENTO);
    tela.exec();
    return;
  }
  if (!app::confirmar(this, "Deseja cancelar a venda?")) return;
  venda_->preFinalizaVenda(app::TControllerBrivel::GetInstance().getNumeroCaixa());
  venda_->cancelarVenda(this);
  // What the payment screen took for the sale counts in no closing once it
  // is cancelled (what a closed session counted, in the open one's as handed
  // back): the cashier hands it back. A refused NFC-e's number voided at the
  // authority instead of a cancellation is said first.
  if (venda_->VEN_STATUS == "C") {
    std::string texto;
    if (venda_->VEN_NFCE_STATUS == 102 || venda_->VEN_NFCE_STATUS == 563) texto = venda_->textoDaResposta();
    // An answer already in the text is kept, with the refund notice on a new line, so the cashier
    // gets one message instead of two.
    if (const auto pagamentos = venda_->pagamentosSemTroco(); !pagamentos.empty())
      texto += (texto.empty() ? "" : "\n") + textoDevolucao(pagamentos, venda_->VEN_ID, venda_->FCaixaDaDevolucao);
    if (!texto.empty()) app::avisar(this, QString::fromStdString(texto));
  }
  venda_.reset();
  atualizar();
}

void TviewCaixaVarejo::fechamentoCaixa() {
  if (!venda_) {
    TviewControleCaixa tela(this, TOperacao::Fechamento);
    tela.exec();
  }
  TModelControleCaixa sessao;
  // The session is looked up again after the closing screen, since that screen may have been left
  // without closing it. With no open session the till itself closes, and done still has its say on
  // an open sale.
  if (!sessao.isCaixaAberto()) close();
}

void TviewCaixaVarejo::abrirPesquisa(const QString& inicio) {
  auto r = pesquisarProdutos(0, "");
  if (r.qryReturn->isEmpty()) {
    app::avisar(this, "Nenhum produto encontrado!");
    return;
  }
  // Setting an empty text over an old search would fire textChanged and run pesquisar, repeating
  // the query just made.
  const QSignalBlocker semPesquisa(edPesquisa_);
  edPesquisa_->setText(inicio);
  edPesquisa_->setCursorPosition(inicio.size());
  paginas_->setCurrentIndex(kPaginaPesquisa);
  edPesquisa_->setFocus();
  persistence::TQuery& q = *r.qryReturn;
  // Fields start hidden and just the listed ones are shown, so a column new to the query does not
  // appear by itself. A listed field the query lacks is skipped.
  for (int i = 0; i < q.fieldCount(); ++i) q.field(i).setVisible(false);
  const std::pair<const char*, const char*> colunas[] = {{"PROD_ID", "Código"},
                                                         {"PROD_BARRAS", "Código de Barras"},
                                                         {"PROD_NOME", "Descrição do Produto "},
                                                         {"PROD_PRECO", "Preço"},
                                                         {"PROD_QTD", "Estoque"}};
  for (const auto& [nome, rotuloColuna] : colunas)
    if (auto* f = q.findField(nome)) {
      f->setVisible(true);
      f->setDisplayLabel(rotuloColuna);
    }
  pesquisa_->setQuery(r.qryReturn);
  // The description takes the room the other columns leave.
  gradePesquisa_->horizontalHeader()->setStretchLastSection(false);
  gradePesquisa_->resizeColumnsToContents();
  gradePesquisa_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  gradePesquisa_->selectRow(0);
}

void TviewCaixaVarejo::pesquisar() {
  const std::string busca = edPesquisa_->text().toStdString();
  // Takes the full list for an empty text and the search by text otherwise. Unlike abrirPesquisa,
  // it stays on the page when nothing is found, so the text can be corrected.
  auto r = busca.empty() ? pesquisarProdutos(0, "") : pesquisarProdutos(2, busca);
  // The grid keeps the columns it shows.
  if (const auto& antes = pesquisa_->query())
    for (int i = 0; i < r.qryReturn->fieldCount(); ++i) {
      auto& f = r.qryReturn->field(i);
      if (const auto* a = antes->findField(f.fieldName())) {
        f.setVisible(a->visible());
        f.setDisplayLabel(a->displayLabel());
      }
    }
  pesquisa_->setQuery(r.qryReturn);
  if (r.qryReturn->recordCount() > 0) gradePesquisa_->selectRow(0);
}

void TviewCaixaVarejo::escolherPesquisa() {
  persistence::TQuery* q = pesquisa_->query().get();
  if (!q || q->isEmpty()) return;
  const QModelIndex atual = gradePesquisa_->currentIndex();
  // The grid's selection and the query's cursor are separate, so the cursor is moved to the
  // selected row before its id is read; with no selection the first row is used.
  q->moveTo(atual.isValid() ? atual.row() : 0);
  // Nothing is sold yet: the id waits in the code field for Enter, and a quantity set before the
  // search still applies.
  edCodigo_->setText(QString::number(q->fieldByName("PROD_ID").asInteger()));
  mostrarVenda();
}

// True when the session user holds the permission, or when someone who holds it logs in now.
// Callers must ask before acting, as the call may open the login screen.
bool TviewCaixaVarejo::autorizado(const char* chave) {
  if (app::TControllerBrivel::usuarioPodeAcessar(app::codigoPermissao(chave))) return true;
  auto& brivel = app::TControllerBrivel::GetInstance();
  const auto anterior = brivel.getUsuario();
  app::abrirTela("abrirLogin", this);
  const auto novo = brivel.getUsuario();
  // A login that failed or was left leaves the session user as it was.
  if (!novo || novo == anterior) {
    app::avisar(this, app::kAcessoNaoPermitido);
    return false;
  }
  if (app::TControllerBrivel::usuarioPodeAcessar(app::codigoPermissao(chave))) {
    // The second user's permission covers this one action; the cashier's session is put back
    // before it runs.
    brivel.setUsuario(anterior);
    return true;
  }
  app::avisar(this, app::kAcessoNaoPermitido);
  return false;
}

// The exits of the dialog meet here. Returning without calling the base keeps the till open, which
// is what a declined question does. With no sale in progress it closes at once.
void TviewCaixaVarejo::done(int r) {
  if (venda_) {
    // A sale whose refused NFC-e waits for a registry's correction stays
    // open, stored, while the registries are reached; it comes back here.
    if (venda_->nfceAguardandoCorrecao()) {
      if (!app::confirmar(this, QString::fromStdString(textoVendaDeixadaParaCorrecao(*venda_)))) return;
      // Reset lets go of the sale in memory without cancelling it, and the next opening of the
      // till finds it through retomarVendaAberta.
      venda_.reset();
      QDialog::done(r);
      return;
    }
    // So does a sale bound to the NFC-e that left with it: neither cancelled
    // nor finished until the authority's word settles it.
    if (venda_->VEN_STATUS == "A" && (venda_->nfceAguardandoResposta() || venda_->nfceAutorizada())) {
      if (!app::confirmar(this, QString::fromStdString(textoVendaPresaDeixada(*venda_)))) return;
      venda_.reset();
      QDialog::done(r);
      return;
    }
    // A session another station closed under the sale: the register is
    // opened outside this screen, and the customer's sale must not be lost
    // for it. It stays open, stored, and comes back here.
    if (!venda_->impedimentoDoCaixa().empty() && venda_->getQTDItensVarejo() > 0) {
      if (!app::confirmar(this, QString::fromStdString(textoVendaDeixadaParaOCaixa(*venda_)))) return;
      // Unlike the two cases above, the sale must first be marked as left for the next opening. If
      // that fails, the till stays open with the sale still in hand.
      if (!venda_->deixarParaAberturaDoCaixa()) {
        app::avisar(this, "A venda não pôde ser guardada: ela precisa ser cancelada ou finalizada!");
        return;
      }
      venda_.reset();
      QDialog::done(r);
      return;
    }
    // An ordinary open sale, even one without items, holds the till open until it is paid or
    // cancelled.
    app::avisar(this, "A venda precisa ser cancelada ou finalizada!");
    return;
  }
  QDialog::done(r);
}

}  // namespace talvora::sales
