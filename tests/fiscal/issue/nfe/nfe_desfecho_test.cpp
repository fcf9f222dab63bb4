// How "Transmitir (NFe)" and "Cancelar(NFe)" end, on the answers that are not
// the document's own: another environment's result, a SOAP Fault, two results
// in either order, a batch whose polls never bring this key's protocol, an
// answer lost, a poll that cannot reach the authority after the batch was
// taken. Only the document's own result settles it; anything else
// leaves the record as it stood at the authority (awaiting, the copy sent
// kept; authorised, for a cancellation), the user reads that the record waits
// and what the next click does, and the next try consults first. The
// cancellation goes from the stored document alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/issue/controller_nota_fiscal_eletronica.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "tests/fiscal/issue/nfe/nfe_banco.h"
#include "tests/fiscal/services/sem_conexao.h"

namespace talvora::fiscal::teste {
namespace {

class DesfechoNFe : public BancoNFe {
 protected:
  // What the user reads after a click on "Transmitir (NFe)": the message
  // shown or the text raised to the screen; "" when none.
  std::string transmitir(TControllerNotaFiscalEletronica& tela) {
    const size_t avisos = avisos_.size();
    std::string erro;
    try {
      tela.enviarNFe(nullptr, 1);
    } catch (const EAbort&) {
      // The message was shown.
    } catch (const std::exception& e) {
      erro = e.what();
    }
    std::string texto;
    for (size_t i = avisos; i < avisos_.size(); ++i) texto += (texto.empty() ? "" : "\n") + avisos_[i];
    if (!erro.empty()) texto += (texto.empty() ? "" : "\n") + erro;
    return texto;
  }
};

// The answer's document wrapped in a SOAP Fault's Detail, as a gateway that
// failed the call might send it.
std::string comoSoapFault(const std::string& corpo) {
  std::string r = replaceAll(corpo, "<soap:Body>",
                             "<soap:Body><soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>"
                             "<soap:Reason><soap:Text xml:lang=\"pt-BR\">Falha interna</soap:Text></soap:Reason>"
                             "<soap:Detail>");
  return replaceAll(r, "</soap:Body>", "</soap:Detail></soap:Fault></soap:Body>");
}

// Every tpAmb of the answer the other environment's (production).
std::string deOutroAmbiente(const std::string& corpo) {
  return replaceAll(corpo, "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>");
}

// The group `tag` of the answer twice, the copy with `de` changed to `para`,
// put before (antes) or after the original.
std::string doisResultados(const std::string& corpo, const std::string& tag, const std::string& de,
                           const std::string& para, bool antes) {
  const std::string abre = "<" + tag, fecha = "</" + tag + ">";
  const size_t a = corpo.find(abre);
  const size_t b = a == std::string::npos ? a : corpo.find(fecha, a);
  if (b == std::string::npos) return corpo;
  const std::string grupo = corpo.substr(a, b + fecha.size() - a);
  const std::string outro = replaceAll(grupo, de, para);
  return antes ? corpo.substr(0, a) + outro + corpo.substr(a)
               : corpo.substr(0, b + fecha.size()) + outro + corpo.substr(b + fecha.size());
}

struct CasoEnvio {
  const char* nome;
  // How the authority's answer at /aut is changed; empty for none.
  std::function<std::string(const std::string&)> alterar;
  // Instead of authorising at once, the authority answers with a receipt
  // (103) and each poll of it with `consulta`.
  bool recibo = false;
  std::function<std::string(const RequisicaoRecebida&)> consulta{};
  // The connection is closed once the batch is taken.
  bool perder = false;
  // What the first line says happened.
  const char* causa = "A SEFAZ não";
  // The polls of the receipt cannot reach the authority (a network drop
  // after the batch was taken).
  std::optional<talvora::testing::SemConexao> pollSemConexao{};
};

std::string aguardandoTexto() {
  return "\nA NF-e nº 42 fica aguardando a resposta: \"Transmitir (NFe)\" de novo consulta a SEFAZ antes de "
         "enviá-la.";
}

TEST_F(DesfechoNFe, OnlyTheDocumentsOwnResultSettlesTheSend) {
  const std::string outraChave = "35260311222333000181550010000000991000000990";
  const CasoEnvio casos[] = {
      {"protocolo de outro ambiente", deOutroAmbiente},
      {"SOAP Fault", comoSoapFault},
      {"dois resultados, a recusa primeiro",
       [](const std::string& c) {
         return doisResultados(c, "protNFe", "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e",
                               "<cStat>539</cStat><xMotivo>Rejeicao: Duplicidade de NF-e", true);
       }},
      {"dois resultados, a autorização primeiro",
       [](const std::string& c) {
         return doisResultados(c, "protNFe", "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e",
                               "<cStat>539</cStat><xMotivo>Rejeicao: Duplicidade de NF-e", false);
       }},
      {"lote processado sem protocolo", nullptr, true, [](const RequisicaoRecebida&) { return retConsReciNFe(104); }},
      {"lote processado com o protocolo de outra chave", nullptr, true,
       [outraChave](const RequisicaoRecebida&) { return retConsReciNFe(104, protocolo(outraChave, "x", 100)); }},
      {"consulta do recibo com dois resultados, a recusa primeiro", nullptr, true,
       [this](const RequisicaoRecebida&) {
         return retConsReciNFe(
             104, protocolo(chaveEnviada_, digestEnviado_, 539) + protocolo(chaveEnviada_, digestEnviado_, 100));
       }},
      {"lote em processamento a cada consulta", nullptr, true,
       [](const RequisicaoRecebida&) { return retConsReciNFe(105); }, false,
       "A SEFAZ recebeu a NF-e nº 42, mas ainda não a processou (105 - Lote em processamento)."},
      {"resposta perdida", nullptr, false, nullptr, true},
      {"lote recebido e o servidor da consulta do recibo não atende", nullptr, true, nullptr, false,
       "A SEFAZ recebeu a NF-e nº 42 (103 - ", talvora::testing::SemConexao::Recusada},
      {"lote recebido e o servidor da consulta do recibo não encontrado", nullptr, true, nullptr, false,
       "A SEFAZ recebeu a NF-e nº 42 (103 - ", talvora::testing::SemConexao::NomeNaoEncontrado},
  };
  for (const CasoEnvio& caso : casos) {
    SCOPED_TRACE(caso.nome);
    executar(
        "update NOTAFISCAL set NFE_STATUS = 0, NFE_CHAVE = '', NFE_PROTOCOLO = '', NFE_RECIBO = '', "
        "NFE_RETORNO_SEFAZ = ''");
    std::filesystem::remove_all(pasta_ / "nfe");
    std::filesystem::remove_all(pasta_ / "logs");
    const size_t impressos = spooler_->trabalhos.size();
    const auto consulta = caso.consulta;
    servidor_.responderCom([&](const RequisicaoRecebida& r) {
      if (r.alvo == "/ret" && consulta) return RespostaTeste{.corpo = envelopeResposta(consulta(r))};
      if (r.alvo == "/aut" && caso.perder) {
        responder(r);
        return RespostaTeste{.modo = RespostaTeste::Derrubar};
      }
      RespostaTeste resposta = responder(r);
      if (r.alvo == "/aut" && caso.alterar) resposta.corpo = caso.alterar(resposta.corpo);
      return resposta;
    });
    if (caso.recibo)
      autoridade_.fila("/aut", [](const RequisicaoRecebida&) {
        return retEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>");
      });
    else
      autorizarProximo();
    TAjusteOrva ajuste;
    if (caso.pollSemConexao) {
      ajuste = SetAjusteOrva(nullptr);
      SetAjusteOrva([ajuste, como = *caso.pollSemConexao](TOrvaNFe& orva) {
        ajuste(orva);
        talvora::testing::semConexaoEm(orva, "/ret", como);
      });
    }
    TControllerNotaFiscalEletronica tela(nullptr, nullptr);
    ::testing::internal::CaptureStderr();
    const std::string erro = transmitir(tela);
    ::testing::internal::GetCapturedStderr();
    if (ajuste) SetAjusteOrva(ajuste);
    servidor_.responderCom([this](const RequisicaoRecebida& r) { return responder(r); });
    const std::string chave = chaveEnviada_;
    EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || coalesce(NFE_PROTOCOLO, '')"),
              std::to_string(kNFeAguardandoResposta) + ":" + chave + ":");
    EXPECT_EQ(erro.rfind(caso.causa, 0), 0u) << erro;
    EXPECT_NE(erro.find(aguardandoTexto()), std::string::npos) << erro;
    for (const char* interno : {"Nota(s) não confirmadas", "->", "<", "Erro Interno", "HTTP"})
      EXPECT_EQ(erro.find(interno), std::string::npos) << interno << " in " << erro;
    EXPECT_TRUE(std::filesystem::exists(pasta_ / "logs" / "EnvioPendente" / (chave + "-nfe.xml")))
        << "the copy sent is kept";
    EXPECT_FALSE(std::filesystem::exists(pasta_ / "nfe" / "NFe" / "202603" / (chave + "-nfe.xml")))
        << "no authorised XML is kept of an answer that was not the document's";
    EXPECT_EQ(spooler_->trabalhos.size(), impressos) << "no DANFE printed";
    // Awaiting: the form that would change it is not opened.
    EXPECT_THROW(tela.editarNFe(1), EAbort);

    // The next click asks about the key: "authorised" without the key's
    // protocol settles nothing, and the authority's own answer does.
    const int enviadas = autorizacoes_;
    autoridade_.fila("/sit", [this](const RequisicaoRecebida&) {
      const std::string r = retConsSitNFe(100, chaveEnviada_, digestEnviado_);
      return r.substr(0, r.find("<protNFe")) + r.substr(r.find("</protNFe>") + 10);
    });
    ::testing::internal::CaptureStderr();
    EXPECT_NE(transmitir(tela).find(aguardandoTexto()), std::string::npos);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(coluna("NFE_STATUS || ':' || coalesce(NFE_PROTOCOLO, '')"), std::to_string(kNFeAguardandoResposta) + ":");
    consultaAutorizada();
    EXPECT_EQ(transmitir(tela), "");
    EXPECT_EQ(autorizacoes_, enviadas) << "asked for, not sent again";
    EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO"), "100:" + chave + ":" + kProtocolo);
  }
}

// A setting the shop must correct stops "Transmitir (NFe)" before anything
// leaves: an http:// address in the services file, or the shop's
// certificate refused by the authority's TLS alert. The user reads what to
// correct; the record stays as it was, no copy is kept, and once corrected
// the NF-e goes.
TEST_F(DesfechoNFe, ASettingTheShopMustCorrectLeavesTheRecordAsItWas) {
  const std::string aut = servidor_.url("/aut");
  struct Caso {
    const char* nome;
    std::string endereco;
    const char* lido;
  };
  const Caso casos[] = {
      {"an http address", "http://127.0.0.1:8080/aut",
       "Endereço \"http://127.0.0.1:8080/aut\" do serviço \"NfeAutorizacao\" recusado: um web service só é chamado "
       "por https://. Corrija o arquivo "},
      {"the shop's certificate refused",
       "https://127.0.0.1:" +
           std::to_string(talvora::testing::servidorHttps({.recusarCertificadoCliente = true}).porta()) + "/aut",
       "O servidor da SEFAZ 127.0.0.1 recusou o certificado digital da empresa (certificado de uma autoridade que "
       "ela não reconhece): nada foi enviado."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const TAjusteOrva ajuste = SetAjusteOrva(nullptr);
    SetAjusteOrva([&](TOrvaNFe& orva) {
      ajuste(orva);
      auto& ws = orva.Configuracoes().WebServices();
      ws.setParams(replaceAll(ws.Params(), aut, caso.endereco));
    });
    TControllerNotaFiscalEletronica tela(nullptr, nullptr);
    ::testing::internal::CaptureStderr();
    const std::string erro = transmitir(tela);
    ::testing::internal::GetCapturedStderr();
    SetAjusteOrva(ajuste);
    EXPECT_EQ(erro.rfind(caso.lido, 0), 0u) << erro;
    EXPECT_NE(erro.find("\nCorrija isso e clique em \"Transmitir (NFe)\" de novo para transmiti-la."),
              std::string::npos)
        << erro;
    EXPECT_EQ(erro.find("aguardando"), std::string::npos) << erro;
    EXPECT_EQ(coluna("coalesce(NFE_STATUS, 0) || ':' || coalesce(NFE_CHAVE, '')"), "0:");
    const std::filesystem::path pendentes = pasta_ / "logs" / "EnvioPendente";
    EXPECT_TRUE(!std::filesystem::exists(pendentes) || std::filesystem::is_empty(pendentes)) << "no copy kept";
    EXPECT_EQ(autorizacoes_, 0);
  }
  autorizarProximo();
  TControllerNotaFiscalEletronica tela(nullptr, nullptr);
  EXPECT_EQ(transmitir(tela), "");
  EXPECT_EQ(coluna("NFE_STATUS"), "100");
}

// A denial is the document's own result: stored with its protocol, told as
// a denial, and the NF-e is never sent again.
TEST_F(DesfechoNFe, ADenialIsStoredAndToldAsOne) {
  autorizarProximo(110);
  TControllerNotaFiscalEletronica tela(nullptr, nullptr);
  const std::string erro = transmitir(tela);
  EXPECT_EQ(erro.rfind("A SEFAZ denegou o uso da NF-e nº 42: 110 - ", 0), 0u) << erro;
  EXPECT_EQ(coluna("NFE_STATUS || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO"),
            "110:" + chaveEnviada_ + ":" + kProtocolo);
  EXPECT_EQ(transmitir(tela), "A NF-e nº 42 teve o uso denegado (110): não pode ser transmitida de novo.");
  EXPECT_EQ(autorizacoes_, 1);
}

struct CasoCancelamento {
  const char* nome;
  std::function<std::string(const std::string&)> alterar;  // the event's answer, changed
};

// The consultation's answer of a key the authority of environment `tpAmb` never received.
std::string naoConsta(const std::string& chave, const std::string& tpAmb) {
  return "<retConsSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>" + tpAmb +
         "</tpAmb><verAplic>SP_NFE_PL_009_V4</verAplic><cStat>217</cStat><xMotivo>Rejeicao: NF-e nao consta na base "
         "de dados da SEFAZ</xMotivo><cUF>35</cUF><dhRecbto>" +
         kDhRecbto + "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>";
}

TEST_F(DesfechoNFe, TheCancellationTakesOnlyItsOwnResultAndGoesFromTheStoredRecord) {
  autorizarProximo();
  {
    TControllerOrva envio;
    ASSERT_TRUE(enviarRegistro(envio));
  }
  const std::string chave = chaveEnviada_, digest = digestEnviado_;
  const std::string porta = servidor_.url("").substr(std::string("https://127.0.0.1:").size());
  // Production answers at 127.0.0.1, homologation at localhost, once the
  // settings name them apart; the authority of production never got the key.
  std::vector<std::string> pedidos;
  std::function<std::string(const std::string&)> alterar;
  servidor_.responderCom([&](const RequisicaoRecebida& r) {
    const std::string tpAmb = entre(documentoDoPedido(r.corpo), "<tpAmb>", "</tpAmb>");
    pedidos.push_back(r.alvo + "@" + r.cabecalho("Host") + ":" + tpAmb);
    if (r.alvo == "/sit") {
      autoridade_.conferir(r);
      return RespostaTeste{
          .corpo = envelopeResposta(tpAmb == "1" ? naoConsta(chave, "1") : retConsSitNFe(100, chave, digest))};
    }
    if (r.alvo == "/eve") {
      autoridade_.conferir(r);
      const std::string resposta = envelopeResposta(retEnvEventoCancelamento(chave));
      return RespostaTeste{.corpo = alterar ? alterar(resposta) : resposta};
    }
    return responder(r);
  });
  const std::string estado = "NFE_STATUS || ':' || SERIE || ':' || NFE_CHAVE || ':' || NFE_PROTOCOLO";
  const std::string autorizada = "100:1:" + chave + ":" + kProtocolo;
  const std::string cancelada = "135:1:" + chave + ":" + kProtocolo;
  TControllerNotaFiscalEletronica tela(nullptr, nullptr);

  const std::string registrado = "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e";
  const std::string recusado = "<cStat>501</cStat><xMotivo>Rejeicao: Prazo de cancelamento superior ao previsto";
  const CasoCancelamento casos[] = {
      {"resultado de outro ambiente", deOutroAmbiente},
      {"SOAP Fault", comoSoapFault},
      {"dois resultados, a recusa primeiro",
       [&](const std::string& c) { return doisResultados(c, "retEvento", registrado, recusado, true); }},
      {"dois resultados, o registro primeiro",
       [&](const std::string& c) { return doisResultados(c, "retEvento", registrado, recusado, false); }},
  };
  for (const CasoCancelamento& caso : casos) {
    SCOPED_TRACE(caso.nome);
    alterar = caso.alterar;
    const size_t avisos = avisos_.size();
    std::string erro;
    try {
      tela.cancelarNFe(nullptr, 1);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    EXPECT_EQ(coluna(estado), autorizada);
    EXPECT_TRUE(arquivos("-procEventoNFe.xml").empty()) << "nothing of the answer is stored";
    ASSERT_EQ(avisos_.size(), avisos + 1) << erro;
    EXPECT_NE(avisos_.back().find("continua autorizada aqui"), std::string::npos) << avisos_.back();
    EXPECT_NE(avisos_.back().find("\"Cancelar(NFe)\""), std::string::npos) << avisos_.back();
    EXPECT_EQ(avisos_.back().find('<'), std::string::npos) << avisos_.back();
    // The next click settles it on the event's own answer.
    alterar = nullptr;
    tela.cancelarNFe(nullptr, 1);
    EXPECT_EQ(coluna(estado), cancelada);
    for (const auto& arquivo : arquivos("-procEventoNFe.xml")) std::filesystem::remove(arquivo);
    executar("update NOTAFISCAL set NFE_STATUS = 100, NFE_RETORNO_SEFAZ = 'Autorizado o uso da NF-e'");
  }

  // The event needs the stored key and protocol only: a customer whose CEP
  // is no number, or who is gone, a series and an environment changed in the
  // settings, a stored XML lost, neither block it nor alter the record; it
  // goes in the document's environment, found by a consultation without the XML.
  const TAjusteOrva comum = SetAjusteOrva(nullptr);
  SetAjusteOrva([&](TOrvaNFe& orva) {
    comum(orva);
    std::string params;
    for (const auto& [secao, host] :
         {std::pair{"[NFe_SP_H]", "localhost:" + porta}, std::pair{"[NFe_SP_P]", "127.0.0.1:" + porta}})
      params += std::string(secao) + "\nNfeConsultaProtocolo_4.00=https://" + host +
                "/sit\nRecepcaoEvento_1.00=https://" + host + "/eve\n";
    orva.Configuracoes().WebServices().setParams(params);
  });
  const struct {
    const char* nome;
    const char* preparo;
    bool semXml;
  } registros[] = {
      {"CEP do cliente que não é número", "update CLIENTE set CEP = '0131A100' where CLI_ID = 5", false},
      {"cliente excluído", "delete from CLIENTE where CLI_ID = 5", false},
      {"série e ambiente mudados nas configurações", "update CONFIGNFE set NFE_SERIE = 7, NFE_AMBIENTE = 0", false},
      {"XML armazenado perdido", "", true},
  };
  for (const auto& caso : registros) {
    SCOPED_TRACE(caso.nome);
    if (*caso.preparo) executar(caso.preparo);
    if (caso.semXml) std::filesystem::remove_all(pasta_ / "nfe");
    pedidos.clear();
    const size_t avisos = avisos_.size();
    tela.cancelarNFe(nullptr, 1);
    EXPECT_EQ(avisos_.size(), avisos) << avisos_.back();
    EXPECT_EQ(coluna(estado), cancelada);
    ASSERT_FALSE(pedidos.empty());
    EXPECT_EQ(pedidos.back(), "/eve@localhost:" + porta + ":2");
    if (caso.semXml) {
      EXPECT_EQ(pedidos, (std::vector<std::string>{"/sit@127.0.0.1:" + porta + ":1", "/sit@localhost:" + porta + ":2",
                                                   "/eve@localhost:" + porta + ":2"}));
    }
    for (const auto& arquivo : arquivos("-procEventoNFe.xml")) std::filesystem::remove(arquivo);
    executar("update NOTAFISCAL set NFE_STATUS = 100, NFE_RETORNO_SEFAZ = 'Autorizado o uso da NF-e'");
  }
  SetAjusteOrva(comum);
  EXPECT_EQ(autoridade_.problemas(), std::vector<std::string>{});
}

}  // namespace
}  // namespace talvora::fiscal::teste
