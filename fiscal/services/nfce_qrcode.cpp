// The NFC-e QR-code text with its SHA-1 hash over the consumer security code, and
// the address of the state's consultation page, both from the services table.
#include <string>

#include "fiscal/document/fiscal_util.h"
#include "fiscal/services/openssl_crypto.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/text_fill.h"

namespace talvora::fiscal {

namespace {

// Two hexadecimal digits per byte of the text's Windows-1252 form.
std::string HexDosBytes1252(const std::string& texto, bool minusculas) {
  static constexpr char kMaiusculas[] = "0123456789ABCDEF";
  static constexpr char kMinusculas[] = "0123456789abcdef";
  const char* digitos = minusculas ? kMinusculas : kMaiusculas;
  std::string r;
  // The text is turned into Windows-1252 first, so "ã" is the single byte E3 and gives two digits,
  // not four. The unsigned type keeps bytes from 0x80 up positive; a negative value would index
  // outside the digit table.
  for (unsigned char c : utf8ToCodePage(texto, CodePage::Cp1252)) {
    r += digitos[c >> 4];
    r += digitos[c & 0x0F];
  }
  return r;
}

std::string Sha1Hexa(const std::string& texto1252) {
  ossl::Digest sha1("SHA1");
  sha1.update(texto1252.data(), texto1252.size());
  std::string hex;
  // The 20 hash bytes become 40 digits in upper case for every state; the lower-case choice of
  // HexMinusculo does not reach this hash.
  for (unsigned char c : sha1.final()) {
    static constexpr char kDigitos[] = "0123456789ABCDEF";
    hex += kDigitos[c >> 4];
    hex += kDigitos[c & 0x0F];
  }
  return hex;
}

// Stands in for a missing CSC, so the text keeps its shape: 12 characters, ten of
// the key's last digits behind a fixed pair.
std::string TokenSemCSC(const std::string& chave) {
  // A key of ten digits or fewer is used whole and filled up with zeros, so "123" gives
  // "TV0000000123".
  const std::string fim = chave.size() > 10 ? chave.substr(chave.size() - 10) : chave;
  return "TV" + CompletarAEsquerda(fim, 10, '0');
}

// States whose QR readers expect the hexadecimal parts in lower case.
bool HexMinusculo(int cUF) { return cUF == 35 || cUF == 41 || cUF == 50; }

}  // namespace

// Layouts before ve400 take veqr000 whatever is configured. From ve400 on the configured version
// counts, but not below veqr100: a configured veqr000 becomes veqr100.
TfscVersaoQrCode TOrvaNFe::AjustarVersaoQRCode(TfscVersaoQrCode AVersaoQRCode, TfscVersaoDF AVersaoXML) const {
  if (AVersaoXML < ve400) return veqr000;
  return AVersaoQRCode < veqr100 ? veqr100 : AVersaoQRCode;
}

TfscVersaoQrCode TOrvaNFe::versaoQRCodeDoLayout(double Versao) const {
  bool ok = false;
  return AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode, DblToVersaoDF(ok, Versao));
}

// The QR version selects the table entry here just as in GetURLQRCode, so for one layout both
// addresses are looked up under the same version.
std::string TOrvaNFe::GetURLConsultaNFCe(int CUF, TfscTipoAmbiente TipoAmbiente, double Versao) {
  const TfscVersaoQrCode qr = versaoQRCodeDoLayout(Versao);
  return LerURLDeParams("NFCe", CodigoUFToSiglaUF(CUF), TipoAmbiente, "URL-ConsultaNFCe", VersaoQrCodeToDbl(qr));
}

// Builds one of two shapes: named parameters below veqr200, values parted by "|" from there on. In
// both, the hash covers the parameters without the base address, then the token id and the CSC.
// The CSC goes into the hash but not into the returned address.
std::string TOrvaNFe::GetURLQRCode(int CUF, TfscTipoAmbiente TipoAmbiente, const std::string& AChaveNFe,
                                   const std::string& Destinatario, TDateTime DataHoraEmissao, Currency ValorTotalNF,
                                   Currency ValorTotalICMS, const std::string& DigestValue, double Versao) {
  const TfscVersaoQrCode qr = versaoQRCodeDoLayout(Versao);
  const std::string base =
      LerURLDeParams("NFCe", CodigoUFToSiglaUF(CUF), TipoAmbiente, "URL-QRCode", VersaoQrCodeToDbl(qr));

  const std::string chave = ApenasDigitos(AChaveNFe);
  const std::string dest = trim(Destinatario);
  const bool minusculo = HexMinusculo(CUF);
  const std::string dhEmiHex = HexDosBytes1252(
      FormatarDataHoraXML(DataHoraEmissao) + FusoHorarioUF(CodigoUFToUF(CUF), DataHoraEmissao), minusculo);
  const std::string digValHex = HexDosBytes1252(DigestValue, minusculo);

  const std::string& cscConfigurado = Configuracoes().Geral().CSC();
  const std::string csc = cscConfigurado.empty() ? TokenSemCSC(chave) : cscConfigurado;
  long long idCSC = 0;
  // A token id that is not a number counts as 0, written "000000" in the named form and "0" in the
  // other.
  if (!tryStrToInt(Configuracoes().Geral().IdCSC(), idCSC)) idCSC = 0;
  const std::string vNF = ValorTotalNF.format(2, '.');
  const std::string tpAmb = TipoAmbienteToStr(TipoAmbiente);

  if (qr < veqr200) {
    // A token id longer than six digits is written whole.
    const std::string idTexto = std::to_string(idCSC);
    const std::string id = idTexto.size() < 6 ? CompletarAEsquerda(idTexto, 6, '0') : idTexto;
    const std::string texto = "chNFe=" + chave + "&nVersao=100&tpAmb=" + tpAmb +
                              (dest.empty() ? "" : "&cDest=" + dest) + "&dhEmi=" + dhEmiHex + "&vNF=" + vNF +
                              "&vICMS=" + ValorTotalICMS.format(2, '.') + "&digVal=" + digValHex + "&cIdToken=";
    // texto ends in "&cIdToken=", so the id completes that parameter and the CSC follows it with
    // no separator.
    const std::string hash = Sha1Hexa(utf8ToCodePage(texto + id + csc, CodePage::Cp1252));
    return base + (base.find('?') != std::string::npos ? "&" : "?") + texto + id + "&cHashQRCode=" + hash;
  }

  std::string texto = chave + "|" + VersaoQrCodeToStr(qr) + "|" + tpAmb + "|";
  // Other emission types go straight from the environment to the token id, without day, total and
  // digest.
  if (TipoEmissaoDaChave(chave) == 9)
    texto += PreencherZeros(DayOf(DataHoraEmissao), 2) + "|" + vNF + "|" + digValHex + "|";
  const std::string id = std::to_string(idCSC);
  const std::string hash = Sha1Hexa(utf8ToCodePage(texto + id + csc, CodePage::Cp1252));
  // The table's address may already end in "?p=", which must not appear twice.
  return base + (base.find("?p=") != std::string::npos ? "" : "?p=") + texto + id + "|" + hash;
}

}  // namespace talvora::fiscal
