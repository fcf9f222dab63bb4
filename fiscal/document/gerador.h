// The field-level XML writer behind every fiscal document and request: groups
// and leaf elements in document order, each value formatted by its field type
// and checked against the layout's sizes; problems become alert lines, never
// exceptions, and the element is written all the same.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fiscal/document/conversao.h"
#include "platform/variant.h"

namespace talvora::fiscal {

class TGeradorOpcoes {
 public:
  // Validate only: wCampo raises its alerts but writes nothing (groups still are).
  bool SomenteValidar = false;
  bool RetirarEspacos = true;
  bool RetirarAcentos = true;
  bool IdentarXML = false;
  int TamanhoIdentacao = 3;
  bool SuprimirDecimais = false;
  bool TagVaziaNoFormatoResumido = true;
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  char DecimalChar = '.';
  // Carried for the writers; the generator itself does not use it.
  std::string QuebraLinha;

  int NivelIdentacao = 0;
};

class TGerador {
 public:
  std::string ArquivoFormatoXML;
  std::string ArquivoFormatoTXT;
  std::string IDNivel;
  std::vector<std::string> ListaDeAlertas;
  std::vector<std::string> LayoutArquivoTXT;
  TGeradorOpcoes Opcoes;
  std::string Prefixo;

  // Lists written "|item|item|": a tag that begins with an item is left out of
  // the open-element path, or indents one level less.
  std::string IgnorarTagNivel;
  std::string IgnorarTagIdentacao;

  // The open-element path that alerts print as %TAGNIVEL%.
  const std::string& TagNivel() const { return tagNivel_; }

  // TAG is the element name with its attributes as they stand in the start tag;
  // "/name" closes a group, a TAG ending in "/" writes a self-closing element.
  void wGrupo(std::string_view TAG, std::string_view ID = {}, bool Identar = true);
  // ocorrencias 1: mandatory (an empty value still writes an empty element);
  // 0: optional (an empty value writes nothing).
  void wCampo(TfscTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min, int max, int ocorrencias,
              const Variant& valor, std::string_view Descricao = {}, bool ParseTextoXML = true,
              std::string_view Atributo = {});
  // CNPJ (no digits or more than 11) or CPF (1 to 11 digits) by the digits given.
  void wCampoCNPJCPF(const std::string& ID1, const std::string& ID2, const std::string& CNPJCPF,
                     bool obrigatorio = true, bool PreencheZeros = true);
  void wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais, bool obrigatorio = true);
  void wCampoCPF(const std::string& ID, const std::string& CPF, int cPais, bool obrigatorio = true);
  void wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao, std::string_view Alerta);
  // Ready-made XML (a stored document, a protocol) appended as it stands.
  void wTexto(const std::string& Texto);
  void wCampoNFSe(TfscTipoCampo Tipo, const std::string& ID, const std::string& TAG, int min, int max, int ocorrencias,
                  const Variant& valor, const std::string& Descricao = "", bool ParseTextoXML = true,
                  const std::string& Atributo = "");
  void wGrupoNFSe(const std::string& TAG, const std::string& ID = "", bool Identar = true);

  // Where the writing stands. A writer that must write again only what follows
  // some point goes back to it and carries on as if it had just reached it.
  // Not for a writing with the TXT twin on: its records are not taken back.
  struct Marca {
    size_t tamanhoXML = 0;
    size_t alertas = 0;
    std::string tagNivel;
    std::string idNivel;
    std::vector<std::string> idsAbertos;
    int nivelIdentacao = 0;
  };
  Marca Marcar() const;
  // False, with nothing changed, when the text no longer reaches the mark.
  bool VoltarA(const Marca& marca);

  // Replaces the file with the XML (or TXT) text and a line break, in Windows-1252.
  // File errors pass to the caller.
  bool SalvarArquivo(const std::string& CaminhoArquivo, TfscFormatoGravacao FormatoGravacao = fgXML);

  // TXT twin. Takes a record template (the text of MontarLayoutTXTNFe) and
  // forgets the records of the document before; an empty template leaves the
  // twin off. The records are kept apart while the document is written and
  // become ArquivoFormatoTXT in gtAjustarRegistros.
  void CarregarLayoutTXT(const std::string& Layout);
  // Makes ID the current group id and adds the template's records of that group.
  void gtNivel(std::string_view ID);
  // Fills the field Tag of the records that the current group's latest opening
  // added; an empty value leaves its place empty.
  void gtCampo(std::string_view Tag, std::string_view Valor);
  // Drops the records no field reached, puts ID in place of "^ID^", clears the
  // places left and joins the records with CR LF.
  void gtAjustarRegistros(const std::string& ID);

 private:
  // Appends one element's text (the pieces in order), indented when asked.
  void escreverLinha(std::initializer_list<std::string_view> pedacos);
  void atualizarTagNivel(std::string_view TAG);
  // TagNaLista(TAG, IgnorarTagNivel).
  bool ignoradaNoNivel(std::string_view TAG);
  // The twin's side of wGrupo: the current id follows the open groups, so a
  // field after a sub-group still reaches the group around it.
  void gtGrupo(std::string_view TAG, std::string_view ID);

  std::string tagNivel_;
  std::string ignorarNivelLido_;
  std::vector<std::string> itensIgnorarNivel_;
  std::vector<std::string> idsAbertos_;
  std::vector<std::string> registrosTXT_;
  // Per group id, the records [first, last) of its latest opening.
  std::map<std::string, std::pair<size_t, size_t>> aberturaTXT_;
};

}  // namespace talvora::fiscal
