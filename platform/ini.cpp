/*
 * Decodes settings text to UTF-8 and keeps it as an ordered list of sections with ordered entries,
 * searched one by one without regard to case. Typed reads go through readString and typed writes
 * through writeString, so every value is stored as text. Changes stay in memory until updateFile
 * writes what text() builds. Comments dropped by setText are not kept, so loading and then saving
 * a file removes them.
 */
#include "platform/ini.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/codepage.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace talvora {

// A file that cannot be opened gives "", the same as an empty one. A BOM settles the encoding
// without further checks; otherwise UTF-8 is tested first, because its byte patterns can be
// verified while Windows-1252 has none to verify.
std::string readTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  if (startsWith(bytes, "\xEF\xBB\xBF")) return bytes.substr(3);
  if (isValidUtf8(bytes)) return bytes;
  return codePageToUtf8(bytes, CodePage::Cp1252);
}

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  if (std::filesystem::exists(file_, ec)) setText(readTextFile(file_));
}

void IniFile::setText(std::string_view text) {
  sections_.clear();
  Section* current = nullptr;
  for (const std::string& raw : split(text, '\n')) {
    std::string line = trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // `current` points into sections_, whose elements may move when a section is added. It stays
      // valid because the only call that adds one here also reassigns it.
      current = &findOrAdd(trim(std::string_view(line).substr(1, line.size() - 2)));
      continue;
    }
    if (!current) continue;
    const size_t eq = line.find('=');
    // A line without "=" is kept under an empty key, so text() can write it back; lookups, keys()
    // and deleteKey pass over it.
    if (eq == std::string::npos) current->entries.push_back({"", line});
    else current->entries.push_back({trim(std::string_view(line).substr(0, eq)), trim(std::string_view(line).substr(eq + 1))});
  }
}

std::string IniFile::text() const {
  std::string out;
  for (const Section& s : sections_) {
    out += "[" + s.name + "]\n";
    for (const Entry& e : s.entries) out += e.key.empty() ? e.value + "\n" : e.key + "=" + e.value + "\n";
    out += "\n";
  }
  return out;
}

const IniFile::Section* IniFile::find(std::string_view section) const {
  for (const Section& s : sections_)
    if (equalsIgnoreCase(s.name, section)) return &s;
  return nullptr;
}

// The reference lasts only until another section is added or removed, since the vector may then
// move its elements.
IniFile::Section& IniFile::findOrAdd(std::string_view section) {
  for (Section& s : sections_)
    if (equalsIgnoreCase(s.name, section)) return s;
  sections_.push_back({std::string(section), {}});
  return sections_.back();
}

bool IniFile::sectionExists(std::string_view section) const { return find(section) != nullptr; }

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
  if (const Section* s = find(section))
    for (const Entry& e : s->entries)
      if (!e.key.empty() && equalsIgnoreCase(e.key, key)) return true;
  return false;
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> r;
  for (const Section& s : sections_) r.push_back(s.name);
  return r;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> r;
  if (const Section* s = find(section))
    for (const Entry& e : s->entries)
      if (!e.key.empty()) r.push_back(e.key);
  return r;
}

// A key that is present with an empty value gives "", not `def`; the default is for a missing
// section or key.
std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  if (const Section* s = find(section))
    for (const Entry& e : s->entries)
      if (!e.key.empty() && equalsIgnoreCase(e.key, key)) return e.value;
  return std::string(def);
}

long long IniFile::readInteger(std::string_view section, std::string_view key, long long def) const {
  std::string v = readString(section, key);
  // Hexadecimal is accepted in two spellings: "$1F" and "0x1F" both give 31. A prefix with no
  // digits after it, or a number too large, makes stoll throw and so gives the default.
  if (startsWith(v, "0x") || startsWith(v, "0X") || startsWith(v, "$")) {
    try {
      return std::stoll(v.substr(v[0] == '$' ? 1 : 2), nullptr, 16);
    } catch (...) {
      return def;
    }
  }
  return strToIntDef(v, def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
  std::string v = readString(section, key);
  return v.empty() ? def : StrToFloatDef(v, def);
}

// Replaces the first matching entry, the one readString returns, keeping its place and the
// spelling of its key. A missing section or key is added at the end.
void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  Section& s = findOrAdd(section);
  for (Entry& e : s.entries) {
    if (!e.key.empty() && equalsIgnoreCase(e.key, key)) {
      e.value = std::string(value);
      return;
    }
  }
  s.entries.push_back({std::string(key), std::string(value)});
}

void IniFile::writeInteger(std::string_view section, std::string_view key, long long value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void IniFile::writeFloat(std::string_view section, std::string_view key, double value) {
  // Written with a decimal comma, the form readFloat parses: 10.5 is stored as "10,5".
  writeString(section, key, FloatToStr(value));
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
  for (Section& s : sections_) {
    if (!equalsIgnoreCase(s.name, section)) continue;
    // Removes every entry with the key, not just the first; otherwise a later duplicate would
    // become the value read.
    std::erase_if(s.entries, [&](const Entry& e) { return !e.key.empty() && equalsIgnoreCase(e.key, key); });
  }
}

void IniFile::eraseSection(std::string_view section) {
  std::erase_if(sections_, [&](const Section& s) { return equalsIgnoreCase(s.name, section); });
}

void IniFile::updateFile() const {
  if (file_.empty()) throw std::runtime_error("INI file name not set");
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path());
  // Write beside and rename, so a crash never leaves half a settings file.
  std::filesystem::path tmp = file_;
  // The suffix is added to the whole name, "a.ini" becoming "a.ini.tmp", so both files share a
  // folder and the rename does not cross file systems.
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create file \"" + file_.string() + "\"");
    out << text();
    if (!out) throw std::runtime_error("Cannot write file \"" + file_.string() + "\"");
  }
  std::filesystem::rename(tmp, file_);
}

}  // namespace talvora
