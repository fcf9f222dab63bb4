// Routines the fiscal documents share: access-key checks and parts, municipality,
// country and service-list codes, XML date-times with the UTC offset of the
// shared time-zone setting, and the treatment of text written to and read from XML.
#pragma once

#include <string>

#include "fiscal/common/codigo_uf.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

// --- Access key (each routine first keeps only the key's digits) ---

bool ChaveAcessoValida(const std::string& chave);
// True when `primeiros43` has exactly 43 digits; `digito` is computed from the
// first 43 digits whenever there are that many.
bool CalcularDigitoChave(int& digito, const std::string& primeiros43);
// Four digits whose last two are a month.
bool AnoMesValido(const std::string& anoMes);
// The key's other parts are read by LerChaveAcesso (fiscal/common/chave_acesso.h).
std::string ModeloDaChave(const std::string& chave);
// The emission type of a valid key of model 55 or 65; 0 for any other.
int TipoEmissaoDaChave(const std::string& chave);
// Raises EOrvaDFeException for a text that is no key of 44 digits.
int DigitoDaChave(const std::string& chave);

// --- Other codes ---

bool CodigoMunicipioValido(int codigo);
// 1 listed, 0 its check digit is right, -1 invalid.
int VerificarCodigoPais(int codigo);
bool ListaServicoValida(int item);
bool ModeloRefNFValido(int modelo, double versaoLayout);
// Raises EConvertError when one of the first nine characters is not a digit.
bool ISUFValida(const std::string& isuf);
bool CNPJValido(const std::string& cnpj);
bool CPFValido(const std::string& cpf);
bool GTINValido(const std::string& gtin);
bool PrefixoGTINValido(const std::string& gtin);
bool IEValida(const std::string& ie, const std::string& uf);
bool EhNumerico(const std::string& texto);

// --- Date-time and UTC offset ---

// Zero-filled to `largura`; a longer text keeps its rightmost characters.
std::string PreencherZeros(long long numero, int largura);
// "yyyy-mm-ddThh:nn:ss", without offset.
std::string FormatarDataHoraXML(TDateTime dataHora);

enum class TTimeZoneModoDeteccao { tzSistema, tzEstado, tzManual };

class TTimeZoneConf {
 public:
  TTimeZoneModoDeteccao ModoDeteccao() const { return modo_; }
  void setModoDeteccao(TTimeZoneModoDeteccao modo);
  const std::string& TimeZoneStr() const { return timeZoneStr_; }
  // In manual mode checks the text ("-03:00") and raises EOrvaDFeException
  // with the reason when it is not an offset; other modes keep it empty.
  void setTimeZoneStr(const std::string& valor);
  // Copies mode and text as they are, without the checks of the setters.
  void Assign(const TTimeZoneConf& origem);

 private:
  TTimeZoneModoDeteccao modo_ = TTimeZoneModoDeteccao::tzSistema;
  std::string timeZoneStr_;
};

// The one setting of the whole program that the offset routines read.
TTimeZoneConf& TimeZoneConf();

// The offset after a date-time of a document of that state ("-03:00").
std::string FusoHorarioUF(const std::string& uf, TDateTime dataHora);
// The machine's offset now, as "-03:00".
std::string FusoHorarioSistema();
// The offset that ends a date-time text of the XML ("2019-02-27T14:05:09-03:00"
// gives "-03:00", a final "Z" gives "+00:00"); empty when the text has none.
std::string FusoDoTexto(const std::string& dataHora);
// A wall-clock time read in offset `de` as a clock in offset `para` shows the
// same moment; unchanged when either is not an offset ("-03:00").
TDateTime MudarFuso(TDateTime dataHora, const std::string& de, const std::string& para);
bool HorarioVeraoUF(const std::string& uf, TDateTime dataHora);
TDateTime InicioHorarioVerao(int ano);
TDateTime FimHorarioVerao(int ano);

// --- Text ---

// Plain ASCII: the letters of U+00C0..U+00FF become their base letters (Ø gives
// 0, ß gives B, × gives x, ÷ gives /), every other character but backspace,
// line feed, carriage return and printable ASCII becomes a blank.
std::string TextoAsciiSemAcentos(const std::string& texto);
// True when TratarTextoXML gives the text back as it is: printable ASCII with
// nothing to escape, fold or trim.
bool TextoXMLSemTratamento(std::string_view texto, bool retirarEspacos);
// The text of a field as the XML generator writes it.
std::string TratarTextoXML(bool retirarEspacos, const std::string& texto, bool retirarAcentos = true,
                           bool substituirQuebrasLinha = true, const std::string& separador = ";");
// The text of a field read from XML: character references decoded once.
std::string DecodificarTextoXML(std::string_view texto);
// One character (codes 0 to 255) per pair of hexadecimal digits.
std::string HexParaTexto(const std::string& hex);
// Raises EConvertError on a text that is not hexadecimal.
long long HexParaInteiro(const std::string& hex);
std::string AjustarNumeroEndereco(bool ajustar, const std::string& numero);

template <typename T>
T EscolherValor(bool condicao, const T& a, const T& b) {
  return condicao ? a : b;
}

// True when `tag` starts with one of the items of "|item1|item2|".
bool TagNaLista(std::string_view tag, std::string_view lista);
// 1-based position of `procurado` at or after `inicio`; 0 when absent.
int PosicaoAPartirDe(const std::string& procurado, const std::string& texto, int inicio);

}  // namespace talvora::fiscal
