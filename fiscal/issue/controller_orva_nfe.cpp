// The NF-e side of the fiscal integration: NF-e records of the NF-e screens
// built into the component, sent, cancelled, printed again from their stored
// XML, queried, voided and mailed.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "fiscal/common/chave_acesso.h"
#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/conversao.h"
#include "fiscal/issue/controller_nota_fiscal_eletronica.h"
#include "fiscal/issue/controller_orva.h"
#include "fiscal/issue/dados_documento.h"
#include "fiscal/issue/model_config_nfe.h"
#include "fiscal/issue/model_nota_fiscal.h"
#include "fiscal/services/orva_mail_smtp.h"
#include "fiscal/services/web_services.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/datetime.h"
#include "platform/ini.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "registry/aviso.h"
#include "registry/model_empresa.h"
#include "registry/model_pessoas.h"
#include "sales/desfecho_envio.h"
#include "sales/estado_nfce.h"

namespace talvora::fiscal {

namespace {

constexpr const char* kInfCplSimples =
    "I-DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL.\r"
    "II-NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS, DE ISS E DE IPI.\r"
    "Observações:";


// Money and quantities into the tree: four decimals, ties to even.
Currency valorNFe(double v) { return Currency(RoundTo(v, -4)); }

// A CEP must be a plain number; anything else stops the build.
int cepNumerico(const std::string& cep, const char* dono) {
  long long n = 0;
  if (!tryStrToInt(trim(cep), n)) throw std::runtime_error(std::string("CEP do ") + dono + " inválido: " + cep);
  return static_cast<int>(n);
}

// What an item takes from its product: the CEST and the GTIN ("SEM GTIN"
// without one, or for a product no longer in the registry).
struct DadosProdutoNFe {
  std::string cest, gtin = "SEM GTIN";
};
DadosProdutoNFe dadosDoProduto(int produto) {
  const persistence::TResultORM r =
      persistence::consultarSQL("select PROD_CEST, PROD_BARRAS, PROD_TIPO_BARRAS from PRODUTO where PROD_ID = :ID",
                                {{"ID", persistence::TParamValue::inteiro(produto)}});
  DadosProdutoNFe d;
  if (!r.qryReturn || r.qryReturn->isEmpty()) return d;
  d.cest = r.qryReturn->field(0).asString();
  d.gtin = gtinDoItem(r.qryReturn->field(1).asString(), r.qryReturn->field(2).asInteger());
  return d;
}


// The mail account of the NF-e e-mails: a settings file of the shop, never
// the program's own text.
struct ContaEmail {
  std::string servidor, porta, endereco, senha, arquivoCA;
};
std::filesystem::path arquivoContaEmail() { return talvoraPath("email.ini"); }
bool lerContaEmail(ContaEmail& conta) {
  std::error_code ec;
  if (!std::filesystem::exists(arquivoContaEmail(), ec)) return false;
  const IniFile ini(arquivoContaEmail());
  conta.servidor = trim(ini.readString("SMTP", "Servidor"));
  conta.porta = trim(ini.readString("SMTP", "Porta", "587"));
  conta.endereco = trim(ini.readString("SMTP", "Email"));
  conta.senha = ini.readString("SMTP", "Senha");
  conta.arquivoCA = trim(ini.readString("SMTP", "ArquivoCA"));
  return !conta.servidor.empty() && !conta.endereco.empty();
}

// The stored NF-e of a file into the component's list; a file that holds no
// whole NF-e raises, naming the file and what is wrong with it.
void carregarArquivoNFe(TOrvaNFe& AOrva, const std::string& AArquivo) {
  if (!AOrva.NotasFiscais().LoadFromFile(AArquivo, false))
    throw EOrvaNFeException("Arquivo " + AArquivo + " recusado: não contém NF-e.");
}

// The consultation's status of a key the authority never received.
constexpr int kNaoConstaNaBase = 217;

// The statuses a send leaves on the record when no answer about the document
// came: none (the connection failed or timed out) or the batch's own, received
// or still in processing.
bool envioSemResposta(int AStatus) { return AStatus == 0 || notaAguardandoResposta(AStatus); }

// The record's state at the authority as it was read, to go back to when a
// send stored "awaiting" and then nothing left.
struct EstadoNaAutoridade {
  std::string chave, protocolo, recibo, motivo;
  int status;
  TDateTime data;

  explicit EstadoNaAutoridade(const TModelNotaFiscalEletonica& n)
      : chave(n.NFE_CHAVE),
        protocolo(n.NFE_PROTOCOLO),
        recibo(n.NFE_RECIBO),
        motivo(n.NFE_RETORNO_SEFAZ),
        status(n.NFE_STATUS),
        data(n.DTSAIDA.valor) {}
  void restaurar(TModelNotaFiscalEletonica& n) const {
    persistence::emTransacao([&] { n._atualizaRetornoSefaz(chave, protocolo, recibo, status, motivo, data); });
  }
};

// The stored XML of the key; "" after telling the user which file is missing
// and what was not done (`semEle`).
std::string xmlArmazenado(const TControllerOrva& AOrva, const std::string& AChave, const std::string& semEle) {
  const std::string arquivo = AOrva.arquivoNFe(AChave);
  if (arquivo.empty()) {
    app::avisar("A chave \"" + AChave + "\" não é uma chave de acesso de NF-e (44 dígitos): não há XML armazenado; " +
                semEle + ".");
    return {};
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(arquivo, ec)) {
    app::avisar("O XML da NF-e " + onlyDigits(AChave) + " não foi encontrado: " + arquivo + "; " + semEle + ".");
    return {};
  }
  return arquivo;
}

// The status display the program installed, if any.
IStatusNF* statusInstalado() {
  IStatusNF* s = SetStatusNF(nullptr);
  SetStatusNF(s);
  return s;
}

// How a send of the NF-e failed, by what the services raised.
enum class TFalhaDoEnvio {
  Nenhuma,
  // Nothing left: no connection could be made.
  NaoEnviado,
  // No answer, or none that was this document's, in the shop's words.
  TextoDaLoja,
  // Anything else the component raised after the request may have left.
  Outra,
};

// Statuses of a protocol that settle nothing: a duplicate (204) says the
// authority holds a document of the key, to be asked about.
constexpr int kDuplicidade = 204;

// How the send of the NF-e of key `chave` ended, read once from what the
// services hold after it: only the document's own protocol settles it, taken
// from the consultation of the key when one answered, else from the polled
// receipt, else from the synchronous answer (a SOAP Fault never gets here:
// the services raise EOrvaDFeSemResposta before reading it). A protocol in
// another environment than the document's, or a receipt naming the key twice,
// is no answer; so is any failure once the document left (`saiu`: a copy
// is kept, or an answer came), whatever the last call's failure was (a poll
// that could not connect after the batch was taken), unless the document's
// own refusal came with it. A failure before it left is "not sent" for
// `causa`. `protocolo` receives the authorising protocol.
sales::TDesfechoEnvio desfechoDoEnvioNFe(TWebServices& ws, TNotasFiscais& notas, const std::string& chave,
                                         TFalhaDoEnvio falha, sales::TCausaNaoEnvio causa, bool saiu,
                                         std::string& protocolo) {
  sales::TDesfechoEnvio d;
  d.fim = sales::TFimDoEnvio::SemResposta;
  d.codigo = ws.Enviar().cStat();
  d.motivo = ws.Enviar().xMotivo();
  if (falha != TFalhaDoEnvio::Nenhuma && !saiu && ws.Enviar().RetornoWS().empty() && ws.Retorno().RetornoWS().empty()) {
    d.fim = sales::TFimDoEnvio::NaoEnviada;
    d.causa = causa;
    return d;
  }
  const TProtocoloNFe* proprio = nullptr;
  int noRecibo = 0;
  for (const TProtNFeCollectionItem& p : ws.Retorno().NFeRetorno().ProtNFe)
    if (onlyDigits(p.chNFe) == chave && ++noRecibo == 1) proprio = &p;
  const TProcNFe& sincrono = ws.Enviar().NFeRetornoSincrono().protNFe;
  if (!proprio && sincrono.cStat > 0 && onlyDigits(sincrono.chNFe) == chave) proprio = &sincrono;
  const TProcNFe& consultado = ws.Consulta().protNFe();
  if (consultado.cStat > 0 && onlyDigits(ws.Consulta().NFeChave()) == chave) proprio = &consultado;
  if (!proprio) return d;
  const TfscTipoAmbiente ambiente = notas.Count() > 0 ? notas.Items(0).NFe().Ide.tpAmb : proprio->tpAmb;
  if (noRecibo > 1 || proprio->tpAmb != ambiente || falha == TFalhaDoEnvio::TextoDaLoja) return d;
  const int cStat = proprio->cStat;
  if (notaAutorizada(cStat)) {
    // Authorised and attached to the document as it went; a protocol the
    // component could not attach (its digest another) settles nothing.
    if (falha != TFalhaDoEnvio::Nenhuma || notas.Count() == 0 || !notas.Items(0).Confirmada()) return d;
    d.fim = sales::TFimDoEnvio::Autorizada;
  } else if (cStat == kDuplicidade || (textoNFeRecusada(0, cStat, "").empty() && !notaDenegada(cStat))) {
    return d;
  } else {
    d.fim = sales::TFimDoEnvio::Recusada;
  }
  d.codigo = cStat;
  d.motivo = proprio->xMotivo;
  protocolo = proprio->nProt;
  return d;
}

// The user's words for how the send of NF-e `numero` ended (`falha`: what the
// component raised, of kind `tipo`; `cStatDoRecibo`: the last poll's status);
// "" for an authorisation. The component's own words went to the log.
std::string textoDoDesfechoNFe(int numero, const sales::TDesfechoEnvio& d, const std::string& falha,
                               TFalhaDoEnvio tipo, int cStatDoRecibo) {
  const std::string nota = "NF-e nº " + std::to_string(numero);
  switch (d.fim) {
    case sales::TFimDoEnvio::Autorizada:
      return {};
    case sales::TFimDoEnvio::Recusada:
      if (notaDenegada(d.codigo))
        return "A SEFAZ denegou o uso da " + nota + ": " + std::to_string(d.codigo) + " - " + trim(d.motivo) +
               ". O número fica com ela, e ela não pode ser transmitida de novo.";
      return textoNFeRecusada(numero, d.codigo, d.motivo);
    case sales::TFimDoEnvio::NaoEnviada: {
      const std::string causa = falha.empty() ? "A " + nota + " não foi transmitida." : trim(falha);
      // The transport's and the settings' words say that nothing left.
      if (d.causa == sales::TCausaNaoEnvio::Configuracao)
        return causa + "\nCorrija isso e clique em \"Transmitir (NFe)\" de novo para transmiti-la.";
      if (d.causa == sales::TCausaNaoEnvio::Conexao)
        return causa + "\nClique em \"Transmitir (NFe)\" de novo para transmiti-la.";
      return causa + "\nNada foi enviado à SEFAZ: clique em \"Transmitir (NFe)\" de novo para transmiti-la.";
    }
    case sales::TFimDoEnvio::SemResposta: {
      std::string causa;
      if (cStatDoRecibo == 105)
        causa = "A SEFAZ recebeu a " + nota + ", mas ainda não a processou (105 - Lote em processamento).";
      else if (tipo == TFalhaDoEnvio::TextoDaLoja)
        causa = trim(falha);
      else if (d.codigo == 103)
        causa = "A SEFAZ recebeu a " + nota + " (103 - " + trim(d.motivo) + ") e ainda não disse se a autorizou.";
      else if (tipo == TFalhaDoEnvio::NaoEnviado)
        causa = "A SEFAZ não respondeu sobre a " + nota + ".";
      else
        causa = "A SEFAZ não deu a resposta da " + nota + ": o que voltou não é a resposta dela, e nada foi aceito.";
      return causa + "\nA " + nota +
             " fica aguardando a resposta: \"Transmitir (NFe)\" de novo consulta a SEFAZ antes de enviá-la.";
    }
  }
  return {};
}

}  // namespace

std::string TControllerOrva::arquivoNFe(const std::string& AChave) const {
  const TModelConfig_NFe config(1);
  const TPartesChave chave = LerChaveAcesso(AChave);
  if (!chave.completa) return {};
  return (std::filesystem::path(config.PATHARQNFE) / "NFe" / ("20" + chave.anoMes) / (chave.digitos + "-nfe.xml"))
      .string();
}

void TControllerOrva::createNFe(TComponent* AOwner, TModelNotaFiscalEletonica& ANota) {
  OrvaNFe1 = getOrva(AOwner, TModeloNF::NFE);
  ligarStatus(*OrvaNFe1);
  const TModelConfig_NFe config(1);
  const app::TModelEmpresa empresa;
  const app::TModelCliente cliente(ANota.CLIENTE_ID);
  // The document writes each item in cents and totals that are their sum,
  // whatever the record in hand was given.
  ANota.calcularTotais();

  TNFe& nfe = OrvaNFe1->NotasFiscais().Add().NFe();
  const TDateTime agora = Now();

  TIde& ide = nfe.Ide;
  ide.idDest = startsWith(ANota.CFOP, "6") ? doInterestadual : doInterna;
  ide.nNF = ANota.NUM_NFE;
  ide.cNF = ANota.codigoNumerico();
  ide.natOp = ANota.XCFOP;
  ide.indPag = static_cast<TfscIndicadorPagamento>(ANota.IND_FORMAPAGTO);
  ide.modelo = config.NFE_MODELO;
  ide.serie = config.NFE_SERIE;
  // The record stores the series its document carries (saved with the answer).
  ANota.SERIE = ide.serie;
  // The record keeps the day only: the document goes out on that day at the
  // time of the build, and leaves now.
  ide.dEmi = (ANota.DTEMISSAO.valor == 0 ? DateOf(agora) : DateOf(ANota.DTEMISSAO.valor)) + TimeOf(agora);
  ide.dSaiEnt = agora;
  ide.hSaiEnt = agora;
  ide.tpNF = tnSaida;
  ide.tpEmis = teNormal;
  ide.tpAmb = config.NFE_AMBIENTE == 0 ? taProducao : taHomologacao;
  ide.verProc = "1.0.0.0";
  ide.cUF = SiglaUFToCodigoUF(empresa.UF);
  ide.cMunFG = empresa.CODMUNICIPIO;
  ide.finNFe = fnNormal;
  if (OrvaNFe1->DANFE()) ide.tpImp = OrvaNFe1->DANFE()->TipoDANFE;
  ide.indFinal = ANota.CONSUMIDOR_FINAL == 1 ? cfConsumidorFinal : cfNao;

  TEmit& emit = nfe.Emit;
  preencherEmitente(emit, empresa, "BRASIL");
  emit.IM.clear();
  emit.CNAE.clear();
  // The NF-e of the shop always goes out under the Simples Nacional, with the
  // Simples lines of the additional information below.
  emit.CRT = crtSimplesNacional;

  TDest& dest = nfe.Dest;
  dest.CNPJCPF = cliente.CNPJ.empty() ? cliente.CPF : cliente.CNPJ;
  dest.indIEDest = static_cast<TfscindIEDest>(cliente.INDICADOR_IE);
  dest.IE = cliente.IE_RG;
  dest.ISUF.clear();
  dest.xNome = cliente.NOME;
  dest.EnderDest.fone = cliente.FONE;
  dest.EnderDest.CEP = cepNumerico(cliente.CEP, "destinatário");
  dest.EnderDest.xLgr = cliente.LOGRADOURO;
  dest.EnderDest.nro = cliente.NUMERO;
  dest.EnderDest.xCpl = cliente.COMPLEMENTO;
  dest.EnderDest.xBairro = cliente.BAIRRO;
  dest.EnderDest.cMun = cliente.COD_MUN;
  dest.EnderDest.xMun = cliente.MUNICIPIO;
  dest.EnderDest.UF = cliente.UF;
  dest.EnderDest.cPais = 1058;
  dest.EnderDest.xPais = "BRASIL";

  int n = 0;
  for (const auto& item : ANota.listaITENS) {
    TDetCollectionItem& det = nfe.Det.Add();
    TProd& p = det.Prod;
    p.nItem = ++n;
    p.cProd = std::to_string(item->ITE_PROD_FK);
    const DadosProdutoNFe produto = dadosDoProduto(item->ITE_PROD_FK);
    p.cEAN = p.cEANTrib = produto.gtin;
    p.xProd = item->ITE_PROD_NOME;
    p.NCM = item->ITE_NOTA_NCM;
    p.EXTIPI.clear();
    p.CFOP = item->ITE_NOTA_CFOP;
    p.uCom = p.uTrib = item->ITE_NOTA_UND;
    p.qCom = p.qTrib = valorNFe(item->ITE_NOTA_QTD);
    p.vUnCom = p.vUnTrib = item->ITE_NOTA_PRECO;
    p.vProd = valorNFe(item->ITE_NOTA_TOTAL);
    p.vOutro = p.vFrete = p.vSeg = p.vDesc = Currency();
    p.CEST = produto.cest;
    det.infAdProd.clear();
    det.Imposto.vTotTrib = Currency();

    TICMS& icms = det.Imposto.ICMS;
    icms.CST = cstICMSSN;
    icms.CSOSN = csosn102;  // whatever ITE_NOTA_CSOSN holds
    icms.orig = oeNacional;
    icms.modBC = dbiValorOperacao;
    icms.vBC = valorNFe(item->ITE_NOTA_BC);
    icms.pICMS = valorNFe(item->ITE_NOTA_ALIQ_ICMS);
    icms.vICMS = valorNFe(item->ITE_NOTA_ICMS);
    icms.modBCST = dbisMargemValorAgregado;
    icms.pMVAST = valorNFe(item->ITE_NOTA_MVAST);
    icms.pRedBCST = icms.pRedBC = Currency();
    icms.vBCST = valorNFe(item->ITE_NOTA_BCST);
    icms.pICMSST = valorNFe(item->ITE_NOTA_ALIQ_ST);
    icms.vICMSST = valorNFe(item->ITE_NOTA_ST);
    det.Imposto.ICMSUFDest = TICMSUFDest{};
  }

  TICMSTot& tot = nfe.Total.ICMSTot;
  tot.vBC = valorNFe(ANota.TOTAIS_BC);
  tot.vICMS = valorNFe(ANota.TOTAIS_ICMS);
  tot.vBCST = valorNFe(ANota.TOTAIS_BCST);
  tot.vST = valorNFe(ANota.TOTAIS_ST);
  tot.vProd = valorNFe(ANota.TOTAIS_PRODUTOS);
  tot.vFrete = tot.vSeg = Currency();
  tot.vDesc = valorNFe(ANota.TOTAIS_DESCONTO);
  tot.vII = tot.vIPI = tot.vPIS = tot.vCOFINS = Currency();
  tot.vOutro = valorNFe(ANota.TOTAIS_OUTRO);
  tot.vNF = valorNFe(ANota.TOTAIS_NOTA);
  tot.vTotTrib = valorNFe(ANota.TOTAIS_VTOTALTRIB);
  tot.vFCPUFDest = tot.vICMSUFDest = tot.vICMSUFRemet = Currency();

  nfe.Transp.modFrete = mfContaEmitente;
  nfe.Transp.Transporta = TTransporta{};
  nfe.Transp.veicTransp = TveicTransp{};

  // The note's one payment: its form ("A vista", "A prazo", "Outras") gives
  // the indicator where the layout has one; the means is not recorded, so it
  // goes as 99 with the form as its description.
  static const char* const kFormas[] = {"A vista", "A prazo", "Outras"};
  const bool formaConhecida = ANota.IND_FORMAPAGTO >= 0 && ANota.IND_FORMAPAGTO <= 2;
  app::TModelFormaPagamento forma;
  forma.PGTO_NOME = formaConhecida ? kFormas[ANota.IND_FORMAPAGTO] : "Outras";
  forma.PGTO_ESPECIE_NFCE = fpOutro;
  TpagCollectionItem& pag = nfe.pag.Add();
  preencherPagamento(pag, forma, valorNFe(ANota.TOTAIS_NOTA), "");
  if (ANota.IND_FORMAPAGTO == 0) pag.indPag = ipVista;
  if (ANota.IND_FORMAPAGTO == 1) pag.indPag = ipPrazo;

  nfe.InfAdic.infCpl = kInfCplSimples + ANota.OBSERVACOES;
  nfe.InfAdic.infAdFisco.clear();
  nfe.exporta.UFembarq.clear();
  nfe.exporta.xLocEmbarq.clear();
  nfe.compra = TCompra{};

  OrvaNFe1->NotasFiscais().GerarNFe();
}

bool TControllerOrva::enviarNFe(TModelNotaFiscalEletonica& ANota) {
  if (const std::string recusa = recusaPeloEstado(ANota.NUM_NFE, ANota.NFE_STATUS, TOperacaoNFe::Transmitir);
      !recusa.empty()) {
    app::avisar(recusa);
    return false;
  }
  if (!OrvaNFe1 || OrvaNFe1->NotasFiscais().Count() == 0)
    throw EOrvaNFeException("ERRO: Nenhuma NF-e adicionada ao Lote");
  TNotasFiscais& notas = OrvaNFe1->NotasFiscais();
  const std::string chave = notas.Items(0).NumID();
  TWebServices& ws = servicos(*OrvaNFe1);
  TCopiasDeEnvio copias = ws.Enviar().CopiasDeEnvio();
  // A key whose earlier send went unanswered: the services ask about it
  // first, and the document they keep of it is what the authority holds or
  // gets again, whatever the record says now.
  const bool enviadaAntes = copias.Existe(chave);
  // Signed and checked against the schema before anything is stored: a
  // document that could not go never leaves the record awaiting.
  notas.Assinar();
  notas.Validar();
  // Number, key and "awaiting the answer" are stored, committed, before the
  // document leaves: the authority may come to hold it, and until an answer is
  // stored the record is neither changed nor cancelled. A record that cannot
  // take it sends nothing.
  const EstadoNaAutoridade antes(ANota);
  persistence::emTransacao([&] {
    ANota._atualizaRetornoSefaz(
        chave, ANota.NFE_PROTOCOLO, ANota.NFE_RECIBO, kNFeAguardandoResposta,
        "Enviada à SEFAZ em " + FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) + ": aguardando a resposta.", Now());
  });
  // What went out, to be kept while no answer settles the key: the copy
  // kept from the earlier send, or the document signed now.
  const std::string copiaEnviada = enviadaAntes ? copias.Ler(chave) : notas.Items(0).XMLAssinado();
  const std::string arquivoAutorizada = arquivoNFe(chave);
  std::error_code ec;
  const bool arquivoExistia = !arquivoAutorizada.empty() && std::filesystem::exists(arquivoAutorizada, ec);
  // The services keep each document sent until an answer settles its key and
  // ask the authority about an unsettled key before it goes again, so a lost
  // answer never costs a second authorisation. A batch of one document asks
  // for the synchronous answer: the authorities refuse a batch of one sent
  // for a receipt (452).
  std::string falha;
  TFalhaDoEnvio tipoFalha = TFalhaDoEnvio::Nenhuma;
  sales::TCausaNaoEnvio causaNaoEnviado = sales::TCausaNaoEnvio::Nenhuma;
  try {
    OrvaNFe1->Enviar(1, false, true, false);
  } catch (const EOrvaNFeLoteRecusado&) {
    // Nothing was processed: the record keeps what it held.
    antes.restaurar(ANota);
    throw;
  } catch (const EOrvaDFeChamadaSemResposta& e) {
    falha = e.what();
    tipoFalha = dynamic_cast<const EOrvaDFeNaoEnviado*>(&e) ? TFalhaDoEnvio::NaoEnviado : TFalhaDoEnvio::TextoDaLoja;
    causaNaoEnviado = causaDoNaoEnvio(e);
  } catch (const std::exception& e) {
    falha = e.what();
    tipoFalha = TFalhaDoEnvio::Outra;
    causaNaoEnviado = causaDoNaoEnvio(e);
  }
  std::string protocoloProprio;
  const sales::TDesfechoEnvio desfecho = desfechoDoEnvioNFe(ws, notas, chave, tipoFalha, causaNaoEnviado,
                                                            enviadaAntes || copias.Existe(chave), protocoloProprio);
  if (!falha.empty()) {
    bool tratado = false;
    OrvaNFe1->FazerLog("Transmissão da NF-e nº " + std::to_string(ANota.NUM_NFE) + ": " + falha, tratado);
  }

  switch (desfecho.fim) {
    case sales::TFimDoEnvio::NaoEnviada:
      // Nothing left: no copy is kept of a key that never went, and the
      // record returns to what it held.
      if (!enviadaAntes) {
        copias.Descartar(chave);
        antes.restaurar(ANota);
      }
      break;
    case sales::TFimDoEnvio::SemResposta: {
      // The authority may hold the document as it went: the record waits
      // under the key sent, the copy stays for the next send to ask about,
      // and nothing of an answer that was not this document's is kept.
      if (!copias.Existe(chave)) copias.Guardar(chave, copiaEnviada);
      if (!arquivoExistia && !arquivoAutorizada.empty()) std::filesystem::remove(arquivoAutorizada, ec);
      const std::string recibo = desfecho.codigo == 103 ? trim(ws.Enviar().Recibo()) : "";
      persistence::emTransacao([&] {
        ANota._atualizaRetornoSefaz(chave, ANota.NFE_PROTOCOLO, recibo.empty() ? ANota.NFE_RECIBO : recibo,
                                    kNFeAguardandoResposta, ANota.NFE_RETORNO_SEFAZ, Now());
      });
      break;
    }
    case sales::TFimDoEnvio::Autorizada:
    case sales::TFimDoEnvio::Recusada: {
      // The document's own result. An authorisation found by consultation is
      // of the document that went out before: the record becomes that
      // document, its items and totals, in the transaction that stores it.
      const TNFeRetRecepcao& retorno = ws.Retorno();
      const std::string recibo = trim(retorno.Recibo()).empty() ? ANota.NFE_RECIBO : trim(retorno.Recibo());
      const bool autorizada = desfecho.fim == sales::TFimDoEnvio::Autorizada;
      const std::string protocolo =
          autorizada || ANota.NFE_PROTOCOLO.empty() ? protocoloProprio : ANota.NFE_PROTOCOLO;
      const bool adotada = autorizada && enviadaAntes && notas.Count() > 0 && notas.Items(0).Confirmada();
      if (adotada) ANota.igualarAoDocumento(notas.Items(0).NFe());
      persistence::emTransacao([&] {
        ANota._atualizaRetornoSefaz(chave, protocolo, recibo, desfecho.codigo, desfecho.motivo, Now());
        if (adotada) ANota.substituirItens();
      });
      break;
    }
  }
  if (const std::string texto =
          textoDoDesfechoNFe(ANota.NUM_NFE, desfecho, falha, tipoFalha, ws.Retorno().cStat());
      !texto.empty())
    throw EOrvaNFeException(texto);
  // The DANFE is printed once the answer is stored: a printer that fails
  // never undoes an authorisation.
  if (notas.Count() > 0) {
    try {
      notas.Imprimir();
      notas.ImprimirPDF();
    } catch (const std::exception& e) {
      app::avisar(std::string("A NF-e foi autorizada, mas a impressão falhou: ") + e.what());
    }
  }
  return desfecho.fim == sales::TFimDoEnvio::Autorizada;
}

std::optional<TfscTipoAmbiente> TControllerOrva::ambienteDoCancelamento(TComponent* AOwner,
                                                                         const TModelNotaFiscalEletonica& ANota) {
  const std::string nota = "NF-e nº " + std::to_string(ANota.NUM_NFE);
  OrvaNFe1 = getOrva(AOwner, TModeloNF::NFE);
  const TfscTipoAmbiente configurado = OrvaNFe1->Configuracoes().WebServices().Ambiente();
  const TfscTipoAmbiente outro = configurado == taProducao ? taHomologacao : taProducao;
  // The stored XML says it.
  const TfscTipoAmbiente doArquivo = ambienteDaNFe(ANota.NFE_CHAVE, configurado);
  if (doArquivo == ambienteDaNFe(ANota.NFE_CHAVE, outro)) return doArquivo;
  // Without it, the environment where the authority holds the key
  // authorised under the record's protocol.
  const std::string chave = onlyDigits(ANota.NFE_CHAVE);
  for (const TfscTipoAmbiente ambiente : {configurado, outro}) {
    try {
      OrvaNFe1 = getOrva(AOwner, TModeloNF::NFE);
      OrvaNFe1->Configuracoes().WebServices().setAmbiente(ambiente);
      TWebServices& ws = servicos(*OrvaNFe1);
      std::string protocolo;
      ws.Consulta(chave, protocolo);
      const TNFeConsulta& consulta = ws.Consulta();
      if (consulta.TpAmb() == ambiente &&
          consulta.protNFe().tpAmb == ambiente && !trim(ANota.NFE_PROTOCOLO).empty() &&
          trim(consulta.protNFe().nProt) == trim(ANota.NFE_PROTOCOLO))
        return ambiente;
    } catch (const std::exception& e) {
      bool tratado = false;
      OrvaNFe1->FazerLog("Consulta do ambiente da " + nota + ": " + e.what(), tratado);
      app::avisar("O XML da " + nota + " não foi encontrado (" + arquivoNFe(chave) +
                  ") e a SEFAZ não respondeu à consulta que diria em que ambiente ela foi autorizada: o "
                  "cancelamento não foi enviado. Clique em \"Cancelar(NFe)\" de novo mais tarde.");
      return std::nullopt;
    }
  }
  app::avisar("O XML da " + nota + " não foi encontrado (" + arquivoNFe(chave) +
              ") e a SEFAZ não a mostra autorizada sob o protocolo " + trim(ANota.NFE_PROTOCOLO) +
              " em nenhum ambiente: o cancelamento não foi enviado.");
  return std::nullopt;
}

bool TControllerOrva::cancelamentoNFe(TComponent* AOwner, TModelNotaFiscalEletonica& ANota) {
  if (const std::string recusa = recusaPeloEstado(ANota.NUM_NFE, ANota.NFE_STATUS, TOperacaoNFe::Cancelar);
      !recusa.empty()) {
    app::avisar(recusa);
    return false;
  }
  // The event carries the stored document's key and protocol and goes in
  // its environment: nothing of it is built again from today's registries.
  const std::string nota = "NF-e nº " + std::to_string(ANota.NUM_NFE);
  const std::optional<TfscTipoAmbiente> ambiente = ambienteDoCancelamento(AOwner, ANota);
  if (!ambiente) return false;
  TRespostaEvento r;
  try {
    r = enviarCancelamento(AOwner, TModeloNF::NFE, ANota.NFE_CHAVE, ANota.NFE_PROTOCOLO,
                           "Cancelamento por erro de digitação.", *ambiente);
  } catch (const std::exception& e) {
    // Only an event that went out and got no answer is kept by the services;
    // an answer (a refused batch) or a failure before the send passes on.
    if (!OrvaNFe1 || OrvaNFe1->EventoNFe().Evento.Count() == 0) throw;
    const TInfEvento& evento = OrvaNFe1->EventoNFe().Evento.Items(0).InfEvento;
    if (!servicos(*OrvaNFe1).EnvEvento().CopiasDeEvento(evento).Existe(evento.chNFe)) throw;
    const std::optional<TRespostaEvento> acerto = acertarCancelamentoSemResposta(ANota, e.what());
    if (!acerto) return false;
    r = *acerto;
  }
  // A result of the other environment is no answer about this event (a SOAP
  // Fault already ended the call without answer, in the services): nothing of it is kept (the file it wrote goes),
  // the event's copy stays, and the next "Cancelar(NFe)" asks first.
  TNFeEnvEvento& envio = servicos(*OrvaNFe1).EnvEvento();
  TInfEventoCollectionItem& item = OrvaNFe1->EventoNFe().Evento.Items(0);
  if ((envio.cStat() > 0 && envio.TpAmb() != *ambiente) ||
      (item.RetInfEvento.cStat > 0 && item.RetInfEvento.tpAmb != *ambiente)) {
    bool tratado = false;
    OrvaNFe1->FazerLog("Cancelamento da " + nota + ": resposta recusada (outro ambiente): " +
                           envio.RetornoWS(),
                       tratado);
    TCopiasDeEnvio copia = envio.CopiasDeEvento(item.InfEvento);
    const std::string& pedido = envio.DadosMsg();
    const size_t de = pedido.find("<evento "), ate = pedido.find("</evento>");
    if (!copia.Existe(item.InfEvento.chNFe) && de != std::string::npos && ate != std::string::npos && ate > de)
      copia.Guardar(item.InfEvento.chNFe, pedido.substr(de, ate + 9 - de));
    std::error_code ec;
    if (!item.RetInfEvento.NomeArquivo.empty()) std::filesystem::remove(item.RetInfEvento.NomeArquivo, ec);
    app::avisar("A SEFAZ não deu a resposta do cancelamento da " + nota +
                ": o que voltou não é a resposta dele, e nada foi aceito. A NF-e continua autorizada aqui; clique em "
                "\"Cancelar(NFe)\" de novo: a SEFAZ será consultada antes de qualquer novo envio.");
    return false;
  }
  const int cStat = r.cStat;
  const std::string& xMotivo = r.xMotivo;
  if (!sales::isStatusNFCeCancelada(cStat) || cStat == 128) {
    app::avisar("Cancelamento não homologado: " + std::to_string(cStat) + " - " + xMotivo);
    return false;
  }
  ANota._atualizaRetornoSefaz(ANota.NFE_CHAVE, ANota.NFE_PROTOCOLO, ANota.NFE_RECIBO, cStat, xMotivo, Now());
  return true;
}

std::optional<TControllerOrva::TRespostaEvento> TControllerOrva::acertarCancelamentoSemResposta(
    const TModelNotaFiscalEletonica& ANota, const std::string& AErro) {
  const std::string nota = "NF-e nº " + std::to_string(ANota.NUM_NFE);
  bool tratado = false;
  OrvaNFe1->FazerLog("Cancelamento da " + nota + " sem resposta: " + AErro, tratado);
  TWebServices& ws = servicos(*OrvaNFe1);
  bool registrado = false;
  try {
    // The event kept from the send is asked about: registered, it is settled
    // from the consultation and nothing goes out again.
    registrado = ws.EventosJaRegistrados();
  } catch (const std::exception& e) {
    OrvaNFe1->FazerLog("Consulta da " + nota + " após o cancelamento sem resposta: " + e.what(), tratado);
    app::avisar("A SEFAZ não respondeu ao cancelamento da " + nota +
                " nem à consulta feita em seguida: o cancelamento pode ter sido registrado. A NF-e continua "
                "autorizada aqui; clique em \"Cancelar(NFe)\" de novo mais tarde: a SEFAZ será consultada antes de "
                "qualquer novo envio.\nDetalhe: " +
                trim(e.what()));
    return std::nullopt;
  }
  if (registrado) return respostaDoEvento(onlyDigits(ANota.NFE_CHAVE));
  const TNFeConsulta& consulta = ws.Consulta();
  // A consultation of the other environment says nothing of this event: it may have been registered, and the next try asks again.
  if (consulta.TpAmb() != OrvaNFe1->Configuracoes().WebServices().Ambiente()) {
    OrvaNFe1->FazerLog("Consulta da " + nota + " após o cancelamento sem resposta recusada: " + consulta.RetornoWS(),
                       tratado);
    app::avisar("A SEFAZ não respondeu ao cancelamento da " + nota +
                " nem à consulta feita em seguida: o cancelamento pode ter sido registrado. A NF-e continua "
                "autorizada aqui; clique em \"Cancelar(NFe)\" de novo mais tarde: a SEFAZ será consultada antes de "
                "qualquer novo envio.");
    return std::nullopt;
  }
  if (notaCancelada(consulta.cStat())) {
    std::fprintf(stderr, "A %s está cancelada na SEFAZ, mas a consulta não trouxe o registro do evento enviado: o "
                 "procEventoNFe do cancelamento não foi gravado.\n", nota.c_str());
    return TRespostaEvento{consulta.cStat(), consulta.XMotivo(), ""};
  }
  if (notaAutorizada(consulta.cStat())) {
    app::avisar("O cancelamento da " + nota +
                " não chegou à SEFAZ: a consulta mostra a NF-e autorizada, e ela continua autorizada aqui. Clique em "
                "\"Cancelar(NFe)\" de novo para cancelá-la.");
    return std::nullopt;
  }
  app::avisar("O cancelamento da " + nota + " ficou sem resposta e a consulta da SEFAZ respondeu " +
              std::to_string(consulta.cStat()) + " - " + consulta.XMotivo() + ": nada foi gravado.");
  return std::nullopt;
}

bool TControllerOrva::imprimirNFe(TComponent* AOwner, const std::string& AChave) {
  OrvaNFe1 = getOrva(AOwner, TModeloNF::NFE);
  OrvaNFe1->NotasFiscais().Clear();
  const std::string arquivo = xmlArmazenado(*this, AChave, "a DANFE não foi impressa");
  if (arquivo.empty()) return false;
  carregarArquivoNFe(*OrvaNFe1, arquivo);
  OrvaNFe1->NotasFiscais().Imprimir();
  OrvaNFe1->NotasFiscais().ImprimirPDF();
  return true;
}

TfscTipoAmbiente TControllerOrva::ambienteDaNFe(const std::string& AChave, TfscTipoAmbiente padrao) {
  TNotasFiscais& notas = OrvaNFe1->NotasFiscais();
  notas.Clear();
  const std::string arquivo = arquivoNFe(AChave);
  std::error_code ec;
  TfscTipoAmbiente ambiente = padrao;
  try {
    if (!arquivo.empty() && std::filesystem::is_regular_file(arquivo, ec) && notas.LoadFromFile(arquivo, false) &&
        notas.Count() > 0)
      ambiente = notas.Items(0).NFe().Ide.tpAmb;
  } catch (const std::exception&) {
    // An unreadable copy tells nothing: the settings' environment stands.
  }
  notas.Clear();
  return ambiente;
}

void TControllerOrva::consultarNFe(TComponent* AOwner, TModelNotaFiscalEletonica& ANota) {
  OrvaNFe1 = getOrva(AOwner, TModeloNF::NFE);
  ligarStatus(*OrvaNFe1);
  TWebServicesConf& conf = OrvaNFe1->Configuracoes().WebServices();
  conf.setAmbiente(ambienteDaNFe(ANota.NFE_CHAVE, conf.Ambiente()));
  TNFeConsulta& consulta = servicos(*OrvaNFe1).Consulta();
  consulta.SetNFeChave(ANota.NFE_CHAVE);
  std::string protocolo;
  OrvaNFe1->WebServices().Consulta(consulta.NFeChave(), protocolo);
  ANota._atualizaRetornoSefaz(consulta.NFeChave(), consulta.Protocolo(), ANota.NFE_RECIBO, consulta.cStat(),
                              consulta.XMotivo(), consulta.DhRecbto());
}

void TControllerOrva::inutilizacaoNFe(TComponent* AOwner, TModelNotaFiscalEletonica& ANota) {
  if (const std::string recusa = recusaPeloEstado(ANota.NUM_NFE, ANota.NFE_STATUS, TOperacaoNFe::Inutilizar);
      !recusa.empty()) {
    app::avisar(recusa);
    return;
  }
  const app::TModelEmpresa empresa;
  OrvaNFe1 = getOrva(AOwner, TModeloNF::NFE);
  ligarStatus(*OrvaNFe1);
  TWebServices& ws = servicos(*OrvaNFe1);
  TCopiasDeEnvio copias = ws.Enviar().CopiasDeEnvio();
  const std::string chave = onlyDigits(ANota.NFE_CHAVE);
  if (chave.size() == 44 && (envioSemResposta(ANota.NFE_STATUS) || copias.Existe(chave))) {
    // The last send of the key went unanswered: the authority may hold the
    // document authorised, and a number voided under it would orphan it. The
    // key is asked about first; the copy that went out, when the services
    // still keep it, is what an authorisation found is attached to and stored.
    OrvaNFe1->NotasFiscais().Clear();
    if (copias.Existe(chave)) OrvaNFe1->NotasFiscais().LoadFromString(copias.Ler(chave), false);
    std::string protocolo;
    ws.Consulta(chave, protocolo);
    const TNFeConsulta& consulta = ws.Consulta();
    if (consulta.cStat() != kNaoConstaNaBase) {
      const std::string recusa = recusaPeloEstado(ANota.NUM_NFE, consulta.cStat(), TOperacaoNFe::Inutilizar);
      if (recusa.empty()) {
        app::avisar("A última transmissão da NF-e nº " + std::to_string(ANota.NUM_NFE) +
                    " ficou sem resposta e a consulta da chave não a esclareceu (" + std::to_string(consulta.cStat()) +
                    " - " + consulta.XMotivo() + "): o número não foi inutilizado.");
        return;
      }
      copias.Descartar(chave);
      ANota._atualizaRetornoSefaz(chave, consulta.Protocolo(), ANota.NFE_RECIBO, consulta.cStat(), consulta.XMotivo(),
                                  consulta.DhRecbto());
      app::avisar("A última transmissão ficou sem resposta e a consulta à SEFAZ respondeu " +
                  std::to_string(consulta.cStat()) + " - " + consulta.XMotivo() + "; a resposta foi gravada. " + recusa);
      return;
    }
  }
  ws.Inutiliza(empresa.CNPJCPF, "Erro da digitação da NFe(Cliente e/ou Produtos)", YearOf(Now()) % 100, ANota.MODELO,
               ANota.serieDoDocumento(), ANota.NUM_NFE, ANota.NUM_NFE);
  // Inutiliza raises unless the authority homologated the voiding: only now
  // is the key let go, and with it any copy of it kept for another send.
  if (chave.size() == 44) copias.Descartar(chave);
  ANota._atualizaRetornoSefaz("", ws.Inutilizacao().Protocolo, "", ws.Inutilizacao().cStat(), "Inutilização da NFe",
                              Now());
}

bool TControllerOrva::enviarEmail(TComponent* AOwner, const std::string& AChave, const std::string& ADestino) {
  IStatusNF* status = statusInstalado();
  struct Esconder {
    IStatusNF* s;
    ~Esconder() {
      if (s) s->esconder();
    }
  } esconder{status};
  if (status) {
    status->mostrar("Enviando email para (" + ADestino + ")...");
    status->processarEventos();
  }

  ContaEmail conta;
  if (!lerContaEmail(conta)) {
    app::avisar("Conta de e-mail para o envio da NF-e não configurada (" + arquivoContaEmail().string() + ").");
    return false;
  }
  OrvaNFe1 = getOrva(AOwner, TModeloNF::NFE);
  auto mail = std::make_unique<TOrvaMailSmtp>();
  TOrvaMailSmtp& smtp = *mail;
  OrvaMail1 = std::move(mail);
  OrvaNFe1->MAIL = OrvaMail1.get();
  OrvaNFe1->NotasFiscais().Clear();

  const std::string arquivo = xmlArmazenado(*this, AChave, "o e-mail não foi enviado");
  if (arquivo.empty()) return false;
  carregarArquivoNFe(*OrvaNFe1, arquivo);

  smtp.Host = conta.servidor;
  smtp.Port = conta.porta;
  smtp.Username = smtp.From = conta.endereco;
  smtp.Password = conta.senha;
  smtp.SetSSL = false;
  smtp.SetTLS = true;
  smtp.ReadingConfirmation = false;
  smtp.UseThread = false;
  smtp.FromName = "Talvora PDV - Envio automatico de NFe";
  smtp.ArquivoCA = conta.arquivoCA;

  NotaFiscal& nota = OrvaNFe1->NotasFiscais().Items(0);
  const std::string assunto = "NFE nº: " + std::to_string(nota.NFe().Ide.nNF) + " | Razão: " + nota.NFe().Emit.xNome;
  const std::string mensagem = "Nota fiscal enviada pelo sistema TalvoraPDV.\r\nNão precisa responder esse e-mail.";
  nota.EnviarEmail(ADestino, assunto, mensagem, true, {}, {}, {});
  return true;
}

}  // namespace talvora::fiscal
