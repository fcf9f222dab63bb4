// The printer tag language: a table of tags ("<n>", "</corte_total>", block tags
// such as "<ce>...</ce>") and the processor that replaces every tag of a text by
// what its owner answers. It knows nothing of printers; texts are byte strings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::escpos {

class TOrvaTag {
 public:
  const std::string& Nome() const { return FNome; }
  // Trimmed and lower-cased, with "<" and ">" added where missing ("E" -> "<e>").
  void setNome(std::string_view nome);
  std::string Ajuda;
  bool EhBloco = false;
  int Sequencia = 0;
  int Tamanho() const { return static_cast<int>(FNome.size()); }

 private:
  std::string FNome;
};

class TOrvaTags {
 public:
  TOrvaTag& New();
  TOrvaTag& Add(std::unique_ptr<TOrvaTag> tag);
  // First entry of exactly this name (compared lower-cased), or nullptr.
  const TOrvaTag* AcharTag(std::string_view nome) const;
  size_t Count() const { return FItens.size(); }
  const TOrvaTag& operator[](size_t i) const { return *FItens[i]; }

 private:
  std::vector<std::unique_ptr<TOrvaTag>> FItens;
};

class TOrvaTagProcessor {
 public:
  using TraduzirTagFn = std::function<std::string(const std::string& ATag)>;
  using TraduzirTagBlocoFn = std::function<std::string(const std::string& ATag, const std::string& ConteudoBloco)>;

  TOrvaTags Tags;
  bool TraduzirTags = true;
  bool IgnorarTags = false;
  TraduzirTagFn OnTraduzirTag;
  TraduzirTagBlocoFn OnTraduzirTagBloco;

  void AddTags(const std::vector<std::string>& ArrayTags, const std::vector<std::string>& ArrayHelpTags,
               bool TagEhBloco);
  std::string DecodificarTagsFormatacao(std::string_view AString);
  std::string TraduzirTag(const std::string& ATag);
  std::string TraduzirTagBloco(const std::string& ATag, const std::string& ConteudoBloco);
  void RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda = true) const;
};

}  // namespace talvora::escpos
