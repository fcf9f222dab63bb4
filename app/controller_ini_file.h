// The database maintenance screen's own reader of the connection settings
// file: the data-access object's keys with this screen's defaults, plus the
// monitor's printer, so it always writes all nine keys back.
#pragma once

#include <filesystem>
#include <string>

#include "persistence/ini_options.h"
#include "platform/ini.h"

namespace talvora::app {

// The connection settings file of the Talvora folder. The start-up and the
// maintenance screen spell its name differently ("connFireBird.ini" and
// "connFirebird.ini"); on a case-sensitive file system both must reach the
// one file, so both come here and an existing spelling wins.
std::filesystem::path arquivoConexao();

class TIniOptions : public persistence::TIniOptions {
 public:
  TIniOptions();
  std::string MonitorImpressora = "MP-2500";

  // A missing key reads as this reader's default: no server (a local
  // connection) and the database of the Talvora folder.
  void LoadSettings(const IniFile& Ini);
  void SaveSettings(IniFile& Ini) const;
  void LoadFromFile(const std::filesystem::path& FileName);
  // Keeps whatever else the file holds.
  void SaveToFile(const std::filesystem::path& FileName) const;
  // "Dados/Banco.fdb" in the Talvora folder.
  static std::string bancoPadrao();
};

}  // namespace talvora::app
