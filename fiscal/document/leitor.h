// The field reader of every fiscal document and answer: groups are cut out of
// the text by substring search (no document model is built) and leaf
// elements and attributes of the current group are read by name and converted
// by the field types the writer uses. A missing element reads as empty or zero.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/document/conversao.h"
#include "platform/variant.h"

namespace talvora::fiscal {

// A text file as the fiscal readers take it: decoded by its byte-order mark
// (UTF-8, UTF-16); without one, as UTF-8 when the bytes are valid UTF-8,
// otherwise as Windows-1252; lines joined with CR LF, a line break after the
// last one. Raises when the file cannot be read.
std::string CarregarTextoDeArquivo(const std::string& CaminhoArquivo);
// The same for the bytes of a file already read.
std::string DecodificarConteudoDeArquivo(std::string_view bytes);
// The same, keeping the bytes' own buffer when they stand decoded already
// (UTF-8 without a mark, every line ended by CR LF) and a copy of a document
// of many megabytes would be waste.
std::string DecodificarConteudoDeArquivo(std::string&& bytes);

// The first `agulha` in `texto` from `de`, npos when there is none: find's
// answer, found faster over a text of many megabytes.
size_t AcharTexto(std::string_view texto, std::string_view agulha, size_t de = 0);

// Why a text is not one well-formed XML element (an element opened and never
// closed, closed by another name, a tag or comment cut off, text after the
// end); empty when it is. Declarations, comments, CDATA and a document type
// may stand around and inside it.
std::string ProblemaDeXml(std::string_view texto);

class TLeitor {
 public:
  std::string Arquivo;
  std::string Grupo;

  bool CarregarArquivo(const std::string& CaminhoArquivo);
  bool CarregarArquivo(std::istream& Stream);

  // The item-th group TagInicio..TagFim of level nivel-1, kept as level nivel
  // and as Grupo; empty (Grupo too) when absent. Levels 1 to 10; any other
  // raises std::out_of_range. Asking for the items of a group one after the
  // other resumes where the previous item was found, so reading them all costs
  // one pass over the text rather than one per item.
  // The answer is Grupo itself.
  const std::string& rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim = "", int item = 1);
  // Texts for tcStr (entities decoded) and tcEsp, an integer for tcInt, a
  // number for the decimal types and a TDateTime for the date and time types.
  Variant rCampo(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada = "");
  // rCampo's text for tcStr (decoded) or tcEsp (as it stands), without the
  // round trip through a Variant.
  std::string rTexto(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada = "");
  std::string rCampoCNPJCPF(const std::string& TAGparada = "");
  Variant rAtributo(const std::string& Atributo, const std::string& Tag = "");
  // 1-based position of the last occurrence, 0 when there is none.
  static int PosLast(const std::string& SubStr, const std::string& S);

 private:
  // Where the skipping of item-1 end tags of one group stopped in one level's
  // text, so that the next item goes on from there.
  struct Cursor {
    int nivel = 0;  // the level cut into; its text is level nivel-1
    std::string fecha;
    uint64_t geracao = 0;  // of level nivel-1 when the end tags were skipped
    int pulados = 0;
    size_t posicao = 0;  // std::string::npos: ran out of end tags
  };

  // A text that levels are cut from as views, not copies; it never changes
  // while they view it, so the tags in it are found once for all searches.
  class Fonte;
  // A level's text: the stretch [de, de + tamanho) of its source.
  struct Nivel {
    std::shared_ptr<Fonte> fonte;
    size_t de = 0, tamanho = 0;
    uint64_t geracao = 0;
  };
  // Where fields are read: the text and, when it is a stretch of a source,
  // that source and where the stretch starts in it.
  std::string_view grupoParaLer(Fonte*& fonte, size_t& base);

  // The field's text in Grupo, blanks around it cut; `tag` upper-cased.
  std::string_view conteudoDoCampo(const std::string& tag, const std::string& TAGparada);

  // The generation of level n's text: it changes whenever the text may have.
  uint64_t geracaoDoNivel(int nivel);

  // Levels 1 to 10; level 0 is the fixed text while one is fixed, otherwise
  // Arquivo itself, read in place (a cut from it is copied into a source of
  // its own, as Arquivo is the caller's to change).
  std::array<Nivel, 11> niveis_;
  std::shared_ptr<Fonte> fixo_;
  uint64_t geracaoFixo_ = 0;
  // The stretch rExtrai last copied into Grupo, so that fields read from an
  // unchanged Grupo are found through its source's tags.
  Nivel corte_;
  // Grupo as the caller set it, with its tags, for the many fields read from it.
  std::shared_ptr<Fonte> grupoProprio_;
  // Fields and attributes read from the whole of level 0 (TGrupoDoArquivo).
  bool grupoInteiro_ = false;
  uint64_t proximaGeracao_ = 1;
  // Arquivo as it stood when a cursor last relied on it.
  std::string arquivoVisto_;
  std::vector<Cursor> cursores_;

  // Needles built in place, call after call.
  std::string agulha_, fecha_, tag_, parada_;

  friend class TTextoFixo;
  friend class TGrupoDoArquivo;
};

// While it lives, level 0 is `texto` rather than Arquivo: a text its owner
// keeps unchanged meanwhile, such as a document being read into its tree.
// Groups are cut out of it as views rather than copies (Grupo still gets its
// copy), and the tags in it are found once for all the searches made in it.
// Levels cut from it read as empty once it ends; an outer fixed text comes back.
class TTextoFixo {
 public:
  TTextoFixo(TLeitor& leitor, std::string_view texto);
  ~TTextoFixo();
  TTextoFixo(const TTextoFixo&) = delete;
  TTextoFixo& operator=(const TTextoFixo&) = delete;

 private:
  TLeitor& leitor_;
  std::shared_ptr<TLeitor::Fonte> anterior_;
  uint64_t geracaoAnterior_;
};

// While it lives, fields and attributes are read from the whole of level 0 (the
// fixed text, or Arquivo) as though Grupo held it; a document may be many
// megabytes, so it is not copied there, and Grupo is left as it was.
class TGrupoDoArquivo {
 public:
  explicit TGrupoDoArquivo(TLeitor& leitor) : leitor_(leitor) { leitor_.grupoInteiro_ = true; }
  ~TGrupoDoArquivo() { leitor_.grupoInteiro_ = false; }
  TGrupoDoArquivo(const TGrupoDoArquivo&) = delete;
  TGrupoDoArquivo& operator=(const TGrupoDoArquivo&) = delete;

 private:
  TLeitor& leitor_;
};

}  // namespace talvora::fiscal
