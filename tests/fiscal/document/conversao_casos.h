// Walks a code table both ways: each value writes its code and each code reads back
// as its value (or as the value a documented exception names), in either letter case,
// and an unknown code reads as the table's first value with ok false.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace talvora::fiscal::teste {

struct ConversorCaso {
  static constexpr int kRecusado = -1;  // the written code is not read back at all
  std::string nome;
  std::function<std::string(int)> escreve;         // empty: the table is read only
  std::function<int(bool&, std::string_view)> le;  // empty: the table is write only
  std::vector<std::string> codigos;                // the code of each value, by ordinal
  int padrao;                                      // what an unknown code reads as
  std::map<int, int> relidoComo;                   // value -> what its written code reads as
};

template <typename E>
ConversorCaso conversor(std::string nome, std::type_identity_t<std::string (*)(E)> escreve,
                        std::type_identity_t<E (*)(bool&, std::string_view)> le, std::vector<std::string> codigos,
                        E padrao, std::map<int, int> relidoComo = {}) {
  ConversorCaso c{std::move(nome), {}, {}, std::move(codigos), padrao, std::move(relidoComo)};
  if (escreve) c.escreve = [escreve](int v) { return escreve(static_cast<E>(v)); };
  if (le) c.le = [le](bool& ok, std::string_view s) { return static_cast<int>(le(ok, s)); };
  return c;
}

inline std::string trocarCaixa(std::string s) {
  for (char& ch : s) {
    if (ch >= 'a' && ch <= 'z')
      ch = static_cast<char>(ch - 'a' + 'A');
    else if (ch >= 'A' && ch <= 'Z')
      ch = static_cast<char>(ch - 'A' + 'a');
  }
  return s;
}

inline void percorrerTabela(const ConversorCaso& c) {
  SCOPED_TRACE(c.nome);
  for (int valor = 0; valor < static_cast<int>(c.codigos.size()); ++valor) {
    const std::string& codigo = c.codigos[valor];
    if (c.escreve) {
      EXPECT_EQ(c.escreve(valor), codigo) << "value " << valor;
    }
    if (!c.le) continue;
    const auto excecao = c.relidoComo.find(valor);
    const int esperado = excecao == c.relidoComo.end() ? valor : excecao->second;
    for (const std::string& lido : {codigo, trocarCaixa(codigo)}) {
      bool ok = esperado == ConversorCaso::kRecusado;
      const int resultado = c.le(ok, lido);
      if (esperado == ConversorCaso::kRecusado) {
        EXPECT_FALSE(ok) << "code '" << lido << "'";
        EXPECT_EQ(resultado, c.padrao) << "code '" << lido << "'";
      } else {
        EXPECT_TRUE(ok) << "code '" << lido << "'";
        EXPECT_EQ(resultado, esperado) << "code '" << lido << "'";
      }
    }
  }
  if (c.le) {
    bool ok = true;
    EXPECT_EQ(c.le(ok, "zz"), c.padrao);
    EXPECT_FALSE(ok);
  }
}

inline std::vector<std::string> codigosPisCofins() {
  std::vector<std::string> codigos;
  auto faixa = [&](int de, int ate) {
    for (int n = de; n <= ate; ++n) codigos.push_back((n < 10 ? "0" : "") + std::to_string(n));
  };
  faixa(1, 9);
  faixa(49, 56);
  faixa(60, 67);
  faixa(70, 75);
  faixa(98, 99);
  return codigos;
}

}  // namespace talvora::fiscal::teste
