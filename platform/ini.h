// The platform's in-memory INI object: sections and keys without regard to
// case, order kept, each line split at its first "=", names and values trimmed,
// ";" comments and lines before the first section ignored. A section that
// appears twice is one section; a key read twice gives its first value.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvora {

class IniFile {
 public:
  IniFile() = default;
  // Loads the file when it exists (UTF-8, with or without BOM, else Windows-1252).
  explicit IniFile(std::filesystem::path file);

  void setText(std::string_view text);
  std::string text() const;

  bool sectionExists(std::string_view section) const;
  bool valueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

  std::string readString(std::string_view section, std::string_view key, std::string_view def = "") const;
  long long readInteger(std::string_view section, std::string_view key, long long def = 0) const;
  // "0" is false, any other integer true; a non-number gives the default.
  bool readBool(std::string_view section, std::string_view key, bool def = false) const;
  // pt-BR number ("10,5"); a bad text gives the default.
  double readFloat(std::string_view section, std::string_view key, double def = 0) const;

  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, long long value);
  void writeBool(std::string_view section, std::string_view key, bool value);
  void writeFloat(std::string_view section, std::string_view key, double value);
  void deleteKey(std::string_view section, std::string_view key);
  void eraseSection(std::string_view section);
  void clear() { sections_.clear(); }

  const std::filesystem::path& fileName() const { return file_; }
  void setFileName(std::filesystem::path file) { file_ = std::move(file); }
  // Writes the text to fileName() (UTF-8), creating its folder; throws on failure.
  void updateFile() const;

 private:
  struct Entry {
    std::string key;  // empty for a line without "="
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* find(std::string_view section) const;
  Section& findOrAdd(std::string_view section);

  std::filesystem::path file_;
  std::vector<Section> sections_;
};

// Reads a whole text file; UTF-8 (BOM stripped) when valid, else Windows-1252 converted to UTF-8.
std::string readTextFile(const std::filesystem::path& file);

}  // namespace talvora
