#include "persistence/firebird_backup.h"

#include <ibase.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "persistence/errors.h"
#include "persistence/firebird_status.h"
#include "platform/paths.h"

namespace talvora::persistence {
namespace {

bool falhou(const ISC_STATUS* st) { return st[0] == 1 && st[1] != 0; }

// Service parameter blocks: one-byte lengths for the attach, two-byte ones
// (little-endian) for the action's strings.
void acrescentarCurto(std::string& spb, char tag, const std::string& valor) {
  if (valor.size() > 255) throw EDatabaseError("Parâmetro do serviço de backup longo demais");
  spb += tag;
  spb += static_cast<char>(valor.size());
  spb += valor;
}

void acrescentarLongo(std::string& spb, char tag, const std::string& valor) {
  if (valor.size() > 65535) throw EDatabaseError("Parâmetro do serviço de backup longo demais");
  spb += tag;
  spb += static_cast<char>(valor.size() & 0xff);
  spb += static_cast<char>((valor.size() >> 8) & 0xff);
  spb += valor;
}

// The backup file came out but could not be made the user's own.
class EBackupNaoEntregue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a failed backup says to the shop: that there is no backup and why, in
// the shop's words; the engine's text goes to the log.
std::string backupNaoFeito(const std::exception& e, const TParametrosBackup& p) {
  const std::string semBackup = " Nenhum arquivo de backup foi guardado.";
  if (dynamic_cast<const EBackupNaoEntregue*>(&e))
    return "O backup não foi guardado: o arquivo " + p.arquivo +
           " que o servidor de banco de dados gravou não pôde passar a ser só do usuário do programa." + semBackup +
           " Confira o espaço livre e as permissões da pasta e faça o backup de novo.";
  if (dynamic_cast<const EConexaoPerdida*>(&e))
    return "O backup não foi feito: o servidor de banco de dados " + (p.host.empty() ? std::string() : p.host + " ") +
           "não respondeu." + semBackup + " Confira se o servidor está ligado e faça o backup de novo.";
  const auto* erro = dynamic_cast<const EDatabaseError*>(&e);
  const long codigo = erro ? erro->code() : 0;
  if (codigo == isc_login)
    return "O backup não foi feito: o servidor de banco de dados recusou o usuário ou a senha informados." + semBackup;
  const std::string texto = e.what();
  if (texto.find("backup file") != std::string::npos || texto.find("O arquivo de backup") != std::string::npos)
    return "O backup não foi feito: o servidor de banco de dados não conseguiu gravar o arquivo de backup " +
           p.arquivo + "." + semBackup + " Confira se a pasta existe e se o Firebird pode gravar nela.";
  return "O backup não foi feito: o servidor de banco de dados recusou o backup de " + p.banco + "." + semBackup +
         " A resposta do servidor está no registro.";
}

// The engine's own text of a failure, for the log.
std::string textoDoMotor(const std::exception& e) {
  if (const auto* perda = dynamic_cast<const EConexaoPerdida*>(&e)) return perda->textoMotor();
  return e.what();
}

class Servico {
 public:
  Servico(const TParametrosBackup& p) {
    const std::string nome = p.host.empty() ? "service_mgr" : p.host + ":service_mgr";
    std::string spb;
    spb += static_cast<char>(isc_spb_version);
    spb += static_cast<char>(isc_spb_current_version);
    if (!p.usuario.empty()) acrescentarCurto(spb, isc_spb_user_name, p.usuario);
    if (!p.senha.empty()) acrescentarCurto(spb, isc_spb_password, p.senha);
    ISC_STATUS_ARRAY st;
    isc_service_attach(st, 0, nome.c_str(), &handle_, static_cast<unsigned short>(spb.size()), spb.data());
    if (falhou(st)) levantarStatusFirebird(st);
  }
  ~Servico() {
    ISC_STATUS_ARRAY st;
    if (handle_) isc_service_detach(st, &handle_);
  }
  Servico(const Servico&) = delete;
  Servico& operator=(const Servico&) = delete;

  void iniciar(const std::string& pedido) {
    ISC_STATUS_ARRAY st;
    isc_service_start(st, &handle_, nullptr, static_cast<unsigned short>(pedido.size()), pedido.data());
    if (falhou(st)) levantarStatusFirebird(st);
  }

  // Hands every output line to `linha` until the service is done; the
  // service's own failure comes back in the status of the query that ends it.
  void acompanhar(const std::function<void(const std::string&)>& linha) {
    const char itens[] = {isc_info_svc_line};
    std::vector<char> buf(16384);
    for (;;) {
      ISC_STATUS_ARRAY st;
      isc_service_query(st, &handle_, nullptr, 0, nullptr, sizeof itens, itens, static_cast<unsigned short>(buf.size()),
                        buf.data());
      if (falhou(st)) levantarStatusFirebird(st);
      const char* p = buf.data();
      const char* fim = buf.data() + buf.size();
      bool acabou = false;
      bool leuLinha = false;
      while (p < fim && *p != isc_info_end) {
        const char item = *p++;
        if (item != isc_info_svc_line || fim - p < 2) {
          acabou = true;  // truncated or unknown answer: nothing more can be read from it
          break;
        }
        const auto tamanho = static_cast<unsigned short>(isc_vax_integer(p, 2));
        p += 2;
        if (tamanho == 0) {
          acabou = true;
          break;
        }
        if (fim - p < tamanho) {
          acabou = true;
          break;
        }
        leuLinha = true;
        if (linha) linha(std::string(p, tamanho));
        p += tamanho;
      }
      if (acabou || !leuLinha) return;
    }
  }

 private:
  isc_svc_handle handle_ = 0;
};

}  // namespace

void executarBackupFirebird(const TParametrosBackup& p, const TEventosBackup& eventos) {
  if (eventos.antes) eventos.antes();
  try {
    std::error_code ec;
    std::filesystem::remove(p.arquivo, ec);  // a stale file must not pass for this backup
    Servico servico(p);
    std::string pedido(1, static_cast<char>(isc_action_svc_backup));
    acrescentarLongo(pedido, isc_spb_dbname, p.banco);
    acrescentarLongo(pedido, isc_spb_bkp_file, p.arquivo);
    pedido += static_cast<char>(isc_spb_verbose);
    servico.iniciar(pedido);
    std::string ultimoErro;
    servico.acompanhar([&](const std::string& linha) {
      if (linha.find("ERROR:") != std::string::npos) ultimoErro += (ultimoErro.empty() ? "" : "\n") + linha;
      if (eventos.progresso) eventos.progresso(linha);
    });
    if (!ultimoErro.empty()) throw EDatabaseError(ultimoErro);
    // A local backup that left no file did not happen, whatever the service said.
    if (p.host.empty() && (!std::filesystem::exists(p.arquivo, ec) || std::filesystem::file_size(p.arquivo, ec) == 0))
      throw EDatabaseError("O arquivo de backup não foi gerado: " + p.arquivo);
    // The backup holds what the database holds (the certificate's password,
    // the CSC): whoever wrote it, the server's account say, it is kept only
    // as the user's alone, whole, under its name.
    if (std::filesystem::exists(p.arquivo, ec) && !tomarParaOUsuario(p.arquivo))
      throw EBackupNaoEntregue("o backup " + p.arquivo +
                               " continua da conta que o gravou: não foi possível copiá-lo para o usuário do programa");
  } catch (const std::exception& e) {
    // What a failed backup wrote is no backup: left beside the good ones it
    // would be taken for one.
    std::error_code ec;
    std::filesystem::remove(p.arquivo, ec);
    const std::string motor = textoDoMotor(e);
    std::fprintf(stderr, "Backup de %s não feito: %s\n", p.banco.c_str(), motor.c_str());
    if (eventos.erro) eventos.erro(motor);
    const auto* erro = dynamic_cast<const EDatabaseError*>(&e);
    throw EDatabaseError(backupNaoFeito(e, p), erro ? erro->code() : 0, {}, false,
                         erro ? erro->codes() : std::vector<long>{}, erro ? erro->systemError() : 0);
  }
  if (eventos.depois) eventos.depois();
}

}  // namespace talvora::persistence
