// An authorised NF-e mailed with its DANFE to a mail server on loopback that
// speaks STARTTLS with a certificate made in the run; without the stored XML
// or without the shop's mail account nothing goes out.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "platform/base64.h"
#include "platform/paths.h"
#include "tests/fiscal/issue/nfe/nfe_banco.h"
#include "tests/fiscal/issue/nfe/servidor_smtp_teste.h"
#include "tests/fiscal/services/mensagem_de.h"

namespace talvora::fiscal::teste {
namespace {

// Keeps in order each text the mailing shows and each hiding of the status window, so a test can
// check both the steps and that the window ends hidden. SetStatusNF takes a pointer to a local of
// this type and returns the previous one, so every test puts the previous one back before the
// local goes out of scope.
class StatusDoEmail : public IStatusNF {
 public:
  std::vector<std::string> passos;
  void esconder() override { passos.push_back("escondido"); }
  void mostrar(const std::string& texto) override { passos.push_back(texto); }
  void processarEventos() override {}
};

// The header's text with its encoded words decoded.
std::string cabecalhoDecodificado(const std::string& dados, const std::string& nome) {
  // The leading line break keeps the name from matching inside another header or a value; a header
  // on the very first line would not be found.
  const size_t inicio = dados.find("\r\n" + nome + ": ");
  if (inicio == std::string::npos) return {};
  size_t fim = inicio + 2;
  // A line break followed by a space is a folded header, so the search goes on to the first break
  // that starts a new line.
  do fim = dados.find("\r\n", fim + 2);
  while (fim != std::string::npos && fim + 2 < dados.size() && dados[fim + 2] == ' ');
  // The 4 is the line break before the name plus the colon and space after it: for "Subject" the
  // value starts 11 characters after inicio.
  const std::string bruto = dados.substr(inicio + nome.size() + 4, fim - inicio - nome.size() - 4);
  std::string r;
  const std::regex palavra(R"(=\?UTF-8\?B\?([^?]*)\?=)");
  for (auto i = std::sregex_iterator(bruto.begin(), bruto.end(), palavra); i != std::sregex_iterator(); ++i)
    r += Base64ParaBytes((*i)[1].str());
  // Once one encoded word is found, only the decoded words are returned, joined, and plain text
  // between them is dropped; a header without any comes back raw, folds included.
  return r.empty() ? bruto : r;
}

// The decoded content of the MIME part whose headers contain `marca`.
std::string parte(const std::string& dados, const std::string& marca) {
  // The first match counts, so `marca` must be text that first appears in the wanted part's own
  // headers: the body is taken from the next blank line up to the next boundary.
  const size_t p = dados.find(marca);
  if (p == std::string::npos) return {};
  const size_t corpo = dados.find("\r\n\r\n", p) + 4;
  const size_t fim = dados.find("\r\n--", corpo);
  return Base64ParaBytes(dados.substr(corpo, fim - corpo));
}

class EmailNFe : public BancoNFe {
 protected:
  // Port 0 means the fixture's own server. The temporary stream closes at the end of the
  // statement, so the file is complete before the mailing reads it.
  void escreverConta(int porta = 0) {
    std::ofstream(talvoraPath("email.ini"))
        << "[SMTP]\nServidor=127.0.0.1\nPorta=" << (porta ? porta : smtp_.porta())
        << "\nEmail=nfe@loja.example\nSenha=segredo\nArquivoCA=" << talvora::testing::arquivoCAServidor().string()
        << "\n";
  }
  ServidorSmtpTeste smtp_;
};

TEST_F(EmailNFe, AuthorisedNFeIsMailedWithItsXMLAndDANFE) {
  autorizarProximo();
  {
    TControllerOrva c;
    ASSERT_TRUE(enviarRegistro(c));
  }
  const std::string chave = chaveEnviada_;
  escreverConta();
  StatusDoEmail status;
  IStatusNF* anterior = SetStatusNF(&status);
  TControllerOrva c;
  const bool enviado = c.enviarEmail(nullptr, chave, "compras@mercado.example");
  // Restored before the first ASSERT, which would leave the test at once with the pointer still on
  // `status`.
  SetStatusNF(anterior);
  ASSERT_TRUE(enviado);
  EXPECT_EQ(status.passos, (std::vector<std::string>{"Enviando email para (compras@mercado.example)...", "escondido"}));

  const auto mensagens = smtp_.mensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  const MensagemSmtp& m = mensagens[0];
  EXPECT_TRUE(m.tls);
  // NUL, user, NUL, password: 1 + 16 + 1 + 7 = 25 bytes. The length is given because the literal
  // starts with a NUL and would otherwise make an empty string.
  EXPECT_EQ(m.login, std::string("\0nfe@loja.example\0segredo", 25));
  EXPECT_EQ(m.remetente, "<nfe@loja.example>");
  EXPECT_EQ(m.destinatarios, (std::vector<std::string>{"<compras@mercado.example>"}));
  EXPECT_EQ(cabecalhoDecodificado(m.dados, "Subject"), "NFE nº: 42 | Razão: DISTRIBUIDORA EXEMPLO LTDA");
  EXPECT_EQ(cabecalhoDecodificado(m.dados, "From"), "\"Talvora PDV - Envio automatico de NFe\" <nfe@loja.example>");
  EXPECT_EQ(parte(m.dados, "text/plain"),
            "Nota fiscal enviada pelo sistema TalvoraPDV.\r\nNão precisa responder esse e-mail.");
  const std::string xml = parte(m.dados, "filename=\"" + chave + "-nfe.xml\"");
  EXPECT_NE(xml.find("<nfeProc"), std::string::npos);
  EXPECT_NE(xml.find("<nProt>13526000000000001</nProt>"), std::string::npos);
  EXPECT_EQ(parte(m.dados, "filename=\"" + chave + "-nfe.pdf\"").substr(0, 5), "%PDF-");
}

TEST_F(EmailNFe, WithoutTheXMLOrTheAccountNothingIsSent) {
  // The account is in place, so the missing XML alone stops this first mailing.
  escreverConta();
  TControllerOrva c;
  const std::string semXml = "35260311222333000181550010000009991000009990";
  EXPECT_FALSE(c.enviarEmail(nullptr, semXml, "compras@mercado.example"));
  ASSERT_FALSE(avisos_.empty()) << "the missing file is named";
  EXPECT_NE(avisos_.back().find("não foi encontrado: " + c.arquivoNFe(semXml) + "; o e-mail não foi enviado."),
            std::string::npos)
      << avisos_.back();

  autorizarProximo();
  {
    TControllerOrva envio;
    ASSERT_TRUE(enviarRegistro(envio));
  }
  // Now the reverse: the XML is stored and only the account is missing.
  std::filesystem::remove(talvoraPath("email.ini"));
  const size_t avisos = avisos_.size();
  EXPECT_FALSE(c.enviarEmail(nullptr, chaveEnviada_, "compras@mercado.example"));
  ASSERT_EQ(avisos_.size(), avisos + 1);
  EXPECT_NE(avisos_.back().find("email.ini"), std::string::npos) << avisos_.back();
  EXPECT_TRUE(smtp_.mensagens().empty());

  // A stored XML cut short is no NF-e to mail: the mailing stops naming the
  // file and what is wrong with it, and the status window is hidden.
  escreverConta();
  const std::string arquivo = c.arquivoNFe(chaveEnviada_);
  const std::string inteiro = talvora::testing::readFile(arquivo);
  std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << inteiro.substr(0, inteiro.size() / 2);
  StatusDoEmail status;
  IStatusNF* anterior = SetStatusNF(&status);
  // mensagemDe hands back the exception's text, so the line that restores the status window still
  // runs.
  const std::string erro =
      talvora::testing::mensagemDe([&] { c.enviarEmail(nullptr, chaveEnviada_, "compras@mercado.example"); });
  SetStatusNF(anterior);
  EXPECT_NE(erro.find(arquivo), std::string::npos) << erro;
  EXPECT_NE(erro.find("incompleto"), std::string::npos) << erro;
  EXPECT_EQ(status.passos.back(), "escondido");
  EXPECT_TRUE(smtp_.mensagens().empty());
}

TEST_F(EmailNFe, ServerWithoutTLSNeverSeesThePassword) {
  autorizarProximo();
  {
    TControllerOrva envio;
    ASSERT_TRUE(enviarRegistro(envio));
  }
  ServidorSmtpTeste semTls(false);
  escreverConta(semTls.porta());
  StatusDoEmail status;
  IStatusNF* anterior = SetStatusNF(&status);
  TControllerOrva c;
  EXPECT_ANY_THROW(c.enviarEmail(nullptr, chaveEnviada_, "compras@mercado.example"));
  SetStatusNF(anterior);
  EXPECT_TRUE(semTls.mensagens().empty());
  for (const std::string& comando : semTls.comandos()) {
    // A password sent by AUTH may be encoded, which the search for its plain text below would
    // miss, so no AUTH command may appear at all.
    EXPECT_FALSE(comando.starts_with("AUTH")) << comando;
    EXPECT_EQ(comando.find("segredo"), std::string::npos) << comando;
  }
  ASSERT_FALSE(status.passos.empty());
  EXPECT_EQ(status.passos.back(), "escondido");
}

}  // namespace
}  // namespace talvora::fiscal::teste
