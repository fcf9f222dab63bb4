// The answer to the taxpayer-registry query (retConsCad): its infCons group
// with one infCad per registration found.
#pragma once

#include <string>

#include "fiscal/document/leitor.h"
#include "platform/collection.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

struct TInfCadCollectionItem {
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string UF;
  int cSit = 0;
  int indCredNFe = 0;
  int indCredCTe = 0;
  std::string xNome;
  std::string xFant;
  std::string xRegApur;
  int CNAE = 0;
  TDateTime dIniAtiv = 0;
  TDateTime dUltSit = 0;
  TDateTime dBaixa = 0;
  std::string IEUnica;
  std::string IEAtual;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  int CEP = 0;
};
using TInfCadCollection = TOwnedCollection<TInfCadCollectionItem>;

class TRetConsCad {
 public:
  // The caller puts the answer text into Leitor.Arquivo before LerXML.
  TLeitor Leitor;
  std::string versao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string UF;
  std::string IE;
  // Zero-filled to 14 and 11 digits; after a read they hold the last infCad's.
  std::string CNPJ;
  std::string CPF;
  TDateTime dhCons = 0;
  int cUF = 0;
  TInfCadCollection InfCad;

  // Appends one item per infCad (one empty item when there is none). False
  // when there is no infCons or the content is malformed.
  bool LerXML();

 private:
  void lerDocumentos(TLeitor& l);
};

}  // namespace talvora::fiscal
