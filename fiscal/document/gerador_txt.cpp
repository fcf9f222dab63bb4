// The generator's TXT twin: while the XML is written, every group that opens
// adds the template's records of its id, every field fills its place in them,
// and at the end the records nothing reached are dropped.
#include <set>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/document/gerador.h"
#include "platform/text.h"

namespace talvora::fiscal {

namespace {

// The field mark of the templates, after the field's name.
const std::string kMarcaCampo = "¨";

// Breaks at CR, LF or CR LF; a break at the very end adds no empty line.
std::vector<std::string> linhasDoTexto(const std::string& texto) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    const size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) {
      linhas.push_back(texto.substr(inicio));
      break;
    }
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + (texto.compare(fim, 2, "\r\n") == 0 ? 2 : 1);
  }
  return linhas;
}

// The name="value" pairs that follow the element name in a group's TAG.
std::vector<std::pair<std::string, std::string>> atributosDoGrupo(std::string_view TAG) {
  std::vector<std::pair<std::string, std::string>> r;
  size_t p = TAG.find(' ');
  while (p != std::string::npos && p < TAG.size()) {
    const size_t igual = TAG.find('=', p);
    if (igual == std::string::npos || igual + 1 >= TAG.size()) break;
    const char aspa = TAG[igual + 1];
    if (aspa != '"' && aspa != '\'') break;
    const size_t fim = TAG.find(aspa, igual + 2);
    if (fim == std::string::npos) break;
    r.emplace_back(trim(TAG.substr(p, igual - p)), std::string(TAG.substr(igual + 2, fim - igual - 2)));
    p = fim + 1;
  }
  return r;
}

// A field's value as its record holds it: plain text, not the XML's escaped
// form. The layout has no escape for its separator and its importers end a
// field at every "|", so a "|" in the value becomes a blank; so do the line
// breaks, which would end the record.
std::string valorDoRegistro(std::string_view valor) {
  std::string r = DecodificarTextoXML(valor);
  for (char& c : r)
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  return r;
}

}  // namespace

void TGerador::CarregarLayoutTXT(const std::string& Layout) {
  LayoutArquivoTXT = linhasDoTexto(Layout);
  ArquivoFormatoTXT.clear();
  registrosTXT_.clear();
  aberturaTXT_.clear();
  idsAbertos_.clear();
  IDNivel.clear();
}

void TGerador::gtNivel(std::string_view ID) {
  IDNivel = asciiUpper(ID);
  if (LayoutArquivoTXT.empty() || IDNivel.empty()) return;
  const std::string tag = "<" + IDNivel + ">";
  const size_t inicio = registrosTXT_.size();
  // The templates hold their ids upper-cased.
  for (const std::string& modelo : LayoutArquivoTXT)
    if (modelo.find(tag) != std::string::npos) registrosTXT_.push_back(modelo);
  std::pair<size_t, size_t> abertura{inicio, registrosTXT_.size()};
  // A sub-group with no record of its own (the card of a payment) holds fields
  // of the record around it: they fill the enclosing group's records.
  if (abertura.first == abertura.second && !idsAbertos_.empty())
    if (const auto fora = aberturaTXT_.find(idsAbertos_.back()); fora != aberturaTXT_.end()) abertura = fora->second;
  aberturaTXT_[IDNivel] = abertura;
}

void TGerador::gtGrupo(std::string_view TAG, std::string_view ID) {
  // The group ids only lead the twin's fields to their records; loading a
  // template starts them afresh.
  if (LayoutArquivoTXT.empty()) return;
  if (startsWith(TAG, "/")) {
    if (!idsAbertos_.empty()) idsAbertos_.pop_back();
    IDNivel = idsAbertos_.empty() ? std::string() : idsAbertos_.back();
    return;
  }
  gtNivel(ID);
  for (const auto& [nome, valor] : atributosDoGrupo(TAG)) gtCampo(nome, valor);
  if (endsWith(TAG, "/"))
    IDNivel = idsAbertos_.empty() ? std::string() : idsAbertos_.back();
  else
    idsAbertos_.push_back(IDNivel);
}

void TGerador::gtCampo(std::string_view Tag, std::string_view Valor) {
  if (LayoutArquivoTXT.empty()) return;
  // Only the records of the group's latest opening: an earlier item's empty
  // place must not take a later item's value.
  const auto abertura = aberturaTXT_.find(IDNivel);
  if (abertura == aberturaTXT_.end()) return;
  const std::string marca = "|" + asciiUpper(trim(Tag)) + kMarcaCampo;
  const std::string preenchido = "|" + valorDoRegistro(Valor);
  for (size_t i = abertura->second.first; i < abertura->second.second; ++i) {
    std::string& registro = registrosTXT_[i];
    const size_t p = registro.find(marca);
    if (p != std::string::npos) registro.replace(p, marca.size(), preenchido);
  }
}

void TGerador::gtAjustarRegistros(const std::string& ID) {
  if (LayoutArquivoTXT.empty()) return;
  std::set<std::string> naoPreenchidos, nomesDeCampo;
  for (const std::string& modelo : LayoutArquivoTXT) {
    if (modelo.find(kMarcaCampo) == std::string::npos) continue;
    naoPreenchidos.insert(modelo);
    for (size_t q = modelo.find(kMarcaCampo); q != std::string::npos; q = modelo.find(kMarcaCampo, q + 1)) {
      const size_t barra = modelo.rfind('|', q);
      if (barra != std::string::npos) nomesDeCampo.insert(modelo.substr(barra + 1, q - barra - 1));
    }
  }

  std::string texto;
  for (std::string registro : registrosTXT_) {
    if (naoPreenchidos.count(registro)) continue;
    if (const size_t p = registro.find("^ID^", 1); p != std::string::npos) registro.replace(p, 4, ID);
    // The places no field reached are left empty between their separators.
    for (size_t q = registro.find(kMarcaCampo); q != std::string::npos; q = registro.find(kMarcaCampo, q)) {
      const size_t barra = registro.rfind('|', q);
      if (barra != std::string::npos && nomesDeCampo.count(registro.substr(barra + 1, q - barra - 1))) {
        registro.erase(barra + 1, q + kMarcaCampo.size() - barra - 1);
        q = barra + 1;
      } else {
        q += kMarcaCampo.size();
      }
    }
    if (const size_t fecha = registro.find('>'); fecha != std::string::npos) registro.erase(0, fecha + 1);
    registro = trim(registro);
    // The template holds record ids upper-cased; "C02A" is "C02a".
    const size_t barra = registro.find('|');
    const size_t tamanho = barra == std::string::npos ? registro.size() : barra;
    if (tamanho >= 3 && registro.compare(0, tamanho, "NOTA FISCAL") != 0) {
      char& ultimo = registro[tamanho - 1];
      if (ultimo >= 'A' && ultimo <= 'Z') ultimo = static_cast<char>(ultimo - 'A' + 'a');
    }
    if (!texto.empty()) texto += "\r\n";
    texto += registro;
  }
  ArquivoFormatoTXT = texto;
}

}  // namespace talvora::fiscal
