#include "fiscal/services/notas_fiscais.h"

#include <cstring>
#include <filesystem>
#include <sstream>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/leitor.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/codepage.h"
#include "platform/collection.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/unicode.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

namespace {

constexpr char kSeparadorDePasta = std::filesystem::path::preferred_separator;

// `procurado` (lower case, starting with "<") in any letter case.
bool ContemSemCaixa(const std::string& texto, std::string_view procurado) {
  const auto minuscula = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t p = texto.find('<'); p != std::string::npos; p = texto.find('<', p + 1)) {
    if (texto.size() - p < procurado.size()) return false;
    size_t i = 1;
    while (i < procurado.size() && minuscula(texto[p + i]) == procurado[i]) ++i;
    if (i == procurado.size()) return true;
  }
  return false;
}

std::string AlertasEmLinhas(const std::vector<std::string>& linhas) {
  std::string r;
  for (const std::string& l : linhas) r += (r.empty() ? "" : "\r\n") + l;
  return r;
}

// Where the next document of a text lies: from the start tag of the first
// document element found through the closing tag of that same element, so a
// processed document further on never swallows the bare ones before it.
struct Peca {
  size_t inicio = std::string::npos;
  size_t fim = std::string::npos;  // just past the closing tag
};

// fechoNFe is where the first "</NFe>" from de lies, which the caller found:
// a document of many megabytes is crossed once for it, not once per search.
Peca ProximaPeca(std::string_view texto, size_t de, size_t fechoNFe) {
  constexpr size_t npos = std::string::npos;
  struct Elemento {
    std::string_view abre, fecha;
  };
  // The bare NFe is looked for first: the elements that enclose it start
  // before it, so they are looked for only there, not through the whole text.
  static constexpr Elemento kElementos[] = {{"<NFe", "</NFe>"}, {"<nfeProc", "</nfeProc>"}, {"<procNFe", "</procNFe>"}};
  const auto fechoNFeDesde = [&](size_t i) {
    return fechoNFe == npos || fechoNFe >= i ? fechoNFe : AcharTexto(texto, "</NFe>", i);
  };

  const Elemento* escolhido = nullptr;
  size_t inicio = npos;
  for (const Elemento& e : kElementos) {
    // Only a start before the one found so far is chosen (no name holds a '<'
    // past its first, so a start before it never overlaps it).
    const std::string_view antes = texto.substr(0, inicio);
    for (size_t p = AcharTexto(antes, e.abre, de); p != npos; p = AcharTexto(antes, e.abre, p + 1)) {
      const size_t depois = p + e.abre.size();
      const char c = depois < texto.size() ? texto[depois] : '\0';
      if (c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n') {
        inicio = p;
        escolhido = &e;
        break;
      }
    }
  }
  if (escolhido) {
    std::string_view tag = escolhido->fecha;
    size_t fecha = tag == "</NFe>" ? fechoNFeDesde(inicio) : AcharTexto(texto, tag, inicio);
    // An element left open still holds its NFe: the piece ends with that.
    if (fecha == npos) {
      tag = "</NFe>";
      fecha = fechoNFeDesde(inicio);
    }
    if (fecha != npos) return {inicio, fecha + tag.size()};
  }
  return {de, fechoNFe == npos ? fechoNFe : fechoNFe + 6};
}

}  // namespace

// ---------------------------------------------------------------- NotaFiscal

NotaFiscal::NotaFiscal(TOrvaNFe& AOrvaNFe) : FOrvaNFe(AOrvaNFe), FNFeR(FNFe), FNFeW(FNFe) {
  const TConfiguracoesNFe& conf = FOrvaNFe.Configuracoes();
  TIde& ide = FNFe.Ide;
  ide.modelo = conf.Geral().ModeloDF() == moNFCe ? 65 : 55;
  FNFe.infNFe.SetVersao(VersaoDFToDbl(conf.Geral().VersaoDF));
  ide.tpNF = tnSaida;
  ide.indPag = ipVista;
  ide.verProc = "OrvaNFe";
  ide.tpAmb = conf.WebServices().Ambiente();
  ide.tpEmis = conf.Geral().FormaEmissao();
  if (FOrvaNFe.DANFE()) ide.tpImp = FOrvaNFe.DANFE()->TipoDANFE;
  FNFe.Emit.EnderEmit.xPais = "BRASIL";
  FNFe.Emit.EnderEmit.cPais = 1058;
  FNFe.Emit.EnderEmit.nro = "SEM NUMERO";
  FNFe.Dest.EnderDest.xPais = "BRASIL";
  FNFe.Dest.EnderDest.cPais = 1058;
}

void NotaFiscal::SetXMLOriginal(std::string_view AValue) {
  FXMLOriginal = XmlDeclaraUtf8(AValue) ? std::string(AValue) : XmlParaUtf8ComDeclaracao(AValue);
  depoisDoXMLOriginal();
}

void NotaFiscal::assumirXMLOriginal(std::string texto) {
  if (!XmlDeclaraUtf8(texto)) return SetXMLOriginal(texto);
  FXMLOriginal = std::move(texto);
  depoisDoXMLOriginal();
}

void NotaFiscal::depoisDoXMLOriginal() {
  FUltimaEscrita.reset();
  FXMLAssinado.clear();
  FAssinadoNoOriginal = ContemSemCaixa(FXMLOriginal, "<signature");
}

const std::string& NotaFiscal::XMLAssinado() {
  if (assinadoAtual().empty()) Assinar();
  return assinadoAtual();
}

bool NotaFiscal::Confirmada() const { return FOrvaNFe.CstatConfirmada(cStat()); }
bool NotaFiscal::Processada() const { return FOrvaNFe.CstatProcessado(cStat()); }
bool NotaFiscal::Cancelada() const { return FOrvaNFe.CstatCancelada(cStat()); }
std::string NotaFiscal::NumID() const { return ApenasDigitos(FNFe.infNFe.ID); }

void NotaFiscal::gerar(bool comTXT, bool lembrar) {
  const std::string idAnterior = FNFe.infNFe.ID;
  const TConfiguracoesNFe& conf = FOrvaNFe.Configuracoes();
  const TGeralConfNFe& geral = conf.Geral();
  FNFeW.Gerador.Opcoes.FormatoAlerta = geral.FormatoAlerta();
  FNFeW.Gerador.Opcoes.RetirarAcentos = geral.RetirarAcentos;
  FNFeW.Gerador.Opcoes.RetirarEspacos = geral.RetirarEspacos;
  FNFeW.Gerador.Opcoes.IdentarXML = geral.IdentarXML;
  FNFeW.Opcoes.NormatizarMunicipios = conf.Arquivos().NormatizarMunicipios;
  FNFeW.Opcoes.PathArquivoMunicipios = conf.Arquivos().PathArquivoMunicipios;
  FNFeW.Opcoes.CamposFatObrigatorios = geral.CamposFatObrigatorios;
  FNFeW.Opcoes.GerarTXTSimultaneamente = comTXT;
  // The writer reads the program-wide offset; this component's setting rules.
  TimeZoneConf().Assign(conf.WebServices().TimeZoneConf);

  FNFeW.GerarXml();
  depoisDeEscrever(idAnterior);
  if (lembrar && !comTXT) FUltimaEscrita = std::make_unique<TEscrita>(TEscrita{FNFe, ajustesDaEscrita(false)});
}

std::string NotaFiscal::ajustesDaEscrita(bool comTXT) const {
  const TConfiguracoesNFe& conf = FOrvaNFe.Configuracoes();
  const TGeralConfNFe& geral = conf.Geral();
  const TTimeZoneConf& fuso = conf.WebServices().TimeZoneConf;
  std::string a = geral.FormatoAlerta();
  for (const bool b : {geral.RetirarAcentos, geral.RetirarEspacos, geral.IdentarXML,
                       conf.Arquivos().NormatizarMunicipios, geral.CamposFatObrigatorios, comTXT})
    a += b ? '1' : '0';
  a += std::to_string(static_cast<int>(fuso.ModoDeteccao()));
  a += '\n' + fuso.TimeZoneStr() + '\n' + conf.Arquivos().PathArquivoMunicipios;
  return a;
}

void NotaFiscal::depoisDeEscrever(const std::string& idAnterior) {
  SetXMLOriginal(FNFeW.Gerador.ArquivoFormatoXML);
  if (!NomeArq.empty() && FNFe.infNFe.ID != idAnterior)
    NomeArq = CalcularNomeArquivoCompleto("", std::filesystem::path(NomeArq).parent_path().string());
  FAlertas = AlertasEmLinhas(FNFeW.Gerador.ListaDeAlertas);
}

std::string NotaFiscal::GerarXML() {
  gerar(false);
  return FXMLOriginal;
}

void NotaFiscal::Assinar() {
  TDFeSSL& ssl = *FOrvaNFe.SSL();
  if (!ssl.AntesDeAssinar) ssl.ValidarCNPJCertificado(FNFe.Emit.CNPJCPF);

  // Signing replaces the signature: one left from before would be written
  // into the text to sign and the document would carry two.
  FNFe.signature.Clear();
  const bool escritaAtual = FUltimaEscrita && FUltimaEscrita->arvore == FNFe &&
                            FUltimaEscrita->ajustes == ajustesDaEscrita(false);
  // The writing done here is signed at once: nothing to keep beside it.
  if (!escritaAtual) gerar(false, false);
  const std::string assinado = ssl.Assinar(FXMLOriginal, "NFe", "infNFe");
  FXMLOriginal = assinado;
  FXMLAssinado.clear();
  FAssinadoNoOriginal = true;
  FUltimaEscrita.reset();

  // The values are read from the signature alone, not from the whole document.
  TLeitor leitor;
  const size_t inicioAssinatura = assinado.rfind("<Signature xmlns");
  leitor.Grupo = inicioAssinatura == std::string::npos ? assinado : assinado.substr(inicioAssinatura);
  FNFe.signature.URI = leitor.rAtributo("URI=", "Reference").toString();
  FNFe.signature.DigestValue = leitor.rCampo(tcStr, "DigestValue").toString();
  FNFe.signature.SignatureValue = leitor.rCampo(tcStr, "SignatureValue").toString();
  FNFe.signature.X509Certificate = leitor.rCampo(tcStr, "X509Certificate").toString();

  if (FNFe.Ide.modelo == 65) {
    const TDest& dest = FNFe.Dest;
    const double versao = FNFe.infNFe.Versao();
    FNFe.infNFeSupl.qrCode = FOrvaNFe.GetURLQRCode(
        FNFe.Ide.cUF, FNFe.Ide.tpAmb, NumID(), trim(dest.idEstrangeiro.empty() ? dest.CNPJCPF : dest.idEstrangeiro),
        FNFe.Ide.dEmi, FNFe.Total.ICMSTot.vNF, FNFe.Total.ICMSTot.vICMS, FNFe.signature.DigestValue, versao);
    if (versao >= 4) FNFe.infNFeSupl.urlChave = FOrvaNFe.GetURLConsultaNFCe(FNFe.Ide.cUF, FNFe.Ide.tpAmb, versao);
    // The tree now writes infNFeSupl and the signature read back. infNFe is
    // the text just signed: the writing carries on after it, so the signature
    // over it holds and it is not written a second time.
    const std::string idAnterior = FNFe.infNFe.ID;
    FNFeW.GerarXmlAposInfNFe();
    depoisDeEscrever(idAnterior);
  }

  const TArquivosConfNFe& arquivos = FOrvaNFe.Configuracoes().Arquivos();
  if (arquivos.Salvar && !arquivos.SalvarApenasNFeProcessadas)
    FOrvaNFe.Gravar(NomeArq.empty() ? CalcularNomeArquivoCompleto() : NomeArq, assinadoAtual());
}

std::string NotaFiscal::textoParaValidar() {
  const std::string& texto = assinadoAtual().empty() ? FXMLOriginal : assinadoAtual();
  const size_t inicio = texto.find("<NFe xmlns");
  const size_t fim = inicio == std::string::npos ? inicio : texto.find("</NFe>", inicio);
  if (fim == std::string::npos) return texto;
  std::string declaracao;
  if (const size_t d = texto.find("<?"); d != std::string::npos)
    if (const size_t e = texto.find("?>", d); e != std::string::npos) declaracao = texto.substr(d, e + 2 - d);
  return declaracao + texto.substr(inicio, fim + 6 - inicio);
}

void NotaFiscal::Validar() {
  bool ok = false;
  const TfscVersaoDF versao = DblToVersaoDF(ok, FNFe.infNFe.Versao());
  const TfscModeloDF modelo = FNFe.Ide.modelo == 65 ? moNFCe : moNFe;
  const TLayOut layout = FOrvaNFe.EhAutorizacao(versao, modelo, FNFe.Ide.cUF) ? LayNfeAutorizacao : LayNfeRecepcao;
  const std::string schema = FOrvaNFe.GerarNomeArqSchema(layout, FNFe.infNFe.Versao());
  if (schema.empty())
    throw EOrvaNFeException("Arquivo de Schema " + FOrvaNFe.SchemaProcurado() + " não encontrado na pasta: \r\n" +
                            FOrvaNFe.PastaDeSchemas());

  std::string msg;
  if (FOrvaNFe.SSL()->Validar(textoParaValidar(), schema, msg)) return;
  FErroValidacao = "Falha na validação dos dados da nota: " + std::to_string(FNFe.Ide.nNF) + "\r\n" + FAlertas;
  FErroValidacaoCompleto = FErroValidacao + "\r\n" + msg;
  throw EOrvaNFeException(FOrvaNFe.Configuracoes().Geral().ExibirErroSchema ? FErroValidacaoCompleto : FErroValidacao);
}

bool NotaFiscal::VerificarAssinatura() {
  std::string msg;
  const bool ok = FOrvaNFe.SSL()->VerificarAssinatura(textoParaValidar(), msg, "infNFe");
  if (!ok) FErroValidacao = "Falha na validação da assinatura da nota: " + std::to_string(FNFe.Ide.nNF) + "\r\n" + msg;
  return ok;
}

bool NotaFiscal::LerXML(std::string_view AXML) {
  SetXMLOriginal(AXML);
  lerArvore();
  return true;
}

void NotaFiscal::lerArvore() {
  // The reader decodes each value once and keeps UTF-8, so the text goes to it
  // as it came: decoding it here too would turn "&amp;lt;" into markup, and
  // narrowing it to one code page would change a signed document's content.
  // It reads the kept text itself rather than a copy of it, and lets go of
  // the last group it cut out (a huge field may be most of the document).
  FNFeR.LerXml(FXMLOriginal);
  std::string().swap(FNFeR.Leitor.Grupo);
}

std::string NotaFiscal::CalcularNomeArquivoCompleto(std::string NomeArquivo, std::string PathArquivo) const {
  if (NomeArquivo.empty()) {
    const std::string id = NumID();
    if (id.empty()) throw EOrvaNFeException("ID Inválido. Impossível Salvar XML");
    NomeArquivo = id + "-nfe.xml";
  }
  if (std::filesystem::path(NomeArquivo).has_parent_path()) return NomeArquivo;
  if (PathArquivo.empty()) {
    TArquivosConfNFe& arquivos = FOrvaNFe.Configuracoes().Arquivos();
    const TDateTime data = arquivos.EmissaoPathNFe ? FNFe.Ide.dEmi : Now();
    PathArquivo = arquivos.GetPathNFe(data, FNFe.Emit.CNPJCPF, FNFe.Ide.modelo);
  }
  PathArquivo = trim(PathArquivo);
  if (!PathArquivo.empty() && PathArquivo.back() != kSeparadorDePasta) PathArquivo += kSeparadorDePasta;
  return PathArquivo + NomeArquivo;
}

bool NotaFiscal::GravarXML(const std::string& NomeArquivo, const std::string& PathArquivo) {
  if (FXMLOriginal.empty()) GerarXML();
  NomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  return FOrvaNFe.Gravar(NomeArq, FXMLOriginal);
}

bool NotaFiscal::GravarStream(std::string& AStream) {
  if (FXMLOriginal.empty()) GerarXML();
  AStream = FXMLOriginal;
  return true;
}

void NotaFiscal::EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                             bool EnviaPDF, const std::vector<std::string>& sCC, const std::vector<std::string>& Anexos,
                             const std::vector<std::string>& sReplyTo) {
  if (!FOrvaNFe.MAIL) throw EOrvaNFeException("Componente OrvaMail não associado");
  std::vector<std::string> anexos = Anexos;
  std::string xml;
  GravarStream(xml);
  if (TOrvaNFeDANFEClass* danfe = FOrvaNFe.DANFE(); EnviaPDF && danfe) {
    danfe->ImprimirDANFEPDF(&FNFe);
    anexos.push_back(danfe->PathPDF() + NumID() + "-nfe.pdf");
  }
  FOrvaNFe.EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &xml, NumID() + "-nfe.xml", sReplyTo);
}

void NotaFiscal::Imprimir() {
  if (!FOrvaNFe.DANFE()) throw EOrvaNFeException("Componente DANFE não associado.");
  FOrvaNFe.DANFE()->ImprimirDANFE(&FNFe);
}

void NotaFiscal::ImprimirPDF() {
  if (!FOrvaNFe.DANFE()) throw EOrvaNFeException("Componente DANFE não associado.");
  FOrvaNFe.DANFE()->ImprimirDANFEPDF(&FNFe);
}

// ---------------------------------------------------------------- TNotasFiscais

TNotasFiscais::TNotasFiscais(TOrvaDFe* AOwner) : FOrvaNFe(dynamic_cast<TOrvaNFe*>(AOwner)) {
  if (!FOrvaNFe) throw EOrvaNFeException("AOwner deve ser do tipo TOrvaNFe");
}

NotaFiscal& TNotasFiscais::Add() { return *FItens.emplace_back(std::make_unique<NotaFiscal>(*FOrvaNFe)); }

NotaFiscal& TNotasFiscais::Insert(int Index) {
  if (Index < 0 || Index > Count()) throw EListError(Index);
  return **FItens.insert(FItens.begin() + Index, std::make_unique<NotaFiscal>(*FOrvaNFe));
}

NotaFiscal& TNotasFiscais::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Index);
  return *FItens[static_cast<size_t>(Index)];
}

void TNotasFiscais::Delete(int Index) {
  Items(Index);
  FItens.erase(FItens.begin() + Index);
}

void TNotasFiscais::GerarNFe() {
  for (auto& nota : FItens) nota->GerarXML();
}

void TNotasFiscais::Assinar() {
  for (auto& nota : FItens) nota->Assinar();
}

void TNotasFiscais::Validar() {
  for (auto& nota : FItens) nota->Validar();
}

bool TNotasFiscais::VerificarAssinatura(std::string& Erros) {
  if (FItens.empty()) {
    Erros = "Nenhuma NFe carregada";
    return false;
  }
  Erros.clear();
  bool todas = true;
  for (auto& nota : FItens) {
    if (nota->VerificarAssinatura()) continue;
    Erros += nota->ErroValidacao() + "\r\n";
    todas = false;
  }
  return todas;
}

namespace {

TOrvaNFeDANFEClass& DanfeDaLista(TOrvaNFe& orva) {
  if (!orva.DANFE()) throw EOrvaNFeException("Componente DANFE não associado.");
  return *orva.DANFE();
}

}  // namespace

void TNotasFiscais::Imprimir() { DanfeDaLista(*FOrvaNFe).ImprimirDANFE(); }
void TNotasFiscais::ImprimirCancelado() { DanfeDaLista(*FOrvaNFe).ImprimirDANFECancelado(); }
void TNotasFiscais::ImprimirResumido() { DanfeDaLista(*FOrvaNFe).ImprimirDANFEResumido(); }
void TNotasFiscais::ImprimirPDF() { DanfeDaLista(*FOrvaNFe).ImprimirDANFEPDF(); }
void TNotasFiscais::ImprimirResumidoPDF() { DanfeDaLista(*FOrvaNFe).ImprimirDANFEResumidoPDF(); }

int TNotasFiscais::carregar(std::string texto, bool AGerarNFe) {
  const std::string_view corpo = CorpoSemDeclaracao(texto);
  const size_t antes = FItens.size();
  std::vector<Peca> pecas;
  size_t de = 0;
  for (size_t fecho; (fecho = AcharTexto(corpo, "</NFe>", de)) != std::string_view::npos;) {
    const Peca p = ProximaPeca(corpo, de, fecho);
    if (p.fim == std::string_view::npos) break;
    de = p.fim;
    pecas.push_back(p);
  }
  // A document begun and never ended is a damaged one, not an absent one.
  bool incompleto = false;
  for (const char* abre : {"<NFe", "<nfeProc", "<procNFe"})
    for (size_t a = AcharTexto(corpo, abre, de); a != std::string_view::npos && !incompleto;
         a = AcharTexto(corpo, abre, a + 1)) {
      const size_t depois = a + std::strlen(abre);
      const char c = depois < corpo.size() ? corpo[depois] : ' ';
      incompleto = c == ' ' || c == '>' || c == '\t' || c == '\r' || c == '\n';
    }
  if (pecas.size() == 1 && texto.capacity() >= pecas[0].fim - pecas[0].inicio + kDeclaracaoXmlUtf8.size()) {
    // A file of one document, as a stored one is, keeps its buffer: the
    // document is given its UTF-8 declaration in place, as SetXMLOriginal
    // would in a copy, rather than copied whole (it may be many megabytes).
    const size_t inicio = static_cast<size_t>(corpo.data() - texto.data()) + pecas[0].inicio;
    const std::string_view documento = corpo.substr(pecas[0].inicio, pecas[0].fim - pecas[0].inicio);
    if (documento.starts_with('<') && !documento.starts_with("<?") && isValidUtf8(documento)) {
      texto.resize(inicio + documento.size());
      texto.replace(0, inicio, kDeclaracaoXmlUtf8);
      Add().assumirXMLOriginal(std::move(texto));
      pecas.clear();
    }
  }
  for (const Peca& p : pecas) Add().SetXMLOriginal(corpo.substr(p.inicio, p.fim - p.inicio));
  // Each document holds its own text now.
  std::string().swap(texto);
  for (size_t i = antes; i < FItens.size(); ++i) {
    try {
      FItens[i]->lerArvore();
      if (AGerarNFe) FItens[i]->GerarXML();
    } catch (const std::exception& e) {
      // A half-read document must not stay in the list to be signed and sent,
      // nor those after it, which were never read.
      FItens.erase(FItens.begin() + static_cast<std::ptrdiff_t>(i), FItens.end());
      throw EOrvaNFeException("Documento " + std::to_string(i - antes + 1) +
                              " do XML não pôde ser lido: " + e.what());
    }
  }
  if (incompleto)
    throw EOrvaNFeException("Documento " + std::to_string(FItens.size() - antes + 1) +
                            " do XML incompleto: falta o fechamento </NFe>");
  return static_cast<int>(FItens.size() - antes);
}

bool TNotasFiscais::LoadFromString(const std::string& AXMLString, bool AGerarNFe) {
  return carregar(isValidUtf8(AXMLString) ? AXMLString : codePageToUtf8(AXMLString, CodePage::Cp1252), AGerarNFe) > 0;
}

bool TNotasFiscais::LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe) {
  const int antes = Count();
  bool carregou = false;
  try {
    carregou = carregar(CarregarTextoDeArquivo(CaminhoArquivo), AGerarNFe) > 0;
  } catch (const std::exception& e) {
    throw EOrvaNFeException("Arquivo " + CaminhoArquivo + " recusado: " + e.what());
  }
  for (int i = antes; i < Count(); ++i) Items(i).NomeArq = CaminhoArquivo;
  return carregou;
}

bool TNotasFiscais::LoadFromStream(std::istream& AStream, bool AGerarNFe) {
  AStream.clear();
  AStream.seekg(0);
  std::ostringstream bytes;
  bytes << AStream.rdbuf();
  return carregar(DecodificarConteudoDeArquivo(bytes.str()), AGerarNFe) > 0;
}

bool TNotasFiscais::GravarXML(const std::string& APathNomeArquivo) {
  if (!APathNomeArquivo.empty() && Count() > 1)
    throw EOrvaNFeException("Não é possível salvar " + std::to_string(Count()) +
                            " documentos num mesmo arquivo: " + APathNomeArquivo);
  const std::filesystem::path caminho(APathNomeArquivo);
  const std::string nome = caminho.filename().string();
  const std::string pasta = caminho.parent_path().string();
  bool ok = true;
  for (auto& nota : FItens) {
    ok = nota->GravarXML(nome, pasta);
    if (!ok) break;
  }
  return ok;
}

}  // namespace talvora::fiscal
