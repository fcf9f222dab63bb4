// Arbitrary text through the reader primitives: group cuts at every level, item
// cuts resumed against cuts from the start, typed reads, attributes and the file
// decoding. Conversion errors and the reader's own errors are expected answers
// to bad input; anything else is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/leitor.h"
#include "platform/errors.h"

using namespace talvora;
using namespace talvora::fiscal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  static const char* const kTags[] = {"a", "det", "infProt", "cStat", "CNPJ"};
  static const TfscTipoCampo kTipos[] = {tcStr, tcEsp,  tcInt,    tcDat,    tcDatHor,  tcHor,
                                         tcDe2, tcDe10, tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe};
  TLeitor l;
  l.Arquivo = DecodificarConteudoDeArquivo(texto);
  for (const char* tag : kTags) {
    for (int nivel = 1; nivel <= 3; ++nivel)
      for (int item = 1; item <= 2; ++item) l.rExtrai(nivel, tag, "", item);
    for (TfscTipoCampo tipo : kTipos) {
      try {
        l.rCampo(tipo, tag, tipo == tcStr ? "a" : "");
      } catch (const EConvertError&) {
      }
    }
    try {
      l.rAtributo(tag, "x");
      l.rCampoCNPJCPF();
    } catch (const EConvertError&) {
    }
  }
  // Items asked one after the other, forward and back, are the ones a fresh
  // reader cuts for the same item number.
  for (const char* tag : kTags)
    for (int item : {1, 2, 3, 5, 4, 2, 6}) {
      TLeitor novo;
      novo.Arquivo = l.Arquivo;
      if (l.rExtrai(1, tag, "", item) != novo.rExtrai(1, tag, "", item)) __builtin_trap();
    }
  // Groups asked one after the other of the same level's text, answered from
  // the end tags that text was found to hold, are the ones a fresh reader cuts.
  for (const char* pai : kTags) {
    TLeitor varios;
    varios.Arquivo = l.Arquivo;
    varios.rExtrai(1, pai);
    for (const char* tag : kTags)
      for (const char* outro : {tag, "b"}) {
        TLeitor novo;
        novo.Arquivo = l.Arquivo;
        novo.rExtrai(1, pai);
        if (varios.rExtrai(2, outro) != novo.rExtrai(2, outro)) __builtin_trap();
      }
  }
  // A field read again from the same group, answered from the tags the group
  // was found to hold, is the one a first read finds by looking through it.
  for (const std::string& grupo : {l.Arquivo, texto}) {
    TLeitor repetido;
    repetido.Grupo = grupo;
    repetido.rTexto(tcEsp, "x");
    for (const char* tag : kTags)
      for (const char* parada : {"", "a", "CSTAT"}) {
        TLeitor primeiro;
        primeiro.Grupo = grupo;
        if (primeiro.rTexto(tcEsp, tag, parada) != repetido.rTexto(tcEsp, tag, parada)) __builtin_trap();
      }
  }
  // A text fixed as the reader's, short or long enough to be searched by where
  // each name first stands, cuts the groups and reads the fields and
  // attributes a reader of the same text in Arquivo does.
  for (const std::string& fixo : {l.Arquivo, l.Arquivo + std::string(66000, 'x')}) {
    const bool longo = fixo.size() > 65536;
    TLeitor comFixo, comArquivo;
    comArquivo.Arquivo = fixo;
    TTextoFixo guarda(comFixo, fixo);
    for (const char* pai : kTags)
      for (int item : {1, 2, 1, 3}) {
        if (longo && item > 2) continue;
        if (comFixo.rExtrai(1, pai, "", item) != comArquivo.rExtrai(1, pai, "", item)) __builtin_trap();
        for (const char* tag : kTags) {
          if (comFixo.rExtrai(2, tag) != comArquivo.rExtrai(2, tag)) __builtin_trap();
          for (const char* parada : {"", "a"})
            if (comFixo.rTexto(tcEsp, tag, parada) != comArquivo.rTexto(tcEsp, tag, parada)) __builtin_trap();
        }
      }
    TGrupoDoArquivo inteiro(comFixo);
    comArquivo.Grupo = fixo;
    for (const char* tag : kTags) {
      if (comFixo.rTexto(tcEsp, tag) != comArquivo.rTexto(tcEsp, tag)) __builtin_trap();
      try {
        if (comFixo.rAtributo(tag, "a").toString() != comArquivo.rAtributo(tag, "a").toString()) __builtin_trap();
      } catch (const EConvertError&) {
      }
    }
  }
  l.Grupo = texto;
  try {
    l.rCampo(tcStr, "a");
    l.rAtributo("=");
  } catch (const EConvertError&) {
  }
  TLeitor::PosLast("<", texto);
  return 0;
}
