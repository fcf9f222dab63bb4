#include "app/controller_ini_file.h"

#include "platform/paths.h"

namespace talvora::app {

std::filesystem::path arquivoConexao() { return findCaseInsensitive(talvoraHome(), "connFirebird.ini"); }

std::string TIniOptions::bancoPadrao() { return talvoraPath("Dados/Banco.fdb").string(); }

void TIniOptions::LoadSettings(const IniFile& Ini) {
  const TIniOptions d;
  TipoEncoding = Ini.readString("Tipo", "Encoding", d.TipoEncoding);
  ConexaoSGBD = Ini.readString("Conexao", "SGBD", d.ConexaoSGBD);
  ConexaoDriverID = Ini.readString("Conexao", "DriverID", d.ConexaoDriverID);
  ConexaoServer = Ini.readString("Conexao", "Server", d.ConexaoServer);
  ConexaoDatabase = Ini.readString("Conexao", "Database", d.ConexaoDatabase);
  ConexaoUser_Name = Ini.readString("Conexao", "User_Name", d.ConexaoUser_Name);
  ConexaoPassword = Ini.readString("Conexao", "Password", d.ConexaoPassword);
  ConexaoPorta = static_cast<int>(Ini.readInteger("Conexao", "Porta", d.ConexaoPorta));
  MonitorImpressora = Ini.readString("Monitor", "Impressora", d.MonitorImpressora);
}

void TIniOptions::SaveSettings(IniFile& Ini) const {
  Ini.writeString("Tipo", "Encoding", TipoEncoding);
  Ini.writeString("Conexao", "SGBD", ConexaoSGBD);
  Ini.writeString("Conexao", "DriverID", ConexaoDriverID);
  Ini.writeString("Conexao", "Server", ConexaoServer);
  Ini.writeString("Conexao", "Database", ConexaoDatabase);
  Ini.writeString("Conexao", "User_Name", ConexaoUser_Name);
  Ini.writeString("Conexao", "Password", ConexaoPassword);
  Ini.writeInteger("Conexao", "Porta", ConexaoPorta);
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
