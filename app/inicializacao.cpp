#include "app/inicializacao.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <fstream>

#include "app/causa_conexao.h"
#include "app/controller_ini_file.h"
#include "app/primeira_partida.h"
#include "app/sessao_programa.h"
#include "app/verificacao_versao.h"
#include "persistence/facade.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace talvora::app {

ServicosInicio servicosDoPrograma() {
  ServicosInicio s;
  s.prepararPasta = [] { prepararPastaTalvora(pastaPrimeiraPartida()); };
  s.conectarBanco = [](const std::filesystem::path& arquivo) { return persistence::conectarBanco(arquivo); };
  s.criarSessao = criarSessaoPrograma;
  s.numeroCaixa = numeroCaixaPrograma;
  s.host = makeSystemHostInfo();
  s.suporte = lerConfigSuporte();
  s.arquivoVersaoLocal = TControllerVersaoJSON::arquivoVersaoLocal();
  s.versaoExecutavel = versaoExecutavel();
  return s;
}

std::string mensagemErroConexao(const std::filesystem::path& arquivo, const std::exception& erro) {
  std::filesystem::path lido = arquivo;
  if (arquivo.has_filename())
    lido = findCaseInsensitive(arquivo.parent_path().empty() ? "." : arquivo.parent_path(), arquivo.filename().string());
  std::string texto = std::string(kErroConexao) + "\nArquivo de configuração: " + lido.string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(lido, ec)) return texto + "\nO arquivo não foi encontrado.";
  if (!std::ifstream(lido)) return texto + "\nO arquivo não pôde ser lido.";
  const IniFile ini(lido);
  std::string ausentes;
  if (!ini.valueExists("Conexao", "Server")) ausentes = "Server";  // present and empty: the local engine
  if (ini.readString("Conexao", "Database").empty()) ausentes += ausentes.empty() ? "Database" : ", Database";
  if (!ausentes.empty()) return texto + "\nConfiguração ausente na seção [Conexao]: " + ausentes + ".";
  const std::string causa = causaFalhaConexao(erro, ini.readString("Conexao", "Server"));
  return texto + "\n" + (causa.empty() ? std::string(erro.what()) : causa);
}

ResultadoInicio executarInicio(iTelasInicio& telas, const ServicosInicio& s) {
  ResultadoInicio r;
  // What could not be written is said; the connection then fails on its own
  // and the assistant opens, where the settings can be written by hand.
  // A folder that is not the user's own ends the start there: its settings
  // are never followed.
  if (s.prepararPasta) {
    try {
      s.prepararPasta();
    } catch (const EPastaTalvora& e) {
      telas.exibirMensagem(e.what());
      r.encerrar = true;
      return r;
    } catch (const std::exception& e) {
      telas.exibirMensagem(e.what());
    }
  }
  try {
    if (!s.conectarBanco(arquivoConexao())) {
      r.encerrar = true;
      return r;
    }
  } catch (const std::exception& e) {
    // The engine's own words go to the log; the shop reads the cause in Portuguese.
    std::fprintf(stderr, "Conexão com o banco de dados: %s\n", e.what());
    telas.exibirMensagem(mensagemErroConexao(arquivoConexao(), e));
    telas.abrirAssistenteBanco();
    r.encerrar = true;
    return r;
  }

  // The maintenance screen ends the program once it closes, so after it
  // nothing of the start-up is left to run.
  try {
    if (s.criarSessao) s.criarSessao();
  } catch (const std::exception&) {
    telas.abrirAssistenteBanco();
    r.encerrar = true;
    return r;
  }
  if (!telas.abrirSplash()) {
    telas.abrirAssistenteBanco();
    r.encerrar = true;
    return r;
  }

  const TSaidaLOGIN login = telas.abrirLogin();
  if (!login.retornoBool) {
    r.encerrar = true;
    return r;
  }
  r.usuario = login.retornoNome;
  if (const auto numero = s.numeroCaixa ? s.numeroCaixa() : std::nullopt) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "CAIXA %d", *numero);
    r.caixa = texto;
  }

  // The executable's version is known whether or not the published one can be read.
  r.versao = s.versaoExecutavel;
  try {
    r.atualizacao = verificarVersao(telas.telaVersao(), s.suporte, s.arquivoVersaoLocal, s.versaoExecutavel);
  } catch (const EAbort&) {
    return r;  // nothing published could be read: the rest of the start-up is skipped, quietly
  } catch (const std::exception& e) {
    // The local version file could not be written; the window is usable all the same.
    telas.exibirMensagem(e.what());
  }
  r.versaoVerificada = true;
  r.ip = std::string(kPrefixoIP) + (s.host ? s.host->ipAddress() : std::string());
  return r;
}

bool instalarTraducoesQt() {
  // Owned by the application: it stays installed for the program's life.
  auto* traducao = new QTranslator(QCoreApplication::instance());
  if (!traducao->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    std::fprintf(stderr, "Traduções do Qt para %s não encontradas em %s\n", QLocale().name().toUtf8().constData(),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath).toUtf8().constData());
    delete traducao;
    return false;
  }
  return QCoreApplication::installTranslator(traducao);
}

}  // namespace talvora::app
