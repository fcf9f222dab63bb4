/*
 * Keeps a table of screen openers by name, from which one can be set, replaced, removed or run.
 */
#include "ui/aberturas.h"

#include <map>

namespace talvora::app {
namespace {

// Built at the first call, so it exists however early an opener is registered.
std::map<std::string, TAbridorTela>& tabelaAbridores() {
  static std::map<std::string, TAbridorTela> tabela;
  return tabela;
}

}  // namespace

TAbridorTela registrarAbridor(const std::string& nome, TAbridorTela abridor) {
  auto& tabela = tabelaAbridores();
  TAbridorTela anterior;
  if (auto it = tabela.find(nome); it != tabela.end()) {
    // Moved out before the erase, so the caller can register it again later.
    anterior = std::move(it->second);
    tabela.erase(it);
  }
  if (abridor) tabela.emplace(nome, std::move(abridor));
  return anterior;
}

bool abrirTela(const std::string& nome, QWidget* AOwner) {
  auto& tabela = tabelaAbridores();
  auto it = tabela.find(nome);
  if (it == tabela.end()) return false;
  // A copy, so an opener that replaces its own entry keeps running.
  const TAbridorTela abridor = it->second;
  abridor(AOwner);
  return true;
}

}  // namespace talvora::app
