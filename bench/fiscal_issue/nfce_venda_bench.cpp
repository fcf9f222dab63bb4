// The NFC-e of a 50-item retail sale as the checkout pays for it before the
// network, each time a new sale with a new number: the station's number
// counter raised and committed, the document built from the sale and the
// shop's rows (company, station, products with their tax rule and unit),
// signed and validated against the schemas. Beside each sale, in the same run,
// the bare work on the same document: an RSA signature of its SignedInfo, a
// libxml2 parse and a schema validation with the schema compiled once.
// Prints the median and 90th percentile of both, and the first sale of the
// process (which also loads the certificate and compiles the schemas) on its
// own line. Usage: nfce_venda_bench [sales] (default 200).
// Target: median at most 4 times the bare work's, p90 at most twice the median.
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/bench_comum.h"
#include "registry/model_caixa.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/services/openssl_crypto.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "platform/alocador.h"
#include "platform/text.h"
#include "sales/model_venda.h"

using namespace talvora;

namespace {

namespace fs = std::filesystem;

std::string lerArquivo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string entre(const std::string& s, const std::string& abre, const std::string& fecha) {
  const size_t p = s.find(abre);
  if (p == std::string::npos) return "";
  const size_t e = s.find(fecha, p);
  return s.substr(p, e == std::string::npos ? std::string::npos : e + fecha.size() - p);
}

void prepararBanco(const fs::path& dir, const fs::path& certs) {
  bench::criarBancoDoBench(dir);
  using persistence::executarSQL;
  executarSQL(
      "update or insert into EMPRESA (ID, CNPJCPF, IE, RAZAO, FANTASIA, FONE, CEP, LOGRADOURO, NUMERO, BAIRRO, "
      "CODMUNICIPIO, CIDADE, UF, CSCID, TOKEN, CRT) values (1, '11222333000181', '111111111111', 'LOJA EXEMPLO "
      "LTDA', 'EXEMPLO', '1133334444', '01001000', 'RUA DAS FLORES', '7', 'CENTRO', 3550308, 'SAO PAULO', 'SP', "
      "'000001', '0123456789ABCDEF0123456789ABCDEF0123', 0) matching (ID)");
  executarSQL(
      "update or insert into CONFIGNFE (ID, CERTIFICADO, CERTSENHA, VERSAOLAYOUT, NFE_AMBIENTE, PATHARQNFE, "
      "PATHARQSCHEMAS, PATHARQLOGS, TIPO_CERTIFICADO) values (1, '" + (certs / "empresa.pfx").string() +
      "', '1234', 3, 1, '" + (dir / "nfe").string() + "', '" + TALVORA_SCHEMA_DIR + "', '" + (dir / "logs").string() +
      "', 0) matching (ID)");
  executarSQL("update or insert into UNIDADES (UNI_ID, UNI_NOME, UNI_SIGLA) values (1, 'UNIDADE', 'UN') matching (UNI_ID)");
  executarSQL(
      "update or insert into TRIBUTACAO (TRIB_ID, TRIB_NOME, TRIB_CFOP, TRIB_CST, TRIB_CST_ORIG, TRIB_CSOSN) values "
      "(1, 'SIMPLES', '5102', 0, 0, 2) matching (TRIB_ID)");
  executarSQL(
      "execute block as declare i integer = 1; begin while (i <= 50) do begin insert into PRODUTO (PROD_ID, "
      "PROD_BARRAS, PROD_NOME, PROD_PRECO, PROD_STATUS, PROD_COMPLEMENTO, PROD_INGREDIENTE, PROD_UNID_PK, "
      "PROD_IMP_EST_PK, PROD_NCM) values (:i, 7890000000000 + :i, 'PRODUTO DE BALCAO ' || :i, 4.5 + :i, 1, 'N', "
      "'N', 1, 1, '21069090'); i = i + 1; end end");
  executarSQL("insert into CAIXA (ID, NOMECX, SERIE, NSU, IPCAIXA) values (1, 'Caixa 1', 0, 0, 'bench')");
  executarSQL("insert into FORMA_PAGTO (PGTO_ID, PGTO_NOME, PGTO_ESPECIE_NFCE) values (91, 'Dinheiro', 0)");
}

// The work a sale's document needs at least: the RSA signature of its
// SignedInfo (in canonical form, as signed), a libxml2 parse and a schema
// validation against the schema compiled once.
class TrabalhoBruto {
 public:
  TrabalhoBruto(const fiscal::ossl::Pkcs12Contents& chave, const std::string& xsd) : chave_(chave) {
    xmlSchemaParserCtxtPtr p = xmlSchemaNewParserCtxt(xsd.c_str());
    schema_ = p ? xmlSchemaParse(p) : nullptr;
    xmlSchemaFreeParserCtxt(p);
    if (!schema_) throw std::runtime_error("could not compile " + xsd);
  }
  ~TrabalhoBruto() { xmlSchemaFree(schema_); }
  TrabalhoBruto(const TrabalhoBruto&) = delete;
  TrabalhoBruto& operator=(const TrabalhoBruto&) = delete;

  // The bytes the signature covers, read from a signed document.
  void documento(const std::string& assinado) {
    assinado_ = &assinado;
    signedInfo_ = replaceAll(entre(assinado, "<SignedInfo>", "</SignedInfo>"), "<SignedInfo>",
                             "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">");
  }

  // True when the document parsed and is valid.
  bool operator()() {
    fiscal::ossl::Digest sha1("sha1");
    sha1.update(signedInfo_.data(), signedInfo_.size());
    fiscal::ossl::assinarDigest(chave_.key, "sha1", sha1.final());
    xmlDocPtr doc =
        xmlReadMemory(assinado_->data(), static_cast<int>(assinado_->size()), nullptr, "UTF-8", XML_PARSE_NONET);
    if (!doc) return false;
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema_);
    const bool valido = xmlSchemaValidateDoc(v, doc) == 0;
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    return valido;
  }

 private:
  const fiscal::ossl::Pkcs12Contents& chave_;
  xmlSchemaPtr schema_ = nullptr;
  const std::string* assinado_ = nullptr;
  std::string signedInfo_;
};

double microssegundos(const std::function<void()>& f) {
  const auto inicio = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count();
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the program sets it at its start.
  reterMemoriaLiberada();
  const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  const fs::path dir = bench::pastaDoBench("nfce_venda_bench");
  const fs::path certs = dir / "certs";
  const std::string cmd = std::string("bash '") + TALVORA_CERT_SCRIPT + "' '" + certs.string() + "' >/dev/null 2>&1";
  int rc = 0;
  try {
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("could not make the certificates");
    prepararBanco(dir, certs);

    sales::TModelVenda venda;
    venda.VEN_TIPO = sales::TTipoVenda::VAREJO;
    venda.VEN_CAIXA = 1;
    double total = 0;
    for (int i = 1; i <= 50; ++i) {
      sales::TItemVendaVarejo item;
      item.ITE_PROD_FK = i;
      item.ITE_PROD_NOME = "PRODUTO DE BALCAO " + std::to_string(i);
      item.ITE_VEN_QTD = 1;
      item.ITE_VEN_PRECO = 4.5 + i;
      total += item.ITE_VEN_PRECO;
      venda.LISTA_PRODUTOS.push_back(item);
    }
    venda.VEN_SUBTOTAL = venda.VEN_TOTAL = total;
    venda.LISTA_FORMAS_PGTO.push_back({app::TModelFormaPagamento(91), total, ""});

    fiscal::TControllerOrva orva;
    std::string assinado;
    int ultimoNumero = 0;
    // A new sale: no number yet, so the issue takes the station's next one.
    auto emitir = [&] {
      venda.VEN_NFCE_NSU = 0;
      if (!orva.createNFCe(nullptr, venda, sales::TFormaEnvio::NORMAL)) throw std::runtime_error("build failed");
      fiscal::TNotasFiscais& notas = orva.OrvaNFe1->NotasFiscais();
      notas.Assinar();
      notas.Validar();
      assinado = notas.Items(0).XMLAssinado();
      if (venda.VEN_NFCE_NSU <= ultimoNumero) throw std::runtime_error("the sale did not get a new number");
      ultimoNumero = venda.VEN_NFCE_NSU;
    };
    const double primeira = microssegundos(emitir);

    const std::string pfx = lerArquivo(certs / "empresa.pfx");
    fiscal::ossl::Pkcs12Contents chave;
    if (fiscal::ossl::lerPkcs12(pfx, "1234", chave) != fiscal::ossl::Pkcs12Status::Ok)
      throw std::runtime_error("could not read the certificate");
    TrabalhoBruto bruto(chave, std::string(TALVORA_SCHEMA_DIR) + "/nfe_v4.00.xsd");

    // Sale and bare work alternate, so a busy moment of the machine meets both.
    std::vector<double> vendas, brutos;
    bool valido = true;
    for (int i = 0; i < n; ++i) {
      vendas.push_back(microssegundos(emitir));
      bruto.documento(assinado);
      brutos.push_back(microssegundos([&] { valido = bruto() && valido; }));
    }
    if (!valido) throw std::runtime_error("the bare validation refused the document");
    // The part of a sale that waits for the disk: the station's next number,
    // updated and committed on a database with forced writes, as the sale does.
    std::vector<double> numeros;
    for (int i = 0; i < n; ++i)
      numeros.push_back(microssegundos([] {
        if (!app::TModelCaixa(1).setIncrementNSU()) throw std::runtime_error("no new number");
      }));

    const bench::Distribuicao v = bench::distribuicao(vendas), b = bench::distribuicao(brutos);
    const double razao = v.mediana / b.mediana;
    std::printf("NFC-e of a 50-item sale, new sale and number each time: %zu bytes signed, %d sales\n",
                assinado.size(), n);
    std::printf("first sale of the process                      %10.1f us\n", primeira);
    std::printf("bare RSA signature + libxml2 parse + schema    median %8.1f us   p90 %8.1f us\n", b.mediana, b.p90);
    std::printf("sale: number + createNFCe + Assinar + Validar  median %8.1f us   p90 %8.1f us\n", v.mediana, v.p90);
    const bench::Distribuicao nu = bench::distribuicao(numeros);
    std::printf("  of which the number alone (update, commit)   median %8.1f us   p90 %8.1f us\n", nu.mediana, nu.p90);
    std::printf("target: median at most 4x the bare work's (%.2f): %s; p90 at most 2x the median (%.2f): %s\n",
                razao, razao <= 4 ? "met" : "NOT met", v.p90 / v.mediana, v.p90 <= 2 * v.mediana ? "met" : "NOT met");
    persistence::fecharConexao();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
