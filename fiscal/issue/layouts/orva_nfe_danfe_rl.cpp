/*
 * Turns NFe documents, their events and their voidings into printed or PDF output by handing each
 * one to a layout object made by a factory. The factories sit in one table shared by the whole
 * process, so registering a layout changes what every printer object uses from then on. A DANFE
 * run creates its layout by the current kind, packs the printer's settings into a parameter record
 * and passes both with a copy of the document. The document comes from the caller or, when the
 * pointer is null, from the list of the attached component; events and voidings are read from that
 * component, which must be set. The PDF variants also record the name of the last file written.
 */
#include "fiscal/issue/layouts/orva_nfe_danfe_rl.h"

#include <deque>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/evento_nfe.h"
#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_writer.h"
#include "fiscal/issue/layouts/frl_danfe_evento_rl_retrato.h"
#include "fiscal/issue/layouts/frl_danfe_rl_paisagem.h"
#include "fiscal/issue/layouts/frl_danfe_rl_retrato.h"
#include "fiscal/issue/layouts/frl_danfe_rl_simplificado.h"
#include "fiscal/issue/layouts/frm_nfe_da_inut_rl_retrato.h"
#include "fiscal/services/notas_fiscais.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

// The tree as its document reads: one built for a first send still holds the
// registered recipient where the homologation document has the standard text.
TNFe comoNoDocumento(const TNFe& nfe) {
  // Only the copy gets the other name, so the caller's tree keeps the recipient it was registered
  // with.
  TNFe copia = nfe;
  copia.Dest.xNome = NomeDoDestinatarioNoDocumento(nfe);
  return copia;
}

// An empty factory, or a kind with no entry, means there is no layout for it.
struct TabelaDeLayouts {
  std::map<TfscTipoImpressao, TOrvaNFeDANFeRL::FabricaDANFe> danfe;
  TOrvaNFeDANFeRL::FabricaEvento evento;
  TOrvaNFeDANFeRL::FabricaInutilizacao inutilizacao;
};

// The layouts this program has, by kind; events and voidings have one each whatever the kind.
TabelaDeLayouts tabelaPadrao() {
  TabelaDeLayouts n;
  auto retrato = [] { return std::make_unique<TfrlDANFeRLRetrato>(); };
  // These four kinds share the portrait layout; each call of the factory still builds a new
  // object.
  for (TfscTipoImpressao tipo : {tiSemGeracao, tiRetrato, tiNFCe, tiMsgEletronica}) n.danfe[tipo] = retrato;
  n.danfe[tiPaisagem] = [] { return std::make_unique<TfrlDANFeRLPaisagem>(); };
  n.danfe[tiSimplificado] = [] { return std::make_unique<TfrlDANFeRLSimplificado>(); };
  n.evento = [] { return std::make_unique<TfrlDANFeEventoRLRetrato>(); };
  n.inutilizacao = [] { return std::make_unique<TfrmNFeDAInutRLRetrato>(); };
  return n;
}

// Built on first use, so a registration made during static initialisation elsewhere already finds
// the defaults in place.
TabelaDeLayouts& tabela() {
  static TabelaDeLayouts t = tabelaPadrao();
  return t;
}

// The text without its first occurrence of the prefix, in any letter case.
std::string semPrimeiro(const std::string& texto, const std::string& prefixo) {
  const std::string baixo = asciiLower(texto);
  // The search runs on lowered copies, but the cut is made in the original text, which works
  // because lowering ASCII keeps every position. With prefix "NFe", "NFe3524" gives "3524"; a text
  // without the prefix comes back whole.
  const size_t at = baixo.find(asciiLower(prefixo));
  if (at == std::string::npos) return texto;
  return texto.substr(0, at) + texto.substr(at + prefixo.size());
}

// Restores a setting a run changed for its own sake, also when the run fails.
template <class T>
class Restaurar {
 public:
  // Takes the value at construction, so it must be declared before the field is changed, and the
  // field must outlive it.
  explicit Restaurar(T& campo) : campo_(campo), valor_(campo) {}
  ~Restaurar() { campo_ = valor_; }
  // A copy would write the saved value back a second time, at the end of its own scope.
  Restaurar(const Restaurar&) = delete;
  Restaurar& operator=(const Restaurar&) = delete;

 private:
  T& campo_;
  T valor_;
};

}  // namespace

// Starts in portrait with EAN off, the pairing that both setters below maintain.
TOrvaNFeDANFeRL::TOrvaNFeDANFeRL() {
  MargemInferior = MargemSuperior = MargemEsquerda = MargemDireita = 0.7;
  CasasDecimais().Set_qCom(4);
  CasasDecimais().Set_vUnCom(4);
  ProdutosPorPagina = 0;
  FExibirEAN = false;
  TipoDANFE = tiRetrato;
}

// An empty factory puts the program's own layout back.
void TOrvaNFeDANFeRL::RegistrarLayout(TfscTipoImpressao ATipo, FabricaDANFe AFabrica) {
  if (!AFabrica) {
    // The defaults are built afresh, since the shared table may already hold replacements. A kind
    // that has no default is simply left without an entry, and CriarLayout then returns null for
    // it.
    TabelaDeLayouts padrao = tabelaPadrao();
    tabela().danfe.erase(ATipo);
    if (padrao.danfe.count(ATipo)) tabela().danfe[ATipo] = padrao.danfe[ATipo];
    return;
  }
  tabela().danfe[ATipo] = std::move(AFabrica);
}
void TOrvaNFeDANFeRL::RegistrarLayoutEvento(FabricaEvento AFabrica) {
  tabela().evento = AFabrica ? std::move(AFabrica) : tabelaPadrao().evento;
}
void TOrvaNFeDANFeRL::RegistrarLayoutInutilizacao(FabricaInutilizacao AFabrica) {
  tabela().inutilizacao = AFabrica ? std::move(AFabrica) : tabelaPadrao().inutilizacao;
}

// Portrait never shows the EAN, so the order of calls matters: a new printer is portrait, and
// SetExibirEAN(true) is dropped unless another kind was set first.
void TOrvaNFeDANFeRL::SetExibirEAN(bool Value) { FExibirEAN = TipoDANFE == tiRetrato ? false : Value; }

void TOrvaNFeDANFeRL::SetTipoDANFE(TfscTipoImpressao Value) {
  // The flag is cleared, not suspended: going to portrait and back to landscape leaves EAN off
  // until it is set again.
  if (Value == tiRetrato) FExibirEAN = false;
  TipoDANFE = Value;
}

// Each call gives a new layout owned by the caller, or null when the kind has no usable factory.
std::unique_ptr<TfrlDANFeRL> TOrvaNFeDANFeRL::CriarLayout() const {
  auto it = tabela().danfe.find(TipoDANFE);
  if (it == tabela().danfe.end() || !it->second) return nullptr;
  return it->second();
}

// Reads the settings at the moment of the call. The runs call it again for each document, which is
// how a temporary change to NumCopias or NFeCancelada reaches the layout.
TDANFeRLParametros TOrvaNFeDANFeRL::Parametros() const {
  TDANFeRLParametros p;
  p.ALogo = Logo;
  p.AMarcaDagua = MarcadAgua;
  p.ALarguraCodProd = LarguraCodProd;
  p.AEmail = Email;
  p.AResumoCanhoto = ExibirResumoCanhoto;
  p.AFax = Fax;
  p.ANumCopias = NumCopias;
  p.ASistema = Sistema;
  p.ASite = Site;
  p.AUsuario = Usuario;
  p.APosCanhoto = PosCanhoto;
  p.AFormularioContinuo = FormularioContinuo;
  p.AExpandirLogoMarca = ExpandirLogoMarca;
  p.AMostrarPreview = MostrarPreview;
  p.AMostrarStatus = MostrarStatus;
  p.ANomeFonte = FFonte.Nome;
  p.ANegrito = FFonte.Negrito;
  p.AMargemSuperior = MargemSuperior;
  p.AMargemInferior = MargemInferior;
  p.AMargemEsquerda = MargemEsquerda;
  p.AMargemDireita = MargemDireita;
  p.ACasasDecimaisqCom = CasasDecimais()._qCom();
  p.ACasasDecimaisvUncCom = CasasDecimais()._vUnCom();
  p.AProdutosPorPagina = ProdutosPorPagina;
  p.AImpressora = Impressora;
  p.ATamanhoFonte_RazaoSocial = FFonte.TamanhoFonte_RazaoSocial;
  p.AExibirEAN = FExibirEAN;
  p.AProtocoloNFe = ProtocoloNFe;
  p.AResumoCanhoto_Texto = ExibirResumoCanhoto_Texto;
  p.ANFECancelada = NFeCancelada;
  p.AImprimirDetalhamentoEspecifico = ImprimirDetalhamentoEspecifico;
  p.AImprimirDescPorc = ImprimirDescPorc;
  p.AImprimeNomeFantasia = ImprimeNomeFantasia;
  p.AImprimirTotalLiquido = ImprimirTotalLiquido;
  p.ADetVeiculos = DetVeiculos;
  p.ADetMedicamentos = DetMedicamentos;
  p.ADetArmamentos = DetArmamentos;
  p.ADetCombustiveis = DetCombustiveis;
  p.AdQuebraLinhaEmDetalhamentoEspecifico = QuebraLinhaEmDetalhamentoEspecifico;
  p.AdCasasDecimaisFormato = static_cast<int>(CasasDecimais().Formato);
  p.AdCasasDecimais_Mask_qCom = CasasDecimais()._Mask_qCom;
  p.AdCasasDecimais_Mask_vUnCom = CasasDecimais()._Mask_vUnCom;
  p.AdExibeCampoFatura = ExibeCampoFatura;
  p.AMostraDadosISSQN = MostraDadosISSQN;
  p.AAltLinhaComun = AltLinhaComun;
  p.AEspacoEntreProdutos = EspacoEntreProdutos;
  p.AAlternaCoresProdutos = AlternaCoresProdutos;
  p.ACorDestaqueProdutos = CorDestaqueProdutos;
  p.AImprimirDadosDocReferenciados = ImprimirDadosDocReferenciados;
  p.ATamanhoLogoHeight = TamanhoLogoHeight;
  p.ATamanhoLogoWidth = TamanhoLogoWidth;
  p.ARecuoEndereco = RecuoEndereco;
  p.ARecuoEmpresa = RecuoEmpresa;
  p.ALogoemCima = LogoemCima;
  p.ATamanhoFonteEndereco = TamanhoFonteEndereco;
  p.ARecuoLogo = RecuoLogo;
  return p;
}

void TOrvaNFeDANFeRL::ImprimirDANFE(const TNFe* NFE) {
  // Grouping copies works on NumCopias for the run only: the next run finds the printer as it was.
  Restaurar<int> copias(NumCopias);
  ImprimirRun(NFE);
}

void TOrvaNFeDANFeRL::ImprimirRun(const TNFe* NFE) {
  std::unique_ptr<TfrlDANFeRL> layout = CriarLayout();
  if (!layout) TOrvaNFeDANFEClass::ImprimirDANFE(NFE);
  TListaDANFe lista;
  // A document passed in needs no component and skips grouping: NumCopias goes to the layout as it
  // stands. The flag is true because this single form is also the last, so the temporary copy
  // lives as long as the call that prints it.
  if (NFE) {
    layout->Imprimir(this, comoNoDocumento(*NFE), Parametros(), true, lista);
    return;
  }
  if (!OrvaNFe()) throw EOrvaNFeException("Componente OrvaNFe não atribuído");
  TNotasFiscais& notas = OrvaNFe()->NotasFiscais();
  int copias = 1;
  // Grouping repeats each document here and tells the layout to make one copy. With two notes and
  // NumCopias 3, the order is 1, 1, 1, 2, 2, 2 in six calls, each with ANumCopias 1; without
  // grouping there are two calls, each with ANumCopias 3. Zero or a negative number counts as one.
  if (AgruparNumCopias) {
    copias = std::max(1, NumCopias);
    NumCopias = 1;
  }
  // The forms keep their document until the last one prints them all.
  std::deque<TNFe> documentos;
  for (int i = 0; i < notas.Count(); ++i) {
    // A deque keeps references to earlier elements valid when it grows at the end; a vector could
    // move them while forms still refer to them. The last-form flag is true only for the final
    // copy of the final note, so an empty list prints nothing.
    documentos.push_back(comoNoDocumento(notas.Items(i).NFe()));
    for (int c = 1; c <= copias; ++c)
      layout->Imprimir(this, documentos.back(), Parametros(), i == notas.Count() - 1 && c == copias, lista);
  }
}

void TOrvaNFeDANFeRL::ImprimirDANFECancelado(const TNFe* NFE) {
  // Cancelled is this print's mark only: the next document is printed as it is.
  Restaurar<bool> cancelada(NFeCancelada);
  // Set after the old value is saved and before the run, because Parametros reads the field while
  // printing.
  NFeCancelada = true;
  ImprimirDANFE(NFE);
}

// The folder and the name are joined as they are, with no separator added here: an ID of "NFe3524"
// gives the folder text followed by "3524-nfe.pdf".
std::string TOrvaNFeDANFeRL::NomePDFDaNFe(const TNFe& ANFe) const {
  return PathPDF() + semPrimeiro(ANFe.infNFe.ID, "NFe") + "-nfe.pdf";
}

void TOrvaNFeDANFeRL::ImprimirDANFEPDF(const TNFe* NFE) {
  std::unique_ptr<TfrlDANFeRL> layout = CriarLayout();
  if (!layout) TOrvaNFeDANFEClass::ImprimirDANFEPDF(NFE);
  if (NFE) {
    const std::string arquivo = NomePDFDaNFe(*NFE);
    layout->SavePDF(this, comoNoDocumento(*NFE), Parametros(), arquivo);
    // Recorded only after saving, so a save that throws leaves the previous name in place.
    SetArquivoPDF(arquivo);
    return;
  }
  if (!OrvaNFe()) throw EOrvaNFeException("Componente OrvaNFe não atribuído");
  TNotasFiscais& notas = OrvaNFe()->NotasFiscais();
  // One layout object serves the whole list. Afterwards the recorded name is that of the last
  // note, or the earlier one if the list is empty.
  for (int i = 0; i < notas.Count(); ++i) {
    const TNFe& nfe = notas.Items(i).NFe();
    const std::string arquivo = NomePDFDaNFe(nfe);
    layout->SavePDF(this, comoNoDocumento(nfe), Parametros(), arquivo);
    SetArquivoPDF(arquivo);
  }
}

void TOrvaNFeDANFeRL::ImprimirEVENTO(const TNFe* NFE) {
  if (!tabela().evento) TOrvaNFeDANFEClass::ImprimirEVENTO(NFE);
  if (!OrvaNFe()) throw EOrvaNFeException("Componente OrvaNFe não atribuído");
  std::unique_ptr<TfrlDANFeEventoRL> layout = tabela().evento();
  TNotasFiscais& notas = OrvaNFe()->NotasFiscais();
  // Prints every event held by the component; the argument does not select among them.
  for (const TInfEventoCollectionItem& evento : OrvaNFe()->EventoNFe().Evento) {
    const TNFe* doc = nullptr;
    // Links the event to its note by access key, stopping at the first match: ID "NFe3524" matches
    // chNFe "3524". Without a match doc stays null and the event is still printed, so a layout
    // must accept a null document.
    for (int i = 0; i < notas.Count() && !doc; ++i)
      if (semPrimeiro(notas.Items(i).NFe().infNFe.ID, "NFe") == evento.InfEvento.chNFe) doc = &notas.Items(i).NFe();
    layout->Imprimir(*this, evento, doc);
  }
}

void TOrvaNFeDANFeRL::ImprimirEVENTOPDF(const TNFe* NFE) {
  if (!tabela().evento) TOrvaNFeDANFEClass::ImprimirEVENTOPDF(NFE);
  if (!OrvaNFe()) throw EOrvaNFeException("Componente OrvaNFe não atribuído");
  std::unique_ptr<TfrlDANFeEventoRL> layout = tabela().evento();
  TNotasFiscais& notas = OrvaNFe()->NotasFiscais();
  for (const TInfEventoCollectionItem& evento : OrvaNFe()->EventoNFe().Evento) {
    // Named after the event's own ID, not the note's key, so that events with different IDs on one
    // note get separate files.
    const std::string arquivo = PathPDF() + semPrimeiro(evento.InfEvento.id, "ID") + "-procEventoNFe.pdf";
    const TNFe* doc = nullptr;
    for (int i = 0; i < notas.Count() && !doc; ++i)
      if (semPrimeiro(notas.Items(i).NFe().infNFe.ID, "NFe") == evento.InfEvento.chNFe) doc = &notas.Items(i).NFe();
    layout->SavePDF(*this, evento, doc, arquivo);
    SetArquivoPDF(arquivo);
  }
}

void TOrvaNFeDANFeRL::ImprimirINUTILIZACAO(const TNFe* NFe) {
  if (!tabela().inutilizacao) TOrvaNFeDANFEClass::ImprimirINUTILIZACAO(NFe);
  if (!OrvaNFe()) throw EOrvaNFeException("Componente OrvaNFe não atribuído");
  // The layout is a temporary that lives until this statement ends, so Imprimir must finish its
  // work before returning.
  tabela().inutilizacao()->Imprimir(*this, *OrvaNFe());
}

void TOrvaNFeDANFeRL::ImprimirINUTILIZACAOPDF(const TNFe* NFe) {
  if (!tabela().inutilizacao) TOrvaNFeDANFEClass::ImprimirINUTILIZACAOPDF(NFe);
  if (!OrvaNFe()) throw EOrvaNFeException("Componente OrvaNFe não atribuído");
  // Named before it is written: the voiding never lands on the file of the DANFE printed before it.
  const std::string arquivo = PathPDF() + semPrimeiro(OrvaNFe()->InutNFe().ID, "ID") + "-procInutNFe.pdf";
  tabela().inutilizacao()->SavePDF(*this, *OrvaNFe(), arquivo);
  SetArquivoPDF(arquivo);
}

// The caller owns the printer, which has no component attached here: until one is set, only calls
// that pass a document can print a DANFE.
std::unique_ptr<TOrvaNFeDANFeRL> CriarImpressoraDANFe(const std::string& APathPDF) {
  auto d = std::make_unique<TOrvaNFeDANFeRL>();
  d->SetTipoDANFE(tiRetrato);
  d->SetPathPDF(APathPDF);
  return d;
}

}  // namespace talvora::fiscal
