// The SMTP transport of the fiscal component's e-mail: the message of
// TOrvaMail written as MIME (text and attachments in Base64, non-ASCII header
// words encoded) and handed to the account's server through libcurl.
#pragma once

#include <string>

#include "fiscal/services/orva_dfe_mail.h"

namespace talvora::fiscal {

class TOrvaMailSmtp : public TOrvaMail {
 public:
  std::string Host;
  std::string Port = "25";
  std::string Username, Password;
  std::string From, FromName;
  bool SetSSL = false;  // TLS from the first byte
  bool SetTLS = false;  // TLS negotiated after connecting (STARTTLS), required
  bool ReadingConfirmation = false;
  bool UseThread = false;  // sends are always made on the caller's thread
  // A certificate file of authorities trusted beside the system's.
  std::string ArquivoCA;

  // Raises EOrvaDFeException with the server's or the connection's failure.
  void Send() override;

  // The message as it goes to the server (headers, blank line, MIME body).
  std::string MontarMensagem(const std::string& ABoundary) const;
};

}  // namespace talvora::fiscal
