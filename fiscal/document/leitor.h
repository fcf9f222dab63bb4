// The field reader of every fiscal document and answer: groups are cut out of
// the text by plain substring search (no document model is built) and leaf
// elements and attributes of the current group are read by name and converted
// by the field types the writer uses. A missing element reads as empty or zero.
#pragma once

#include <array>
#include <istream>
#include <string>
#include <string_view>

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
  // raises std::out_of_range.
  std::string rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim = "", int item = 1);
  // Texts for tcStr (entities decoded) and tcEsp, an integer for tcInt, a
  // number for the decimal types and a TDateTime for the date and time types.
  Variant rCampo(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada = "");
  std::string rCampoCNPJCPF(const std::string& TAGparada = "");
  Variant rAtributo(const std::string& Atributo, const std::string& Tag = "");
  // 1-based position of the last occurrence, 0 when there is none.
  static int PosLast(const std::string& SubStr, const std::string& S);

 private:
  std::array<std::string, 11> niveis_;
};

}  // namespace talvora::fiscal
