/*
 * Drives gerenciamentoFORM in both directions between a small record and real Qt controls, with no
 * database. Two tables of cases pair an action with a check, and a parameterised test gives each
 * case a new page and record, runs the action, then the check. The cases for saving begin with a
 * complete record already shown on the page, since what the controls hold is what gets sent back.
 * The tests at the end cover refused texts, which must leave the record as it was, and the warning
 * on leaving an empty required box.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "persistence/tabela.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/show_message.h"
#include "ui/form_binding.h"

namespace talvora::app {
namespace {

using persistence::TCamposInfo;
using persistence::TClassTabela;
using persistence::TDate;
using persistence::TDescricao;

// Columns of several types, including a check kept as text, another kept as an integer, and a list
// position. The blank-record cases rely on these defaults.
struct Ficha : persistence::TTabela {
  int ID = 0;
  std::string NOME;
  std::string COMPLEMENTO;
  int QTD = 0;
  double PRECO = 0;
  TDate NASC;
  std::string MARCA_SN;
  int MARCA_INT = 0;
  int INDICE = 0;
  std::string CODIGO;

  static const TClassTabela& Classe() {
    // Built once, so the references to its columns that pending writes hold stay valid. The braces
    // give the caption that error messages quote and, for NOME, the size that becomes the box's
    // limit of 10. Required leads to the red border and NoInsert to a disabled box.
    static const TClassTabela c = TDescricao<Ficha>("FICHA")
                                      .chave("ID", &Ficha::ID)
                                      .coluna("NOME", &Ficha::NOME, persistence::Required, {"Nome", 10})
                                      .coluna("COMPLEMENTO", &Ficha::COMPLEMENTO)
                                      .coluna("QTD", &Ficha::QTD, {}, {"Quantidade"})
                                      .coluna("PRECO", &Ficha::PRECO, {}, {"Preço"})
                                      .coluna("NASC", &Ficha::NASC, {}, {"Nascimento"})
                                      .coluna("MARCA_SN", &Ficha::MARCA_SN)
                                      .coluna("MARCA_INT", &Ficha::MARCA_INT)
                                      .coluna("INDICE", &Ficha::INDICE)
                                      .coluna("CODIGO", &Ficha::CODIGO, persistence::NoInsert);
    return c;
  }
  // The binding code receives a plain TTabela and reaches the columns through this override.
  const TClassTabela& classe() const override { return Classe(); }
};

// A record page with one control per column, bound as the screens bind them.
struct Pagina {
  // Bindings find controls by object name, so the names set here must match those given to
  // TMyLiveBind below. The form is the parent of the controls and deletes them.
  Pagina() {
    for (const char* n : {"cxTextID", "edNome", "edCompl", "edQtd", "edPreco", "edData", "edCodigo"}) {
      auto* e = new QLineEdit(&form);
      e->setObjectName(n);
    }
    for (const char* n : {"ckSN", "ckInt"}) (new QCheckBox(&form))->setObjectName(n);
    auto* cb = new QComboBox(&form);
    cb->setObjectName("cbIndice");
    // No item data is given, so the binding stores the position: INDICE 2 stands for "c".
    cb->addItems({"a", "b", "c"});
    binds.push_back(std::make_unique<TMyLiveBind>("ID", "cxTextID", TEnumVar::tvString));
    binds.push_back(std::make_unique<TMyLiveBind>("NOME", "edNome", TEnumVar::tvString));
    binds.push_back(std::make_unique<TMyLiveBind>("COMPLEMENTO", "edCompl", TEnumVar::tvString));
    binds.push_back(std::make_unique<TMyLiveBind>("QTD", "edQtd", TEnumVar::tvString));
    binds.push_back(std::make_unique<TMyLiveBind>("PRECO", "edPreco", TEnumVar::tvFloat));
    binds.push_back(std::make_unique<TMyLiveBind>("NASC", "edData", TEnumVar::tvDate));
    binds.push_back(std::make_unique<TMyLiveBind>("CODIGO", "edCodigo", TEnumVar::tvString));
    binds.push_back(std::make_unique<TMyLiveBind>("MARCA_SN", "ckSN", TEnumVar::tvChecked));
    binds.push_back(std::make_unique<TMyLiveBind>("MARCA_INT", "ckInt", TEnumVar::tvChecked));
    binds.push_back(std::make_unique<TMyLiveBind>("INDICE", "cbIndice", TEnumVar::tvIndexCombo));
    // Names that match nothing, by case: no transfer and no error.
    binds.push_back(std::make_unique<TMyLiveBind>("nome", "edNome", TEnumVar::tvString));
    binds.push_back(std::make_unique<TMyLiveBind>("NOME", "ednome", TEnumVar::tvString));
  }
  // These finders give null for a name the constructor did not set, so pass only names from the
  // lists above.
  QLineEdit* ed(const char* n) { return form.findChild<QLineEdit*>(n); }
  QCheckBox* ck(const char* n) { return form.findChild<QCheckBox*>(n); }
  QComboBox* cb() { return form.findChild<QComboBox*>("cbIndice"); }
  // What a user does: select all and type over it (nothing: empties the box).
  void digitar(const char* n, const QString& texto) {
    // Key events go through the line edit's own editing, which sets its modified flag, while
    // setText would clear it. Saving an empty box depends on that flag. Backspace in a box that is
    // already empty changes nothing and leaves no mark.
    QTest::keyClick(ed(n), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ed(n), Qt::Key_Backspace);
    QTest::keyClicks(ed(n), texto);
  }
  void recebe(Ficha& f) { gerenciamentoFORM(&form, f, binds, TInOut::recebe); }
  void envia(Ficha& f) { gerenciamentoFORM(&form, f, binds, TInOut::envia); }

  QWidget form;
  TListaBind binds;
};

// CODIGO stays blank. The other values differ from those of a new Ficha, so a column that was not
// transferred shows up in the checks.
Ficha fichaCompleta() {
  Ficha f;
  f.ID = 7;
  f.NOME = "COPO";
  f.COMPLEMENTO = "GELO";
  f.QTD = 3;
  f.PRECO = 2.5;
  f.NASC = EncodeDate(2024, 2, 1);
  f.MARCA_SN = "S";
  f.MARCA_INT = 1;
  f.INDICE = 2;
  return f;
}

// One row of a table: `acao` runs first, and `confere` then looks at the same page and record.
struct Caso {
  const char* nome;
  std::function<void(Pagina&, Ficha&)> acao;  // fills the form and acts
  std::function<void(Pagina&, const Ficha&)> confere;
};

// googletest finds this by the argument's type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

// Entity into form.
const Caso kRecebe[] = {
    {"blank entity shows 0 in number boxes", [](Pagina& p, Ficha& f) { p.recebe(f); },
     [](Pagina& p, const Ficha&) {
       // A zero number is shown, unlike a zero date, which gives an empty box.
       EXPECT_EQ(p.ed("edQtd")->text(), "0");
       EXPECT_EQ(p.ed("edPreco")->text(), "0");
       EXPECT_EQ(p.ed("cxTextID")->text(), "0");
     }},
    {"values as text, checks and index",
     [](Pagina& p, Ficha& f) {
       f = fichaCompleta();
       p.recebe(f);
     },
     [](Pagina& p, const Ficha&) {
       EXPECT_EQ(p.ed("edNome")->text(), "COPO");
       // 2.5 is shown with a decimal comma, and 1 February 2024 with the day first.
       EXPECT_EQ(p.ed("edPreco")->text(), "2,5");
       EXPECT_EQ(p.ed("edData")->text(), "01/02/2024");
       EXPECT_TRUE(p.ck("ckSN")->isChecked());
       EXPECT_TRUE(p.ck("ckInt")->isChecked());
       EXPECT_EQ(p.cb()->currentIndex(), 2);
     }},
    {"text other than S and integer other than 1 show unchecked",
     [](Pagina& p, Ficha& f) {
       // Checked beforehand, so that finding them unchecked proves the transfer cleared them. The
       // comparison is exact: "s" is not "S" and 2 is not 1.
       p.ck("ckSN")->setChecked(true);
       p.ck("ckInt")->setChecked(true);
       f.MARCA_SN = "s";
       f.MARCA_INT = 2;
       p.recebe(f);
     },
     [](Pagina& p, const Ficha&) {
       EXPECT_FALSE(p.ck("ckSN")->isChecked());
       EXPECT_FALSE(p.ck("ckInt")->isChecked());
     }},
    {"empty date after a dated record empties the box",
     [](Pagina& p, Ficha& f) {
       // The first record puts 01/02/2024 in the box. The blank one must overwrite it, or the old
       // date would seem to belong to the new record.
       Ficha antes = fichaCompleta();
       p.recebe(antes);
       p.recebe(f);
     },
     [](Pagina& p, const Ficha&) { EXPECT_EQ(p.ed("edData")->text(), ""); }},
    {"styling from the column flags", [](Pagina& p, Ficha& f) { p.recebe(f); },
     [](Pagina& p, const Ficha&) {
       // NOME is required and has size 10, COMPLEMENTO has no flags, and CODIGO is NoInsert.
       EXPECT_EQ(p.ed("edNome")->maxLength(), 10);
       EXPECT_TRUE(p.ed("edNome")->styleSheet().contains("#ff0000"));
       EXPECT_FALSE(p.ed("edCompl")->styleSheet().contains("#ff0000"));
       EXPECT_FALSE(p.ed("edCodigo")->isEnabled());
       EXPECT_TRUE(p.ed("edCompl")->isEnabled());
     }},
};

// Form into entity, starting from a complete record shown on the form.
const Caso kEnvia[] = {
    {"typed values",
     [](Pagina& p, Ficha& f) {
       p.digitar("edNome", "PRATO");
       p.digitar("edQtd", "12");
       p.digitar("edPreco", "1234,56");
       p.digitar("edData", "31/12/2025");
       p.ck("ckSN")->setChecked(false);
       p.ck("ckInt")->setChecked(false);
       p.cb()->setCurrentIndex(0);
       p.envia(f);
     },
     [](Pagina&, const Ficha& f) {
       EXPECT_EQ(f.NOME, "PRATO");
       EXPECT_EQ(f.QTD, 12);
       EXPECT_DOUBLE_EQ(f.PRECO, 1234.56);
       EXPECT_EQ(f.NASC.valor, EncodeDate(2025, 12, 31));
       EXPECT_EQ(f.MARCA_SN, "N");
       EXPECT_EQ(f.MARCA_INT, 0);
       EXPECT_EQ(f.INDICE, 0);
     }},
    {"boxes the user emptied clear their columns",
     [](Pagina& p, Ficha& f) {
       // edNome is left out, so the "COPO" it shows is sent back unchanged.
       for (const char* n : {"edCompl", "edQtd", "edPreco", "edData"}) p.digitar(n, "");
       p.envia(f);
     },
     [](Pagina&, const Ficha& f) {
       EXPECT_EQ(f.COMPLEMENTO, "");
       EXPECT_EQ(f.QTD, 0);
       EXPECT_EQ(f.PRECO, 0);
       EXPECT_EQ(f.NASC.valor, 0);
       EXPECT_EQ(f.NOME, "COPO");
     }},
    {"a box the program left empty keeps the entity's value",
     [](Pagina& p, Ficha& f) {
       // setText clears the modified flag, so `enviar` returns no write for these two, and GELO
       // and 3 survive. In the case above the same empty text came from key presses.
       p.ed("edCompl")->setText("");
       p.ed("edQtd")->setText("");
       p.envia(f);
     },
     [](Pagina&, const Ficha& f) {
       EXPECT_EQ(f.COMPLEMENTO, "GELO");
       EXPECT_EQ(f.QTD, 3);
     }},
    {"checked boxes store S and 1",
     [](Pagina& p, Ficha& f) {
       // Changed after the page was filled: the boxes are still checked from "S" and 1, so sending
       // must overwrite these values.
       f.MARCA_SN = "N";
       f.MARCA_INT = 0;
       p.envia(f);
     },
     [](Pagina&, const Ficha& f) {
       EXPECT_EQ(f.MARCA_SN, "S");
       EXPECT_EQ(f.MARCA_INT, 1);
     }},
};

class Binding : public ::testing::TestWithParam<Caso> {};

// Starts from a blank record and an unfilled page; the action decides when to transfer.
TEST_P(Binding, Recebe) {
  const Caso& c = GetParam();
  SCOPED_TRACE(c.nome);
  Pagina p;
  Ficha f;
  c.acao(p, f);
  c.confere(p, f);
}

// Numbered names, since the case names hold spaces, which googletest does not accept in a test
// name.
INSTANTIATE_TEST_SUITE_P(Recebe, Binding, ::testing::ValuesIn(kRecebe),
                         [](const auto& info) { return "caso" + std::to_string(info.index); });

// A separate fixture, because a TEST_P runs with the values of every suite instantiated on its
// fixture; sharing one would mix the two tables.
class BindingEnvia : public ::testing::TestWithParam<Caso> {};

TEST_P(BindingEnvia, Envia) {
  const Caso& c = GetParam();
  SCOPED_TRACE(c.nome);
  Pagina p;
  Ficha f = fichaCompleta();
  // Fills the boxes and clears their edit marks, so that only what the action types counts as
  // edited.
  p.recebe(f);
  c.acao(p, f);
  c.confere(p, f);
}

INSTANTIATE_TEST_SUITE_P(Envia, BindingEnvia, ::testing::ValuesIn(kEnvia),
                         [](const auto& info) { return "caso" + std::to_string(info.index); });

// A text that is no number or date is refused naming the field, quoted as
// the user can read it (a pasted page cut to its start and length, a control
// character named), and nothing of the page is written.
TEST(BindingErros, TextoQueNaoEhNumeroNomeiaOCampoENadaMuda) {
  const struct {
    const char* caixa;
    std::string texto;
    std::string mensagem;
  } casos[] = {
      {"edPreco", "12,5x", "\"12,5x\" não é um número válido para o campo Preço!"},
      {"edQtd", "3a", "\"3a\" não é um número válido para o campo Quantidade!"},
      {"edData", "31/02/2025", "\"31/02/2025\" não é uma data válida para o campo Nascimento!"},
      {"edPreco", std::string(5000, '9') + "x",
       "\"" + std::string(40, '9') + "… (5001 caracteres)\" não é um número válido para o campo Preço!"},
      {"edQtd", "12\a", "\"12[controle 7]\" não é um número válido para o campo Quantidade!"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    Pagina p;
    Ficha f = fichaCompleta();
    p.recebe(f);
    // A valid edit in a box that comes before the refused one. Its write is already waiting when
    // the error is thrown, and must not run.
    p.digitar("edNome", "NOVO");
    // As a paste gives it: the keyboard of the tests types printable ASCII only.
    p.ed(c.caixa)->setText(QString::fromStdString(c.texto));
    // setText cleared the flag that a real paste would leave set.
    p.ed(c.caixa)->setModified(true);
    try {
      p.envia(f);
      ADD_FAILURE() << "no conversion error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.mensagem);
    }
    EXPECT_EQ(f.NOME, "COPO");
    EXPECT_DOUBLE_EQ(f.PRECO, 2.5);
  }
}

// A text column holds Windows-1252: a typed text with other characters is
// refused naming the field and them, and nothing of the page is written.
TEST(BindingErros, TextoQueOBancoNaoGuardaNomeiaOCampoEOsCaracteres) {
  Pagina p;
  Ficha f = fichaCompleta();
  p.recebe(f);
  // As a paste or an input method gives them (the keyboard of the tests types ASCII only).
  auto colar = [&](const QString& texto) {
    p.ed("edNome")->setText(texto);
    p.ed("edNome")->setModified(true);
  };
  // A good edit elsewhere on the page: PRECO still at 2.5 shows that one refused box holds back
  // the others too.
  p.digitar("edPreco", "7,5");
  // The limit of 10 that recebe set cuts this to "Peso ≥ 2 →", which still holds both characters
  // the message must list.
  colar(QString::fromUtf8("Peso ≥ 2 → 3 ≥"));
  try {
    p.envia(f);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()),
              "O campo \"Nome\" tem caracteres que o banco de dados não guarda: ≥ →. Troque-os e grave de novo.");
  }
  EXPECT_EQ(f.NOME, "COPO");
  EXPECT_DOUBLE_EQ(f.PRECO, 2.5);
  // An invisible character is named by what it is, not quoted as nothing.
  colar(QString::fromUtf8("Peso\u0085"));
  try {
    p.envia(f);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()),
              "O campo \"Nome\" tem um caractere que o banco de dados não guarda: um caractere de controle (código "
              "133). Troque-o e grave de novo.");
  }
  EXPECT_EQ(f.NOME, "COPO");
  // What Windows-1252 holds ("ç", "€", "–") goes through.
  colar(QString::fromUtf8("Açaí € –"));
  // Nothing is refused now, so the 7,5 still waiting in edPreco is written as well.
  p.envia(f);
  EXPECT_EQ(f.NOME, "Açaí € –");
}

TEST(BindingErros, SairVazioDeObrigatorioAvisaSemImpedir) {
  std::vector<std::string> avisos;
  // The handler writes into the local `avisos`, so the former one must be put back before this
  // function ends.
  auto anterior = SetShowMessageHandler([&](const std::string& m) { avisos.push_back(m); });
  Pagina p;
  Ficha f;
  p.recebe(f);
  p.recebe(f);  // styled twice, warns once
  // Sent straight to the widgets, so the test needs no visible window or real change of focus.
  QFocusEvent saida(QEvent::FocusOut);
  // NOME is empty and required, which gives the one warning expected. COMPLEMENTO is empty too but
  // carries no filter, and the last exit finds "X" in the box.
  QApplication::sendEvent(p.ed("edNome"), &saida);
  QApplication::sendEvent(p.ed("edCompl"), &saida);
  p.digitar("edNome", "X");
  QApplication::sendEvent(p.ed("edNome"), &saida);
  SetShowMessageHandler(anterior);
  EXPECT_EQ(avisos, std::vector<std::string>{kCampoNaoPodeSerNulo});
}

}  // namespace
}  // namespace talvora::app
