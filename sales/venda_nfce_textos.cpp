// The shop's messages of a sale and of its NFC-e.
#include "sales/model_venda.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/codigo_uf.h"
#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/gravacao_guardada.h"
#include "persistence/query.h"
#include "persistence/sql_builder.h"
#include "persistence/sql_connection.h"
#include "platform/encerramento.h"
#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "registry/aviso.h"
#include "registry/controller_brivel.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"
#include "registry/model_produto.h"
#include "sales/controller_calculo_tributacao.h"
#include "sales/dinheiro.h"
#include "sales/estado_nfce.h"
#include "sales/integracao_fiscal.h"
#include "sales/model_consumo.h"
#include "sales/model_controle_caixa.h"
#include "sales/pausa_gravar_venda.h"
#include "sales/posse_do_pedido.h"
#include "sales/sql_consumo.h"
#include "sales/sql_venda.h"
#include "sales/venda_nfce_comum.h"

namespace talvora::sales {

using namespace persistence;
using namespace venda_nfce;

// The parenthesis opened before the key is closed only in the return, so the protocol, when the
// sale has one, falls inside it: number 12 of sale 7 reads "NFC-e nº 12 da venda 7 (chave ...,
// protocolo ...)". The text has no article, because the messages below put "A " or "da " before
// it.
std::string venda_nfce::nomeDaNFCe(const TModelVenda& venda) {
  std::string texto = "NFC-e nº " + std::to_string(venda.VEN_NFCE_NSU) + " da venda " + std::to_string(venda.VEN_ID) +
                      " (chave " + trim(venda.VEN_NFCE_CHAVE);
  if (!trim(venda.VEN_NFCE_PROTOCOLO).empty()) texto += ", protocolo " + trim(venda.VEN_NFCE_PROTOCOLO);
  return texto + ")";
}

// The number stands in only for an empty name and only when it is positive. With neither, the
// result stays empty, the value that ondeFoiFinalizada words as "em outro caixa".
std::string venda_nfce::nomeDoCaixa(const std::string& nome, int caixa) {
  return nome.empty() && caixa > 0 ? std::to_string(caixa) : nome;
}

std::string venda_nfce::mensagemSefaz(std::string_view texto) { return utf8Left(texto, 300); }

// Each entry goes on a line of its own under the heading. An empty list still gives the heading,
// so the text makes sense only with at least one entry.
std::string textoPendenciasNFCe(const std::vector<std::string>& pendencias) {
  std::string texto = "A NFC-e não pode ser emitida. Falta configurar:";
  for (const std::string& p : pendencias) texto += "\n- " + p;
  return texto;
}

std::string textoVendaCancelada(int venId) {
  return "A venda " + std::to_string(venId) + " está cancelada: a NFC-e dela não é emitida nem enviada.";
}

// Gives a fragment to be set inside a sentence, hence the lower case and no final period. The key
// alone decides whether an NFC-e is mentioned: with an empty `chave`, `nsu` is ignored.
std::string venda_nfce::ondeFoiFinalizada(const std::string& caixa, int nsu, const std::string& chave) {
  std::string texto = caixa.empty() ? std::string("em outro caixa") : "no caixa " + caixa;
  return texto +
         (chave.empty() ? std::string(" sem NFC-e") : " com a NFC-e " + std::to_string(nsu) + " (chave " + chave + ")");
}

std::string textoVendaFinalizadaEmOutroCaixa(int venId, const std::string& caixa, int nsu, const std::string& chave) {
  return "A venda " + std::to_string(venId) + " já foi finalizada " + ondeFoiFinalizada(caixa, nsu, chave) +
         ": este caixa não grava nem envia nada desta venda.";
}

std::string textoNFCeMudou(int venId, int status, const std::string& chave, const std::string& protocolo) {
  std::string texto = "A NFC-e da venda " + std::to_string(venId) +
                      " foi gravada em outro caixa depois que este a leu: agora ela tem o status " +
                      std::to_string(status);
  // An empty key or protocol is said in words, so the sentence never ends in a label with nothing
  // after it.
  texto += chave.empty() ? std::string(", sem chave") : ", a chave " + chave;
  texto += protocolo.empty() ? std::string(" e nenhum protocolo") : " e o protocolo " + protocolo;
  return texto + ". Este caixa não grava nem envia nada desta venda: consulte-a de novo.";
}

std::string textoCancelamentoSemAutorizacao(const TModelVenda& venda) {
  std::string estado = std::to_string(venda.VEN_NFCE_STATUS);
  // The status number stands alone when the sale holds no message; otherwise both appear, as in "3
  // - motivo".
  if (const std::string motivo = trim(venda.VEN_NFCE_MSG); !motivo.empty()) estado += " - " + motivo;
  return "A NFC-e da venda " + std::to_string(venda.VEN_ID) + " não está autorizada pela SEFAZ (" + estado +
         "): sem o protocolo de autorização ela não pode ser cancelada. Envie-a pelo Monitor de NFCe e cancele a "
         "venda novamente.";
}

namespace {

// The code of the authority's refusal in `motivo` (its first "NNN - "); 0: none.
int codigoDaRecusa(const std::string& motivo) {
  // Slides a window of six characters, three for the code and three for " - ". The bound is
  // written as a sum because size() - 6 would wrap around for a text shorter than six; such a text
  // never enters the loop and gives 0.
  for (size_t i = 0; i + 6 <= motivo.size(); ++i) {
    if (motivo.compare(i + 3, 3, " - ") != 0) continue;
    // Rejects the tail of a longer number: in "1539 - x" the window at 1 sees "539 - ", but the
    // digit before it shows that this is not a three-digit code.
    if (i > 0 && std::isdigit(static_cast<unsigned char>(motivo[i - 1]))) continue;
    const std::string codigo = motivo.substr(i, 3);
    // Three characters that are not all digits do not end the search: in "NFC - 539 - x" the
    // window at 0 is passed over and the one at 6 returns 539. The check also keeps std::stoi from
    // being given text it would throw on.
    if (onlyDigits(codigo) == codigo) return std::stoi(codigo);
  }
  return 0;
}

// The refusals of a payment of the document (card data, the method's
// description, the total paid, the change) and of a product (GTIN, NCM).
constexpr std::array<int, 7> kRecusasDePagamento{391, 392, 437, 441, 865, 866, 869};
constexpr std::array<int, 5> kRecusasDeProduto{611, 612, 778, 883, 888};

// Takes the list as a generic parameter because the two arrays differ in size and are therefore
// different types.
bool contem(const auto& lista, int codigo) { return std::find(lista.begin(), lista.end(), codigo) != lista.end(); }

// How a sale refused for a registry's fault waits for the correction.
constexpr const char* kSairParaCorrigirCadastro =
    "Para corrigir um cadastro, saia da venda sem cancelá-la: ela fica aberta, com os pagamentos, e volta quando a "
    "Venda Varejo for aberta de novo neste caixa (a de um pedido, quando o pedido for fechado de novo).";

}  // namespace

// The first code in `motivo` chooses the advice: a payment, a product, or else the company's data
// and the NFC-e settings. A text without a code gives 0, which is in neither list, and so gets the
// last advice. The message assumes a sale still open; textoDoDesfecho does not call this for a
// finished one.
std::string textoNFCeRecusada(const std::string& motivo) {
  const int codigo = codigoDaRecusa(motivo);
  std::string corrigir;
  if (contem(kRecusasDePagamento, codigo)) {
    corrigir =
        "O que a SEFAZ apontou está num pagamento. Na tela de pagamento, selecione-o e remova-o (Remover Pagamento), "
        "devolvendo-o ao cliente, e pague de outra forma; ou corrija a forma de pagamento no cadastro (Cadastros > "
        "Cadastro de Caixa > ☰ > Formas de Pagamento).";
  } else if (contem(kRecusasDeProduto, codigo)) {
    corrigir =
        "O que a SEFAZ apontou está num produto: corrija-o no cadastro (Cadastros > Cadastro de Produto) ou retire o "
        "item da venda.";
  } else {
    corrigir =
        "Corrija o que a SEFAZ apontou nos dados da empresa (Cadastros > Empresa) ou na configuração da NFC-e "
        "(Configurações > Config NFe/NFCe).";
  }
  // The closing sentence looks beyond `codigo`, which holds just the first code: a text such as
  // "391 - x\n539 - y" gets the payment advice from 391 and still announces the next number
  // because a later line begins with 539. Without that search it would promise the same number.
  return "A SEFAZ rejeitou a NFC-e desta venda: " + trim(motivo) +
         "\nNada foi emitido em contingência: a venda continua aberta, com os pagamentos recebidos.\n" + corrigir +
         "\n" + kSairParaCorrigirCadastro + "\nDepois finalize a venda de novo: " +
         // A number another document holds (539) or voided (206) was let go:
         // the next one goes.
         (codigo == 539 || codigo == 206 || motivo.find("\n539 - ") != std::string::npos ||
                  motivo.find("\n206 - ") != std::string::npos
              ? std::string("a NFC-e sai com o próximo número deste caixa.")
              : std::string("a NFC-e sai com o mesmo número, que a rejeição não usou."));
}

// Each end of the send is worded in the switch and returns there, except NaoEnviada, which goes on
// to be worded by its cause. `seguimento` tells what becomes of the sale: Finalizada drops the
// advice meant for an open sale, and Contingencia allows the contingency to be announced, but only
// where contingenciaCabe() agrees.
std::string textoDoDesfecho(const TDesfechoEnvio& d, TSeguimento seguimento) {
  constexpr const char* kAberta = "a venda continua aberta, com os pagamentos recebidos";
  constexpr const char* kContingencia =
      "\nA NFC-e desta venda será emitida em contingência e enviada quando a SEFAZ voltar.";
  constexpr const char* kConsultadaAntes = "a NFC-e é consultada na SEFAZ antes de qualquer outro passo.";
  const bool finalizada = seguimento == TSeguimento::Finalizada;
  // Trimmed once here, so that a text of blanks counts as empty and the fallback wordings below
  // apply.
  const std::string texto = trim(d.texto);
  switch (d.fim) {
    case TFimDoEnvio::Autorizada:
      return texto.empty() ? std::string("A NFC-e desta venda foi autorizada pela SEFAZ.") : texto;
    case TFimDoEnvio::Recusada: {
      // Without a text of its own, the refusal is rebuilt as "code - reason", the shape
      // codigoDaRecusa searches for: codigo 865 becomes "865 - ..." and leads textoNFCeRecusada to
      // the payment advice.
      const std::string motivo = texto.empty() ? std::to_string(d.codigo) + " - " + trim(d.motivo) : texto;
      // A finished sale's document is corrected from the monitor, not the sale.
      return finalizada ? motivo : textoNFCeRecusada(motivo);
    }
    // Three wordings are tried in order: a cause that stopped the calls, a document received but
    // not yet decided, and plain silence. A finished sale skips the first even when it has a
    // cause, since that wording says the sale is still open.
    case TFimDoEnvio::SemResposta:
      // What stopped the calls after the document left (the order's hold).
      if (d.causa != TCausaNaoEnvio::Nenhuma && !finalizada)
        return texto +
               "\nA NFC-e desta venda já tinha sido enviada à SEFAZ, e a resposta dela não chegou. Nada foi "
               "emitido em contingência: " +
               kAberta + ", e " + kConsultadaAntes;
      if (d.recebidaPelaAutoridade()) {
        const std::string recebida = "A SEFAZ recebeu a NFC-e desta venda e ainda não disse se a autorizou (" +
                                     std::to_string(d.codigo) + " - " + trim(d.motivo) + ").";
        // Both endings announce the query that comes before any other step; only the one for an
        // open sale asks for it to be finished again.
        if (finalizada) return recebida + "\nA NFC-e continua aguardando a resposta: " + kConsultadaAntes;
        return recebida + "\nNada foi emitido em contingência: " + kAberta +
               ". Finalize-a de novo em instantes: " + kConsultadaAntes;
      }
      {
        const std::string semResposta =
            texto.empty() ? std::string("A SEFAZ não respondeu sobre a NFC-e desta venda.") : texto;
        // The finished sale is handled before the contingency test, so the contingency sentence is
        // never added to it, whatever contingenciaCabe() says.
        if (finalizada)
          return semResposta +
                 "\nA NFC-e continua aguardando a resposta: envie-a de novo mais tarde, e a SEFAZ é consultada antes "
                 "de qualquer novo envio.";
        // Both conditions are needed: the caller must be following with contingency and the
        // outcome must admit it. If either fails, the text says that the sale stays open and that
        // the authority is consulted first.
        if (seguimento == TSeguimento::Contingencia && d.contingenciaCabe()) return semResposta + kContingencia;
        return semResposta + "\nA venda continua aberta, com os pagamentos recebidos, e " + kConsultadaAntes;
      }
    case TFimDoEnvio::NaoEnviada:
      break;
  }
  // Said in full already: what the sale refuses, or what the program's check
  // asks to correct; a finished sale stays as it is.
  if (finalizada || d.causa == TCausaNaoEnvio::Nenhuma || d.causa == TCausaNaoEnvio::Conferencia) return texto;
  // Conferencia and Nenhuma have already returned above and are listed only to name them. With no
  // default, a compiler that warns about unhandled enumerators will point here when a cause is
  // added.
  switch (d.causa) {
    // The transport's words say that nothing left.
    case TCausaNaoEnvio::Conexao:
      // The same pair of conditions as for a missing answer. Otherwise the transport's text is
      // followed only by the state of the sale, since it already says that nothing left.
      if (seguimento == TSeguimento::Contingencia && d.contingenciaCabe()) return texto + kContingencia;
      return texto + "\nA venda continua aberta, com os pagamentos recebidos.";
    case TCausaNaoEnvio::Configuracao:
      return texto + "\nNada foi enviado à SEFAZ nem emitido em contingência: " + kAberta +
             ", até que isso seja corrigido. Depois finalize a venda de novo.";
    case TCausaNaoEnvio::PosseDoPedido:
    case TCausaNaoEnvio::BancoDeDados:
    case TCausaNaoEnvio::Preparo:
    case TCausaNaoEnvio::Conferencia:
    case TCausaNaoEnvio::Nenhuma:
      break;
  }
  // Reached by the causes that only break out of the switch. Unlike Configuracao, they get no
  // request to correct something and finish the sale again.
  return texto + "\nNada foi enviado à SEFAZ nem emitido em contingência: " + kAberta + ".";
}

// Tries the most specific text first: the program's own check on a retail sale, then the account
// kept in `contado`, then the general wording. The order matters, because an outcome with both a
// correction to make and a filled `contado` must still explain how to leave the sale without
// cancelling it.
std::string TModelVenda::textoDoEnvio() const {
  // The program's own check names the product and rule to correct already.
  if (desfecho_.naoEnviada() && desfecho_.aCorrigir() && VEN_TIPO == TTipoVenda::VAREJO)
    return textoDoDesfecho(desfecho_) + "\n" + kSairParaCorrigirCadastro;
  // What the send said, with the numbers it let go to other documents.
  if (!desfecho_.contado.empty() && !desfecho_.autorizada()) return desfecho_.contado;
  // An authorised outcome ends here even when `contado` is filled, so the numbers let go on the
  // way are not shown with it.
  return textoDoDesfecho(desfecho_);
}

std::string textoAutorizadaNaoGravada(const TModelVenda& venda, const std::string& erro) {
  // Begins with the colon so that it can close both sentences below, the one without an error and
  // the one that quotes it in parentheses.
  const std::string fim =
      ": a venda não é cancelada nem emitida de novo, e o DANFCE sai quando ela for gravada (ao finalizar de novo, "
      "ou na próxima venda deste caixa).";
  // An empty error means there is no failure to report, so the text states just the authorisation
  // and what follows from it.
  if (trim(erro).empty()) return "A " + nomeDaNFCe(venda) + " está autorizada pela SEFAZ" + fim;
  return "A " + nomeDaNFCe(venda) + " foi autorizada pela SEFAZ, mas a venda não gravou a autorização (" + trim(erro) +
         ")" + fim;
}

// `motivo` is taken by value because it is cut here: "a conexão caiu..." loses all three periods
// and the sentence adds its own. A blank after the last period would stop the cut, so the reason
// should arrive without trailing spaces.
std::string textoEnvioSemResposta(const TModelVenda& venda, std::string motivo) {
  // A reason that is a sentence of its own ends here with one period.
  while (!motivo.empty() && motivo.back() == '.') motivo.pop_back();
  return "A " + nomeDaNFCe(venda) + " foi enviada à SEFAZ e a venda ainda não tem a resposta dela; " + motivo +
         ".\nA venda fica como está: não é cancelada, devolvida nem emitida com outro número enquanto a SEFAZ não "
         "disser a situação dessa chave (Monitor de NFCe > Consultar NFCe).";
}

std::string textoFinalizadaPelaConsulta(const TModelVenda& venda) {
  return "A " + nomeDaNFCe(venda) +
         " estava autorizada pela SEFAZ: a venda foi finalizada com ela e os pagamentos dela contam no caixa "
         "aberto (nada a devolver ao cliente).";
}

// Words the failure by the type of the exception: a lock or a conflict with another register gets
// a fixed explanation, a lost connection or an error from outside the database shows its own text,
// and any other database error goes to the log with a general phrase on screen. The closing text
// says that nothing was sent, so this is only for failures before the document leaves.
std::string textoEnvioNaoGravado(const TModelVenda& venda, const std::exception& erro) {
  std::string porque;
  // The cast of a pointer gives null for an error of another kind instead of throwing; `banco`
  // must therefore be tested before isEsperaDeBloqueio(). The lost connection is looked for in
  // `erro` itself, so it is recognised whether or not its type derives from EDatabaseError.
  const auto* banco = dynamic_cast<const persistence::EDatabaseError*>(&erro);
  if (banco && (banco->isEsperaDeBloqueio() || dynamic_cast<const persistence::EConflitoEntreCaixas*>(banco)))
    porque = "outro caixa (ou outra conexão ao banco de dados) está gravando nesta venda agora";
  else if (dynamic_cast<const persistence::EConexaoPerdida*>(&erro) || !banco)
    porque = trim(erro.what());
  else {
    // The engine's own words (a trigger's, say) go to the log.
    std::fprintf(stderr, "Envio da NFC-e da venda %d não gravado: %s\n", venda.VEN_ID, erro.what());
    porque = "o banco de dados recusou a gravação (o motivo está no log do programa)";
  }
  // Carries its own trailing space, so that both forms join well: "A NFC-e nº 12 da venda 7" with
  // a number and "A NFC-e da venda 7" without one.
  const std::string numero = venda.VEN_NFCE_NSU > 0 ? "nº " + std::to_string(venda.VEN_NFCE_NSU) + " " : "";
  return "A NFC-e " + numero + "da venda " + std::to_string(venda.VEN_ID) +
         " não foi enviada: a venda não pôde gravar o envio, porque " + porque +
         ".\nNada foi enviado à SEFAZ nem emitido em contingência: a venda continua aberta, com os pagamentos "
         "recebidos. Finalize-a de novo em instantes.";
}

std::string textoDevolucaoSemCaixa(int sessao) {
  return "Esta venda é de um caixa anterior, já fechado (sessão " + std::to_string(sessao) +
         "), e nenhum caixa está aberto: o valor devolvido não entraria em nenhum fechamento. Abra o caixa e cancele "
         "a venda novamente.";
}

// A positive number decides the wording twice. With one, the authority refused the document, the
// same number goes out again, and cancelling voids it; without one, the document could not be
// issued, and cancelling only returns the payments.
std::string textoVendaRetomada(const TModelVenda& venda) {
  std::string texto = "A venda " + std::to_string(venda.VEN_ID) + " continua aberta, com os pagamentos recebidos (" +
                      textoPagamentos(venda.LISTA_FORMAS_PGTO) + "), porque " +
                      (venda.VEN_NFCE_NSU > 0 ? "a SEFAZ rejeitou a NFC-e nº " + std::to_string(venda.VEN_NFCE_NSU) +
                                                    " dela"
                                              : std::string("a NFC-e dela não pôde ser emitida"));
  // The stored message is added only when there is one; otherwise the sentence ends without a
  // colon.
  if (const std::string motivo = trim(venda.VEN_NFCE_MSG); !motivo.empty()) texto += ": " + motivo;
  if (venda.VEN_NFCE_NSU <= 0)
    return texto + "\nDepois de corrigir o que foi apontado, finalize-a (F5). Se o cliente desistiu, cancele-a (F6): "
                   "os pagamentos são devolvidos.";
  return texto +
         "\nDepois de corrigir o que a SEFAZ apontou, finalize-a (F5): a NFC-e sai com o mesmo número. Se o cliente "
         "desistiu, cancele-a (F6): o número é inutilizado na SEFAZ e os pagamentos são devolvidos.";
}

// Ends in a question, so it belongs in a box that asks for confirmation and not in a plain notice.
std::string textoVendaDeixadaParaCorrecao(const TModelVenda& venda) {
  const std::string numero =
      venda.VEN_NFCE_NSU > 0 ? " e o número " + std::to_string(venda.VEN_NFCE_NSU) + " da NFC-e" : std::string();
  return "A venda " + std::to_string(venda.VEN_ID) + " fica aberta, com os pagamentos recebidos" + numero +
         ", para a correção do cadastro: ela volta quando a Venda Varejo for aberta de novo neste caixa. "
         "Sair?";
}

std::string textoCaixaFechado() {
  return "O caixa está fechado (outro caixa pode tê-lo fechado): uma venda finalizada agora não entraria em nenhum "
         "fechamento. Abra o caixa e finalize a venda novamente.";
}

// Each payment becomes its amount and its method, so 1234.5 in "Dinheiro" reads "R$ 1.234,50
// (Dinheiro)", and listaComE joins them. The result has no final period because other messages
// embed it.
std::string textoPagamentos(const std::vector<TFormaPagto>& pagamentos) {
  std::vector<std::string> partes;
  for (const TFormaPagto& p : pagamentos)
    partes.push_back(FormatFloat("R$ #,##0.00", p.valor) + " (" + p.forma.PGTO_NOME + ")");
  return listaComE(partes);
}

// Builds the instruction to return the money once and sets it after one of two explanations, or
// alone when no cancelled sale is given. A positive `caixaDaDevolucao` is the session whose
// closing takes the refund; zero or less says that the payments count in no closing.
std::string textoDevolucao(const std::vector<TFormaPagto>& pagamentos, int vendaCancelada, int caixaDaDevolucao) {
  const std::string devolva = "devolva ao cliente " + textoPagamentos(pagamentos) + ".";
  if (vendaCancelada <= 0) return devolva;
  if (caixaDaDevolucao > 0)
    return "A venda " + std::to_string(vendaCancelada) +
           " foi cancelada: o que um caixa anterior, já fechado, recebeu dela contou no fechamento dele, e a "
           "devolução conta no fechamento do caixa aberto (sessão " +
           std::to_string(caixaDaDevolucao) + "): " + devolva;
  return "A venda " + std::to_string(vendaCancelada) +
         " foi cancelada e os pagamentos dela não contam em nenhum fechamento: " + devolva;
}

std::string venda_nfce::textoNumerosDeOutros(const std::vector<std::pair<int, int>>& numeros, int serie) {
  // Zero is a series that gets named; only a negative value leaves the series out of the text.
  const std::string daSerie = serie >= 0 ? " da série " + std::to_string(serie) : std::string();
  std::string texto;
  // Writes one clause for each code, 539 before 206 whatever the order received. The comparison
  // puts every code other than 206 in the first group, so no number is lost: {10, 539}, {11, 206},
  // {12, 539} gives a plural clause for 10 and 12 and then a singular one for 11.
  for (const int codigo : {539, 206}) {
    std::vector<int> doCodigo;
    for (const auto& [numero, c] : numeros)
      if ((c == 206) == (codigo == 206)) doCodigo.push_back(numero);
    if (doCodigo.empty()) continue;
    std::vector<std::string> numerosDoCodigo;
    for (const int numero : doCodigo) numerosDoCodigo.push_back(std::to_string(numero));
    const std::string lista = listaComE(numerosDoCodigo);
    const bool uma = doCodigo.size() == 1;
    // The separator goes in only before a second clause, so a list with a single kind of code has
    // none.
    if (!texto.empty()) texto += "; ";
    texto += (uma ? "A NFC-e nº " : "As NFC-e nº ") + lista + daSerie;
    if (codigo == 539)
      texto += uma ? " já é de outro documento na SEFAZ (539)" : " já são de outros documentos na SEFAZ (539)";
    else
      texto += uma ? " já foi inutilizada na SEFAZ (206)" : " já foram inutilizadas na SEFAZ (206)";
  }
  // Assumes that at least one number was given: with an empty list the text would begin at the
  // colon. Series 0 adds the sentence on the test environment before the rule for production.
  return texto + ": outro caixa emite na mesma série. " +
         (serie == 0 ? std::string("Em homologação todos os caixas usam a série 0; em produção, ")
                     : std::string("Em produção, ")) +
         "cada caixa precisa da sua própria série (Cadastro de Caixa).";
}

std::string venda_nfce::textoVendaSemItens(const TModelVenda& venda) {
  return "A NFC-e da venda " + std::to_string(venda.VEN_ID) +
         " não foi montada: os itens desta venda aberta não estão neste caixa (eles só são gravados quando ela é "
         "finalizada). Cancele-a (F6), com a devolução dos pagamentos, e registre a venda de novo.";
}

// For a cancellation that never left, while textoCancelamentoRecusado is for one the authority
// answered. Both leave the sale finished and the document authorised, but only this one asks for a
// correction before the new attempt.
std::string venda_nfce::textoCancelamentoNaoEnviado(const TModelVenda& venda, const std::string& porque) {
  return "O cancelamento da " + nomeDaNFCe(venda) + " não foi enviado à SEFAZ: " + trim(porque) +
         "\nNada chegou à SEFAZ: a NFC-e continua autorizada, e a venda continua finalizada. Corrija isso e cancele-a "
         "de novo (F6).";
}

std::string venda_nfce::textoCancelamentoRecusado(const TModelVenda& venda, const std::string& recusa) {
  return "A SEFAZ recusou o cancelamento da " + nomeDaNFCe(venda) + " sem registrá-lo: " + trim(recusa) +
         "\nA NFC-e continua autorizada, e a venda continua finalizada. Cancele-a de novo (F6).";
}

}  // namespace talvora::sales
