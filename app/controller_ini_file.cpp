/*
 * Reads and writes the database connection settings with the maintenance screen's defaults, adding
 * the monitor's printer to the keys that the inherited class handles.
 */
#include "app/controller_ini_file.h"

#include "platform/paths.h"

namespace talvora::app {

std::filesystem::path arquivoConexao() { return findCaseInsensitive(talvoraHome(), "connFirebird.ini"); }

std::string TIniOptions::bancoPadrao() { return talvoraPath("Dados/Banco.fdb").string(); }

TIniOptions::TIniOptions() {
  ConexaoServer.clear();
  ConexaoDatabase = bancoPadrao();
}

void TIniOptions::LoadSettings(const IniFile& Ini) {
  // A fresh object supplies the defaults instead of the current fields, so loading a second file
  // cannot carry over the printer of the first.
  const TIniOptions d;
  lerChaves(Ini, d);
  MonitorImpressora = Ini.readString("Monitor", "Impressora", d.MonitorImpressora);
}

void TIniOptions::SaveSettings(IniFile& Ini) const {
  persistence::TIniOptions::SaveSettings(Ini);
  Ini.writeString("Monitor", "Impressora", MonitorImpressora);
}

void TIniOptions::LoadFromFile(const std::filesystem::path& FileName) { LoadSettings(IniFile(FileName)); }

void TIniOptions::SaveToFile(const std::filesystem::path& FileName) const {
  IniFile ini(FileName);
  ini.setFileName(FileName);
  SaveSettings(ini);
  ini.updateFile();
}

}  // namespace talvora::app
