// The printer tag table, in the order the tags are listed to the user.
#include "escpos/pos_printer.h"

namespace talvora::escpos {

namespace {
// One row of the table, handed to TOrvaTagProcessor::AddTags as it stands. The pointers refer to
// string literals, and the processor keeps its own std::string copies of them.
struct Entrada {
  // Written in the form setNome produces, lower case with both brackets, so the name is stored
  // unchanged and AcharTag finds it.
  const char* nome;
  // True makes the processor look for a closing tag and pass the text between the two to
  // TraduzirTagBloco; false makes the tag stand alone and go to TraduzirTag. A wrong value here
  // changes which callback is asked.
  bool bloco;
  // Used for the listing by RetornarTags and not for decoding. It may hold a line break, as the
  // zera row does, and then one listed entry spans two lines.
  const char* ajuda;
};

// Row order is listing order and sets Sequencia. On and off pairs such as n and mp are two rows
// that are not blocks, so the text between them stays in the normal walk. The names ce, ae and ad
// appear both as a block and as a lone tag with a slash: a closed block takes its closing tag with
// it, so the slash form is looked up by itself only when no block has consumed it. The qrcode
// block is listed twice, and AcharTag answers with the earlier row. A row only makes a tag known;
// what it prints is up to the owner's callbacks.
constexpr Entrada kTags[] = {
    {"<e>", false, "Liga Expandido"},
    {"</e>", false, "Desliga Expandido"},
    {"<a>", false, "Liga Altura Dupla"},
    {"</a>", false, "Desliga Altura Dupla"},
    {"<n>", false, "Liga Negrito"},
    {"</n>", false, "Desliga Negrito"},
    {"<s>", false, "Liga Sublinhado"},
    {"</s>", false, "Desliga Sublinhado"},
    {"<c>", false, "Liga Condensado"},
    {"</c>", false, "Desliga Condensado"},
    {"<i>", false, "Liga Italico"},
    {"</i>", false, "Desliga Italico"},
    {"</fn>", false, "Fonte Normal"},
    {"</fa>", false, "Liga Fonte Tipo A (normal)"},
    {"</fb>", false, "Liga Fonte Tipo B (condensada)"},
    {"<in>", false, "Liga Fonte Invertida (Fundo Preto)"},
    {"</in>", false, "Desliga Fonte Invertida"},
    {"</ae>", false, "Liga Alinhamento a Esquerda"},
    {"</ce>", false, "Liga Alinhamento ao Centro"},
    {"</ad>", false, "Liga Alinhamento a Direita"},
    {"</linha_simples>", false, "Imprime Linha Simples"},
    {"</linha_dupla>", false, "Imprime Linha Dupla"},
    {"</pular_linhas>", false, "Pula N Linhas de acordo com propriedade do componente"},
    {"</logo>", false, "Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)"},
    {"</corte_parcial>", false, "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)"},
    {"</corte_total>", false, "Efetua Corte Total no papel"},
    {"</abre_gaveta>", false, "Aciona a abertura da Gaveta de Dinheiro"},
    {"</beep>", false, "Emite um Beep na Impressora (não disponivel em alguns modelos)"},
    {"</zera>", false, "Reseta as configurações de Fonte Alinhamento.\nAjusta Página de Código e Espaço entre Linhas"},
    {"</lf>", false, "Pula para a própxima linha"},
    {"</cr>", false, "Retorna para o Inicio da Linha"},
    {"</reset>", false, "Reseta as configurações de Fonte Alinhamento"},
    {"<ad>", true, "Texto Alinhado a Direita"},
    {"<ae>", true, "Texto Alinhado a Esquerda"},
    {"<ce>", true, "Texto Centralizado"},
    {"<ean8>", true, "Cod.Barras EAN8 - 7 numeros e 1 dig.verificador"},
    {"<ean13>", true, "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador"},
    {"<std>", true, "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre"},
    {"<inter>", true, "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR"},
    {"<code11>", true, "Cod.Barras Code11 - apenas números, tamanho livre"},
    {"<code39>", true, "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre"},
    {"<code93>", true, "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre"},
    {"<code128>", true, "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre"},
    {"<upca>", true, "Cod.Barras UPCA - 11 numeros e 1 dig.verificador"},
    {"<upce>", true, "Cod.Barras UPCE - 11 numeros e 1 dig.verificador"},
    {"<codabar>", true, "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre"},
    {"<msi>", true, "Cod.Barra MSI - Apenas números, 1 dígito verificador"},
    {"<code128a>", true, "Cod.Barras Code128 - Subtipo A"},
    {"<code128b>", true, "Cod.Barras Code128 - Subtipo B (padrão) = <code128>"},
    {"<code128c>", true, "Cod.Barras Code128 - Subtipo C (informar valores em BCD)"},
    {"<qrcode>", true, "Cod.Barras QrCode"},
    {"<abre_gaveta>", true, "Abertura de Gaveta Específica (1 ou 2)"},
    {"<barra_mostrar>", true, "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM"},
    {"<barra_largura>", true, "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)"},
    {"<barra_altura>", true, "Configura a Altura do Cod.Barras: 0 a 255. (0=default)"},
    {"<qrcode>", true, "Imprime QRCode de acordo com \"ConfigQRCode\""},
    {"<qrcode_tipo>", true, "Configura o Tipo de QRCode: 1,2"},
    {"<qrcode_largura>", true, "Configura a Largura do QRCode: 1 a 16"},
    {"<qrcode_error>", true, "Configura o Error Level do QRCode: 0 a 3"},
    {"<mp>", false, "Liga Modo de Impressão em Página (em memória)"},
    {"</mp>", false, "Desliga Modo de Impressão Página (em memória)"},
    {"</mp_imprimir>", false, "Comanda a Impressão da Página na memória"},
    {"<mp_direcao>", true,
     "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo"},
    {"<mp_esquerda>", true, "Posição Inicial Horizontal Modo Página (Esquerda)"},
    {"<mp_topo>", true, "Posição Inicial Vertical Modo Página (Topo)"},
    {"<mp_largura>", true, "Largura da Região no Modo Página"},
    {"<mp_altura>", true, "Altura da Região no Modo Página"},
    {"<mp_espaco>", true, "Espaço entre Linhas na Região no Modo Página"},
    {"</mp_configurar>", false, "Envia a configuração de Coordenadas da Região e direção do Modo Página"},
    {"<logo_imprimir>", true, "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)"},
    {"<logo_kc1>", true, "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48"},
    {"<logo_kc2>", true, "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49"},
    {"<logo_fatorx>", true, "Configura o aumento Horizonal do Logo, de 1 a 4"},
    {"<logo_fatory>", true, "Configura o aumento Vertical do Logo, de 1 a 4"},
    {"<ignorar_tags>", true, "Ignora todas as Tags contidas no Bloco"},
};
}  // namespace

// Appends to whatever the processor already holds and clears nothing. A second call on the same
// processor would list every tag twice, though lookups would still find the first copies, so one
// call for each processor is enough.
void PreencherTabelaDeTags(TOrvaTagProcessor& processador) {
  // One call for each row, because AddTags applies a single block flag to its whole list and the
  // table mixes both kinds. Each list has one element, so the help text pairs with its name at
  // index 0.
  for (const Entrada& e : kTags) processador.AddTags({e.nome}, {e.ajuda}, e.bloco);
}

}  // namespace talvora::escpos
