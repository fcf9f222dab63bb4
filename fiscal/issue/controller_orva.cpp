#include "fiscal/issue/controller_orva.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <utility>

#include "escpos/device.h"
#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/dfe_exception.h"
#include "fiscal/common/modulo11.h"
#include "fiscal/document/conversao.h"
#include "fiscal/document/fiscal_util.h"
#include "fiscal/issue/dados_documento.h"
#include "fiscal/issue/model_config_nfe.h"
#include "fiscal/services/copias_de_envio.h"
#include "fiscal/services/ssl_xmlsign_libxml2.h"
#include "fiscal/services/web_services.h"
#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/filas_cups.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/text_fill.h"
#include "platform/unicode.h"
#include "registry/aviso.h"
#include "registry/controller_brivel.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"
#include "sales/dinheiro.h"
#include "sales/estado_nfce.h"
#include "sales/model_consumo.h"
#include "sales/posse_do_pedido.h"
#include "sales/servidor_impressao.h"
#include "sales/tickets_40col.h"

namespace talvora::fiscal {

namespace {

IStatusNF* gStatus = nullptr;
TFabricasDANFE gFabricas;
TAjusteOrva gAjuste;

constexpr const char* kFormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";


// Money into the tree: four decimals, ties to even.
Currency valor(double v) { return Currency(RoundTo(v, -4)); }

// Shares of a sale's discount (or addition) over its items, in whole cents:
// each item gets the whole cents of its proportional part, and the cents
// still missing go one each to the items whose parts lost the most in that
// cut (the later item first on a tie, so an even split ends on the last).
// The shares add up to the sale's value exactly, as the authority's total
// check demands, none is negative (the fields take no sign) and, for a value
// not above the items' sum, none exceeds its item's value.
std::vector<double> repartir(double total, const std::vector<double>& valores) {
  std::vector<double> partes(valores.size(), 0.0);
  const auto centavos = [](double v) { return static_cast<long long>(std::llround(sales::emCentavos(v) * 100)); };
  const long long alvo = centavos(total);
  if (alvo <= 0) return partes;
  std::vector<long long> base;
  long long soma = 0;
  for (double v : valores) {
    base.push_back(std::max(0LL, centavos(v)));
    soma += base.back();
  }
  if (soma == 0) throw std::runtime_error("Subtotal da venda zerado com desconto ou acréscimo.");
  std::vector<long long> inteiros(base.size()), restos(base.size());
  long long distribuido = 0;
  for (size_t i = 0; i < base.size(); ++i) {
    // A sale's cents stay far below 10^9, so the product fits in 64 bits.
    inteiros[i] = alvo * base[i] / soma;
    restos[i] = alvo * base[i] % soma;
    distribuido += inteiros[i];
  }
  std::vector<size_t> ordem(base.size());
  std::iota(ordem.begin(), ordem.end(), size_t{0});
  std::sort(ordem.begin(), ordem.end(),
            [&](size_t a, size_t b) { return restos[a] != restos[b] ? restos[a] > restos[b] : a > b; });
  // Fewer cents are missing than there are items with a remainder.
  for (size_t k = 0; distribuido < alvo; ++k, ++distribuido) ++inteiros[ordem[k % ordem.size()]];
  for (size_t i = 0; i < base.size(); ++i) partes[i] = static_cast<double>(inteiros[i]) / 100;
  return partes;
}

struct ItemNFCe {
  int produto = 0;
  double qtd = 0, preco = 0;
  double bcICMS = 0, aliqICMS = 0, totICMS = 0, mvaST = 0, bcICMSST = 0, aliqICMSST = 0, totICMSST = 0;
};

template <class Item>
ItemNFCe itemDe(const Item& i, double qtd, double preco) {
  ItemNFCe r;
  r.produto = i.ITE_PROD_FK;
  r.qtd = qtd;
  r.preco = preco;
  r.bcICMS = i.ITE_BC_ICMS;
  r.aliqICMS = i.ITE_ALIQ_ICMS;
  r.totICMS = i.ITE_TOT_ICMS;
  r.mvaST = i.ITE_MVA_ST;
  r.bcICMSST = i.ITE_BC_ICMSST;
  r.aliqICMSST = i.ITE_ALIQ_ICMSST;
  r.totICMSST = i.ITE_TOT_ICMSST;
  return r;
}

std::vector<ItemNFCe> itensDaVenda(const sales::TModelVenda& venda) {
  std::vector<ItemNFCe> itens;
  if (venda.VEN_TIPO == sales::TTipoVenda::CONSUMO) {
    if (!venda.CONSUMO) throw std::runtime_error("Venda sem consumo.");
    for (const auto& i : venda.CONSUMO->ITENS_CONSUMO) itens.push_back(itemDe(*i, i->ITE_CON_QTD, i->ITE_CON_PRECO));
  } else {
    for (const auto& i : venda.LISTA_PRODUTOS)
      if (i.ITE_VEN_STATUS != 1) itens.push_back(itemDe(i, i.ITE_VEN_QTD, i.ITE_VEN_PRECO));
  }
  return itens;
}

// What an item of the document needs of its product, its unit and its ICMS
// tax rule: the products of the sale in one statement, then the few units and
// tax rules they name in one each (joined row by row, the two small tables
// would be looked up once per product).
struct ProdutoNFCe {
  int PROD_ID = 0, PROD_TIPO_BARRAS = 0, TRIB_ID = 0;
  std::string PROD_NOME, PROD_NCM, PROD_CEST, PROD_BARRAS, UNI_SIGLA, TRIB_CFOP, TRIB_NOME;
  int TRIB_CST = 0, TRIB_CSOSN = 0, TRIB_CST_ORIG = 0;
  double TRIB_RED_BC = 0, TRIB_RED_BCST = 0;
};

// The condition that `coluna` is one of `codigos`. The engine tests a list
// term by term on every row it reads, so runs of neighbouring codes (products
// registered one after the other) go as ranges, and only the rest as a list.
std::string entreCodigos(const std::string& coluna, const std::set<int>& codigos) {
  std::vector<std::string> termos;
  std::string lista;
  for (auto i = codigos.begin(); i != codigos.end();) {
    auto fim = std::next(i);
    int ultimo = *i;
    while (fim != codigos.end() && *fim == ultimo + 1) ultimo = *fim++;
    if (std::distance(i, fim) >= 3) {
      termos.push_back(coluna + " between " + std::to_string(*i) + " and " + std::to_string(ultimo));
    } else {
      for (; i != fim; ++i) lista += (lista.empty() ? "" : ",") + std::to_string(*i);
    }
    i = fim;
  }
  if (!lista.empty()) termos.push_back(coluna + " in (" + lista + ")");
  std::string condicao;
  for (const std::string& t : termos) condicao += (condicao.empty() ? "" : " or ") + t;
  return "(" + condicao + ")";
}

// The rows of a small table whose integer key is among `chaves`, keyed by it;
// `ler` takes each row's fields.
template <class Ler>
void lerPorChave(const std::string& select, const std::string& chave, const std::set<int>& chaves, Ler&& ler) {
  if (chaves.empty()) return;
  const persistence::TResultORM r =
      persistence::consultarSQL(select + " where " + entreCodigos(chave, chaves));
  persistence::TQuery& q = *r.qryReturn;
  const persistence::TField& id = q.fieldByName(chave);
  for (q.first(); !q.eof(); q.next()) ler(id.asInteger(), q);
}

// The products of the items, keyed by code. The codes are integers of the
// sale's own lines.
std::map<int, ProdutoNFCe> lerProdutos(const std::vector<int>& codigos) {
  std::map<int, ProdutoNFCe> produtos;
  if (codigos.empty()) return produtos;
  const persistence::TResultORM r = persistence::consultarSQL(
      "select PROD_ID, PROD_NOME, PROD_NCM, PROD_CEST, PROD_BARRAS, PROD_TIPO_BARRAS, PROD_UNID_PK, PROD_IMP_EST_PK "
      "from PRODUTO where " + entreCodigos("PROD_ID", {codigos.begin(), codigos.end()}));
  persistence::TQuery& q = *r.qryReturn;
  const persistence::TField &id = q.fieldByName("PROD_ID"), &nome = q.fieldByName("PROD_NOME"),
                            &ncm = q.fieldByName("PROD_NCM"), &cest = q.fieldByName("PROD_CEST"),
                            &barras = q.fieldByName("PROD_BARRAS"), &tipoBarras = q.fieldByName("PROD_TIPO_BARRAS"),
                            &unidade = q.fieldByName("PROD_UNID_PK"), &tributacao = q.fieldByName("PROD_IMP_EST_PK");
  std::multimap<int, ProdutoNFCe*> porUnidade, porTributacao;
  for (q.first(); !q.eof(); q.next()) {
    ProdutoNFCe& p = produtos[id.asInteger()];
    p.PROD_ID = id.asInteger();
    p.PROD_NOME = nome.asString();
    p.PROD_NCM = ncm.asString();
    p.PROD_CEST = cest.asString();
    p.PROD_BARRAS = barras.asString();
    p.PROD_TIPO_BARRAS = tipoBarras.asInteger();
    if (!unidade.isNull()) porUnidade.emplace(unidade.asInteger(), &p);
    if (!tributacao.isNull()) porTributacao.emplace(tributacao.asInteger(), &p);
  }
  auto chaves = [](const std::multimap<int, ProdutoNFCe*>& m) {
    std::set<int> s;
    for (const auto& [k, p] : m) s.insert(k);
    return s;
  };
  lerPorChave("select UNI_ID, UNI_SIGLA from UNIDADES", "UNI_ID", chaves(porUnidade),
              [&](int chave, persistence::TQuery& u) {
                const std::string sigla = u.fieldByName("UNI_SIGLA").asString();
                for (auto [a, b] = porUnidade.equal_range(chave); a != b; ++a) a->second->UNI_SIGLA = sigla;
              });
  lerPorChave("select TRIB_ID, TRIB_NOME, TRIB_CFOP, TRIB_CST, TRIB_CSOSN, TRIB_CST_ORIG, TRIB_RED_BC, "
              "TRIB_RED_BCST from TRIBUTACAO",
              "TRIB_ID", chaves(porTributacao), [&](int chave, persistence::TQuery& t) {
                ProdutoNFCe regra;
                regra.TRIB_NOME = t.fieldByName("TRIB_NOME").asString();
                regra.TRIB_CFOP = t.fieldByName("TRIB_CFOP").asString();
                regra.TRIB_CST = t.fieldByName("TRIB_CST").asInteger();
                regra.TRIB_CSOSN = t.fieldByName("TRIB_CSOSN").asInteger();
                regra.TRIB_CST_ORIG = t.fieldByName("TRIB_CST_ORIG").asInteger();
                regra.TRIB_RED_BC = t.fieldByName("TRIB_RED_BC").asFloat();
                regra.TRIB_RED_BCST = t.fieldByName("TRIB_RED_BCST").asFloat();
                for (auto [a, b] = porTributacao.equal_range(chave); a != b; ++a) {
                  ProdutoNFCe& p = *a->second;
                  p.TRIB_ID = chave;
                  p.TRIB_NOME = regra.TRIB_NOME;
                  p.TRIB_CFOP = regra.TRIB_CFOP;
                  p.TRIB_CST = regra.TRIB_CST;
                  p.TRIB_CSOSN = regra.TRIB_CSOSN;
                  p.TRIB_CST_ORIG = regra.TRIB_CST_ORIG;
                  p.TRIB_RED_BC = regra.TRIB_RED_BC;
                  p.TRIB_RED_BCST = regra.TRIB_RED_BCST;
                }
              });
  return produtos;
}

// A document the program's own check refuses: no tax rule that fits the
// company's regime, or the schema's refusal. It could not go offline either.
class ENFCeNaoConferida : public EOrvaNFeException {
 public:
  using EOrvaNFeException::EOrvaNFeException;
};

constexpr const char* kCorrijaEFinalize =
    "\nNada foi enviado à SEFAZ: a venda continua aberta, com os pagamentos recebidos. Corrija o cadastro e "
    "finalize a venda de novo.";

// Why the product's tax rule cannot make the item's ICMS group for the
// company's regime ("" when it can): a Simples Nacional company's item takes
// its CSOSN, any other company's its CST (the rule keeps the position of
// each screen list, CSOSN 0 being "Vazio").
std::string regraForaDoRegime(const ProdutoNFCe& p, TfscCRT crt) {
  const std::string produto = "\"" + p.PROD_NOME + "\" (código " + std::to_string(p.PROD_ID) + ")";
  if (p.TRIB_ID == 0)
    return "o produto " + produto +
           " não tem tributação de ICMS: escolha-a em Cadastros > Cadastro de Produto (campo \"Tributação Estadual\").";
  const std::string regra =
      "a tributação \"" + p.TRIB_NOME + "\" (código " + std::to_string(p.TRIB_ID) + ") do produto " + produto;
  if (crt == crtSimplesNacional && (p.TRIB_CSOSN <= 0 || p.TRIB_CSOSN > static_cast<int>(csosn900)))
    return regra +
           " não tem CSOSN, e a empresa é do Simples Nacional: escolha o campo \"CSOSN\" dessa tributação "
           "em Cadastro de Produto > ☰ > Cadastro de Tributação (102 para venda sem permissão de crédito).";
  constexpr int kItensDaListaCST = 12;  // "00" to "90" on the tax-rule screen
  if (crt != crtSimplesNacional && (p.TRIB_CST < 0 || p.TRIB_CST >= kItensDaListaCST))
    return regra +
           " não tem CST, e a empresa não é do Simples Nacional: escolha o campo \"CST\" dessa tributação "
           "em Cadastro de Produto > ☰ > Cadastro de Tributação.";
  return {};
}

// What the shop corrects for an element the schema refused, and where.
std::string campoDoElemento(const std::string& elemento) {
  static const std::pair<const char*, const char*> campos[] = {
      {"CFOP", "o CFOP da tributação de ICMS (Cadastro de Produto > ☰ > Cadastro de Tributação)"},
      {"NCM", "o NCM do produto (Cadastros > Cadastro de Produto)"},
      {"CEST", "o CEST do produto (Cadastros > Cadastro de Produto)"},
      {"cEAN", "o código de barras do produto (Cadastros > Cadastro de Produto)"},
      {"cEANTrib", "o código de barras do produto (Cadastros > Cadastro de Produto)"},
      {"xProd", "o nome do produto (Cadastros > Cadastro de Produto)"},
      {"uCom", "a unidade do produto (Cadastros > Cadastro de Produto)"},
      {"uTrib", "a unidade do produto (Cadastros > Cadastro de Produto)"},
      {"orig",
       "a origem (campo \"CST Origem\") da tributação de ICMS (Cadastro de Produto > ☰ > Cadastro de Tributação)"},
  };
  for (const auto& [nome, campo] : campos)
    if (elemento == nome) return campo;
  if (elemento.starts_with("ICMS") || elemento == "CST" || elemento == "CSOSN")
    return "o CST ou CSOSN da tributação de ICMS (Cadastro de Produto > ☰ > Cadastro de Tributação)";
  if (elemento.starts_with("PIS") || elemento.starts_with("COFINS")) return "a tributação de PIS ou COFINS do produto";
  return "o campo " + elemento + " da nota";
}

std::string codigoBarras(const ProdutoNFCe& p) { return gtinDoItem(p.PROD_BARRAS, p.PROD_TIPO_BARRAS); }

// The key the same document would have had issued online: the emission
// form's digit back to normal, and the check digit again.
std::string chaveDeEmissaoNormal(const std::string& chave) {
  if (chave.size() != 44) return {};
  std::string c = chave.substr(0, 43);
  c[34] = '1';
  return c + std::to_string(DigitoModulo11(c));
}

// The environment of a sale's NFC-e: series 0 issues in homologation, any
// other in production. The series is read from the document's key, or, for a
// number without one (a key dropped at a 217), from the station that drew it.
// Every request about the document (consultation, voiding, cancellation)
// goes there, whatever the settings say now.
TfscTipoAmbiente ambienteDaNFCe(const std::string& chave, int serieDoCaixa) {
  const int serie = ChaveAcessoValida(chave) && ModeloDaChave(chave) == "65" ? LerChaveAcesso(chave).serie : serieDoCaixa;
  return serie == 0 ? taHomologacao : taProducao;
}
TfscTipoAmbiente ambienteDaNFCe(const sales::TModelVenda& venda) {
  return ambienteDaNFCe(onlyDigits(venda.VEN_NFCE_CHAVE), app::TModelCaixa(venda.VEN_CAIXA).SERIE);
}

// What the cashier reads of a consultation that got no answer (`erro`, the
// services' text, which goes to the log).
std::string textoDaConsultaSemResposta(const std::string& erro) {
  std::fprintf(stderr, "Consulta da NFC-e sem resposta da SEFAZ: %s\n",
               replaceAll(replaceAll(trim(erro), "\r\n", " | "), "\n", " | ").c_str());
  return "A SEFAZ não respondeu à consulta.";
}

// Runs a consultation: a failure of the call is raised as no answer in the
// shop's words (textoDaConsultaSemResposta); one the services worded already
// passes as it is.
template <class Chamada>
void consultarNaSEFAZ(Chamada&& chamada) {
  try {
    chamada();
  } catch (const EOrvaDFeChamadaSemResposta&) {
    throw;
  } catch (const EOrvaDFeException& e) {
    throw EOrvaDFeSemResposta(textoDaConsultaSemResposta(e.what()));
  }
}

// A sale whose NFC-e the authority settled is never sent again: authorised
// (the sale's own rule), it would only be refused as a duplicate or, built
// anew, become a second document of the sale; denied, its number is spent for
// good. Nothing is built, numbered or issued offline for it either.
bool nfceDefinida(const sales::TModelVenda& venda) { return venda.nfceAutorizada() || venda.nfceDenegada(); }

std::string textoNFCeAutorizada(const sales::TModelVenda& venda) {
  const std::string protocolo = trim(venda.VEN_NFCE_PROTOCOLO);
  std::string texto = "A NFC-e da venda " + std::to_string(venda.VEN_ID);
  if (!venda.nfceAutorizada() && venda.nfceDenegada()) {
    texto += " teve o uso denegado pela SEFAZ (status " + std::to_string(venda.VEN_NFCE_STATUS);
    if (!protocolo.empty()) texto += ", protocolo " + protocolo;
    return texto + "): não é enviada de novo.";
  }
  texto += " já foi autorizada";
  if (!protocolo.empty()) texto += " (protocolo " + protocolo + ")";
  return texto + ": não é enviada de novo.";
}

// What a send of an authorised or denied NFC-e answers, with nothing sent:
// the sale's own answer, which the sale stores again as it is. Under a status
// other than 100 or 150 (a denial, or a refused cancellation stored over the
// authorisation by an older version) the message says why nothing went,
// keeping the reason it held.
sales::TRetornoSEFAZ& respostaGuardada(const sales::TModelVenda& venda, sales::TRetornoSEFAZ& retorno) {
  retorno.ambiente = 1;
  retorno.chave = venda.VEN_NFCE_CHAVE;
  retorno.protocolo = venda.VEN_NFCE_PROTOCOLO;
  retorno.recibo = venda.VEN_NFCE_RECIBO;
  retorno.status = venda.VEN_NFCE_STATUS;
  retorno.msg = venda.VEN_NFCE_MSG;
  retorno.dtSaida = Now();
  if (venda.VEN_NFCE_STATUS == 100 || venda.VEN_NFCE_STATUS == 150) return retorno;
  const std::string motivo = trim(venda.VEN_NFCE_MSG), aviso = textoNFCeAutorizada(venda);
  if (motivo.rfind(aviso, 0) != 0) retorno.msg = motivo.empty() ? aviso : aviso + "\n" + motivo;
  return retorno;
}

// The spooler queue of a "RAW:" port: the name after the prefix. A network
// printer's port goes whole: the DANFCE looks up the queue that reaches it.
std::string filaDaPorta(const std::string& porta) {
  if (std::string host, numero; enderecoDaPortaTCP(trim(porta), host, numero)) return trim(porta);
  return trim(utf8Left(porta.size() > 4 ? std::string_view(porta).substr(4) : std::string_view(), 50));
}

}  // namespace

IStatusNF* SetStatusNF(IStatusNF* AStatus) { return std::exchange(gStatus, AStatus); }
TFabricasDANFE SetFabricasDANFE(TFabricasDANFE AFabricas) { return std::exchange(gFabricas, std::move(AFabricas)); }
TAjusteOrva SetAjusteOrva(TAjusteOrva AAjuste) { return std::exchange(gAjuste, std::move(AAjuste)); }

const char* textoStatusNF(TStatusOrvaNFe AStatus) {
  switch (AStatus) {
    case stIdle: return "";
    case stNFeStatusServico: return "Verificando Status do servico...";
    case stNFeRecepcao: return "Enviando dados da NFe...";
    case stNFeRetRecepcao: return "Recebendo dados da NFe...";
    case stNFeConsulta: return "Consultando NFe...";
    case stNFeCancelamento: return "Enviando cancelamento de NFe...";
    case stNFeInutilizacao: return "Enviando pedido de Inutilização...";
    case stNFeRecibo: return "Consultando Recibo de Lote...";
    case stNFeCadastro: return "Consultando Cadastro...";
    case stNFeEmail: return "Enviando Email...";
    case stNFeCCe: return "Enviando Carta de Correção...";
    case stNFeEvento: return "Enviando Evento...";
    default: return nullptr;
  }
}

TControllerOrva::TControllerOrva() = default;

TControllerOrva::~TControllerOrva() {
  // The component goes before its printers; both unlink either way.
  OrvaNFe1.reset();
}

std::unique_ptr<TOrvaNFe> TControllerOrva::getOrva(TComponent*, TModeloNF AModelo) {
  const app::TModelEmpresa empresa;
  return getOrva(AModelo, empresa);
}

std::unique_ptr<TOrvaNFe> TControllerOrva::getOrva(TModeloNF AModelo, const app::TModelEmpresa& empresa) {
  auto orva = std::make_unique<TOrvaNFe>();
  if (gFabricas.danfe) {
    auto danfe = gFabricas.danfe();
    danfe->TipoDANFE = tiRetrato;
    danfe->SetPathPDF(talvoraPath("ArquivosXML/PDF").string());
    orva->SetDANFE(danfe.get());
    guardarImpressora(std::move(danfe));
  }

  const TModelConfig_NFe config(1);
  TConfiguracoesNFe& c = orva->Configuracoes();
  TGeralConfNFe& geral = c.Geral();
  geral.setModeloDF(AModelo == TModeloNF::NFE ? moNFe : moNFCe);
  if (AModelo == TModeloNF::NFCE) {
    geral.setIdCSC(empresa.CSCID);
    geral.setCSC(empresa.TOKEN);
  }
  geral.VersaoDF = static_cast<TfscVersaoDF>(config.VERSAOLAYOUT);
  geral.VersaoQRCode = veqr200;
  geral.AtualizarXMLCancelado = true;
  geral.setFormaEmissao(teNormal);
  geral.Salvar = true;
  geral.ExibirErroSchema = true;
  geral.setFormatoAlerta(kFormatoAlerta);
  geral.RetirarAcentos = true;
  geral.RetirarEspacos = true;
  geral.IdentarXML = false;
  geral.ValidarDigest = true;
  geral.setSSLLib(libWinCrypt);
  geral.setSSLCryptLib(cryWinCrypt);
  geral.setSSLHttpLib(httpWinHttp);
  geral.setSSLXmlSignLib(xsLibXml2);
  orva->SSL()->SSLType = LT_all;

  TArquivosConfNFe& arquivos = c.Arquivos();
  arquivos.SalvarApenasNFeProcessadas = true;
  arquivos.SalvarEvento = true;
  arquivos.setSepararPorMes(true);
  arquivos.SepararPorModelo = true;
  arquivos.PathNFe = config.PATHARQNFE;
  arquivos.PathInu = config.PATHARQINU;
  arquivos.PathEvento = config.PATHARQEVENTOS;
  arquivos.setPathSalvar(config.PATHARQLOGS);
  arquivos.setPathSchemas(config.PATHARQSCHEMAS);

  // The password goes to the PKCS#12 reader as the UTF-8 text it is: that is
  // how the library turns it into the file's own (Unicode) form.
  if (config.TIPO_CERTIFICADO == 0) {
    c.Certificados().setArquivoPFX(config.CERTIFICADO);
    c.Certificados().setSenha(config.CERTSENHA);
  } else if (config.TIPO_CERTIFICADO == 1) {
    // A3: the certificate of the token by its serial number; the password is the card's PIN.
    c.Certificados().setNumeroSerie(config.CERTNUMSERIE);
    c.Certificados().setSenha(config.CERTSENHA);
    orva->SSL()->ModuloPKCS11 = config.MODULOPKCS11;
  }

  c.WebServices().setUF(empresa.UF);
  c.WebServices().Visualizar = false;
  c.WebServices().setAmbiente(config.NFE_AMBIENTE == 0 ? taProducao : taHomologacao);
  c.WebServices().setArquivoCertificadosCA(trim(config.PATHARQCA));
  orva->AntesDeCadaChamada = [this] {
    if (antesDeCadaChamada) {
      try {
        antesDeCadaChamada();
      } catch (const sales::EPedidoEmOutroCaixa& e) {
        FChamadaImpedida = trim(e.what());
        FCausaImpedimento = sales::TCausaNaoEnvio::PosseDoPedido;
        throw;
      } catch (const std::exception& e) {
        // The database behind the hold: its engine's words go to the log.
        std::fprintf(stderr, "Posse do pedido não renovada antes de uma chamada à SEFAZ: %s\n", e.what());
        FChamadaImpedida = dynamic_cast<const persistence::EConexaoPerdida*>(&e)
                               ? trim(e.what())
                               : std::string("O banco de dados não confirmou que este caixa ainda finaliza o pedido "
                                             "(o motivo está no log do programa).");
        FCausaImpedimento = sales::TCausaNaoEnvio::BancoDeDados;
        throw;
      }
    }
  };
  if (gAjuste) gAjuste(*orva);
  return orva;
}

void TControllerOrva::guardarImpressora(std::unique_ptr<TOrvaNFeDANFEClass> AImpressora) {
  // A printer whose component is gone, or that its component replaced, can
  // print nothing more: it goes, so a checkout does not gather one per sale.
  std::erase_if(FImpressoras, [](const auto& i) { return i->OrvaNFe() == nullptr; });
  FImpressoras.push_back(std::move(AImpressora));
}

void TControllerOrva::ligarStatus(TOrvaNFe& AOrva) {
  AOrva.OnStatusChange = [this](TOrvaDFe& sender) { MenuClick(sender); };
}

void TControllerOrva::MenuClick(TOrvaDFe&) {
  if (!gStatus || !OrvaNFe1) return;
  const char* texto = textoStatusNF(OrvaNFe1->Status());
  if (texto && !*texto)
    gStatus->esconder();
  else if (texto)
    gStatus->mostrar(texto);
  gStatus->processarEventos();
}

std::string TControllerOrva::getSelecionarCertificado(TComponent* AOwner, const std::string& AModuloPKCS11) {
  OrvaNFe1 = getOrva(AOwner, TModeloNF::NFE);
  OrvaNFe1->SSL()->ModuloPKCS11 = AModuloPKCS11;
  return OrvaNFe1->SSL()->SelecionarCertificado();
}

void TControllerOrva::validaSchemas() {
  if (!OrvaNFe1 || OrvaNFe1->NotasFiscais().Count() == 0)
    throw EOrvaNFeException("Nenhuma NF-e carregada para validar.");
  OrvaNFe1->NotasFiscais().Items(0).Validar();
}

std::string TControllerOrva::arquivoContingencia(const std::string& AChave) const {
  const TModelConfig_NFe config(1);
  return (std::filesystem::path(config.PATHARQNFE) / ("NFe" + AChave)).string();
}

void TControllerOrva::descartarContingencia(const std::string& chave) {
  const std::string arquivo = arquivoContingencia(onlyDigits(chave));
  std::error_code ec;
  std::filesystem::remove(arquivo, ec);
  if (ec) std::fprintf(stderr, "Arquivo da NFC-e em contingência %s não removido: %s\n", arquivo.c_str(),
                       ec.message().c_str());
}

void TControllerOrva::adotarCopiaOnline(const std::string& AChaveOffline) {
  // A sale issued offline after an online send that got no answer: the
  // authority may hold the online copy of the same number, kept by the
  // services. It is asked about first. Authorised, that copy is the sale's
  // NFC-e and goes in place of the offline one (the services' guard attaches
  // its protocol and sends nothing); unknown to the authority, it is dropped
  // and the offline document goes. One number never gets two documents.
  const std::string chaveOnline = chaveDeEmissaoNormal(AChaveOffline);
  TCopiasDeEnvio copias = TCopiasDeEnvio::DosDocumentos(OrvaNFe1->Configuracoes().Arquivos());
  if (chaveOnline.empty() || !copias.Existe(chaveOnline)) return;
  std::string protocolo;
  consultarNaSEFAZ([&] { OrvaNFe1->WebServices().Consulta(chaveOnline, protocolo); });
  const TNFeConsulta& consulta = servicos(*OrvaNFe1).Consulta();
  if (consulta.cStat() == 217) {
    copias.Descartar(chaveOnline);
  } else if (consulta.cStat() == 100 || consulta.cStat() == 150) {
    TNotasFiscais& notas = OrvaNFe1->NotasFiscais();
    notas.Clear();
    if (!notas.LoadFromString(copias.Ler(chaveOnline), false))
      throw std::runtime_error("Cópia enviada da NFC-e ilegível: " + chaveOnline);
    FCopiaAdotada = true;
  } else {
    throw EOrvaNFeException("Situação da NFC-e " + chaveOnline + " enviada antes não confirmada: " +
                            std::to_string(consulta.cStat()) + " - " + consulta.XMotivo());
  }
}

void TControllerOrva::ligarDANFCe(const sales::TModelVenda& venda) {
  if (!gFabricas.danfce) return;
  auto danfce = gFabricas.danfce();
  // The receipt comes out where the sale is being finished: a sale that
  // goes on at another station keeps the first one's series and number
  // (caixa), but its customer stands here.
  const app::TModelImpressoras* impressora = app::TControllerBrivel::GetInstance().getImpressora();
  danfce->MostrarPreview = impressora == nullptr;
  danfce->Impressora = impressora ? filaDaPorta(impressora->IMP_PORTA) : "";
  danfce->NomeDocumento = "DANFCE da venda " + std::to_string(venda.VEN_ID);
  // Asked beside the text: the layout puts it below where the page, on
  // any road, has no room for the consumer's lines beside it (a 58 mm roll).
  danfce->QRCodeLateral = true;
  danfce->TipoDANFE = tiNFCe;
  danfce->MargemInferior = danfce->MargemSuperior = danfce->MargemEsquerda = danfce->MargemDireita = 0;
  danfce->LarguraBobina = 275;
  // A 58 mm roll prints 48 mm: its page (through a driver, or saved as PDF
  // from the preview) is that wide, so the items lay out for it.
  if (impressora && sales::larguraDoPapelMm(*impressora) == 58) danfce->LarguraBobina = 181;
  danfce->Sistema = "TalvoraPDV";
  // An ESC/POS printer takes the DANFCE as a picture through the program's
  // own driver, as it takes the tickets: no printer driver is needed.
  if (impressora && sales::imprimeImagens(*impressora)) {
    danfce->ImpressoraTermica.pontos = sales::pontosNaLargura(*impressora, danfce->ImpressoraTermica.dpi);
    danfce->ImpressoraTermica.imprimir = [linha = *impressora](const TImagemMonocromatica& pagina,
                                                                const std::string& documento) {
      sales::imprimirImagem(linha, pagina, documento);
    };
  }
  OrvaNFe1->SetDANFE(danfce.get());
  guardarImpressora(std::move(danfce));
}

bool TControllerOrva::createNFCe(TComponent*, sales::TModelVenda& venda, sales::TFormaEnvio AFormaEnvio) {
  FErroCriacao.clear();
  FCausaCriacao = sales::TCausaNaoEnvio::Nenhuma;
  FCopiaAdotada = false;
  try {
    // A cancelled sale never gets a document, whoever asks for it.
    if (venda.VEN_STATUS == "C") throw EOrvaNFeException(sales::textoVendaCancelada(venda.VEN_ID));
    // Nor does an authorised one get a second.
    if (nfceDefinida(venda)) throw EOrvaNFeException(textoNFCeAutorizada(venda));
    // The company row serves the check, the component's settings and the
    // document alike; the component the check configured (its certificate
    // opened) is the one that issues.
    const app::TModelEmpresa empresa;
    std::unique_ptr<TOrvaNFe> componente;
    if (const std::vector<std::string> faltas = pendenciasNFCe(venda, empresa, componente); !faltas.empty())
      throw EOrvaNFeException(sales::textoPendenciasNFCe(faltas));
    OrvaNFe1 = std::move(componente);
    app::TModelCaixa caixa(venda.VEN_CAIXA);

    ligarDANFCe(venda);
    ligarStatus(*OrvaNFe1);

    // A document issued offline goes again exactly as the consumer's receipt
    // shows it: its archived, signed text, never a document built anew.
    if (AFormaEnvio == sales::TFormaEnvio::CONTINGENCIA && !venda.VEN_NFCE_CHAVE.empty()) {
      const std::string arquivo = arquivoContingencia(onlyDigits(venda.VEN_NFCE_CHAVE));
      std::error_code ec;
      if (std::filesystem::exists(arquivo, ec)) {
        if (!OrvaNFe1->NotasFiscais().LoadFromFile(arquivo, false))
          throw std::runtime_error("Arquivo da NFC-e em contingência ilegível: " + arquivo);
        NotaFiscal& nota = OrvaNFe1->NotasFiscais().Items(0);
        // The archive stays as issued: once authorised, the document and its
        // protocol are stored where every authorised NFC-e is, once.
        nota.NomeArq.clear();
        OrvaNFe1->Configuracoes().WebServices().setAmbiente(nota.NFe().Ide.tpAmb);
        OrvaNFe1->Configuracoes().WebServices().setUF(empresa.UF);
        if (!nota.VerificarAssinatura())
          throw std::runtime_error("Assinatura da NFC-e em contingência não confere: " + arquivo);
        nota.Validar();
        adotarCopiaOnline(onlyDigits(venda.VEN_NFCE_CHAVE));
        return true;
      }
      if (venda.VEN_NFCE_STATUS == 711)
        throw std::runtime_error("Arquivo da NFC-e em contingência não encontrado: " + arquivo);
    }

    // Each item's rule must fit the company's regime before a number is
    // taken: a document without its ICMS group never leaves, online or not.
    const std::vector<ItemNFCe> itens = itensDaVenda(venda);
    std::vector<int> codigos;
    for (const ItemNFCe& i : itens) codigos.push_back(i.produto);
    const std::map<int, ProdutoNFCe> produtos = lerProdutos(codigos);
    for (const auto& [codigo, produto] : produtos)
      if (const std::string fora = regraForaDoRegime(produto, static_cast<TfscCRT>(empresa.CRT)); !fora.empty())
        throw ENFCeNaoConferida("A NFC-e desta venda não foi emitida: " + fora + kCorrijaEFinalize);

    if (venda.VEN_NFCE_NSU == 0) {
      caixa.setIncrementNSU();
      venda.VEN_NFCE_NSU = caixa.NSU;
      venda.VEN_NFCE_CNF = 0;
    }
    // The key's code is drawn with the number and kept with the sale, so
    // every send of the document carries one key. The document issued offline
    // under the number keeps the code too: its key differs by the emission
    // type alone, and the online copy it may meet is found from it.
    if (!CodigoNumericoAceito(venda.VEN_NFCE_CNF, venda.VEN_NFCE_NSU))
      venda.VEN_NFCE_CNF = SortearCodigoNumerico(venda.VEN_NFCE_NSU);

    NotaFiscal& nota = OrvaNFe1->NotasFiscais().Add();
    TNFe& nfe = nota.NFe();
    const TDateTime agora = Now();

    TIde& ide = nfe.Ide;
    ide.cNF = venda.VEN_NFCE_CNF;
    ide.natOp = "VENDA NFCe";
    ide.indPag = ipVista;
    ide.modelo = 65;
    ide.serie = caixa.SERIE;
    ide.nNF = venda.VEN_NFCE_NSU;
    // The sale's day at the time of the build: the authority refuses an
    // online document stamped hours before it arrives.
    ide.dEmi = (venda.VEN_DATA.valor == 0 ? DateOf(agora) : DateOf(venda.VEN_DATA.valor)) + TimeOf(agora);
    ide.dSaiEnt = agora;
    ide.hSaiEnt = agora;
    ide.tpNF = tnSaida;
    if (AFormaEnvio == sales::TFormaEnvio::CONTINGENCIA) {
      ide.tpEmis = teOffLine;
      ide.xJust = "Sem conexão com a internet";
      ide.dhCont = agora;
    } else {
      ide.tpEmis = teNormal;
    }
    const TfscTipoAmbiente ambiente = caixa.SERIE == 0 ? taHomologacao : taProducao;
    ide.tpAmb = ambiente;
    OrvaNFe1->Configuracoes().WebServices().setAmbiente(ambiente);
    OrvaNFe1->Configuracoes().WebServices().setUF(empresa.UF);
    ide.cUF = SiglaUFToCodigoUF(empresa.UF);
    ide.cMunFG = empresa.CODMUNICIPIO;
    ide.finNFe = fnNormal;
    ide.tpImp = tiNFCe;
    ide.indFinal = cfConsumidorFinal;
    ide.indPres = pcPresencial;

    TEmit& emit = nfe.Emit;
    preencherEmitente(emit, empresa, "Brasil");
    emit.CRT = static_cast<TfscCRT>(empresa.CRT);

    if (!venda.VEN_CPFCNPJ_CONSUMIDOR.empty()) {
      nfe.Dest.CNPJCPF = venda.VEN_CPFCNPJ_CONSUMIDOR;
      nfe.Dest.indIEDest = inNaoContribuinte;
    }

    std::vector<double> valores;
    // Each item's value in cents, as the sale summed it into its subtotal.
    for (const ItemNFCe& i : itens) valores.push_back(sales::valorDaLinha(i.qtd, i.preco));
    const std::vector<double> descontos = repartir(venda.VEN_DESC, valores);
    const std::vector<double> acrescimos = repartir(venda.VEN_ACRES, valores);

    for (size_t n = 0; n < itens.size(); ++n) {
      const ItemNFCe& i = itens[n];
      const auto achado = produtos.find(i.produto);
      if (achado == produtos.end()) throw std::runtime_error("Produto " + std::to_string(i.produto) + " não encontrado.");
      const ProdutoNFCe& produto = achado->second;
      const ProdutoNFCe& trib = produto;
      TDetCollectionItem& det = nfe.Det.Add();
      TProd& p = det.Prod;
      p.nItem = static_cast<int>(n) + 1;
      p.cProd = std::to_string(produto.PROD_ID);
      p.cEAN = p.cEANTrib = codigoBarras(produto);
      p.xProd = produto.PROD_NOME;
      p.NCM = produto.PROD_NCM;
      p.EXTIPI.clear();
      p.CFOP = trib.TRIB_CFOP;
      p.uCom = p.uTrib = produto.UNI_SIGLA;
      p.qCom = p.qTrib = valor(i.qtd);
      p.vUnCom = p.vUnTrib = i.preco;
      p.vProd = valor(valores[n]);
      p.vFrete = p.vSeg = Currency();
      p.vDesc = valor(descontos[n]);
      p.vOutro = valor(acrescimos[n]);
      p.CEST = produto.PROD_CEST;
      det.Imposto.vTotTrib = Currency();

      TICMS& icms = det.Imposto.ICMS;
      icms.orig = static_cast<TfscOrigemMercadoria>(trib.TRIB_CST_ORIG);
      if (emit.CRT == crtSimplesNacional) {
        icms.CSOSN = static_cast<TfscCSOSNIcms>(trib.TRIB_CSOSN);
      } else {
        if (venda.VEN_TIPO == sales::TTipoVenda::VAREJO) icms.orig = oeNacional;
        icms.CST = static_cast<TfscCSTIcms>(trib.TRIB_CST);
        icms.modBC = dbiMargemValorAgregado;
        icms.modBCST = dbisMargemValorAgregado;
        icms.vBC = valor(i.bcICMS);
        icms.pICMS = valor(i.aliqICMS);
        icms.vICMS = valor(i.totICMS);
        icms.pMVAST = valor(i.mvaST);
        icms.pRedBCST = valor(trib.TRIB_RED_BCST);
        icms.vBCST = valor(i.bcICMSST);
        icms.pICMSST = valor(i.aliqICMSST);
        icms.vICMSST = valor(i.totICMSST);
        icms.pRedBC = valor(trib.TRIB_RED_BC);
      }
      det.Imposto.ICMSUFDest = TICMSUFDest{};
    }

    TICMSTot& tot = nfe.Total.ICMSTot;
    tot.vBC = valor(venda.VEN_BC_ICMS);
    tot.vICMS = valor(venda.VEN_TOT_ICMS);
    tot.vBCST = tot.vST = Currency();
    tot.vProd = valor(venda.VEN_SUBTOTAL);
    tot.vFrete = tot.vSeg = Currency();
    tot.vDesc = valor(venda.VEN_DESC);
    tot.vII = tot.vIPI = Currency();
    tot.vPIS = valor(venda.VEN_PIS);
    tot.vCOFINS = valor(venda.VEN_COFINS);
    tot.vOutro = valor(venda.VEN_ACRES);
    tot.vNF = valor(venda.VEN_TOTAL);
    tot.vFCPUFDest = tot.vICMSUFDest = tot.vICMSUFRemet = Currency();
    nfe.Total.ISSQNtot = TISSQNtot{};

    nfe.Transp.modFrete = mfSemFrete;

    // The sale's payments as stored, every station's (the finishing screen
    // reads them again before the document is built, the monitor loads them
    // with the sale).
    for (const sales::TFormaPagto& f : venda.LISTA_FORMAS_PGTO) {
      preencherPagamento(nfe.pag.Add(), f.forma, valor(sales::emCentavos(f.valor)), f.autorizacaoDOC);
    }
    // The change handed back: without it the payments exceed the total and
    // the authority refuses the document. The same figure the screen announces.
    const double troco = venda.trocoDosPagamentos();
    if (troco > 0) nfe.pag.vTroco = valor(troco);

    if (venda.VEN_TIPO == sales::TTipoVenda::CONSUMO && venda.CONSUMO)
      nfe.InfAdic.infCpl = "Consumo nº" + std::to_string(venda.CONSUMO->CON_ID) + " / Mesa nº" +
                           std::to_string(venda.CONSUMO->CON_MESA_FK);
    else
      nfe.InfAdic.infCpl.clear();
    nfe.InfAdic.infAdFisco.clear();

    OrvaNFe1->NotasFiscais().GerarNFe();
    return true;
  } catch (const std::exception& e) {
    FErroCriacao = e.what();
    FCausaCriacao =
        dynamic_cast<const ENFCeNaoConferida*>(&e) != nullptr ? sales::TCausaNaoEnvio::Conferencia : causaDoNaoEnvio(e);
    if (OrvaNFe1) OrvaNFe1->NotasFiscais().Clear();
    return false;
  }
}

void TControllerOrva::preencherRetorno(sales::TRetornoSEFAZ& retorno) {
  TNFeRetRecepcao& r = servicos(*OrvaNFe1).Retorno();
  retorno.ambiente = 1;
  retorno.chave = r.ChaveNFe;
  retorno.protocolo = r.Protocolo;
  retorno.recibo = trim(r.Recibo());
  retorno.status = r.cStat();
  retorno.msg = r.xMotivo();
  retorno.dtSaida = Now();
}

void TControllerOrva::imprimirSemFalhar() {
  try {
    for (int i = 0; i < OrvaNFe1->NotasFiscais().Count(); ++i)
      if (NotaFiscal& nota = OrvaNFe1->NotasFiscais().Items(i); nota.Confirmada()) nota.Imprimir();
  } catch (const std::exception& e) {
    app::avisar(textoDANFCeNaoImpresso(e.what(), "A NFC-e está autorizada e guardada: imprima o DANFCE de novo"));
  }
}

std::string TControllerOrva::textoDANFCeNaoImpresso(const std::string& AMotivo, const std::string& ASituacao) const {
  const TOrvaNFeDANFEClass* danfce = OrvaNFe1 ? OrvaNFe1->DANFE() : nullptr;
  const std::string documento = danfce && !danfce->NomeDocumento.empty() ? danfce->NomeDocumento : "O DANFCE";
  // Read at once: each access to the session reads the station's printer again.
  const app::TModelImpressoras* impressora = app::TControllerBrivel::GetInstance().getImpressora();
  const std::string onde = impressora ? " na impressora \"" + impressora->IMP_NOME + "\"" : "";
  std::string motivo = trim(AMotivo);
  while (!motivo.empty() && motivo.back() == '.') motivo.pop_back();
  // Told in the handler of the failure: a printer that took the DANFCE
  // whole and did not confirm it in time holds it, and it may still come
  // out; printing it again may give the customer two.
  bool retido = false;
  if (const std::exception_ptr atual = std::current_exception()) {
    try {
      std::rethrow_exception(atual);
    } catch (const escpos::EOrvaImpressoraRetida&) {
      retido = true;
    } catch (...) {
      // Any other failure: the DANFCE did not print.
    }
  }
  if (retido)
    return documento + " ficou retido" + onde + ": " + motivo +
           ".\nA impressora recebeu o DANFCE inteiro: confira se ele saiu antes de imprimi-lo de novo em " +
           sales::caminhoReimpressao() + ".";
  return documento + " não foi impresso" + onde + ": " + motivo + ".\n" + ASituacao + " em " +
         sales::caminhoReimpressao() + ".";
}

TControllerOrva::TProtocoloDoDocumento TControllerOrva::protocoloDoDocumento() {
  const std::string chave = chaveNFCe();
  if (chave.empty() || !OrvaNFe1) return {};
  // The container's answer (the synchronous protocol or a poll's) names the
  // key it is about: another key's protocol settles nothing of this one.
  TNFeRetRecepcao& r = servicos(*OrvaNFe1).Retorno();
  if (onlyDigits(r.ChaveNFe) == chave && r.cStat() > 0) return {r.cStat(), r.xMotivo()};
  const TProcNFe& proc = OrvaNFe1->NotasFiscais().Items(0).NFe().procNFe;
  if (onlyDigits(proc.chNFe) == chave && proc.cStat > 0) return {proc.cStat, proc.xMotivo};
  return {};
}

bool TControllerOrva::documentoSaiu() {
  if (!OrvaNFe1) return false;
  // The copy sent is kept from the moment the batch leaves until an answer
  // settles its key (and went at once when not a byte of it left); an answer
  // to the batch, or this document's protocol, says it left as surely.
  TWebServices& ws = servicos(*OrvaNFe1);
  return envioNaoRespondido() || ws.Enviar().cStat() > 0 || !ws.Enviar().RetornoWS().empty() ||
         protocoloDoDocumento().cStat > 0;
}

sales::TDesfechoEnvio TControllerOrva::desfechoDaFalha(const std::exception& AErro) {
  using sales::TCausaNaoEnvio;
  using sales::TFimDoEnvio;
  sales::TDesfechoEnvio d;
  // Where the document stands decides, never the last call's failure: once a
  // request carrying it left, the authority may hold it, and whatever failed
  // after (a poll that could not connect, say) is no answer.
  const bool saiu = documentoSaiu();
  // The order's hold (or the database behind it) stopped a call before it left.
  if (!FChamadaImpedida.empty()) {
    d.causa = FCausaImpedimento;
    d.texto = FChamadaImpedida;
    d.fim = saiu ? TFimDoEnvio::SemResposta : TFimDoEnvio::NaoEnviada;
    if (saiu) d.codigo = servicos(*OrvaNFe1).Enviar().cStat();
    return d;
  }
  // A batch the authority refused whole refused no document; one it did not
  // process for being unavailable (108, 109, 999) got no answer.
  if (const auto* lote = dynamic_cast<const EOrvaNFeLoteRecusado*>(&AErro)) {
    const TNFeRecepcao& envio = servicos(*OrvaNFe1).Enviar();
    d.codigo = envio.cStat();
    d.motivo = envio.xMotivo();
    if (autoridadeIndisponivel(d.codigo, 0)) {
      d.fim = TFimDoEnvio::SemResposta;
      d.texto = "A SEFAZ não está atendendo (" + std::to_string(d.codigo) + " - " + trim(d.motivo) +
                "): nada foi autorizado nem rejeitado.";
      d.codigo = 0;
      return d;
    }
    d.fim = TFimDoEnvio::Recusada;
    d.loteInteiro = true;
    d.texto = lote->what();
    return d;
  }
  // Nothing left: an authority that could not be reached lets the document
  // go offline; a setting the shop must correct, or a call that could not
  // be prepared (the certificate), does not.
  if (!saiu) {
    d.fim = TFimDoEnvio::NaoEnviada;
    d.causa = causaDoNaoEnvio(AErro);
    d.texto = trim(AErro.what());
    return d;
  }
  // Only the document's own protocol refuses it. A duplicate (204) says
  // the authority holds a document of the key: it is asked for, never
  // taken as a refusal; an unavailable authority's status is no answer.
  const TProtocoloDoDocumento proprio = protocoloDoDocumento();
  if (proprio.cStat > 0 && proprio.cStat != 204 && !autoridadeIndisponivel(0, proprio.cStat) &&
      !OrvaNFe1->CstatConfirmada(proprio.cStat)) {
    d.fim = TFimDoEnvio::Recusada;
    d.codigo = proprio.cStat;
    d.motivo = proprio.xMotivo;
    d.texto = std::to_string(proprio.cStat) + " - " + trim(proprio.xMotivo);
    return d;
  }
  d.fim = TFimDoEnvio::SemResposta;
  const TNFeRecepcao& envio = servicos(*OrvaNFe1).Enviar();
  const std::string erro = replaceAll(replaceAll(trim(AErro.what()), "\r\n", " | "), "\n", " | ");
  if (envio.cStat() == 103) {
    // The authority took the batch and its polls did not say what became of
    // the document (still in processing, processed without its protocol, or
    // a poll that never reached it).
    const TNFeRetRecepcao& r = servicos(*OrvaNFe1).Retorno();
    d.codigo = r.cStat() == 105 ? 105 : 103;
    d.motivo = d.codigo == 105 ? r.xMotivo() : envio.xMotivo();
    std::fprintf(stderr, "NFC-e %s: lote recebido (103), sem o protocolo do documento: %s\n", chaveNFCe().c_str(),
                 erro.c_str());
    return d;
  }
  if (autoridadeIndisponivel(envio.cStat(), proprio.cStat)) {
    // An unavailable authority's own status and reason.
    const int codigo = proprio.cStat > 0 ? proprio.cStat : envio.cStat();
    const std::string motivo = proprio.cStat > 0 ? proprio.xMotivo : envio.xMotivo();
    d.texto = "A SEFAZ não está atendendo (" + std::to_string(codigo) + " - " + trim(motivo) + ").";
    return d;
  }
  // Anything else (an answer that is not this document's, a digest that does
  // not match, a SOAP fault, a later call that could not connect) is no
  // answer about the document: the details go to the log, the cashier reads
  // that the authority did not answer.
  std::fprintf(stderr, "NFC-e %s sem resposta da SEFAZ: %s\n", chaveNFCe().c_str(), erro.c_str());
  d.texto = dynamic_cast<const EOrvaDFeRespostaRecusada*>(&AErro) || dynamic_cast<const EOrvaDFeSemResposta*>(&AErro)
                ? trim(AErro.what())
                : std::string("A SEFAZ não respondeu sobre a NFC-e desta venda.");
  return d;
}

sales::TRetornoSEFAZ& TControllerOrva::enviarNFCe(sales::TModelVenda& mVenda, sales::TFormaEnvio AFormaEnvio,
                                                  sales::TRetornoSEFAZ& retorno) {
  using sales::TFimDoEnvio;
  sales::TDesfechoEnvio& d = retorno.desfecho;
  d = {};
  // Sent again, an authorised NFC-e would only come back a duplicate: the
  // sale gets its own answer back (an authorised sale whose row could not be
  // written is finished by it) and nothing goes out.
  if (nfceDefinida(mVenda)) {
    respostaGuardada(mVenda, retorno);
    d.fim = mVenda.nfceAutorizada() ? TFimDoEnvio::Autorizada : TFimDoEnvio::Recusada;
    d.codigo = retorno.status;
    d.motivo = retorno.msg;
    return retorno;
  }
  // A document that could not be built says why, not only that the batch is empty.
  if (!FErroCriacao.empty() && (!OrvaNFe1 || OrvaNFe1->NotasFiscais().Count() == 0)) {
    d.fim = TFimDoEnvio::NaoEnviada;
    d.causa = FCausaCriacao;
    d.texto = FErroCriacao;
    throw EOrvaNFeException(FErroCriacao);
  }
  if (!OrvaNFe1) OrvaNFe1 = getOrva(nullptr, TModeloNF::NFCE);
  // The receipt is printed only once the answer is in the record: a printer
  // that fails must never turn an authorised document into a failed issue.
  // A batch of one document asks for the synchronous answer: the authorities
  // refuse a batch of one sent for a receipt (452). One that still answers
  // with a receipt is polled.
  FImprimir = AFormaEnvio == sales::TFormaEnvio::NORMAL || FCopiaAdotada;
  FChamadaImpedida.clear();
  try {
    OrvaNFe1->Enviar(1, false, true, false);
  } catch (const std::exception& e) {
    preencherRetorno(retorno);
    if (const std::string conferencia = recusaDaConferencia(); !conferencia.empty()) {
      d.fim = TFimDoEnvio::NaoEnviada;
      d.causa = sales::TCausaNaoEnvio::Conferencia;
      d.texto = conferencia;
      throw EOrvaNFeException(conferencia);
    }
    d = desfechoDaFalha(e);
    throw EOrvaNFeException(sales::textoDoDesfecho(
        d, AFormaEnvio == sales::TFormaEnvio::NORMAL ? sales::TSeguimento::Contingencia : sales::TSeguimento::Aberta));
  } catch (...) {
    preencherRetorno(retorno);
    d.fim = documentoSaiu() ? TFimDoEnvio::SemResposta : TFimDoEnvio::NaoEnviada;
    d.texto = "A SEFAZ não respondeu sobre a NFC-e desta venda.";
    throw;
  }
  preencherRetorno(retorno);
  const TProtocoloDoDocumento proprio = protocoloDoDocumento();
  d.codigo = retorno.status;
  d.motivo = retorno.msg;
  if (OrvaNFe1->NotasFiscais().Items(0).Confirmada() || OrvaNFe1->CstatConfirmada(retorno.status))
    d.fim = TFimDoEnvio::Autorizada;
  else if (proprio.cStat > 0)
    d.fim = TFimDoEnvio::Recusada;  // a denial: the document's own protocol
  else
    d.fim = TFimDoEnvio::SemResposta;
  return retorno;
}

std::string TControllerOrva::recusaDaConferencia() {
  if (!OrvaNFe1 || OrvaNFe1->NotasFiscais().Count() == 0) return {};
  const NotaFiscal& nota = OrvaNFe1->NotasFiscais().Items(0);
  if (!nota.ErroValidacao().starts_with("Falha na validação dos dados da nota")) return {};
  // The validator's own words go to the log; the cashier reads what to correct.
  const std::string validador =
      nota.ErroValidacaoCompleto().empty() ? nota.ErroValidacao() : nota.ErroValidacaoCompleto();
  std::fprintf(stderr, "NFC-e %d recusada pela validação do schema: %s\n", nota.NFe().Ide.nNF,
               replaceAll(replaceAll(validador, "\r\n", " "), "\n", " ").c_str());
  std::string elemento;
  if (const size_t p = validador.find("Element '"); p != std::string::npos) {
    const size_t inicio = p + 9, fim = validador.find('\'', inicio);
    elemento = validador.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    if (const size_t ns = elemento.rfind('}'); ns != std::string::npos) elemento.erase(0, ns + 1);
  }
  std::string onde;
  if (const size_t p = validador.rfind(kItemDoErroDeSchema); p != std::string::npos) {
    const int nItem = std::atoi(validador.c_str() + p + std::strlen(kItemDoErroDeSchema));
    for (int i = 0; i < nota.NFe().Det.Count(); ++i) {
      const TProd& prod = nota.NFe().Det.Items(i).Prod;
      if (prod.nItem == nItem)
        onde = " do item " + std::to_string(nItem) + " (produto \"" + prod.xProd + "\", código " + prod.cProd + ")";
    }
  }
  return "A NFC-e desta venda não foi emitida: a conferência dos dados da nota recusou " +
         (elemento.empty() ? std::string("os dados") : campoDoElemento(elemento)) + onde + "." + kCorrijaEFinalize;
}

std::string TControllerOrva::chaveNFCe() const {
  if (!OrvaNFe1 || OrvaNFe1->NotasFiscais().Count() == 0) return {};
  return OrvaNFe1->NotasFiscais().Items(0).NumID();
}

bool TControllerOrva::envioNaoRespondido() {
  const std::string chave = chaveNFCe();
  if (chave.empty()) return false;
  // The services keep the copy that went out until an answer settles its key.
  return TCopiasDeEnvio::DosDocumentos(OrvaNFe1->Configuracoes().Arquivos()).Existe(chave);
}

namespace {

// The authorised file the component stored of a key, anywhere under the
// documents' folder (by model and month: a month's folder other than the
// key's is not searched); "" when there is none.
std::string arquivoAutorizado(const std::string& pasta, const std::string& chave) {
  std::error_code ec;
  if (pasta.empty() || chave.size() != 44 || !std::filesystem::is_directory(pasta, ec)) return {};
  const std::string nome = chave + "-nfe.xml", mes = "20" + LerChaveAcesso(chave).anoMes;
  for (auto it = std::filesystem::recursive_directory_iterator(pasta, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string item = it->path().filename().string();
    std::error_code e;
    if (it->is_directory(e)) {
      if (item.size() == 6 && onlyDigits(item) == item && item != mes) it.disable_recursion_pending();
    } else if (item == nome) {
      return it->path().string();
    }
  }
  return {};
}

}  // namespace

bool TControllerOrva::carregarNFCeGuardada(const std::string& chave) {
  OrvaNFe1 = getOrva(nullptr, TModeloNF::NFCE);
  TNotasFiscais& notas = OrvaNFe1->NotasFiscais();
  notas.Clear();
  const std::string arquivo = arquivoAutorizado(OrvaNFe1->Configuracoes().Arquivos().PathNFe, chave);
  TCopiasDeEnvio copias = TCopiasDeEnvio::DosDocumentos(OrvaNFe1->Configuracoes().Arquivos());
  if (!arquivo.empty()) {
    notas.LoadFromFile(arquivo, false);
  } else if (copias.Existe(chave)) {
    notas.LoadFromString(copias.Ler(chave), false);
  }
  return notas.Count() > 0 && notas.Items(0).NumID() == chave;
}

sales::TDocumentoNFCeGuardado TControllerOrva::documentoDaNFCeGuardada(const std::string& AChave) {
  sales::TDocumentoNFCeGuardado documento;
  const std::string chave = onlyDigits(AChave);
  if (chave.size() != 44 || !carregarNFCeGuardada(chave)) return documento;
  const TNFe& nfe = OrvaNFe1->NotasFiscais().Items(0).NFe();
  documento.encontrado = true;
  for (const TDetCollectionItem& det : nfe.Det) {
    long long produto = 0;
    if (!tryStrToInt(trim(det.Prod.cProd), produto)) continue;
    documento.itens.push_back({static_cast<int>(produto), det.Prod.xProd, det.Prod.qCom.toDouble(), det.Prod.vUnCom});
  }
  documento.total = nfe.Total.ICMSTot.vNF.toDouble();
  for (const TpagCollectionItem& pag : nfe.pag)
    documento.pagamentos.push_back({static_cast<int>(pag.tPag), pag.vPag.toDouble()});
  return documento;
}

std::vector<sales::TNFCeGuardada> TControllerOrva::nfceGuardadas() {
  const TModelConfig_NFe config(1);
  TOrvaNFe orva;
  orva.Configuracoes().Arquivos().setPathSalvar(config.PATHARQLOGS);
  std::vector<sales::TNFCeGuardada> guardadas;
  std::set<std::string> vistas;
  const auto guardar = [&](const std::string& chave) {
    if (ChaveAcessoValida(chave) && ModeloDaChave(chave) == "65" && vistas.insert(chave).second)
      guardadas.push_back({chave});
  };
  for (const std::string& chave : TCopiasDeEnvio::DosDocumentos(orva.Configuracoes().Arquivos()).Chaves())
    guardar(chave);
  // The authorised files of the last two days: a folder not written since
  // holds none of them.
  std::error_code ec;
  const auto desde = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  const std::string pasta = trim(config.PATHARQNFE);
  if (!pasta.empty() && std::filesystem::is_directory(pasta, ec))
    for (auto it = std::filesystem::recursive_directory_iterator(pasta, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code e;
      const auto quando = it->last_write_time(e);
      if (e || quando < desde) {
        if (it->is_directory(e)) it.disable_recursion_pending();
        continue;
      }
      const std::string nome = it->path().filename().string();
      if (it->is_regular_file(e) && nome.size() == 52 && nome.compare(44, 8, "-nfe.xml") == 0)
        guardar(nome.substr(0, 44));
    }
  return guardadas;
}

void TControllerOrva::imprimirNFCe(TComponent*, sales::TModelVenda& venda) {
  const std::string chave = onlyDigits(venda.VEN_NFCE_CHAVE);
  try {
    if (!venda.nfceAutorizada() || chave.empty()) return;
    // The document this object just sent: an adopted online copy has a key
    // of its own, and the customer holding only the offline receipt gets
    // this one's now; a contingency document sent as issued was printed then.
    if (chaveNFCe() == chave) {
      if (FImprimir && OrvaNFe1->DANFE()) imprimirSemFalhar();
    } else {
      // Settled later (a consultation): the document the station kept.
      if (!carregarNFCeGuardada(chave)) {
        // The station of the sale's series issued the document and keeps it.
        std::string emissor;
        try {
          const app::TModelCaixa caixa(venda.VEN_CAIXA);
          emissor = trim(caixa.NOMECX);
        } catch (const std::exception&) {
          // A station's row that cannot be read: its number names it.
        }
        if (emissor.empty()) emissor = "nº " + std::to_string(venda.VEN_CAIXA);
        const std::string onde = "Quem a emitiu foi o caixa \"" + emissor +
                                 "\", que guarda o documento: reimprima o DANFCE nele, em " +
                                 sales::caminhoReimpressao() + ".";
        app::avisar("A NFC-e " + chave + " está autorizada (protocolo " + trim(venda.VEN_NFCE_PROTOCOLO) +
                    "), mas este caixa não guardou o documento dela: o DANFCE não foi impresso.\n" + onde);
        return;
      }
      ligarDANFCe(venda);
      TProcNFe& proc = OrvaNFe1->NotasFiscais().Items(0).NFe().procNFe;
      if (trim(proc.nProt).empty()) {
        proc.chNFe = chave;
        proc.nProt = trim(venda.VEN_NFCE_PROTOCOLO);
        proc.cStat = venda.VEN_NFCE_STATUS == 150 ? 150 : 100;
        proc.xMotivo = venda.VEN_NFCE_MSG;
      }
      if (OrvaNFe1->DANFE()) imprimirSemFalhar();
    }
    // Stored and printed: the copy kept for an unanswered send has served,
    // once the authorised document is kept in its place.
    if (!arquivoAutorizado(OrvaNFe1->Configuracoes().Arquivos().PathNFe, chave).empty())
      TCopiasDeEnvio::DosDocumentos(OrvaNFe1->Configuracoes().Arquivos()).Descartar(chave);
  } catch (const std::exception& e) {
    app::avisar(textoDANFCeNaoImpresso(e.what(), "A NFC-e " + chave +
                                                     " está autorizada e guardada: imprima o DANFCE de novo"));
  }
}

sales::TRetornoSEFAZ& TControllerOrva::enviarNFCeOFFline(sales::TModelVenda& mVenda, sales::TRetornoSEFAZ& retorno) {
  // The sale stores every field of this record: an authorised NFC-e gets its
  // own answer back, never an offline document or a failure's zero.
  if (nfceDefinida(mVenda)) return respostaGuardada(mVenda, retorno);
  try {
    if (!OrvaNFe1 || OrvaNFe1->NotasFiscais().Count() == 0)
      throw EOrvaNFeException(FErroCriacao.empty() ? "ERRO: Nenhuma NF-e adicionada ao Lote" : FErroCriacao);
    NotaFiscal& nota = OrvaNFe1->NotasFiscais().Items(0);
    TIde& ide = nota.NFe().Ide;
    ide.tpEmis = teOffLine;
    ide.xJust = "Sem Conexao com a internet!";
    ide.dhCont = Now();
    OrvaNFe1->NotasFiscais().Assinar();
    OrvaNFe1->NotasFiscais().Validar();
    const std::string id = nota.NFe().infNFe.ID;
    const std::string pasta = OrvaNFe1->Configuracoes().Arquivos().PathNFe;
    std::filesystem::create_directories(pasta);
    nota.GravarXML(id, pasta);
    retorno.ambiente = 1;
    retorno.chave = id.size() > 3 ? id.substr(3, 44) : "";
    retorno.protocolo.clear();
    retorno.recibo.clear();
    retorno.status = 711;
    retorno.msg = "NFCe emitida em contingência!";
    retorno.dtSaida = Now();
  } catch (const std::exception& e) {
    retorno.status = 0;
    retorno.msg = e.what();
    app::avisar(e.what());
    return retorno;
  }
  // The document is stored and the record filled: a printer that fails now
  // only costs the paper copy.
  try {
    OrvaNFe1->NotasFiscais().Imprimir();
  } catch (const std::exception& e) {
    app::avisar(textoDANFCeNaoImpresso(e.what(), "A NFC-e foi emitida em contingência e está guardada: quando "
                                                 "ela for autorizada, imprima o DANFCE"));
  }
  return retorno;
}

bool TControllerOrva::consultarNFCe(TComponent* AOwner, sales::TModelVenda& venda) {
  OrvaNFe1 = getOrva(AOwner, TModeloNF::NFCE);
  TWebServicesConf& conf = OrvaNFe1->Configuracoes().WebServices();
  conf.setAmbiente(ambienteDaNFCe(venda));
  ligarStatus(*OrvaNFe1);
  OrvaNFe1->NotasFiscais().Clear();
  // A document that left without an answer settling its key is asked for
  // with the copy that went out: an authorisation found is attached to it and
  // stored as the send's own answer would have been (its nfeProc in PathNFe).
  const std::string chave = onlyDigits(venda.VEN_NFCE_CHAVE);
  TCopiasDeEnvio copias = TCopiasDeEnvio::DosDocumentos(OrvaNFe1->Configuracoes().Arquivos());
  // An NFC-e that left without a stored answer changes only by what the
  // authority holds of its key: a state, or that it holds nothing (217).
  const bool aguardada = sales::isNFCeAguardandoResposta(venda.VEN_NFCE_STATUS);
  // A copy set aside at a 217 is the document asked for again (its number's
  // voiding answered "already used"): it is the send's copy again.
  TCopiasDeEnvio naoRecebidas = TCopiasDeEnvio::DosNaoRecebidos(OrvaNFe1->Configuracoes().Arquivos());
  if (aguardada && !copias.Existe(chave) && naoRecebidas.Existe(chave)) {
    copias.Guardar(chave, naoRecebidas.Ler(chave));
    naoRecebidas.Descartar(chave);
  }
  if (copias.Existe(chave) && !OrvaNFe1->NotasFiscais().LoadFromString(copias.Ler(chave), false))
    throw EOrvaNFeException("Cópia enviada da NFC-e " + chave + " ilegível.");
  TNFeConsulta& consulta = servicos(*OrvaNFe1).Consulta();
  consulta.SetNFeChave(venda.VEN_NFCE_CHAVE);
  std::string protocolo;
  std::optional<bool> cancelamentoRegistrado;
  // The transport's codes, a digest that does not match: to the log; the
  // cashier reads that the authority did not answer.
  consultarNaSEFAZ([&] {
    cancelamentoRegistrado = consultarCancelamentoGuardado(chave);
    if (!cancelamentoRegistrado) OrvaNFe1->WebServices().Consulta(consulta.NFeChave(), protocolo);
  });
  // The copy has served once the authorised document is stored.
  if (OrvaNFe1->CstatConfirmada(consulta.cStat()) &&
      !arquivoAutorizado(OrvaNFe1->Configuracoes().Arquivos().PathNFe, chave).empty())
    copias.Descartar(chave);
  // An authorised or denied NFC-e changes only by a state the authority holds
  // of it (authorised, cancelled, denied): an answer that is none (the request
  // refused, the key not found) leaves the stored state and its protocol, and
  // is kept as the message.
  const int cStat = consulta.cStat();
  if (OrvaNFe1->CstatCancelada(cStat) && !sales::isStatusNFCeCancelada(venda.VEN_NFCE_STATUS) &&
      !cancelamentoRegistrado.value_or(false)) {
    std::fprintf(stderr, "NFC-e %s cancelada na SEFAZ (%d): o procEventoNFe do cancelamento não foi gravado, %s\n",
                 chave.c_str(), cStat,
                 cancelamentoRegistrado ? "a consulta não trouxe o registro do evento enviado."
                                        : "nenhuma cópia do evento enviado foi guardada.");
  }
  // After a 217 the copy kept of the send is set aside until its number is
  // voided: a request that only hung may still be processed, and a voiding
  // answered "already used" then adopts that very document. A send again
  // goes out as built anew.
  if (aguardada && cStat == 217 && copias.Existe(chave)) {
    naoRecebidas.Guardar(chave, copias.Ler(chave));
    copias.Descartar(chave);
  }
  const bool estado = OrvaNFe1->CstatConfirmada(cStat) || OrvaNFe1->CstatCancelada(cStat) ||
                      sales::isStatusNFCeDenegada(cStat) || (aguardada && cStat == 217);
  // A contingency NFC-e not sent yet is unknown to the authority (217): it
  // stays waiting to be sent, as issued.
  const bool contingencia = venda.VEN_NFCE_STATUS == 711;
  if ((nfceDefinida(venda) || aguardada || contingencia) && !estado) {
    venda._atualizaRetornaSefaz(
        venda.VEN_NFCE_CHAVE, venda.VEN_NFCE_PROTOCOLO, venda.VEN_NFCE_RECIBO, venda.VEN_NFCE_STATUS,
        "Consulta: " + std::to_string(cStat) + " - " + consulta.XMotivo(), venda.VEN_DATA.valor);
    return true;
  }
  venda._atualizaRetornaSefaz(venda.VEN_NFCE_CHAVE, consulta.Protocolo(), venda.VEN_NFCE_RECIBO, cStat,
                              consulta.XMotivo(), venda.VEN_DATA.valor);
  return true;
}

std::optional<bool> TControllerOrva::consultarCancelamentoGuardado(const std::string& AChave) {
  TNFeEnvEvento& envio = servicos(*OrvaNFe1).EnvEvento();
  TInfEventoCollection& eventos = OrvaNFe1->EventoNFe().Evento;
  eventos.Clear();
  TInfEvento& ev = eventos.Add().InfEvento;
  ev.chNFe = AChave;
  ev.tpEvento = teCancelamento;
  ev.nSeqEvento = 1;
  if (!envio.CopiasDeEvento(ev).Existe(AChave)) {
    eventos.Clear();
    return std::nullopt;
  }
  // Stored where the event's own answer stores it: the events folder of the
  // company's CNPJ.
  ev.CNPJ = app::TModelEmpresa().CNPJCPF;
  envio.idLote = 1;
  return servicos(*OrvaNFe1).EventosJaRegistrados();
}

void TControllerOrva::preencherEmitente(TEmit& emit, const app::TModelEmpresa& empresa, const std::string& pais) {
  long long cep = 0;
  if (!tryStrToInt(trim(empresa.CEP), cep)) throw std::runtime_error("CEP do emitente inválido: " + empresa.CEP);
  emit.CNPJCPF = empresa.CNPJCPF;
  emit.IE = empresa.IE;
  emit.xNome = empresa.RAZAO;
  emit.xFant = empresa.FANTASIA;
  emit.EnderEmit.fone = empresa.FONE;
  emit.EnderEmit.CEP = static_cast<int>(cep);
  emit.EnderEmit.xLgr = empresa.LOGRADOURO;
  emit.EnderEmit.nro = empresa.NUMERO;
  emit.EnderEmit.xCpl = empresa.COMPLEMENTO;
  emit.EnderEmit.xBairro = empresa.BAIRRO;
  emit.EnderEmit.cMun = empresa.CODMUNICIPIO;
  emit.EnderEmit.xMun = empresa.CIDADE;
  emit.EnderEmit.UF = empresa.UF;
  emit.EnderEmit.cPais = 1058;
  emit.EnderEmit.xPais = pais;
  emit.IEST.clear();
}

TWebServices& TControllerOrva::servicos(TOrvaNFe& AOrva) {
  auto* ws = dynamic_cast<TWebServices*>(&AOrva.WebServices());
  if (!ws) throw EOrvaNFeException("Serviços da SEFAZ não disponíveis neste componente.");
  return *ws;
}

TControllerOrva::TRespostaEvento TControllerOrva::enviarCancelamento(TComponent* AOwner, TModeloNF AModelo,
                                                                     const std::string& AChave,
                                                                     const std::string& AProtocolo,
                                                                     const std::string& AJustificativa,
                                                                     std::optional<TfscTipoAmbiente> AAmbiente) {
  const app::TModelEmpresa empresa;
  OrvaNFe1 = getOrva(AOwner, AModelo);
  TWebServicesConf& conf = OrvaNFe1->Configuracoes().WebServices();
  conf.setAmbiente(AAmbiente ? *AAmbiente : ambienteDaNFe(AChave, conf.Ambiente()));
  TEventoNFe& eventos = OrvaNFe1->EventoNFe();
  eventos.Evento.Clear();
  TInfEvento& ev = eventos.Evento.Add().InfEvento;
  ev.chNFe = trim(onlyDigits(AChave));
  ev.CNPJ = empresa.CNPJCPF;
  ev.dhEvento = Now();
  ev.tpEvento = teCancelamento;
  ev.detEvento.xJust = AJustificativa;
  ev.detEvento.nProt = AProtocolo;
  OrvaNFe1->EnviarEvento(1);
  return respostaDoEvento(ev.chNFe);
}

TControllerOrva::TRespostaEvento TControllerOrva::respostaDoEvento(const std::string& AChave) {
  // The batch's 128 says only that the batch was processed: the event's own
  // answer decides whether the document is cancelled, and without one for
  // this key nothing is.
  TNFeEnvEvento& envio = servicos(*OrvaNFe1).EnvEvento();
  if (envio.cStat() != 128) throw EOrvaNFeException(std::to_string(envio.cStat()) + " - " + envio.xMotivo());
  TRespostaEvento r{0, envio.xMotivo(), ""};
  for (const auto& e : envio.EventoRetorno().retEvento)
    if (e.RetInfEvento.chNFe.empty() || e.RetInfEvento.chNFe == AChave) {
      r = {e.RetInfEvento.cStat, e.RetInfEvento.xMotivo, e.RetInfEvento.nProt};
      break;
    }
  return r;
}

bool TControllerOrva::cancelamentoNFCe(TComponent* AOwner, sales::TModelVenda& venda) {
  TRespostaEvento r;
  try {
    r = enviarCancelamento(AOwner, TModeloNF::NFCE, venda.VEN_NFCE_CHAVE, venda.VEN_NFCE_PROTOCOLO,
                           "Cancelamento por erro de operação.", ambienteDaNFCe(venda));
  } catch (const std::exception& e) {
    // An event that went out and got no answer (its copy kept by the
    // services, or the connection failing on its way) the sale settles by a
    // consultation. A batch the authority answered and did not process, or a
    // failure before anything left, is said as what it is.
    auto* ws = OrvaNFe1 ? dynamic_cast<TWebServices*>(&OrvaNFe1->WebServices()) : nullptr;
    if (ws && OrvaNFe1->EventoNFe().Evento.Count() > 0) {
      const TInfEvento& evento = OrvaNFe1->EventoNFe().Evento.Items(0).InfEvento;
      if (ws->EnvEvento().CopiasDeEvento(evento).Existe(evento.chNFe)) throw;
      if (const int lote = ws->EnvEvento().cStat(); lote > 0)
        throw sales::ECancelamentoRecusado(std::to_string(lote) + " - " + ws->EnvEvento().xMotivo());
    }
    if (dynamic_cast<const EOrvaDFeSemResposta*>(&e) || dynamic_cast<const EOrvaDFeSemConexao*>(&e)) throw;
    throw sales::ECancelamentoNaoEnviado(e.what());
  }
  const bool cancelada = r.cStat == 135 || r.cStat == 136 || r.cStat == 155;
  venda.FProtocoloCancelamento = cancelada ? r.nProt : "";
  if (cancelada) {
    venda._atualizaRetornaSefaz(venda.VEN_NFCE_CHAVE, venda.VEN_NFCE_PROTOCOLO, venda.VEN_NFCE_RECIBO, r.cStat,
                                r.xMotivo, Now());
    return true;
  }
  // A refused cancellation leaves the document as the authority holds it
  // (authorised, as a rule): its status stays, so the monitor neither lists
  // it as pending nor sends it again, and the refusal is kept in its message.
  // (The authority's reason takes at most 255 characters: with the prefix it
  // fits the column's 300.)
  const std::string recusa = "Cancelamento não homologado: " + std::to_string(r.cStat) + " - " + r.xMotivo;
  venda._atualizaRetornaSefaz(venda.VEN_NFCE_CHAVE, venda.VEN_NFCE_PROTOCOLO, venda.VEN_NFCE_RECIBO,
                              venda.VEN_NFCE_STATUS, recusa, Now());
  app::avisar(recusa);
  return false;
}

namespace {

// "Um número da faixa já foi utilizado": the answer to a voiding of a number
// the authority holds a document of.
constexpr int kStatusNumeroJaUtilizado = 241;

// The copies kept of sends of NFC-e number `numero` of `serie` by the issuer
// `cnpj`, whatever their month, emission type and code: once the number is
// voided no document carries it, and none of them is asked for again.
void descartarCopiasDoNumero(TCopiasDeEnvio copias, const std::string& cnpj, int serie, int numero) {
  std::string emitente = onlyDigits(cnpj);
  if (emitente.size() < 14) emitente.insert(0, 14 - emitente.size(), '0');
  for (const std::string& chave : copias.Chaves()) {
    const TPartesChave partes = LerChaveAcesso(chave);
    if (partes.completa && partes.modelo == "65" && partes.serie == serie && partes.numero == numero &&
        partes.cnpjCpf == emitente)
      copias.Descartar(chave);
  }
}

}  // namespace

void TControllerOrva::inutilizarNFCe(TComponent* AOwner, sales::TModelVenda& venda) {
  const app::TModelEmpresa empresa;
  OrvaNFe1 = getOrva(AOwner, TModeloNF::NFCE);
  TWebServicesConf& conf = OrvaNFe1->Configuracoes().WebServices();
  const std::string chave = onlyDigits(venda.VEN_NFCE_CHAVE);
  const bool daChave = ChaveAcessoValida(chave) && ModeloDaChave(chave) == "65";
  conf.setAmbiente(ambienteDaNFCe(venda));
  const TPartesChave partes = LerChaveAcesso(chave);
  const int serie = daChave ? partes.serie : app::TModelCaixa(venda.VEN_CAIXA).SERIE;
  const int numero = daChave ? partes.numero : venda.VEN_NFCE_NSU;
  const int ano = daChave ? partes.ano : YearOf(venda.VEN_DATA.valor > 0 ? venda.VEN_DATA.valor : Now());
  TNFeInutilizacao& inutilizacao = servicos(*OrvaNFe1).Inutilizacao();
  try {
    OrvaNFe1->WebServices().Inutiliza(empresa.CNPJCPF, "Numero de NFC-e nao utilizado: venda sem documento autorizado", ano, 65,
                                      serie, numero, numero);
  } catch (const std::exception& e) {
    // The authority holds a document of the number: the sale asks for it.
    if (inutilizacao.cStat() == kStatusNumeroJaUtilizado)
      throw sales::ENumeroJaUtilizado("Inutilização não homologada: " + std::to_string(inutilizacao.cStat()) + " - " +
                                      inutilizacao.xMotivo());
    // Voided before (an answer lost on its way back): the number is voided.
    if (inutilizacao.cStat() != 563)
      throw EOrvaNFeException(inutilizacao.cStat() > 0
                                  ? "Inutilização não homologada: " + std::to_string(inutilizacao.cStat()) + " - " +
                                        inutilizacao.xMotivo()
                                  : std::string(e.what()));
  }
  for (const TCopiasDeEnvio& copias : {TCopiasDeEnvio::DosDocumentos(OrvaNFe1->Configuracoes().Arquivos()),
                                       TCopiasDeEnvio::DosNaoRecebidos(OrvaNFe1->Configuracoes().Arquivos())})
    descartarCopiasDoNumero(copias, empresa.CNPJCPF, serie, numero);
  venda.FProtocoloCancelamento = inutilizacao.Protocolo;
  venda._atualizaRetornaSefaz(
      venda.VEN_NFCE_CHAVE, "", venda.VEN_NFCE_RECIBO, inutilizacao.cStat(),
      "Número inutilizado: " + std::to_string(inutilizacao.cStat()) + " - " + inutilizacao.xMotivo(), Now());
}

bool autoridadeIndisponivel(int ACStatLote, int ACStatDocumento) {
  for (const int cStat : {ACStatLote, ACStatDocumento})
    if (cStat == 108 || cStat == 109 || cStat == 999) return true;
  return false;
}

sales::TCausaNaoEnvio causaDoNaoEnvio(const std::exception& AErro) {
  if (dynamic_cast<const EOrvaDFeConfiguracao*>(&AErro)) return sales::TCausaNaoEnvio::Configuracao;
  if (dynamic_cast<const EOrvaDFeSemConexao*>(&AErro)) return sales::TCausaNaoEnvio::Conexao;
  return sales::TCausaNaoEnvio::Preparo;
}

void instalarControllerOrva() {
  sales::SetFabricaControllerOrva([] { return std::make_unique<TControllerOrva>(); });
}

}  // namespace talvora::fiscal
