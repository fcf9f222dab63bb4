// The field reader of every fiscal document and answer: groups are cut out of
// the text by plain substring search (no document model is built) and leaf
// elements and attributes of the current group are read by name and converted
// by the field types the writer uses. A missing element reads as empty or zero.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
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

  // The field's text in Grupo, blanks around it cut; `tag` upper-cased.
  std::string_view conteudoDoCampo(const std::string& tag, const std::string& TAGparada);

  // Where the first start tag and the first end tag of each name stand in a
  // small group, by the name upper-cased, so that the many fields read from one
  // group cost one pass over it rather than one each. Built on the second field
  // read from the same text; `texto` is the group it was made for, compared
  // each time, since Grupo is the caller's to change.
  struct PrimeirasTags {
    size_t abre = std::string::npos, fecha = std::string::npos;
  };
  struct IndiceDeTags {
    std::string texto;
    bool montado = false;
    std::unordered_map<std::string, PrimeirasTags> tags;
  };
  IndiceDeTags indice_;
  // Whether the index answers for these names, building it when it is time.
  bool usarIndice(const std::string& tag, const std::string& parada);

  // The names of the end tags of one level's text ("</name>" or "</name:"),
  // so that asking for the many groups a text does not hold costs one pass
  // over it rather than one each. Built on the second question put to the
  // same text; the levels' texts are the reader's own, so their generation
  // tells when it is stale.
  struct FinsDoNivel {
    int nivel = 0;
    uint64_t geracao = 0;
    bool montado = false;
    std::vector<std::string_view> nomes;  // sorted, into the level's text
  };
  FinsDoNivel fins_;
  // Whether level `nivel`'s text surely holds no end tag of `fim`.
  bool semFechamento(int nivel, const std::string& fim);

  // The generation of level n's text: it changes whenever the text may have.
  uint64_t geracaoDoNivel(int nivel);

  // Level 0 is Arquivo itself, read in place; levels 1 to 10 hold the cuts.
  std::array<std::string, 11> niveis_;
  std::array<uint64_t, 11> geracoes_{};
  uint64_t proximaGeracao_ = 1;
  // Arquivo as it stood when a cursor last relied on it.
  std::string arquivoVisto_;
  std::vector<Cursor> cursores_;
};

// While it lives, the reader's group is the whole of its text, moved there
// rather than copied, for a document may be many megabytes; the text reads as
// empty meanwhile and comes back whole at the end, and the group as it was.
class TGrupoDoArquivo {
 public:
  explicit TGrupoDoArquivo(TLeitor& leitor) : leitor_(leitor) { leitor_.Grupo.swap(leitor_.Arquivo); }
  ~TGrupoDoArquivo() { leitor_.Grupo.swap(leitor_.Arquivo); }
  TGrupoDoArquivo(const TGrupoDoArquivo&) = delete;
  TGrupoDoArquivo& operator=(const TGrupoDoArquivo&) = delete;

 private:
  TLeitor& leitor_;
};

}  // namespace talvora::fiscal
