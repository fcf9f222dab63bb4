/*
 * Moves the connection settings between the fields of TIniOptions and an INI file. Loading and
 * saving by file name wrap the versions that take an IniFile, and reading ends in lerChaves, which
 * takes its fallbacks from a second options object.
 */
#include "persistence/ini_options.h"

namespace talvora::persistence {

// The fallbacks come from a fresh object, not the current fields: a port of 5433 held before goes
// back to 0 when the file has no Porta.
void TIniOptions::LoadSettings(const IniFile& ini) { lerChaves(ini, TIniOptions{}); }

void TIniOptions::lerChaves(const IniFile& ini, const TIniOptions& d) {
  TipoEncoding = ini.readString("Tipo", "Encoding", d.TipoEncoding);
  ConexaoSGBD = ini.readString("Conexao", "SGBD", d.ConexaoSGBD);
  ConexaoDriverID = ini.readString("Conexao", "DriverID", d.ConexaoDriverID);
  ConexaoServer = ini.readString("Conexao", "Server", d.ConexaoServer);
  ConexaoDatabase = ini.readString("Conexao", "Database", d.ConexaoDatabase);
  ConexaoUser_Name = ini.readString("Conexao", "User_Name", d.ConexaoUser_Name);
  ConexaoPassword = ini.readString("Conexao", "Password", d.ConexaoPassword);
  ConexaoPorta = static_cast<int>(ini.readInteger("Conexao", "Porta", d.ConexaoPorta));
}

// Section and key names must match those in lerChaves, or a saved value would be read back as its
// default.
void TIniOptions::SaveSettings(IniFile& ini) const {
  ini.writeString("Tipo", "Encoding", TipoEncoding);
  ini.writeString("Conexao", "SGBD", ConexaoSGBD);
  ini.writeString("Conexao", "DriverID", ConexaoDriverID);
  ini.writeString("Conexao", "Server", ConexaoServer);
  ini.writeString("Conexao", "Database", ConexaoDatabase);
  ini.writeString("Conexao", "User_Name", ConexaoUser_Name);
  ini.writeString("Conexao", "Password", ConexaoPassword);
  ini.writeInteger("Conexao", "Porta", ConexaoPorta);
}

void TIniOptions::LoadFromFile(const std::filesystem::path& fileName) { LoadSettings(IniFile(fileName)); }

void TIniOptions::SaveToFile(const std::filesystem::path& fileName) const {
  IniFile ini(fileName);
  ini.setFileName(fileName);
  SaveSettings(ini);
  ini.updateFile();
}

TIniOptions& TIniOptions::instancia() {
  // Built on the first call, holding the defaults until something loads settings into it.
  static TIniOptions options;
  return options;
}

}  // namespace talvora::persistence
