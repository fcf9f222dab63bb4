/*
 * Answers state look-ups in both directions by scanning one constant table from the top, so the
 * first matching row wins.
 */
#include "fiscal/common/codigo_uf.h"

namespace talvora::fiscal {

namespace {

struct UFCodigo {
  const char* uf;
  int codigo;
};

// DF has three rows, and 53 must stay ahead of 90 and 91: UFToCodigoUF("DF") stops at the first
// match and gives 53, while CodigoUFToUF(90) still finds "DF".
constexpr UFCodigo kUFs[] = {
    {"AC", 12},
    {"AL", 27},
    {"AP", 16},
    {"AM", 13},
    {"BA", 29},
    {"CE", 23},
    {"DF", 53},
    {"ES", 32},
    {"GO", 52},
    {"MA", 21},
    {"MT", 51},
    {"MS", 50},
    {"MG", 31},
    {"PA", 15},
    {"PB", 25},
    {"PR", 41},
    {"PE", 26},
    {"PI", 22},
    {"RJ", 33},
    {"RN", 24},
    {"RS", 43},
    {"RO", 11},
    {"RR", 14},
    {"SC", 42},
    {"SP", 35},
    {"SE", 28},
    {"TO", 17},
    // Older codes of the federal district, still found in keys and files.
    {"DF", 90},
    {"DF", 91},
};

}  // namespace

bool CodigoUFValido(int codigo) {
  for (const auto& u : kUFs)
    if (u.codigo == codigo) return true;
  return false;
}

// "EX" is tested apart because it has no row, and UFToCodigoUF gives 0 for it.
bool UFValida(const std::string& uf) { return uf == "EX" || UFToCodigoUF(uf) != 0; }

std::string CodigoUFToUF(int codigo) {
  for (const auto& u : kUFs)
    if (u.codigo == codigo) return u.uf;
  return "";
}

int UFToCodigoUF(const std::string& uf) {
  for (const auto& u : kUFs)
    if (uf == u.uf) return u.codigo;
  return 0;
}

}  // namespace talvora::fiscal
