// The e-mail component the fiscal component sends documents through: the message
// is filled here, and a transport (SMTP, or a test's recorder) sends it.
#pragma once

#include <string>
#include <vector>

namespace talvora::fiscal {

class TOrvaMail {
 public:
  struct Anexo {
    std::string NomeArquivo;  // a file to attach; empty for in-memory content
    std::string Conteudo;     // the bytes of an in-memory attachment
    std::string Descricao;    // the name the recipient sees
  };

  virtual ~TOrvaMail() = default;

  void Clear() {
    Para.clear();
    CC.clear();
    ResponderPara.clear();
    Assunto.clear();
    Corpo.clear();
    CorpoAlternativo.clear();
    Anexos.clear();
  }
  void AddAddress(const std::string& email) { Para.push_back(email); }
  void AddCC(const std::string& email) { CC.push_back(email); }
  void AddReplyTo(const std::string& email) { ResponderPara.push_back(email); }
  void ClearAttachments() { Anexos.clear(); }
  void AddAttachment(const std::string& conteudo, const std::string& nome) { Anexos.push_back({"", conteudo, nome}); }
  void AddAttachmentFile(const std::string& arquivo, const std::string& descricao) {
    Anexos.push_back({arquivo, "", descricao});
  }

  // Sends the message as it stands; errors are the transport's own.
  virtual void Send() = 0;

  std::vector<std::string> Para, CC, ResponderPara;
  std::string Assunto;
  std::string Corpo;             // as given (may hold markup)
  std::string CorpoAlternativo;  // the same text without markup
  std::vector<Anexo> Anexos;
};

}  // namespace talvora::fiscal
