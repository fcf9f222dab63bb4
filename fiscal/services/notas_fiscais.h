// The documents of one NF-e component: each entry owns its document tree with the
// writer and reader bound to it and keeps the document's XML texts, file name and
// the messages of its last generation and checks. The list signs, validates,
// loads, saves and prints them together.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/document/nfe.h"
#include "fiscal/document/nfe_reader.h"
#include "fiscal/document/nfe_writer.h"

namespace talvora::fiscal {

class TOrvaDFe;
class TOrvaNFe;

class NotaFiscal {
 public:
  // Fills the defaults of a new document from the component's settings.
  explicit NotaFiscal(TOrvaNFe& AOrvaNFe);
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  TNFe& NFe() { return FNFe; }
  const TNFe& NFe() const { return FNFe; }

  const std::string& XML() const { return FXMLOriginal; }
  void SetXML(const std::string& AValue) { LerXML(AValue); }
  const std::string& XMLOriginal() const { return FXMLOriginal; }
  // Stored in UTF-8 form; a signed text is the signed text too, any other
  // text leaves the document unsigned.
  void SetXMLOriginal(std::string_view AValue);
  // Signs the document first while it has no signed text.
  const std::string& XMLAssinado();
  void SetXMLAssinado(const std::string& AValue) {
    FXMLAssinado = AValue;
    FAssinadoNoOriginal = false;
  }

  const std::string& Alertas() const { return FAlertas; }
  const std::string& ErroValidacao() const { return FErroValidacao; }
  const std::string& ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
  const std::string& ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }
  // Full path of the document's file, once one is known.
  std::string NomeArq;

  int cStat() const { return FNFe.procNFe.cStat; }
  const std::string& Msg() const { return FNFe.procNFe.xMotivo; }
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;
  // The 44 digits of the access key.
  std::string NumID() const;

  void Assinar();
  // Schema validation; raises "Falha na validação dos dados da nota: " + number.
  void Validar();
  bool VerificarAssinatura();
  bool ValidarRegrasdeNegocios();
  // Loads the tree from a document text, which is kept as it came.
  bool LerXML(std::string_view AXML);
  bool LerArqIni(const std::string& AIniString);
  std::string GerarNFeIni();
  std::string GerarXML();
  std::string GerarTXT();
  bool GravarXML(const std::string& NomeArquivo = "", const std::string& PathArquivo = "");
  bool GravarTXT(const std::string& NomeArquivo = "", const std::string& PathArquivo = "");
  // Replaces the stream's content with the document's XML bytes.
  bool GravarStream(std::string& AStream);
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                   bool EnviaPDF = true, const std::vector<std::string>& sCC = {},
                   const std::vector<std::string>& Anexos = {}, const std::vector<std::string>& sReplyTo = {});
  void Imprimir();
  void ImprimirPDF();
  std::string CalcularNomeArquivoCompleto(std::string NomeArquivo = "", std::string PathArquivo = "") const;

 private:
  // Settings onto the writer, then the writer's text as XMLOriginal; with
  // `lembrar` the tree is kept beside the text for a later signing.
  void gerar(bool comTXT, bool lembrar = true);
  // What every writing ends with: the text, the file name of a new key, the alerts.
  void depoisDeEscrever(const std::string& idAnterior);
  // What the writer reads besides the tree, as one text to compare.
  std::string ajustesDaEscrita(bool comTXT) const;
  // The signed (or else the original) text cut down to its NFe element.
  std::string textoParaValidar();
  // The tree read from XMLOriginal where it stands.
  void lerArvore();
  // SetXMLOriginal for a text of its own that already opens with the UTF-8
  // declaration: its buffer is kept rather than copied.
  void assumirXMLOriginal(std::string texto);
  // What follows any new XMLOriginal: the signed text is that one when it holds a signature.
  void depoisDoXMLOriginal();

  TOrvaNFe& FOrvaNFe;
  // Declared tree first: the writer and reader hold it and go before it.
  TNFe FNFe;
  TNFeR FNFeR;
  TNFeW FNFeW;
  std::string FXMLOriginal;
  std::string FXMLAssinado;
  // The signed text is XMLOriginal itself, as for a signed document read or
  // just signed, rather than a copy of a text that may be many megabytes.
  bool FAssinadoNoOriginal = false;
  // The signed text as it stands, empty while there is none.
  const std::string& assinadoAtual() const { return FAssinadoNoOriginal ? FXMLOriginal : FXMLAssinado; }
  // The tree and settings as they stood when FXMLOriginal was last written
  // whole: signing an unchanged tree signs that text rather than writing it
  // again. Any other source of the text drops it.
  struct TEscrita {
    TNFe arvore;
    std::string ajustes;
  };
  std::unique_ptr<TEscrita> FUltimaEscrita;
  std::string FAlertas;
  std::string FErroValidacao;
  std::string FErroValidacaoCompleto;
  std::string FErroRegrasdeNegocios;

  friend class TNotasFiscais;
};

class TNotasFiscais {
 public:
  // Raises "AOwner deve ser do tipo TOrvaNFe" for any other owner.
  explicit TNotasFiscais(TOrvaDFe* AOwner);
  TNotasFiscais(const TNotasFiscais&) = delete;
  TNotasFiscais& operator=(const TNotasFiscais&) = delete;

  TOrvaNFe& OrvaNFe() const { return *FOrvaNFe; }
  std::string GetNamePath() const { return "NotaFiscal"; }

  NotaFiscal& Add();
  NotaFiscal& Insert(int Index);
  NotaFiscal& Items(int Index) const;
  NotaFiscal& operator[](int Index) const { return Items(Index); }
  int Count() const { return static_cast<int>(FItens.size()); }
  void Delete(int Index);
  void Clear() { FItens.clear(); }

  void GerarNFe();
  void Assinar();
  void Validar();
  bool VerificarAssinatura(std::string& Erros);
  bool ValidarRegrasdeNegocios(std::string& Erros);

  void Imprimir();
  void ImprimirCancelado();
  void ImprimirResumido();
  void ImprimirPDF();
  void ImprimirResumidoPDF();

  // Each adds the documents of the text and is true when it added one; a
  // document the reader refuses (not well-formed, or begun and never closed)
  // is not kept and raises, its error naming it (and the file, from a file).
  bool LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe = false);
  bool LoadFromStream(std::istream& AStream, bool AGerarNFe = false);
  bool LoadFromString(const std::string& AXMLString, bool AGerarNFe = false);
  bool LoadFromIni(const std::string& AIniString);
  std::string GerarIni();

  // With a file name only one document can be saved: several raise before
  // anything is written, since each would overwrite the one before.
  bool GravarXML(const std::string& APathNomeArquivo = "");
  bool GravarTXT(const std::string& APathNomeArquivo = "");

 private:
  // Loads the documents of a decoded text, which it lets go once each
  // document has its own copy (a file may be many megabytes); the number of
  // documents added.
  int carregar(std::string texto, bool AGerarNFe);

  TOrvaNFe* FOrvaNFe;
  std::vector<std::unique_ptr<NotaFiscal>> FItens;
};

}  // namespace talvora::fiscal
