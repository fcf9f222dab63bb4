/*
 * Replaces the tags of a text by what the owner's callbacks return for them.
 * DecodificarTagsFormatacao walks the text from left to right, looks each tag up in the table and
 * hands it to TraduzirTag or, with its content, to TraduzirTagBloco, which decodes the content
 * first by calling back into the walk. The table must therefore be filled and the callbacks set
 * before a text is decoded.
 */
#include "escpos/tag_processor.h"

#include "platform/tag_scanner.h"
#include "platform/text.h"

namespace talvora::escpos {

void TOrvaTag::setNome(std::string_view nome) {
  std::string n = asciiLower(trim(nome));
  // The opening bracket goes in first so that an empty name is no longer empty when back() is
  // read.
  if (n.empty() || n.front() != '<') n.insert(n.begin(), '<');
  if (n.back() != '>') n += '>';
  FNome = std::move(n);
}

TOrvaTag& TOrvaTags::New() { return Add(std::make_unique<TOrvaTag>()); }

TOrvaTag& TOrvaTags::Add(std::unique_ptr<TOrvaTag> tag) {
  FItens.push_back(std::move(tag));
  // Counted after the insertion, so numbering starts at 1.
  FItens.back()->Sequencia = static_cast<int>(FItens.size());
  return *FItens.back();
}

const TOrvaTag* TOrvaTags::AcharTag(std::string_view nome) const {
  const std::string procurado = asciiLower(nome);
  // The first match wins: a name entered twice is listed twice, but its second entry is not
  // reached here.
  for (const auto& t : FItens)
    if (t->Nome() == procurado) return t.get();
  return nullptr;
}

void TOrvaTagProcessor::AddTags(const std::vector<std::string>& ArrayTags,
                                const std::vector<std::string>& ArrayHelpTags, bool TagEhBloco) {
  for (size_t i = 0; i < ArrayTags.size(); ++i) {
    TOrvaTag& tag = Tags.New();
    tag.setNome(ArrayTags[i]);
    if (i < ArrayHelpTags.size()) tag.Ajuda = ArrayHelpTags[i];
    tag.EhBloco = TagEhBloco;
  }
}

std::string TOrvaTagProcessor::DecodificarTagsFormatacao(std::string_view AString) {
  std::string texto(AString);
  if (!TraduzirTags) return texto;
  // Closing tags are searched case-insensitively; this copy stays aligned with `texto`.
  std::string minusculo = asciiLower(texto);

  size_t pos = 0;
  std::string tag = ProximaMarcacao(texto, 0, pos);
  while (!tag.empty()) {
    size_t trecho = tag.size();
    std::string substituto;
    const TOrvaTag* achada = Tags.AcharTag(tag);
    if (!achada) {
      substituto = texto.substr(pos, trecho);  // kept as written, in its own case
    } else if (achada->EhBloco) {
      const std::string fecha = "</" + tag.substr(1);
      const size_t inicioConteudo = pos + tag.size();
      // The first closing tag ends the block. For a ce block around "Oi" at position 0, the
      // content starts at 4, fim is 6 and trecho becomes 6 + 5 - 0 = 11. Without a closing tag
      // just the opening one is removed, and the walk goes on into the content.
      const size_t fim = minusculo.find(fecha, inicioConteudo);
      if (fim != std::string::npos) {
        substituto = TraduzirTagBloco(tag, texto.substr(inicioConteudo, fim - inicioConteudo));
        trecho = fim + fecha.size() - pos;
      }
    } else {
      substituto = TraduzirTag(tag);
    }

    size_t proximo;
    if (substituto != std::string_view(texto).substr(pos, trecho)) {
      texto.replace(pos, trecho, substituto);
      minusculo.replace(pos, trecho, asciiLower(substituto));
      // Continues after the replacement, so printer bytes that look like a tag are not decoded
      // again.
      proximo = pos + substituto.size();
    } else {
      proximo = pos + trecho;
    }
    tag = ProximaMarcacao(texto, proximo, pos);
  }
  return texto;
}

std::string TOrvaTagProcessor::TraduzirTag(const std::string& ATag) {
  if (IgnorarTags || !OnTraduzirTag) return {};
  return OnTraduzirTag(ATag);
}

std::string TOrvaTagProcessor::TraduzirTagBloco(const std::string& ATag, const std::string& ConteudoBloco) {
  if (ATag == "<ignorar_tags>" || IgnorarTags) return ConteudoBloco;
  if (!OnTraduzirTagBloco) return ConteudoBloco;
  // Inner tags reach their callbacks before the block around them does.
  return OnTraduzirTagBloco(ATag, DecodificarTagsFormatacao(ConteudoBloco));
}

void TOrvaTagProcessor::RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) const {
  AStringList.clear();
  for (size_t i = 0; i < Tags.Count(); ++i) {
    const TOrvaTag& t = Tags[i];
    if (!IncluiAjuda)
      AStringList.push_back(t.Nome());
    else
      AStringList.push_back(t.Nome() + (t.EhBloco ? " - Bloco" : "") + " - " + t.Ajuda);
  }
}

}  // namespace talvora::escpos
