// The database maintenance screen's own reader of the connection settings
// file. It mirrors the file key by key (the data-access object reads the same
// file through its reader) and always writes all nine keys back.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ini.h"

namespace talvora::app {

// The connection settings file of the Talvora folder. The start-up and the
// maintenance screen spell its name differently ("connFireBird.ini" and
// "connFirebird.ini"); on a case-sensitive file system both must reach the
// one file, so both come here and an existing spelling wins.
std::filesystem::path arquivoConexao();

class TIniOptions {
 public:
  std::string TipoEncoding = "UTF8";
  std::string ConexaoSGBD = "Firebird";
  std::string ConexaoDriverID = "FB";
  std::string ConexaoServer;  // empty: a local connection
  std::string ConexaoDatabase = bancoPadrao();
  std::string ConexaoUser_Name = "SYSDBA";
  std::string ConexaoPassword = "pondercat";
  // A port number (PostgreSQL reads it): kept as an integer, so saving the
  // settings never turns a port into "1".
  int ConexaoPorta = 0;
  std::string MonitorImpressora = "MP-2500";

  // A missing key reads as its default.
  void LoadSettings(const IniFile& Ini);
  void SaveSettings(IniFile& Ini) const;
  void LoadFromFile(const std::filesystem::path& FileName);
  // Keeps whatever else the file holds.
  void SaveToFile(const std::filesystem::path& FileName) const;

  // "Dados/Banco.fdb" in the Talvora folder.
  static std::string bancoPadrao();
};

}  // namespace talvora::app
