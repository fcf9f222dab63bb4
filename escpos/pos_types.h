// Enumerations, settings groups and the exception of the POS printer component.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace talvora::escpos {

enum class TOrvaPosPrinterModelo {
  ppTexto,
  ppEscPosEpson,
  ppEscBematech,
  ppEscDaruma,
  ppEscVox,
  ppEscDiebold,
  ppEscEpsonP2
};
using enum TOrvaPosPrinterModelo;

enum class TOrvaPosPaginaCodigo { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };
using enum TOrvaPosPaginaCodigo;

// Each member is a bit number in TOrvaPosFonte, so several styles can be on together. ftNormal is
// 0 and takes a bit of its own: a set holding just ftNormal has bits_ equal to 1 and is not Empty.
enum class TOrvaPosTipoFonte {
  ftNormal,
  ftCondensado,
  ftExpandido,
  ftNegrito,
  ftSublinhado,
  ftInvertido,
  ftItalico,
  ftFonteB,
  ftAlturaDupla
};
using enum TOrvaPosTipoFonte;

enum class TOrvaPosTipoAlinhamento { alEsquerda, alCentro, alDireita };
using enum TOrvaPosTipoAlinhamento;

// Same order as the digits 0 to 3 in the help text of the mp_direcao tag, so the two have to
// change together.
enum class TOrvaPosDirecao { dirEsquerdaParaDireita, dirTopoParaBaixo, dirDireitaParaEsquerda, dirBaixoParaTopo };
using enum TOrvaPosDirecao;

enum class TOrvaPosTipoStatus {
  stErro,
  stNaoSerial,
  stPoucoPapel,
  stSemPapel,
  stGavetaAberta,
  stImprimindo,
  stOffLine,
  stTampaAberta,
  stErroLeitura
};
using enum TOrvaPosTipoStatus;

// A small set over an enumeration of at most 16 members, as the component's
// font and status sets are used.
template <typename E>
class EnumSet {
 public:
  EnumSet() = default;
  EnumSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  // With stSemPapel (3) in the set, bits_ holds 8, and 8 >> 3 leaves the 1 that is tested.
  bool Contains(E e) const { return (bits_ >> static_cast<int>(e)) & 1u; }
  void Include(E e) { bits_ |= bit(e); }
  void Exclude(E e) { bits_ &= static_cast<uint16_t>(~bit(e)); }
  void Set(E e, bool on) { on ? Include(e) : Exclude(e); }
  bool Empty() const { return bits_ == 0; }
  bool operator==(const EnumSet&) const = default;

 private:
  // ftNegrito (3) gives 8 and ftSublinhado (4) gives 16, so both together are 24. The cast keeps
  // 16 bits: a member numbered 16 would give mask 0 and could not be stored.
  static uint16_t bit(E e) { return static_cast<uint16_t>(1u << static_cast<int>(e)); }
  uint16_t bits_ = 0;
};

using TOrvaPosFonte = EnumSet<TOrvaPosTipoFonte>;
using TOrvaPosPrinterStatus = EnumSet<TOrvaPosTipoStatus>;

const char* NomeStatus(TOrvaPosTipoStatus s);
const char* NomeModelo(TOrvaPosPrinterModelo m);

struct TOrvaConfigBarras {
  bool MostrarCodigo = false;
  // 0 means the default, as the help of barra_largura puts it; the same goes for Altura.
  int LarguraLinha = 0;
  int Altura = 0;
  int Margem = 0;
};

// Tipo, LarguraModulo and ErrorLevel are clamped as they are assigned.
class TOrvaConfigQRCode {
 public:
  int Tipo() const { return FTipo; }
  int LarguraModulo() const { return FLarguraModulo; }
  int ErrorLevel() const { return FErrorLevel; }
  void setTipo(int v) { FTipo = v >= 2 ? 2 : 1; }
  // 0 becomes 1 and 20 becomes 16, the limits given in the help of qrcode_largura.
  void setLarguraModulo(int v) { FLarguraModulo = v < 1 ? 1 : (v > 16 ? 16 : v); }
  void setErrorLevel(int v) { FErrorLevel = v < 0 ? 0 : (v > 3 ? 3 : v); }

 private:
  int FTipo = 2;
  int FLarguraModulo = 4;
  int FErrorLevel = 0;
};

struct TOrvaConfigLogo {
  // Opposite sense to the logo_imprimir tag, where 1 asks for printing.
  bool IgnorarLogo = false;
  int KeyCode1 = 32;
  int KeyCode2 = 32;
  int FatorX = 1;
  int FatorY = 1;
};

struct TOrvaConfigGaveta {
  bool SinalInvertido = false;
  int TempoON = 50;
  int TempoOFF = 200;
};

struct TOrvaConfigModoPagina {
  int Largura = 0;
  int Altura = 0;
  int Esquerda = 0;
  int Topo = 0;
  TOrvaPosDirecao Direcao = dirEsquerdaParaDireita;
  int EspacoEntreLinhas = 0;
};

class EPosPrinterException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace talvora::escpos
