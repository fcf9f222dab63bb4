// The NFC-e of a 50-item retail sale as the checkout pays for it before the
// network: the document built from the sale and the shop's rows (company,
// station, products with their tax rule and unit), signed and validated
// against the schemas, beside a bare RSA signature of the same SignedInfo and a
// libxml2 parse of the signed document, in the same run. Prints both and their
// ratio. Usage: nfce_venda_bench [repetitions] (default 50). Target: at most 5.
#include <libxml/parser.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/support/bench_comum.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/services/openssl_crypto.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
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

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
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
    venda.VEN_NFCE_NSU = 1;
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
    // Each step's best time within the sales themselves, where every sale has
    // a component of its own (the steps timed apart below reuse one).
    double passo[3] = {1e300, 1e300, 1e300};
    auto emitir = [&] {
      using relogio = std::chrono::steady_clock;
      auto marcar = [&](int i, relogio::time_point desde) {
        passo[i] = std::min(passo[i], std::chrono::duration<double, std::micro>(relogio::now() - desde).count());
        return relogio::now();
      };
      auto t = relogio::now();
      if (!orva.createNFCe(nullptr, venda, sales::TFormaEnvio::NORMAL)) throw std::runtime_error("build failed");
      t = marcar(0, t);
      fiscal::TNotasFiscais& notas = orva.OrvaNFe1->NotasFiscais();
      notas.Assinar();
      t = marcar(1, t);
      notas.Validar();
      marcar(2, t);
      assinado = notas.Items(0).XMLAssinado();
    };
    emitir();

    const std::string pfx = lerArquivo(certs / "empresa.pfx");
    fiscal::ossl::Pkcs12Contents chave;
    if (fiscal::ossl::lerPkcs12(pfx, "1234", chave) != fiscal::ossl::Pkcs12Status::Ok)
      throw std::runtime_error("could not read the certificate");
    std::string signedInfo = entre(assinado, "<SignedInfo>", "</SignedInfo>");
    signedInfo = replaceAll(signedInfo, "<SignedInfo>", "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">");
    int documentos = 0;
    auto bruto = [&] {
      fiscal::ossl::Digest sha1("sha1");
      sha1.update(signedInfo.data(), signedInfo.size());
      fiscal::ossl::assinarDigest(chave.key, "sha1", sha1.final());
      xmlDocPtr doc = xmlReadMemory(assinado.data(), static_cast<int>(assinado.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET);
      if (doc) ++documentos;
      xmlFreeDoc(doc);
    };

    const double usEmitir = bench::melhorDeCinco(n, emitir);
    // Where the time goes: the build (with its reads of the shop's rows), the
    // signature, the schema check, on a component already used.
    const double usCriar = bench::melhorDeCinco(n, [&] { orva.createNFCe(nullptr, venda, sales::TFormaEnvio::NORMAL); });
    const double usAssinar = bench::melhorDeCinco(n, [&] { orva.OrvaNFe1->NotasFiscais().Assinar(); });
    const double usValidar = bench::melhorDeCinco(n, [&] { orva.OrvaNFe1->NotasFiscais().Validar(); });
    const double usBruto = bench::melhorDeCinco(n, bruto);
    const double razao = usEmitir / usBruto;
    std::printf("NFC-e of a 50-item sale: %zu bytes signed, %d repetitions\n", assinado.size(), n);
    std::printf("bare RSA signature + libxml2 parse   %10.1f us\n", usBruto);
    std::printf("createNFCe + Assinar + Validar       %10.1f us   ratio %.2f\n", usEmitir, razao);
    std::printf("  per sale (best of each): createNFCe %.1f us, Assinar %.1f us, Validar %.1f us\n", passo[0], passo[1],
                passo[2]);
    std::printf("  on a used component:     createNFCe %.1f us, Assinar %.1f us, Validar %.1f us\n", usCriar, usAssinar,
                usValidar);
    std::printf("target: at most 5x: %s\n", razao <= 5 ? "met" : "NOT met");
    if (documentos == 0) rc = 1;
    persistence::fecharConexao();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
