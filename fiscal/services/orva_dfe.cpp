/*
 * Supplies what the fiscal document components have in common: configuration, error reporting,
 * saving XML, mailing, and finding the address, version and schema of a web service.
 * LerServicoDeParams is the centre of the lookup: it loads the services table through
 * CarregarParamsIni, follows its sections until one gives an address, and then lets
 * LocalizarSchema adjust the version. Versions travel as in-out arguments, going in as the one
 * wanted and coming back as the one found. Parsed tables and schema folder listings are shared by
 * all components in the process, behind mutexes. Most faults in files and mail settings end as
 * exceptions, though GerarException lets a log handler take them over.
 */
#include "fiscal/services/orva_dfe.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/dfe_ssl.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

namespace {

// "." or "," as decimal mark, blanks around allowed; 0 for anything else.
double TextoParaRealPadrao(const std::string& texto) {
  // The number must fill the whole text: "4,00" gives 4, but "1.234,50" becomes "1.234.50", where
  // reading stops at the second point, so the result is 0. from_chars ignores the machine's
  // locale, which is why the comma is replaced first.
  const std::string t = replaceAll(trim(texto), ",", ".");
  double valor = 0;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), valor);
  if (t.empty() || erro != std::errc() || fim != t.data() + t.size()) return 0;
  return valor;
}

// Writes a point whatever the locale, so 4 becomes "4.00" and 3.1 becomes "3.10", the form that
// table keys and schema names are searched by.
std::string DuasCasas(double valor) {
  char buf[400];  // room for any double in fixed notation
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed, 2).ptr);
}

// Everything from "<" to the next ">" removed: the plain-text form of a mail body.
std::string RemoverMarcacoes(const std::string& texto) {
  // A ">" outside a mark is kept: "<b>Total</b> 2 > 1" gives "Total 2 > 1". A "<" with no ">"
  // after it drops the rest of the text.
  std::string r;
  bool dentro = false;
  for (char c : texto) {
    if (c == '<')
      dentro = true;
    else if (c == '>' && dentro)
      dentro = false;
    else if (!dentro)
      r += c;
  }
  return r;
}

std::string Aspas(const std::string& nome) { return "\"" + nome + "\""; }

}  // namespace

// During construction, calls reach this class's own CriarConfiguracoes and GetNameSpaceURI, not
// those of a derived class, whose part of the object doesn't exist yet.
TOrvaDFe::TOrvaDFe() { Inicializar(); }

TOrvaDFe::~TOrvaDFe() = default;

// Builds a new configuration and a new TLS and signing facade, replacing the previous ones, so
// references taken from the old ones are no longer valid. The configuration has to come first
// because the facade's settings are copied from it.
void TOrvaDFe::Inicializar() {
  FPConfiguracoes = CriarConfiguracoes();
  FSSL = std::make_unique<TDFeSSL>();
  // The facade starts from the configuration; the setters keep the two in step.
  const TConfiguracoes& c = *FPConfiguracoes;
  FSSL->setArquivoPFX(c.Certificados().ArquivoPFX());
  FSSL->setDadosPFX(c.Certificados().DadosPFX());
  FSSL->setNumeroSerie(c.Certificados().NumeroSerie());
  FSSL->setSenha(c.Certificados().Senha());
  FSSL->NameSpaceURI = GetNameSpaceURI();
  FSSL->ProxyHost = c.WebServices().ProxyHost();
  FSSL->ProxyPass = c.WebServices().ProxyPass();
  FSSL->ProxyPort = c.WebServices().ProxyPort();
  FSSL->ProxyUser = c.WebServices().ProxyUser();
  FSSL->ArquivoCertificadosCA = c.WebServices().ArquivoCertificadosCA();
  FSSL->IgnorarCertificadoServidor = c.WebServices().IgnorarCertificadoServidor();
  FSSL->TimeOut = c.WebServices().TimeOut();
  FSSL->TimeOutPorThread = c.WebServices().TimeOutPorThread();
  FSSL->SSLType = c.WebServices().SSLType();
  FSSL->setSSLCryptLib(c.Geral().SSLCryptLib());
  FSSL->setSSLHttpLib(c.Geral().SSLHttpLib());
  FSSL->setSSLXmlSignLib(c.Geral().SSLXmlSignLib());
}

std::unique_ptr<TConfiguracoes> TOrvaDFe::CriarConfiguracoes() { return std::make_unique<TConfiguracoes>(this); }

std::string TOrvaDFe::About() const { return "OrvaDFe Ver: 0.1.0a"; }
// An empty name means the service has no schema, and LerServicoDeParams then skips its schema
// step.
std::string TOrvaDFe::SchemaDoServico(const std::string&) const { return {}; }
std::string TOrvaDFe::GetNomeModeloDFe() const { return {}; }
std::string TOrvaDFe::GetNameSpaceURI() const { return {}; }

// ---------------------------------------------------------------- log and errors

void TOrvaDFe::FazerLog(const std::string& Msg, bool& Tratado) {
  // Reset before the handler runs, so without a handler, or with an empty message, the error
  // counts as not handled.
  Tratado = false;
  if (!Msg.empty() && OnGerarLog) OnGerarLog(Msg, Tratado);
}

// Returns normally when the log handler marks the error as handled, and throws otherwise. Code
// after a call to it must therefore still deal with the failure, as Gravar does by returning
// false.
void TOrvaDFe::GerarException(const std::string& Msg, const std::exception* E) {
  std::string texto = Msg;
  if (E) texto += "\r\n" + std::string(E->what());
  bool tratado = false;
  FazerLog("ERRO: " + texto, tratado);
  if (!tratado) throw EOrvaDFeException(texto);
}

// ---------------------------------------------------------------- files

bool TOrvaDFe::Gravar(const std::string& NomeArquivo, const std::string& ConteudoXML, const std::string& aPath,
                      bool /*ConteudoEhUTF8*/) {
  try {
    const size_t barra = NomeArquivo.rfind(kSeparadorPasta);
    const std::string nome = barra == std::string::npos ? NomeArquivo : NomeArquivo.substr(barra + 1);
    // A name that ends in the folder separator has no file part. Thrown inside the try, it goes
    // through the same error path as a failed write.
    if (nome.empty()) throw EOrvaDFeException("Nome de arquivo não informado");

    // A folder inside NomeArquivo wins over aPath, which wins over the configured PathSalvar; the
    // first that isn't empty is used.
    std::string pasta = barra == std::string::npos ? "" : NomeArquivo.substr(0, barra + 1);
    if (pasta.empty()) pasta = aPath;
    if (pasta.empty()) pasta = Configuracoes().Arquivos().PathSalvar();
    pasta = PastaComBarraFinal(pasta);

    // Whatever the content declared, the file holds UTF-8 and says so once: a
    // second declaration in front of the first makes the file unreadable.
    const std::string conteudo = XmlParaUtf8ComDeclaracao(replaceAll(ConteudoXML, "<-><->", ""));

    // A signed document must not be left truncated where it was whole, nor
    // be written where another account reads and changes it.
    gravarArquivoDoUsuario(pasta + nome, conteudo);
    return true;
  } catch (const std::exception& e) {
    GerarException("Erro ao salvar.", &e);
    return false;
  }
}

// ---------------------------------------------------------------- e-mail

void TOrvaDFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem,
                           const std::vector<std::string>& sCC, const std::vector<std::string>& Anexos,
                           const std::string* StreamNFe, const std::string& NomeArq,
                           const std::vector<std::string>& sReplyTo) {
  // This goes straight to the caller, without passing through GerarException, so the log handler
  // can't suppress it.
  if (!MAIL) throw EOrvaDFeException("Componente OrvaMail não associado");
  // The mail object is shared between calls, so it is cleared before anything is filled in;
  // clearing later would undo the new message.
  MAIL->Clear();
  MAIL->AddAddress(sPara);
  MAIL->Assunto = sAssunto;
  if (!sMensagem.empty()) {
    MAIL->Corpo = sMensagem;
    MAIL->CorpoAlternativo = RemoverMarcacoes(sMensagem);
  }
  MAIL->ClearAttachments();
  // The document goes from memory under the name NomeArq, while the entries of Anexos are files on
  // disk attached under their own paths.
  if (StreamNFe) MAIL->AddAttachment(*StreamNFe, NomeArq);
  for (const std::string& anexo : Anexos) MAIL->AddAttachmentFile(anexo, anexo);
  for (const std::string& cc : sCC) MAIL->AddCC(cc);
  for (const std::string& resp : sReplyTo) MAIL->AddReplyTo(resp);
  MAIL->Send();
}

// ---------------------------------------------------------------- schema files

std::string TOrvaDFe::ExtrairVersaoSchema(const std::string& NomeArquivo) const {
  // Takes the text between the first separator and ".xsd". If the separator were "_v",
  // "nota_v4.00.xsd" would give "4.00". A name without the separator has no version and gives "".
  const size_t p = NomeArquivo.find(FPSeparadorVersaoSchema);
  if (p == std::string::npos) return {};
  const size_t inicio = p + FPSeparadorVersaoSchema.size();
  const size_t xsd = NomeArquivo.find(".xsd", inicio);
  if (xsd != std::string::npos) return NomeArquivo.substr(inicio, xsd - inicio);
  if (NomeArquivo.size() <= inicio) return {};
  return NomeArquivo.substr(inicio, NomeArquivo.size() - 1 - inicio);
}

std::string TOrvaDFe::VersaoParaTexto(double Versao) const { return Versao <= 0 ? std::string() : DuasCasas(Versao); }

double TOrvaDFe::TextoParaVersao(const std::string& Texto) const { return TextoParaRealPadrao(Texto); }

namespace {

// The schema files of a folder, in name order without regard to letter case.
// Every sale's component looks its schema up; the folder is listed again only
// when its own time of change moves (a file added, removed or renamed).
std::shared_ptr<const std::vector<std::string>> schemasDaPasta(const std::string& pasta) {
  struct Lista {
    std::filesystem::file_time_type alterada;
    std::shared_ptr<const std::vector<std::string>> nomes;
  };
  static std::mutex m;
  static std::map<std::string, Lista> listas;
  std::error_code ec;
  // Read before the folder is listed: a file added during the listing then moves the folder's time
  // past the one stored, and the next call lists again.
  const auto alterada = std::filesystem::last_write_time(pasta, ec);
  std::lock_guard<std::mutex> trava(m);
  // When the time can't be read, as for a missing folder, the stored listing isn't used; the
  // listing below fails as well and gives an empty list.
  if (!ec) {
    const auto it = listas.find(pasta);
    if (it != listas.end() && it->second.alterada == alterada) return it->second.nomes;
  }
  auto nomes = std::make_shared<std::vector<std::string>>();
  for (std::filesystem::directory_iterator it(pasta, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    // A file named just ".xsd" is left out, as it has no name to search for.
    if (it->is_regular_file(ec) && nome.size() > 4 && asciiLower(nome.substr(nome.size() - 4)) == ".xsd")
      nomes->push_back(nome);
  }
  std::sort(nomes->begin(), nomes->end(),
            [](const std::string& a, const std::string& b) { return asciiUpper(a) < asciiUpper(b); });
  // A change within the clock's last tick may not have moved the folder's
  // time yet: a listing that young is used, not kept.
  const bool assentada = !ec && std::filesystem::file_time_type::clock::now() - alterada > std::chrono::seconds(2);
  // Empty listings aren't stored, so a folder filled later is seen at once. Callers share
  // ownership of the list they got, and replacing the entry doesn't disturb them.
  if (!nomes->empty() && assentada) listas[pasta] = {alterada, nomes};
  return nomes;
}

}  // namespace

// Returns the path of the schema for this version, or of the nearest lower one. An exact match
// leaves Versao as it was; otherwise it becomes the version found, or 0 with an empty result. A
// folder with no schemas at all raises instead, since that points to a wrong setting and not to a
// missing version.
std::string TOrvaDFe::LocalizarSchema(const std::string& Stem, double& Versao) {
  if (Stem.empty()) return {};
  const std::string pasta = Configuracoes().Arquivos().PathSchemas();
  FPathSchemas = pasta;
  const std::string procurado =
      Versao != 0 ? Stem + FPSeparadorVersaoSchema + VersaoParaTexto(Versao) + ".xsd" : Stem + ".xsd";
  FSchemaProcurado = procurado;
  FListaDeSchemas = schemasDaPasta(pasta);
  if (!FListaDeSchemas || FListaDeSchemas->empty())
    throw EOrvaDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta +
                            "\r\nArquivo procurado: " + procurado);

  std::string resultado;
  for (const std::string& nome : *FListaDeSchemas)
    if (equalsIgnoreCase(nome, procurado)) resultado = nome;

  if (resultado.empty()) {
    double achada = 0;
    if (Versao > 0) {
      const std::string prefixo = Stem + FPSeparadorVersaoSchema;
      for (const std::string& nome : *FListaDeSchemas) {
        if (!startsWith(nome, prefixo)) continue;
        const double v = TextoParaVersao(ExtrairVersaoSchema(nome));
        // Keeps the highest version that isn't above the one wanted. Wanting 4.00 with 3.00, 3.10
        // and 4.10 in the folder, it takes 3.00, then 3.10, and passes over 4.10.
        if (v > achada && v <= Versao) {
          achada = v;
          resultado = nome;
        }
      }
    }
    Versao = achada;
  }
  // Joined as they are, so PathSchemas has to end with the folder separator.
  return resultado.empty() ? resultado : pasta + resultado;
}

// ---------------------------------------------------------------- services table

namespace {

// Every sale makes its own component, and reading the table's text costs far
// more than looking a service up in it. The tables read lately are kept by
// their whole text: other text, from another file or edited, is read afresh.
std::shared_ptr<const IniFile> tabelaDeServicos(const std::string& texto) {
  static std::mutex m;
  static std::vector<std::pair<std::string, std::shared_ptr<const IniFile>>> lidas;
  // Held while the text is parsed, so components starting together don't parse the same table
  // twice.
  std::lock_guard<std::mutex> trava(m);
  for (const auto& [lido, tabela] : lidas)
    if (lido == texto) return tabela;
  auto tabela = std::make_shared<IniFile>();
  tabela->setText(texto);
  // Four tables are kept and the oldest goes first. A component still using a dropped table keeps
  // it alive through its own shared pointer.
  if (lidas.size() >= 4) lidas.erase(lidas.begin());
  lidas.emplace_back(texto, tabela);
  return tabela;
}

}  // namespace

// With ApenasSeNecessario true, a table already loaded is kept; false takes up a Params text that
// has changed since.
void TOrvaDFe::CarregarParamsIni(bool ApenasSeNecessario) {
  if (ApenasSeNecessario && FPIniParamsCarregado) return;
  TWebServicesConf& ws = Configuracoes().WebServices();
  if (ws.Params().empty()) {
    ws.LerParams();
    bool tratado = false;
    // The fault is only logged here, whatever the handler answers. LerServicoDeParams raises it
    // later, and only for addresses that are called, so the printed ones can still be read.
    if (!ws.DefeitoArquivoDaLoja().empty()) FazerLog("ERRO: " + ws.DefeitoArquivoDaLoja(), tratado);
  }
  FPIniParams = tabelaDeServicos(ws.Params());
  FPIniParamsCarregado = true;
}

// Versao comes in as the version wanted and leaves as the one whose key was found, or 0 when the
// key has no version. A missing section leaves URL empty and Versao untouched. Wanting 4.00 where
// the section has keys for 3.10 and 4.10, it reads the 3.10 key and sets Versao to 3.1.
void TOrvaDFe::LerServicoChaveDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                                       std::string& URL) {
  URL.clear();
  CarregarParamsIni(true);
  if (!FPIniParams->sectionExists(NomeSessao)) return;

  const std::string prefixo = asciiUpper(NomeServico + "_");
  std::string chave = prefixo + DuasCasas(Versao);
  double achada = Versao;
  // A key that is present but empty counts as absent, which starts the search for a lower version.
  if (FPIniParams->readString(NomeSessao, chave).empty()) achada = 0;

  if (achada == 0) {
    for (const std::string& k : FPIniParams->keys(NomeSessao)) {
      const std::string upper = asciiUpper(k);
      if (!startsWith(upper, prefixo)) continue;
      const double v = TextoParaVersao(upper.substr(prefixo.size()));
      if (v > achada && v <= Versao) {
        achada = v;
        chave = k;
      }
    }
  }

  Versao = achada;
  // With no versioned key at or below the version wanted, the service's bare name is tried as the
  // key.
  FChaveLida = achada <= 0 ? NomeServico : chave;
  // Takes the spelling used in the table, so that an error message can name the key as the shop
  // will find it there.
  for (const std::string& k : FPIniParams->keys(NomeSessao))
    if (equalsIgnoreCase(k, FChaveLida)) FChaveLida = k;
  URL = FPIniParams->readString(NomeSessao, FChaveLida);
}

void TOrvaDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                                  const std::string& NomeServico, double& Versao, std::string& URL) {
  std::string servico, soapAction;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soapAction);
}

void TOrvaDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                                  const std::string& NomeServico, double& Versao, std::string& URL,
                                  std::string& Servico, std::string& SoapAction) {
  if (ModeloDFe.empty()) throw EOrvaDFeException("ModeloDFe não pode ser vazio");
  if (UF.empty()) throw EOrvaDFeException("UF não pode ser vazia");

  // The QR-code and consultation addresses are printed on the receipt, never
  // called: the authorities publish some of them as http. Every other address
  // is a web service the sale is sent to.
  const bool enderecoImpresso =
      equalsIgnoreCase(NomeServico, "URL-QRCode") || equalsIgnoreCase(NomeServico, "URL-ConsultaNFCe");
  // Must come before the fault is checked, because reading the table is what can bring it to
  // light.
  CarregarParamsIni(true);
  const TWebServicesConf& ws = Configuracoes().WebServices();
  if (!enderecoImpresso && !ws.DefeitoArquivoDaLoja().empty()) throw EOrvaDFeConfiguracao(ws.DefeitoArquivoDaLoja());

  // For example, model "NFe" and state "SP" give "NFe_SP_P" in production and "NFe_SP_H" in any
  // other environment.
  std::string sessao = ModeloDFe + "_" + UF + "_" + (TipoAmbiente == taProducao ? "P" : "H");
  double v = Versao;
  std::string chaveURL;
  auto lerSessao = [&] {
    // Goes first because it changes v to the version found, and the two lookups after it use that
    // version.
    LerServicoChaveDeParams(sessao, NomeServico, v, URL);
    chaveURL = FChaveLida;
    LerDeParams(FPIniParams->readString(sessao, "WSDL"), NomeServico, v, Servico);
    LerDeParams(FPIniParams->readString(sessao, "SoapAction"), NomeServico, v, SoapAction);
  };
  lerSessao();

  const std::string& recurso = Configuracoes().WebServices().ResourceName;
  std::set<std::string> visitadas;
  // A section without an address may name another in "Usar", and the search moves there. A missing
  // section, or one with neither an address nor "Usar", ends in an exception, so leaving the loop
  // means URL is filled.
  while (URL.empty()) {
    // Compared in upper case, so a different spelling of a section isn't taken for a new one. If A
    // points to B and B back to A, the second visit to A raises instead of looping forever.
    if (!visitadas.insert(asciiUpper(sessao)).second)
      throw EOrvaDFeConfiguracao("Redirecionamento circular detectado: Sessão " + Aspas(sessao) + " no arquivo " +
                                 Aspas(recurso));
    if (!FPIniParams->sectionExists(sessao))
      throw EOrvaDFeConfiguracao("Sessão " + Aspas(sessao) + ", não encontrada no arquivo " + Aspas(recurso));
    const std::string proxima = FPIniParams->readString(sessao, "Usar");
    if (proxima.empty())
      throw EOrvaDFeConfiguracao("URL para o serviço " + Aspas(NomeServico) + " não encontrada na sessão " +
                                 Aspas(sessao) + " no arquivo " + Aspas(recurso));
    sessao = proxima;
    // The failed search may have left v at 0, and the next section would then find no versioned
    // key, so it starts again from the version wanted.
    v = Versao;
    lerSessao();
  }
  // The sale (the consumer's CPF in it) and the authority's answer travel
  // only over TLS with the authority's certificate checked. Every fault of
  // the table is the shop's to correct: nothing left, and nothing is to go
  // offline for it.
  if (!enderecoImpresso && !startsWith(asciiLower(trim(URL)), "https://"))
    throw EOrvaDFeConfiguracao("Endereço " + Aspas(URL) + " do serviço " + Aspas(NomeServico) +
                               " recusado: um web service só é chamado por https://. Corrija o arquivo " +
                               Aspas(ws.ArquivoDaSecao(sessao)) + ", sessão " + Aspas(sessao) + ", chave " +
                               Aspas(chaveURL) + ".");

  const std::string stem = SchemaDoServico(NomeServico);
  if (!stem.empty()) {
    // Starts from the version asked for, not from the service's. Wanting 4.00 with the service at
    // 3.10 and a 4.00 schema in the folder, the caller gets 4.00. The path found isn't needed
    // here, but a folder without schemas still raises.
    double versaoSchema = Versao;
    LocalizarSchema(stem, versaoSchema);
    if (versaoSchema > 0) v = versaoSchema;
  }
  // When neither the address key nor a schema gave a version, the caller's value stays as it was.
  if (v > 0) Versao = v;
}

// Works on a copy of VersaoBase and needs the full lookup to succeed: a service without an address
// raises, even though only the version is wanted.
double TOrvaDFe::LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                                   const std::string& NomeServico, double VersaoBase) {
  double versao = VersaoBase;
  std::string url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
  return versao;
}

std::string TOrvaDFe::LerURLDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                                     const std::string& NomeServico, double VersaoBase) {
  double versao = VersaoBase;
  std::string url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
  return url;
}

}  // namespace talvora::fiscal
