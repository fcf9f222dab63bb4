// The signed documents of an authorisation (or of an event) whose outcome is
// not known yet, kept by access key from just before they go out until an answer of the authority
// settles the key. After a time-out, a dropped connection or a server error the
// document may have been authorised all the same: a key whose copy remains is
// asked about before it is sent again, and if the authority never got it, the
// copy that went out is what goes out again.
#pragma once

#include <string>
#include <vector>

namespace talvora::fiscal {

class TArquivosConf;

class TCopiasDeEnvio {
 public:
  // The copies live in `pasta` as key + `sufixo`.
  explicit TCopiasDeEnvio(std::string pasta, std::string sufixo = "-nfe.xml");
  // The copies of the documents sent for authorisation: "EnvioPendente" in
  // the component's folder of logs (PathSalvar).
  static TCopiasDeEnvio DosDocumentos(const TArquivosConf& arquivos);
  // The copies of documents the authority said it never got (217), set
  // aside from those (a send again goes out as built anew): a request that
  // only hung may still be processed, and its number's voiding answered
  // "already used" asks for that document again. "EnvioNaoRecebido" in the
  // same folder.
  static TCopiasDeEnvio DosNaoRecebidos(const TArquivosConf& arquivos);
  // The copies of the events of `sufixo`: "EventoPendente" in the same folder.
  static TCopiasDeEnvio DosEventos(const TArquivosConf& arquivos, std::string sufixo);

  // Only a key of 44 digits names a copy; any other is never kept.
  void Guardar(const std::string& chave, const std::string& xmlAssinado);
  bool Existe(const std::string& chave) const;
  // The bytes kept for the key; raises when they cannot be read.
  std::string Ler(const std::string& chave) const;
  void Descartar(const std::string& chave);
  // The keys of the copies kept, in the order of their names.
  std::vector<std::string> Chaves() const;

 private:
  // "" for a key that names no copy.
  std::string arquivo(const std::string& chave) const;

  std::string FPasta;
  std::string FSufixo;
};

}  // namespace talvora::fiscal
