/*
 * Turns the fields of the mail component into one MIME message and hands it, with the account's
 * settings, to smtp::enviarSmtp. Send checks that there is a host and a recipient, draws a
 * boundary and has MontarMensagem write the whole text before the transport is called. The local
 * helpers encode header words, bodies, addresses, the date and attached files. Failures found here
 * are raised as EOrvaDFeException.
 */
#include "fiscal/services/orva_mail_smtp.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/curl_smtp.h"
#include "platform/base64.h"

namespace talvora::fiscal {

namespace {

// Control characters count as not plain, so a line break inside a subject or name is encoded with
// the rest and cannot end the header line early.
bool soAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80 || c < 0x20) return false;
  return true;
}

// A header text as RFC 2047 words of at most 45 bytes each, never splitting a
// UTF-8 character, so every encoded word stays within 75 characters.
std::string palavraCodificada(const std::string& texto) {
  if (soAscii(texto)) return texto;
  std::string r;
  size_t i = 0;
  while (i < texto.size()) {
    // 45 bytes become 60 Base64 characters, 72 with the 12 of the markers. If byte 45 is in the
    // middle of a character, the cut moves back to that character's first byte.
    size_t fim = std::min(texto.size(), i + 45);
    while (fim < texto.size() && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) --fim;
    // The space after the line break marks a folded header; readers drop it between two encoded
    // words.
    if (!r.empty()) r += "\r\n ";
    r += "=?UTF-8?B?" + BytesParaBase64(texto.substr(i, fim - i)) + "?=";
    i = fim;
  }
  return r;
}

// Base64 in lines of 76 characters, as MIME wants it.
std::string base64EmLinhas(const std::string& bytes) {
  const std::string b = BytesParaBase64(bytes);
  std::string r;
  // The last line also ends in CRLF, so the boundary that follows starts a line of its own.
  for (size_t i = 0; i < b.size(); i += 76) r += b.substr(i, 76) + "\r\n";
  return r;
}

std::string listaEnderecos(const std::vector<std::string>& enderecos) {
  std::string r;
  for (const std::string& e : enderecos) r += (r.empty() ? "" : ", ") + e;
  return r;
}

// The date header in English names and UTC, whatever the process's locale.
std::string dataRfc5322() {
  static const char* const dias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const meses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t agora = std::time(nullptr);
  std::tm t{};
  gmtime_r(&agora, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", dias[t.tm_wday], t.tm_mday, meses[t.tm_mon],
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string lerArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) throw EOrvaDFeException("Anexo não encontrado: " + caminho);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string TOrvaMailSmtp::MontarMensagem(const std::string& ABoundary) const {
  const std::string remetente = FromName.empty() ? From : "\"" + palavraCodificada(FromName) + "\" <" + From + ">";
  std::string m = "Date: " + dataRfc5322() + "\r\nFrom: " + remetente + "\r\nTo: " + listaEnderecos(Para) + "\r\n";
  if (!CC.empty()) m += "Cc: " + listaEnderecos(CC) + "\r\n";
  if (!ResponderPara.empty()) m += "Reply-To: " + listaEnderecos(ResponderPara) + "\r\n";
  if (ReadingConfirmation) m += "Disposition-Notification-To: " + From + "\r\n";
  m += "Subject: " + palavraCodificada(Assunto) + "\r\nMIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + ABoundary + "\"\r\n\r\n";

  // The part is declared text/plain, so the text without markup is preferred and Corpo serves only
  // when there is none.
  const std::string& texto = CorpoAlternativo.empty() ? Corpo : CorpoAlternativo;
  m += "--" + ABoundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
       base64EmLinhas(texto);
  for (const Anexo& a : Anexos) {
    std::string nome = a.Descricao.empty() ? a.NomeArquivo : a.Descricao;
    // Only the last path component reaches the recipient: "pdf/nota.pdf" is shown as "nota.pdf".
    nome = std::filesystem::path(nome).filename().string();
    // The file is read now, not when it was attached, so it must still exist when Send runs.
    const std::string conteudo = a.NomeArquivo.empty() ? a.Conteudo : lerArquivo(a.NomeArquivo);
    m += "--" + ABoundary + "\r\nContent-Type: application/octet-stream; name=\"" + palavraCodificada(nome) +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
         palavraCodificada(nome) + "\"\r\n\r\n" + base64EmLinhas(conteudo);
  }
  return m + "--" + ABoundary + "--\r\n";
}

void TOrvaMailSmtp::Send() {
  if (Host.empty()) throw EOrvaDFeException("Servidor de e-mail não informado.");
  if (Para.empty() && CC.empty()) throw EOrvaDFeException("Nenhum destinatário para o e-mail.");
  std::random_device aleatorio;
  // The underscore is outside the Base64 alphabet, so no encoded body can contain the boundary.
  const std::string boundary = "=_Talvora_" + std::to_string(aleatorio()) + "_" + std::to_string(aleatorio());
  smtp::PedidoSmtp pedido;
  pedido.servidor = Host;
  pedido.porta = Port;
  pedido.tlsImplicito = SetSSL;
  pedido.exigirTls = SetSSL || SetTLS;
  pedido.usuario = Username;
  pedido.senha = Password;
  pedido.remetente = From;
  pedido.destinatarios = Para;
  // The server delivers to this list, not to the headers; without the CC addresses here, those
  // people would be named but receive nothing.
  pedido.destinatarios.insert(pedido.destinatarios.end(), CC.begin(), CC.end());
  // A missing attachment raises here, before anything is sent.
  pedido.mensagem = MontarMensagem(boundary);
  pedido.arquivoCA = ArquivoCA;
  const smtp::ResultadoSmtp r = smtp::enviarSmtp(pedido);
  // The reply code is added only when it is not 0, as in " (550)".
  if (!r.ok)
    throw EOrvaDFeException("Falha ao enviar o e-mail: " + r.detalhe +
                            (r.respostaServidor ? " (" + std::to_string(r.respostaServidor) + ")" : ""));
}

}  // namespace talvora::fiscal
