/*
 * Checks the settings objects of a component: setters that normalise, limit or refuse a value, the
 * links between settings, the round trip through INI text and Assign, and the folders built from
 * the archive settings. Tests that need only the settings create a TConfiguracoesNFe by itself;
 * where a value must also reach the SSL facade, the settings belong to a component, and the
 * setters and LerIni pass it on. ComponenteNFe supplies the NF-e settings by overriding a factory
 * method of its base class. The folder tests work in a temporary directory, because asking for a
 * path also creates the folder.
 */
#include "fiscal/services/configuracoes.h"

#include <gtest/gtest.h>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/orva_dfe.h"
#include "platform/text.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/temp_dir.h"

namespace talvora::fiscal {
namespace {

using talvora::testing::TempDir;

// The NF-e form of the component, as far as the configuration needs it.
class ComponenteNFe : public TOrvaDFe {
 public:
  // The base is told to put off creating its parts, and Inicializar is called from here: during
  // the base constructor a virtual call would not reach CriarConfiguracoes below, and the
  // component would not get the NF-e settings.
  ComponenteNFe() : TOrvaDFe(AdiarCriacao{}) { Inicializar(); }
  // The cast holds only because CriarConfiguracoes creates exactly this type; change both
  // together.
  TConfiguracoesNFe& Conf() { return static_cast<TConfiguracoesNFe&>(Configuracoes()); }
  std::string GetNomeModeloDFe() const override { return "NFCe"; }

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override { return std::make_unique<TConfiguracoesNFe>(this); }
};

TEST(WebServicesConf, UFAceitaCaixaEEspacosERecusaOQueNaoEEstado) {
  TConfiguracoesNFe conf;
  struct {
    const char* valor;
    const char* uf;
    int codigo;
  } const casos[] = {{"RS", "RS", 43}, {"sp", "SP", 35}, {" mg ", "MG", 31}};
  // One conf serves all rows, and the order counts: the last accepted value, MG with code 31, is
  // what the refused ones below must leave untouched.
  for (const auto& c : casos) {
    conf.WebServices().setUF(c.valor);
    EXPECT_EQ(conf.WebServices().UF(), c.uf) << c.valor;
    EXPECT_EQ(conf.WebServices().UFCodigo(), c.codigo) << c.valor;
  }
  // Outer spaces are trimmed, but S P with a space inside is no state. A refused value raises,
  // changes neither UF nor UFCodigo, and is quoted in the message as it was passed.
  for (const char* ruim : {"XX", "", "S P"}) {
    try {
      conf.WebServices().setUF(ruim);
      ADD_FAILURE() << "aceitou " << ruim;
    } catch (const EOrvaDFeException& e) {
      EXPECT_EQ(std::string(e.what()), "UF inválida: \"" + std::string(ruim) + "\"");
    }
    EXPECT_EQ(conf.WebServices().UF(), "MG");
    EXPECT_EQ(conf.WebServices().UFCodigo(), 31);
  }
}

TEST(WebServicesConf, LimitesDasTentativas) {
  TConfiguracoesNFe conf;
  TWebServicesConf& ws = conf.WebServices();
  // An interval of 500 is raised to 1000 and 1500 stays. Zero or negative attempts become 5, not
  // 1, while 3 stays. Neither setter raises for a value out of range.
  struct {
    unsigned intervalo, intervaloGuardado;
    int tentativas, tentativasGuardadas;
  } const casos[] = {{500, 1000, 0, 5}, {1000, 1000, -3, 5}, {1500, 1500, 3, 3}};
  for (const auto& c : casos) {
    ws.setIntervaloTentativas(c.intervalo);
    ws.setTentativas(c.tentativas);
    EXPECT_EQ(ws.IntervaloTentativas(), c.intervaloGuardado) << c.intervalo;
    EXPECT_EQ(ws.Tentativas(), c.tentativasGuardadas) << c.tentativas;
  }
}

TEST(GeralConfNFe, CodigosDerivadosEToken) {
  TConfiguracoesNFe conf;
  TGeralConfNFe& g = conf.Geral();
  EXPECT_EQ(g.ModeloDFCodigo(), 55);
  g.setModeloDF(moNFCe);
  EXPECT_EQ(g.ModeloDFCodigo(), 65);
  g.setFormaEmissao(teOffLine);
  EXPECT_EQ(g.FormaEmissaoCodigo(), 9);
  // The identifier is padded with zeros to six digits: 1 gives 000001. Text without digits, such
  // as abc, counts as zero, and seven digits are kept rather than cut.
  for (auto [valor, guardado] :
       {std::pair{"1", "000001"}, {"abc", "000000"}, {"1234", "001234"}, {"1234567", "1234567"}}) {
    g.setIdCSC(valor);
    EXPECT_EQ(g.IdCSC(), guardado) << valor;
  }
  g.setCSC("  SEGREDO ");
  EXPECT_EQ(g.CSC(), "SEGREDO");
  EXPECT_EQ(g.FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  // A format without a single marker is ignored without an exception and the default remains;
  // %MSG% alone is enough to be accepted.
  g.setFormatoAlerta("sem marcas");
  EXPECT_EQ(g.FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  g.setFormatoAlerta("%MSG%");
  EXPECT_EQ(g.FormatoAlerta(), "%MSG%");
}

TEST(GeralConf, PacotesDeAdaptadoresAcompanhamAFachada) {
  ComponenteNFe dfe;
  TGeralConf& g = dfe.Configuracoes().Geral();
  g.setSSLLib(libWinCrypt);
  EXPECT_EQ(g.SSLCryptLib(), cryWinCrypt);
  EXPECT_EQ(g.SSLHttpLib(), httpWinHttp);
  EXPECT_EQ(g.SSLXmlSignLib(), xsLibXml2);
  EXPECT_EQ(dfe.SSL()->SSLCryptLib(), cryWinCrypt);
  EXPECT_EQ(dfe.SSL()->SSLHttpLib(), httpWinHttp);

  // The package is derived from the adapters: HTTP by OpenSSL beside crypto by WinCrypt matches
  // none, hence libCustom. Once the crypto adapter is OpenSSL too, the set is recognised as
  // libOpenSSL.
  g.setSSLHttpLib(httpOpenSSL);
  EXPECT_EQ(g.SSLLib(), libCustom);
  EXPECT_EQ(dfe.SSL()->SSLHttpLib(), httpOpenSSL);
  g.setSSLCryptLib(cryOpenSSL);
  EXPECT_EQ(g.SSLLib(), libOpenSSL);
  // libCustom names no adapters of its own, so it leaves those in place.
  g.setSSLLib(libCustom);
  EXPECT_EQ(g.SSLCryptLib(), cryOpenSSL);
}

TEST(CertificadosConf, AjustesChegamAFachadaESenhaNaoFicaEmClaro) {
  ComponenteNFe dfe;
  TCertificadosConf& c = dfe.Configuracoes().Certificados();
  TWebServicesConf& ws = dfe.Configuracoes().WebServices();
  c.setNumeroSerie(" 0a 1b ff ");
  c.setArquivoPFX("/certs/empresa.pfx");
  c.setSenha("1234");
  ws.setProxyHost("proxy.local");
  ws.setTimeOut(9000);
  EXPECT_EQ(c.NumeroSerie(), "0A1BFF");
  EXPECT_EQ(dfe.SSL()->NumeroSerie(), "0A1BFF");
  EXPECT_EQ(dfe.SSL()->ArquivoPFX(), "/certs/empresa.pfx");
  EXPECT_EQ(dfe.SSL()->Senha(), "1234");
  EXPECT_EQ(dfe.SSL()->ProxyHost, "proxy.local");
  EXPECT_EQ(dfe.SSL()->TimeOut, 9000);
  EXPECT_EQ(c.Senha(), "1234");

  IniFile ini;
  // The password is stored scrambled: its key has a value, yet the plain 1234 must occur nowhere
  // in the whole text.
  dfe.Configuracoes().GravarIni(ini);
  EXPECT_FALSE(ini.readString("DFe", "Senha").empty());
  EXPECT_EQ(ini.text().find("1234"), std::string::npos);
}

TEST(Configuracoes, IniECopiaPreservamOsAjustes) {
  TConfiguracoesNFe origem;
  origem.Geral().setModeloDF(moNFCe);
  origem.Geral().VersaoDF = ve400;
  origem.Geral().setIdCSC("7");
  origem.Geral().Salvar = false;
  origem.WebServices().setUF("PR");
  origem.WebServices().setAmbiente(taProducao);
  origem.WebServices().setProxyHost("proxy");
  origem.Certificados().setNumeroSerie(" 0a 1b ff ");
  origem.WebServices().setProxyPass("segredo");
  origem.Certificados().setSenha("s3nh@");
  // The length is given because the first byte is zero, and a string built from the literal alone
  // would be empty. These bytes show that binary data survive the INI text.
  origem.Certificados().setDadosPFX(std::string("\x00\x01\xFF", 3));
  origem.WebServices().setTentativas(9);
  origem.WebServices().TimeZoneConf.setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  origem.WebServices().TimeZoneConf.setTimeZoneStr("-04:00");
  origem.Arquivos().setSepararPorDia(true);
  origem.Arquivos().PathNFe = "/dados/nfe";

  IniFile ini;
  origem.GravarIni(ini);
  IniFile relido;
  relido.setText(ini.text());
  TConfiguracoesNFe lida;
  lida.LerIni(relido);
  TConfiguracoesNFe copia;
  copia.Assign(origem);

  for (TConfiguracoesNFe* c : {&lida, &copia}) {
    EXPECT_EQ(c->Geral().ModeloDFCodigo(), 65);
    EXPECT_EQ(c->Geral().VersaoDF, ve400);
    EXPECT_EQ(c->Geral().IdCSC(), "000007");
    EXPECT_FALSE(c->Geral().Salvar);
    EXPECT_EQ(c->WebServices().UFCodigo(), 41);
    EXPECT_EQ(c->WebServices().AmbienteCodigo(), 1);
    EXPECT_EQ(c->WebServices().Tentativas(), 9);
    EXPECT_EQ(c->WebServices().TimeZoneConf.ModoDeteccao(), TTimeZoneModoDeteccao::tzManual);
    EXPECT_EQ(c->WebServices().TimeZoneConf.TimeZoneStr(), "-04:00");
    EXPECT_EQ(c->WebServices().ProxyHost(), "proxy");
    EXPECT_EQ(c->Certificados().NumeroSerie(), "0A1BFF");
    EXPECT_EQ(c->WebServices().ProxyPass(), "segredo");
    EXPECT_EQ(c->Certificados().Senha(), "s3nh@");
    EXPECT_EQ(c->Certificados().DadosPFX(), std::string("\x00\x01\xFF", 3));
    EXPECT_TRUE(c->Arquivos().SepararPorMes());
    EXPECT_TRUE(c->Arquivos().SepararPorDia());
    EXPECT_EQ(c->Arquivos().PathNFe, "/dados/nfe");
  }
  EXPECT_EQ(relido.readString("DFe", "Proxy.Pass").find("segredo"), std::string::npos);
}

// Every key that is written is read back into the same setting: writing what was
// read gives the same file (the scrambled password aside, whose key is new each time).
TEST(Configuracoes, CadaChaveGravadaELidaDeVolta) {
  TConfiguracoesNFe origem;
  // A key that is not read back only shows if the setting differs from its default, so a setting
  // added to the INI belongs in this list with a value other than its default.
  TGeralConfNFe& g = origem.Geral();
  g.setSSLCryptLib(cryOpenSSL);
  g.setSSLHttpLib(httpWinHttp);
  g.setSSLXmlSignLib(xsLibXml2);
  g.setFormaEmissao(teOffLine);
  g.Salvar = g.ExibirErroSchema = g.RetirarAcentos = g.RetirarEspacos = g.ValidarDigest = false;
  g.IdentarXML = true;
  g.setFormatoAlerta("%TAG% - %MSG%");
  g.setIdCSC("12");
  g.setCSC("TOKEN");
  g.setModeloDF(moNFCe);
  g.VersaoDF = ve400;
  g.AtualizarXMLCancelado = true;
  g.VersaoQRCode = veqr200;
  g.CamposFatObrigatorios = false;
  TWebServicesConf& w = origem.WebServices();
  w.setUF("MG");
  w.TimeZoneConf.setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  w.TimeZoneConf.setTimeZoneStr("-05:00");
  w.setProxyHost("proxy");
  w.setProxyPort("3128");
  w.setProxyUser("usuario");
  w.setProxyPass("segredo");
  w.setArquivoCertificadosCA("/certs/autoridades.pem");
  w.setIgnorarCertificadoServidor(true);
  w.setAmbiente(taProducao);
  w.Salvar = w.Visualizar = w.AjustaAguardaConsultaRet = true;
  w.setTimeOut(7000);
  w.setTimeOutPorThread(true);
  w.AguardarConsultaRet = 3000;
  w.setIntervaloTentativas(4000);
  w.setTentativas(7);
  w.setSSLType(LT_TLSv1_2);
  w.QuebradeLinha = ";";
  TCertificadosConf& c = origem.Certificados();
  c.setArquivoPFX("/certs/a.pfx");
  c.setDadosPFX("dados");
  c.setNumeroSerie("0A");
  c.setSenha("1234");
  c.VerificarValidade = false;
  TArquivosConfNFe& a = origem.Arquivos();
  a.setPathSalvar("/salvar");
  a.setPathSchemas("/schemas");
  a.setIniServicos("/servicos.ini");
  a.Salvar = false;
  a.AdicionarLiteral = a.SepararPorCNPJ = a.SepararPorModelo = a.SepararPorAno = true;
  a.setSepararPorDia(true);
  a.SalvarEvento = a.SalvarApenasNFeProcessadas = a.EmissaoPathNFe = a.NormatizarMunicipios = true;
  a.PathNFe = "/nfe";
  a.PathInu = "/inu";
  a.PathEvento = "/evento";
  a.PathArquivoMunicipios = "/municipios.txt";
  a.DownloadNFe.PathDownload = "/down";
  a.DownloadNFe.SepararPorNome = true;

  // Drops the lines that begin with Senha= or FK=, as they change with each save. Proxy.Pass is
  // not dropped, so the scrambled proxy password must come out the same each time.
  auto semSenha = [](const TConfiguracoes& conf) {
    IniFile ini;
    conf.GravarIni(ini);
    std::string texto;
    for (const std::string& linha : split(ini.text(), '\n'))
      if (!startsWith(linha, "Senha=") && !startsWith(linha, "FK=")) texto += linha + "\n";
    return texto;
  };
  IniFile gravado;
  origem.GravarIni(gravado);
  TConfiguracoesNFe lida;
  lida.LerIni(gravado);
  EXPECT_EQ(semSenha(lida), semSenha(origem));
  EXPECT_EQ(lida.Certificados().Senha(), "1234");

  // Keys of the family's own section stay out of a configuration that has none.
  TConfiguracoes basica;
  IniFile soDFe;
  basica.GravarIni(soDFe);
  EXPECT_EQ(soDFe.text().find("[NFe]"), std::string::npos);
}

// Off unless asked for, and what is set reaches the facade that sends.
TEST(WebServicesConf, VerificacaoDoServidorChegaAFachada) {
  TOrvaDFe dfe;
  EXPECT_FALSE(dfe.SSL()->IgnorarCertificadoServidor);
  IniFile ini;
  ini.writeString("DFe", "ArquivoCertificadosCA", "/certs/autoridades.pem");
  ini.writeBool("DFe", "IgnorarCertificadoServidor", true);
  // LerIni must hand the values to the facade as the setters do; filling only the settings would
  // leave the facade with its defaults.
  dfe.Configuracoes().LerIni(ini);
  EXPECT_EQ(dfe.SSL()->ArquivoCertificadosCA, "/certs/autoridades.pem");
  EXPECT_TRUE(dfe.SSL()->IgnorarCertificadoServidor);
}

TEST(ArquivosConf, DiaLigaMesEMesDesligaDia) {
  TConfiguracoesNFe conf;
  // Day folders lie inside month folders, so the day cannot be on without the month: turning the
  // day on brings the month, and turning the month off takes the day away.
  conf.Arquivos().setSepararPorDia(true);
  EXPECT_TRUE(conf.Arquivos().SepararPorMes());
  conf.Arquivos().setSepararPorMes(false);
  EXPECT_FALSE(conf.Arquivos().SepararPorDia());
}

struct CasoPasta {
  const char* nome;
  bool ano, mes, dia, modelo, literal, cnpj;
  int modeloDoc;
  const char* cnpjDoc;
  const char* sufixo;
};

// The date 2019-02-27 gives 201902 for the month alone but 2019/02 when the year has its own
// folder. The literal is not repeated directly after an equal model folder: NFCe stays single,
// while a month between them gives NFCe/201902/NFCe. Model 0 takes its name from the component's
// GetNomeModeloDFe.
const CasoPasta kPastas[] = {
    {"so_mes", false, true, false, false, false, false, 55, "", "201902"},
    {"ano_e_mes", true, true, false, false, false, false, 55, "", "2019/02"},
    {"ano_mes_dia", true, true, true, false, false, false, 55, "", "2019/02/27"},
    {"modelo_e_literal_sem_data", false, false, false, true, true, false, 65, "", "NFCe"},
    {"modelo_mes_literal", false, true, false, true, true, false, 65, "", "NFCe/201902/NFCe"},
    {"cnpj_so_digitos", false, false, false, false, false, true, 55, "11.222.333/0001-81", "11222333000181"},
    {"cnpj_vazio_sem_certificado", false, true, false, false, false, true, 55, "", "201902"},
    {"modelo_zero_do_componente", false, false, false, true, false, false, 0, "", "NFCe"},
};

class GetPathNFe : public ::testing::TestWithParam<CasoPasta> {};

TEST_P(GetPathNFe, MontaECriaAPasta) {
  const CasoPasta& c = GetParam();
  TempDir dir;
  ComponenteNFe dfe;
  TArquivosConfNFe& a = dfe.Conf().Arquivos();
  a.PathNFe = dir.path().string();
  a.SepararPorAno = c.ano;
  // The month goes before the day: turning the month off also turns the day off, so the other
  // order could undo the day just set.
  a.setSepararPorMes(c.mes);
  a.setSepararPorDia(c.dia);
  a.SepararPorModelo = c.modelo;
  a.AdicionarLiteral = c.literal;
  a.SepararPorCNPJ = c.cnpj;
  const std::string pasta = a.GetPathNFe(EncodeDate(2019, 2, 27), c.cnpjDoc, c.modeloDoc);
  EXPECT_EQ(pasta, (dir.path() / c.sufixo).string());
  // GetPathNFe does more than compose the name: it creates the folders, here up to three levels
  // deep.
  EXPECT_TRUE(std::filesystem::is_directory(pasta));
}

INSTANTIATE_TEST_SUITE_P(Tabela, GetPathNFe, ::testing::ValuesIn(kPastas),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(ArquivosConf, OrdemDasPastasFicaFixaDepoisDoPrimeiroUso) {
  TempDir dir;
  TConfiguracoesNFe conf;
  TArquivosConfNFe& a = conf.Arquivos();
  a.setPathSalvar(dir.path().string());
  a.setSepararPorMes(true);
  const TDateTime data = EncodeDate(2019, 2, 27);
  EXPECT_EQ(a.GetPath("", "", "11222333000181", data), (dir.path() / "201902").string());
  // The first call has fixed the folder order with the month alone. Turning on the CNPJ afterwards
  // has no effect until OrdenacaoPath is cleared; the next call then builds the order anew, with
  // the CNPJ ahead of the month.
  a.SepararPorCNPJ = true;
  EXPECT_EQ(a.GetPath("", "", "11222333000181", data), (dir.path() / "201902").string());
  a.OrdenacaoPath.Clear();
  EXPECT_EQ(a.GetPath("", "", "11222333000181", data), (dir.path() / "11222333000181/201902").string());
}

TEST(ArquivosConf, SemCNPJUsaODoCertificadoCarregado) {
  TempDir dir;
  ComponenteNFe dfe;
  TConfiguracoesNFe& c = dfe.Conf();
  c.Geral().setSSLLib(libOpenSSL);
  c.Certificados().setArquivoPFX((talvora::testing::certificadosDeTeste() / "empresa.pfx").string());
  c.Certificados().setSenha(talvora::testing::kSenhaPFX);
  c.Arquivos().PathNFe = dir.path().string();
  c.Arquivos().SepararPorCNPJ = true;
  const TDateTime data = EncodeDate(2019, 2, 27);
  // Building a path does not load the certificate, even with file and password set: the CNPJ
  // folder is left out until CarregarCertificado has run, and the same call then gives another
  // folder.
  EXPECT_EQ(c.Arquivos().GetPathNFe(data, "", 55), dir.path().string());
  dfe.SSL()->CarregarCertificado();
  EXPECT_EQ(c.Arquivos().GetPathNFe(data, "", 55), (dir.path() / "11222333000181").string());
}

TEST(ArquivosConf, EventoEDownload) {
  TempDir dir;
  TConfiguracoesNFe conf;
  TArquivosConfNFe& a = conf.Arquivos();
  a.setPathSalvar(dir.path().string());
  a.AdicionarLiteral = true;
  a.DownloadNFe.SepararPorNome = true;
  EXPECT_EQ(a.GetPathEvento(teCancelamento), (dir.path() / "Evento/Cancelamento").string());
  // The company's name becomes a folder name by losing its spaces and the dot, while the accented
  // letters stay; the literal Down comes last.
  EXPECT_EQ(a.GetPathDownload("Padaria São João Ltda.", "", 0), (dir.path() / "PadariaSãoJoãoLtda/Down").string());
}

}  // namespace
}  // namespace talvora::fiscal
