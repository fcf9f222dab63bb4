// What the NFC-e of a sale needs of the shop's set-up, checked before anything
// is built.
#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/document/conversao.h"
#include "fiscal/document/formatacao.h"
#include "fiscal/document/validador.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/model_config_nfe.h"
#include "platform/datetime.h"
#include "platform/text.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"

namespace talvora::fiscal {

namespace {

// Each suffix names the menu path where the missing item is entered, and starts with a space so
// that it can be appended straight to a message.
constexpr const char* kNaEmpresa = " (Cadastros > Empresa)";
constexpr const char* kNoCaixa = " (Cadastros > Cadastro de Caixa)";
constexpr const char* kNaConfigNFe = " (Configurações > Config NFe/NFCe)";
constexpr const char* kXsdNFCe = "nfe_v4.00.xsd";

// Cuts a message at its first line break, so "erro A\r\nerro B" gives "erro A"; a text without a
// break comes back whole, trimmed.
std::string primeiraLinha(const std::string& texto) {
  std::string t = trim(texto);
  const size_t fim = t.find_first_of("\r\n");
  return fim == std::string::npos ? t : trim(t.substr(0, fim));
}

}  // namespace

// For a caller that wants only the list: the company is loaded here, and the component built
// during the check is destroyed on return.
std::vector<std::string> TControllerOrva::pendenciasNFCe(sales::TModelVenda& venda) {
  const app::TModelEmpresa empresa;
  std::unique_ptr<TOrvaNFe> componente;
  return pendenciasNFCe(venda, empresa, componente);
}

// Gathers the lacks instead of stopping at the first, so the user can mend the set-up in one pass;
// an empty list means that nothing was found missing. `orva` is an output: what it held is
// dropped, and it comes back with the configured component, or null when getOrva throws.
std::vector<std::string> TControllerOrva::pendenciasNFCe(sales::TModelVenda& venda, const app::TModelEmpresa& empresa,
                                                         std::unique_ptr<TOrvaNFe>& orva) {
  std::vector<std::string> faltas;
  auto falta = [&faltas](std::string texto) { faltas.push_back(std::move(texto)); };

  const std::string cnpj = onlyDigits(empresa.CNPJCPF);
  // More than 11 digits are checked as a CNPJ, 11 or fewer as a CPF. The validators answer with a
  // text that is empty when the number is accepted, hence the negation.
  if (cnpj.empty())
    falta(std::string("CNPJ da empresa") + kNaEmpresa);
  else if (!(cnpj.size() > 11 ? ValidarCNPJ(cnpj) : ValidarCPF(cnpj)).empty())
    falta("CNPJ da empresa válido: \"" + empresa.CNPJCPF + "\" não confere" + kNaEmpresa);
  if (trim(empresa.IE).empty()) falta(std::string("Inscrição estadual da empresa") + kNaEmpresa);
  // Zero or less means that the state was not recognised; the value is used again for the
  // municipality and for building the component.
  const int codigoUF = SiglaUFToCodigoUF(trim(empresa.UF));
  if (codigoUF <= 0) falta(std::string("Estado (UF) da empresa") + kNaEmpresa);
  // A municipality code has seven digits and begins with the two of its state: 3550308 / 100000 =
  // 35, which is SP. The comparison is skipped while the state is unknown, since that lack is
  // already in the list.
  if (empresa.CODMUNICIPIO <= 0)
    falta(std::string("Município da empresa") + kNaEmpresa);
  else if (codigoUF > 0 && empresa.CODMUNICIPIO / 100000 != codigoUF)
    falta("Município da empresa: o código " + std::to_string(empresa.CODMUNICIPIO) + " não é de " + trim(empresa.UF) +
          kNaEmpresa);
  if (trim(empresa.TOKEN).empty()) falta(std::string("CSC (TOKEN NFCe) da empresa") + kNaEmpresa);
  if (trim(empresa.CSCID).empty()) falta(std::string("Identificador do CSC (COD. NFCe) da empresa") + kNaEmpresa);

  // The ID loaded is compared with the one asked for, and the series is looked at only when they
  // match, so a missing register gives one message and not two.
  const app::TModelCaixa caixa(venda.VEN_CAIXA);
  if (caixa.ID <= 0 || caixa.ID != venda.VEN_CAIXA)
    falta("Caixa " + std::to_string(venda.VEN_CAIXA) + " e a sua série" + kNoCaixa);
  else if (caixa.SERIE < 0 || caixa.SERIE > 999)
    falta("Série do caixa (de 0 a 999; 0 emite em homologação)" + std::string(kNoCaixa));

  const TModelConfig_NFe config(1);
  // Without row 1 the environment is reported as missing whatever value the empty model holds in
  // NFE_AMBIENTE.
  const bool comConfig = config.ID == 1;
  if (!comConfig || (config.NFE_AMBIENTE != 0 && config.NFE_AMBIENTE != 1))
    falta(std::string("Ambiente (Produção ou Homologação)") + kNaConfigNFe);

  // Stays true only while the parts the certificate needs are there; opening it with a part
  // missing would add a second message about the same lack.
  bool certificadoInformado = true;
  if (config.TIPO_CERTIFICADO == 0) {
    const std::string arquivo = trim(config.CERTIFICADO);
    // With the error_code overload an unreadable path counts as "not a file" instead of throwing
    // out of the check.
    std::error_code ec;
    if (arquivo.empty()) {
      falta(std::string("Arquivo do certificado digital A1") + kNaConfigNFe);
      certificadoInformado = false;
    } else if (!std::filesystem::is_regular_file(arquivo, ec)) {
      falta("Arquivo do certificado digital A1: \"" + arquivo + "\" não encontrado" + kNaConfigNFe);
      certificadoInformado = false;
    }
    // Unlike the path, the password is not trimmed: blanks may belong to it.
    if (config.CERTSENHA.empty()) {
      falta(std::string("Senha do certificado digital") + kNaConfigNFe);
      certificadoInformado = false;
    }
  } else if (config.TIPO_CERTIFICADO == 1) {
    // Only the serial number is demanded of an A3; an empty PIN does not count as a lack here.
    if (trim(config.CERTNUMSERIE).empty()) {
      falta(std::string("Número de série do certificado digital A3") + kNaConfigNFe);
      certificadoInformado = false;
    }
  } else {
    falta(std::string("Modelo do certificado digital (A1 ou A3)") + kNaConfigNFe);
    certificadoInformado = false;
  }

  // The component the issue configures: its certificate and its schema
  // folder are the ones the document uses.
  orva.reset();
  // A failure here leaves no component for the checks below, so the lacks gathered so far are
  // returned at once.
  try {
    if (codigoUF > 0) {
      orva = getOrva(TModeloNF::NFCE, empresa);
    } else {
      // Named above; any state serves to open the certificate and find the schemas.
      app::TModelEmpresa comEstado = empresa;
      comEstado.UF = "SP";
      orva = getOrva(TModeloNF::NFCE, comEstado);
    }
  } catch (const std::exception& e) {
    falta(std::string("Configurações NFe/NFCe legíveis: ") + e.what() + kNaConfigNFe);
    return faltas;
  }
  if (certificadoInformado) {
    try {
      orva->SSL()->CarregarCertificado();
      const TDateTime vencimento = orva->SSL()->CertDataVenc();
      // A date of zero means that no expiry is known, and it is not reported as expired.
      if (vencimento > 0 && vencimento < Now())
        falta("Certificado digital válido: o informado venceu em " + DateToStr(vencimento) + kNaConfigNFe);
      // The document is signed only by a certificate of the company (or of
      // one of its branches: the same first eight digits).
      const std::string doCertificado = onlyDigits(orva->SSL()->CertCNPJ());
      // Compared only when both numbers have 14 digits, so a company registered by CPF, or a
      // certificate that gives no CNPJ, passes without a message.
      if (cnpj.size() == 14 && doCertificado.size() == 14 && cnpj.substr(0, 8) != doCertificado.substr(0, 8))
        falta("Certificado digital da empresa: o CNPJ da empresa, " + FormatarCNPJ(cnpj) + kNaEmpresa +
              ", não é o do certificado digital informado, " + FormatarCNPJ(doCertificado) + kNaConfigNFe +
              ". Corrija o CNPJ da empresa ou informe o certificado dela");
    } catch (const std::exception& e) {
      // Only the first line of the error goes between the parentheses, to keep the message on one
      // line.
      falta("Certificado digital que abra com a senha informada (" + primeiraLinha(e.what()) + ")" + kNaConfigNFe);
    }
  }
  const std::filesystem::path schemas = orva->Configuracoes().Arquivos().PathSchemas();
  std::error_code ec;
  // Runs even when the certificate failed, so both lacks appear in the same list.
  if (!std::filesystem::is_regular_file(schemas / kXsdNFCe, ec))
    falta("Pasta dos schemas com " + std::string(kXsdNFCe) + " (não está em \"" + schemas.string() +
          "\"; Configurações > Config NFe/NFCe > Pastas > Path Schemas)");
  return faltas;
}

}  // namespace talvora::fiscal
