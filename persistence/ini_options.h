// The connection settings file: which database, on which server, as whom.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ini.h"

namespace talvora::persistence {

class TIniOptions {
 public:
  std::string TipoEncoding = "UTF8";  // read and kept; the connection always talks UTF-8
  std::string ConexaoSGBD = "Firebird";
  std::string ConexaoDriverID = "FB";
  std::string ConexaoServer = "127.0.0.1";
  std::string ConexaoDatabase;
  std::string ConexaoUser_Name = "SYSDBA";
  std::string ConexaoPassword = "pondercat";
  int ConexaoPorta = 0;

  // A missing key takes its default.
  void LoadSettings(const IniFile& ini);
  void SaveSettings(IniFile& ini) const;
  // A missing file reads as all defaults.
  void LoadFromFile(const std::filesystem::path& fileName);
  void SaveToFile(const std::filesystem::path& fileName) const;

  // The program's one settings object.
  static TIniOptions& instancia();

 protected:
  // Reads every key, a missing one taking its value from `padroes`: the
  // maintenance screen's reader shares the keys but not all the defaults.
  void lerChaves(const IniFile& ini, const TIniOptions& padroes);
};

}  // namespace talvora::persistence
