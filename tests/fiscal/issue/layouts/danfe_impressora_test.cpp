// The NF-e printer: its defaults, the layout each kind takes, runs over the
// component's list as one job, copies, the PDF names and their errors, and the
// settings a run changes only for itself.
#include <gtest/gtest.h>

#include <fstream>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/issue/layouts/frl_danfe_rl_retrato.h"
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/executable_path.h"
#include "platform/report/preview_dialog.h"
#include "tests/fiscal/issue/layouts/danfe_teste.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using std::filesystem::path;
namespace fsys = std::filesystem;

// Records every job with the texts of each of its pages.
struct SpoolerGravador : report::PrintSpooler {
  // One submitted job, reduced to values that can be compared after the printer has discarded its
  // pages.
  struct Trabalho {
    std::string fila;
    int copias;
    std::vector<std::string> paginas;  // all texts of a page, joined
    std::vector<int> numeros;          // the page numbers as the job numbers them
  };
  std::vector<Trabalho> trabalhos;
  std::vector<std::string> queues() override { return {"ESCRITORIO"}; }
  std::string defaultQueue() override { return "ESCRITORIO"; }
  // Copies out what the tests need, because the job is only lent for the call. The bar after each
  // text keeps neighbouring items from running together into a match that no single item holds.
  void submit(const std::string& fila, const report::PreparedJob& job, const report::JobInfo& info) override {
    Trabalho t{fila, info.copies, {}, {}};
    for (const report::PreparedPage& p : job.pages) {
      std::string texto;
      for (const report::DrawItem& it : p.items)
        if (it.kind == report::DrawItem::Kind::Text) texto += it.text.toStdString() + "|";
      t.paginas.push_back(texto);
      t.numeros.push_back(p.number);
    }
    trabalhos.push_back(t);
  }
};

// A printer wired for unattended runs: PDFs go to a temporary folder, jobs go to the recorder, and
// status and preview are off. The named queue matters as well, since an empty name would bring up
// the print dialog.
struct Montagem {
  testing::TempDir pasta;
  TOrvaNFe orva;
  TOrvaNFeDANFeRL danfe;
  // Shared with the printer, so the test can read the jobs through the same object that received
  // them.
  std::shared_ptr<SpoolerGravador> spooler = std::make_shared<SpoolerGravador>();
  Montagem() {
    danfe.SetPathPDF(pasta.path().string());
    danfe.MostrarStatus = false;
    danfe.MostrarPreview = false;
    danfe.Impressora = "ESCRITORIO";
    danfe.Spooler = spooler;
    danfe.SetOrvaNFe(&orva);
  }
  // Adds a note that differs from the others only in its number. The access key stays the same, so
  // a test that needs separate PDF names has to change the ID itself.
  void adicionar(int numero) {
    TNFe& nfe = orva.NotasFiscais().Add().NFe();
    // The whole note is replaced here, so the number has to be set afterwards or it would be lost.
    nfe = danfe_teste::notaAtacado(1);
    nfe.Ide.nNF = numero;
  }
};

bool tem(const std::string& pagina, const std::string& s) { return pagina.find(s) != std::string::npos; }

TEST(DANFeImpressora, PadroesETiposDeLayout) {
  TOrvaNFeDANFeRL d;
  EXPECT_EQ(d.TipoDANFE, tiRetrato);
  EXPECT_DOUBLE_EQ(d.MargemSuperior, 0.7);
  EXPECT_DOUBLE_EQ(d.MargemDireita, 0.7);
  EXPECT_EQ(d.CasasDecimais()._qCom(), 4);
  EXPECT_EQ(d.CasasDecimais()._vUnCom(), 4);
  EXPECT_EQ(d.LarguraCodProd, 54);
  EXPECT_EQ(d.Fonte().Nome, nfTimesNewRoman);
  // Portrait ignores the request to show the EAN, while landscape accepts it.
  d.SetExibirEAN(true);
  EXPECT_FALSE(d.ExibirEAN());
  d.SetTipoDANFE(tiPaisagem);
  d.SetExibirEAN(true);
  EXPECT_TRUE(d.ExibirEAN());
  // Going back to portrait also clears the EAN option that landscape had accepted.
  d.SetTipoDANFE(tiRetrato);
  EXPECT_FALSE(d.ExibirEAN());

  Montagem m;
  const TNFe nfe = danfe_teste::notaAtacado(1);
  m.danfe.TipoDANFE = tiNFCe;
  m.danfe.ImprimirDANFE(&nfe);
  ASSERT_EQ(m.spooler->trabalhos.size(), 1u);
  EXPECT_TRUE(tem(m.spooler->trabalhos[0].paginas[0], "DOCUMENTO AUXILIAR DA"));
  struct Erro {
    TfscTipoImpressao tipo;
    std::function<void(TOrvaNFeDANFeRL&)> chamar;
    const char* mensagem;
  };
  const Erro erros[] = {
      {tiRetrato, [&](TOrvaNFeDANFeRL& d) { d.ImprimirDANFEResumido(&nfe); },
       "ImprimirResumido não implementado em: TOrvaNFeDANFeRL"},
      {tiRetrato, [&](TOrvaNFeDANFeRL& d) { d.ImprimirDANFEResumidoPDF(&nfe); },
       "ImprimirDANFEResumidoPDF não implementado em: TOrvaNFeDANFeRL"},
  };
  for (const Erro& e : erros) {
    m.danfe.TipoDANFE = e.tipo;
    try {
      e.chamar(m.danfe);
      ADD_FAILURE() << e.mensagem;
    } catch (const EOrvaNFeException& ex) {
      EXPECT_EQ(std::string(ex.what()), e.mensagem);
    }
  }
  // The refused kinds sent nothing to the spooler: the only job is still the NFC-e one.
  EXPECT_EQ(m.spooler->trabalhos.size(), 1u);
}

// Grouped copies: each document's copies together, one job, each copy
// numbered from page 1; the printer's NumCopias is back for the next run.
TEST(DANFeImpressora, CopiasAgrupadasNumUnicoTrabalho) {
  Montagem m;
  m.adicionar(1);
  m.adicionar(2);
  m.danfe.AgruparNumCopias = true;
  m.danfe.NumCopias = 2;
  for (int run = 0; run < 2; ++run) {
    m.danfe.ImprimirDANFE();
    ASSERT_EQ(m.spooler->trabalhos.size(), static_cast<size_t>(run + 1));
    const auto& t = m.spooler->trabalhos.back();
    ASSERT_EQ(t.paginas.size(), 4u) << "run " << run;
    // Two documents with two copies make four pages in the order 1, 1, 2, 2, not 1, 2, 1, 2.
    const char* ordem[] = {"Nº 000000001", "Nº 000000001", "Nº 000000002", "Nº 000000002"};
    for (size_t p = 0; p < 4; ++p) {
      EXPECT_TRUE(tem(t.paginas[p], ordem[p])) << "run " << run << " page " << p;
      EXPECT_EQ(t.numeros[p], 1);
      EXPECT_TRUE(tem(t.paginas[p], "FL. 1/1"));
    }
    // The copies are already in the job as pages, so the spooler must be asked for one. Asking for
    // two would print each document four times.
    EXPECT_EQ(t.copias, 1);
    EXPECT_EQ(m.danfe.NumCopias, 2);
  }
  // Not grouped: each document once, the job printed twice.
  m.danfe.AgruparNumCopias = false;
  m.danfe.ImprimirDANFE();
  // Here the two pages are the two documents, and the spooler does the repeating.
  EXPECT_EQ(m.spooler->trabalhos.back().paginas.size(), 2u);
  EXPECT_EQ(m.spooler->trabalhos.back().copias, 2);
  // Copies 0 print one.
  m.danfe.NumCopias = 0;
  m.danfe.ImprimirDANFE();
  EXPECT_EQ(m.spooler->trabalhos.back().copias, 1);
}

TEST(DANFeImpressora, CanceladaSoNaquelaImpressao) {
  Montagem m;
  const TNFe nfe = danfe_teste::notaAtacado(1);
  // The cancelled print comes first, so a flag left on would show in the ordinary print that
  // follows.
  m.danfe.ImprimirDANFECancelado(&nfe);
  m.danfe.ImprimirDANFE(&nfe);
  ASSERT_EQ(m.spooler->trabalhos.size(), 2u);
  EXPECT_TRUE(tem(m.spooler->trabalhos[0].paginas[0], "NF-e CANCELADA"));
  EXPECT_FALSE(tem(m.spooler->trabalhos[1].paginas[0], "NF-e CANCELADA"));
  EXPECT_FALSE(m.danfe.NFeCancelada);
}

TEST(DANFeImpressora, DialogoSoSemPreviewESemImpressora) {
  Montagem m;
  const TNFe nfe = danfe_teste::notaAtacado(1);
  int perguntas = 0;
  // The callback writes the chosen queue into its argument and returns whether to go on.
  m.danfe.DialogoImpressao = [&](std::string& fila) {
    ++perguntas;
    fila = "ESCRITORIO";
    return perguntas == 1;  // the second time the user cancels
  };
  m.danfe.ImprimirDANFE(&nfe);  // a printer name: no dialog
  EXPECT_EQ(perguntas, 0);
  // With no printer name, each of the two runs below asks again. The queue chosen in the first is
  // not kept as the printer's own.
  m.danfe.Impressora.clear();
  m.danfe.ImprimirDANFE(&nfe);
  m.danfe.ImprimirDANFE(&nfe);
  EXPECT_EQ(perguntas, 2);
  // Three prints give two jobs: the one with a named printer and the one accepted in the dialog.
  // The cancelled one submits nothing.
  EXPECT_EQ(m.spooler->trabalhos.size(), 2u);
  m.danfe.MostrarPreview = true;
  bool mostrada = false;
  // The callback rejects the preview itself, so the run ends without a user. The printer name is
  // still empty, yet the print dialog is not asked for.
  m.danfe.AoMostrarPreview = [&](report::PreviewDialog& dlg) {
    mostrada = true;
    dlg.reject();
  };
  m.danfe.ImprimirDANFE(&nfe);
  EXPECT_TRUE(mostrada);
  EXPECT_EQ(perguntas, 2);
}

TEST(DANFeImpressora, NomesEErrosDoPDF) {
  Montagem m;
  m.adicionar(1);
  m.adicionar(2);
  // A different key gives the second note its own file. The lower-case prefix shows that "nfe" is
  // removed from the name whatever its case.
  m.orva.NotasFiscais().Items(1).NFe().infNFe.ID = "nfe35190311222333000181550010000000021304050607";
  m.danfe.ImprimirDANFEPDF();
  const path ultimo = m.pasta.path() / "35190311222333000181550010000000021304050607-nfe.pdf";
  // After a run over the list, ArquivoPDF holds the last file written.
  EXPECT_EQ(path(m.danfe.ArquivoPDF()), ultimo);
  EXPECT_TRUE(fsys::exists(ultimo));
  EXPECT_TRUE(fsys::exists(m.pasta.path() / "35190311222333000181550010000045671304050601-nfe.pdf"));

  TfrlDANFeRLRetrato layout;
  const TNFe nfe = danfe_teste::notaAtacado(1);
  const TDANFeRLParametros p = m.danfe.Parametros();
  try {
    // A name made only of blanks counts as no name.
    layout.SavePDF(&m.danfe, nfe, p, "  ");
    ADD_FAILURE();
  } catch (const EOrvaNFeException& e) {
    EXPECT_STREQ(e.what(), "Erro ao gerar PDF. Arquivo não informado");
  }
  // A plain file stands where a folder would be needed, so creating "arquivo/pdf" has to fail.
  std::ofstream(m.pasta.path() / "arquivo") << "x";
  const path dentro = m.pasta.path() / "arquivo" / "pdf";
  try {
    layout.SavePDF(&m.danfe, nfe, p, (dentro / "a.pdf").string());
    ADD_FAILURE();
  } catch (const EOrvaNFeException& e) {
    EXPECT_EQ(std::string(e.what()), "Erro ao gerar PDF. Diretório: " + dentro.string() + " não pode ser criado");
  }
  // Neither level exists yet, and SavePDF creates both.
  const path novaPasta = m.pasta.path() / "novas" / "pastas";
  layout.SavePDF(&m.danfe, nfe, p, (novaPasta / "b.pdf").string());
  EXPECT_TRUE(fsys::exists(novaPasta / "b.pdf"));
  // A name without a folder is placed beside the executable, here even with no printer given.
  // Removing any old file first makes the later existence check prove that this call wrote it.
  const path noPrograma = executableDir() / "danfe_teste_nome_simples.pdf";
  fsys::remove(noPrograma);
  layout.SavePDF(nullptr, nfe, p, "danfe_teste_nome_simples.pdf");
  EXPECT_TRUE(fsys::exists(noPrograma));
  fsys::remove(noPrograma);
}

// A voiding layout that writes what it is given, to see where it writes.
struct InutilizacaoGravadora : TfrmNFeDAInutRL {
  void Imprimir(const TOrvaNFeDANFeRL&, TOrvaNFe&) override {}
  void SavePDF(const TOrvaNFeDANFeRL&, TOrvaNFe&, const std::string& AFile) override {
    std::ofstream(AFile) << "inutilizacao";
  }
};

TEST(DANFeImpressora, InutilizacaoComNomeProprio) {
  Montagem m;
  const TNFe nfe = danfe_teste::notaAtacado(1);
  // The DANFE is printed first so that ArquivoPDF already names a file. If the voiding reused that
  // name, the DANFE's size and text checked at the end would change.
  m.danfe.ImprimirDANFEPDF(&nfe);
  const path danfe = m.danfe.ArquivoPDF();
  const auto tamanho = fsys::file_size(danfe);
  m.orva.InutNFe().ID = "ID35191122233300018155001000000010000000020";
  // The registration is static and outlives this printer, so it is undone with nullptr before
  // other tests run.
  TOrvaNFeDANFeRL::RegistrarLayoutInutilizacao([] { return std::make_unique<InutilizacaoGravadora>(); });
  m.danfe.ImprimirINUTILIZACAOPDF();
  TOrvaNFeDANFeRL::RegistrarLayoutInutilizacao(nullptr);
  // The name is the voiding's ID without its "ID" prefix, followed by "-procInutNFe.pdf".
  const path inut = m.pasta.path() / "35191122233300018155001000000010000000020-procInutNFe.pdf";
  EXPECT_EQ(path(m.danfe.ArquivoPDF()), inut);
  std::ifstream in(inut);
  std::string conteudo;
  in >> conteudo;
  EXPECT_EQ(conteudo, "inutilizacao");
  EXPECT_EQ(fsys::file_size(danfe), tamanho);
  EXPECT_NE(danfe_teste::textoLayout(danfe).find("DANFE"), std::string::npos);
}

// An event layout that notes which document each event came with.
struct EventoGravador : TfrlDANFeEventoRL {
  // The records belong to the test, since the printer creates layouts through a factory and a list
  // kept inside one would go with it.
  std::vector<std::string>* notas;
  explicit EventoGravador(std::vector<std::string>* n) : notas(n) {}
  // The document pointer is null when the component's list has no note with the event's key.
  void Imprimir(const TOrvaNFeDANFeRL&, const TInfEventoCollectionItem& e, const TNFe* nfe) override {
    notas->push_back(e.InfEvento.chNFe + ":" + (nfe ? std::to_string(nfe->Ide.nNF) : "nenhuma"));
  }
  void SavePDF(const TOrvaNFeDANFeRL& o, const TInfEventoCollectionItem& e, const TNFe* nfe,
               const std::string& AFile) override {
    // A PDF adds two entries, the event with its document and then the file name.
    Imprimir(o, e, nfe);
    notas->push_back(AFile);
  }
};

TEST(DANFeImpressora, EventosComODocumentoDaChave) {
  Montagem m;
  m.adicionar(1);
  m.adicionar(2);  // the same key: the first document is the one
  auto& evento = m.orva.EventoNFe().Evento.Add().InfEvento;
  evento.chNFe = "35190311222333000181550010000045671304050601";
  evento.id = "ID1101113519031122233300018155001000004567130405060101";
  // No note has this key, and the event gets no id, so its file name is reduced to
  // "-procEventoNFe.pdf".
  m.orva.EventoNFe().Evento.Add().InfEvento.chNFe = "35000000000000000000000000000000000000000000";
  std::vector<std::string> notas;
  TOrvaNFeDANFeRL::RegistrarLayoutEvento([&] { return std::make_unique<EventoGravador>(&notas); });
  m.danfe.ImprimirEVENTO();
  m.danfe.ImprimirEVENTOPDF();
  // The registered factory holds a reference to the local list, so it must be removed before the
  // list goes out of scope.
  TOrvaNFeDANFeRL::RegistrarLayoutEvento(nullptr);
  const std::string pasta = m.pasta.path().string() + "/";
  EXPECT_EQ(notas, (std::vector<std::string>{
                       "35190311222333000181550010000045671304050601:1",
                       "35000000000000000000000000000000000000000000:nenhuma",
                       "35190311222333000181550010000045671304050601:1",
                       pasta + "1101113519031122233300018155001000004567130405060101-procEventoNFe.pdf",
                       "35000000000000000000000000000000000000000000:nenhuma",
                       pasta + "-procEventoNFe.pdf",
                   }));
}

TEST(DANFeImpressora, FabricaDaConfiguracaoFiscal) {
  testing::TempDir pasta;
  auto d = CriarImpressoraDANFe(pasta.path().string());
  EXPECT_EQ(d->TipoDANFE, tiRetrato);
  EXPECT_EQ(d->PathPDF(), pasta.path().string() + "/");
  TOrvaNFe orva;
  // The link is made from the component's side here, and the printer must learn of it just as when
  // SetOrvaNFe is called.
  orva.SetDANFE(d.get());
  EXPECT_EQ(d->OrvaNFe(), &orva);
}

}  // namespace
}  // namespace talvora::fiscal
