/*
 * Opens the program's screens, either from the main window's actions or by name through the
 * registered openers. An opener typically builds its window on the stack and runs it modally, so
 * the window is gone when the function returns. Protected openers check a permission first, and a
 * refusal shows its message and leaves by EAbort, which executarAbridor absorbs for the menu
 * actions. The two sale openers pass further gates on the line of business, the station and the
 * cash session. registrarAbridores has to run before the retail sale can open, because that opener
 * reaches the checkout by its registered name.
 */
#include "app/controller_views.h"

#include <QAction>
#include <QApplication>
#include <exception>

#include "app/sessao_programa.h"
#include "app/view_cliente.h"
#include "app/view_configuracoes.h"
#include "app/view_empresa.h"
#include "app/view_importacoes.h"
#include "app/view_impressoras.h"
#include "app/view_login.h"
#include "app/view_perfil_acesso.h"
#include "app/view_principal.h"
#include "app/view_produto.h"
#include "app/view_usuarios.h"
#include "fiscal/issue/model_cfop.h"
#include "fiscal/issue/model_config_nfe.h"
#include "fiscal/issue/views/seletor_certificado_qt.h"
#include "fiscal/issue/views/view_cfop.h"
#include "fiscal/issue/views/view_config_nfe.h"
#include "fiscal/issue/views/view_ficha_nfe.h"
#include "fiscal/issue/views/view_monitor_nfce.h"
#include "fiscal/issue/views/view_nota_fiscal_eletronica.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/show_message.h"
#include "registry/controller_brivel.h"
#include "registry/model_caixa.h"
#include "registry/model_empresa.h"
#include "registry/model_pessoas.h"
#include "registry/model_produto.h"
#include "registry/model_usuario.h"
#include "sales/model_controle_caixa.h"
#include "sales/selecao_vendedor.h"
#include "sales/views/relatorios_estoque_caixa.h"
#include "sales/views/relatorios_vendas.h"
#include "sales/views/view_caixa_varejo.h"
#include "sales/views/view_consumo.h"
#include "sales/views/view_controle_caixa.h"
#include "sales/views/view_formas_pgto.h"
#include "sales/views/view_lista_vendas.h"
#include "sales/views/view_lista_vendedores.h"
#include "sales/views/view_mesas.h"
#include "sales/views/view_movimentacao_estoque.h"
#include "sales/views/view_pagamento_pdv.h"
#include "sales/views/view_vendedor.h"
#include "ui/aberturas.h"
#include "ui/avisos_telas.h"

namespace talvora::app {

// Returns only when the session user holds the permission; otherwise Abort() unwinds the opener as
// well. That is why callers test no result and must call this before they build their window.
void verificarAcesso(QWidget* AOwner, const std::string& chave) {
  if (TControllerBrivel::usuarioPodeAcessar(codigoPermissao(chave))) return;
  avisar(AOwner, kAcessoNaoPermitido);
  Abort();
}

void abrirPerfilAcesso(QWidget* AOwner) {
  TviewPerfilAcesso tela(AOwner, &TModelPerfilAcesso::Classe());
  tela.exec();
}

void abrirUsuarios(QWidget* AOwner) {
  TviewUsuarios tela(AOwner, &TModelUsuario::Classe());
  tela.exec();
}

void abrirProdutos(QWidget* AOwner) {
  TviewProduto tela(AOwner, &TModelProduto::Classe());
  tela.exec();
}

void abrirClientes(QWidget* AOwner) {
  TviewCliente tela(AOwner, &TModelCliente::Classe());
  tela.exec();
}

void abrirImpressoras(QWidget* AOwner) {
  TviewImpressorasComandas tela(AOwner, &TModelImpressoras::Classe());
  tela.exec();
}

void abrirCaixas(QWidget* AOwner) {
  TviewCaixa tela(AOwner, &TModelCaixa::Classe());
  tela.exec();
}

void abrirEmpresa(QWidget* AOwner) {
  TviewEmpresa tela(AOwner, &TModelEmpresa::Classe());
  tela.exec();
}

void abrirConfiguracoes(QWidget* AOwner) {
  verificarAcesso(AOwner, "CONFIGURACOES");
  TviewConfiguracoes tela(AOwner);
  tela.exec();
}

void abrirImportacoes(QWidget* AOwner) {
  // Shares its key with the settings screen, so granting one grants the other.
  verificarAcesso(AOwner, "CONFIGURACOES");
  TviewImportacoes tela(AOwner);
  tela.exec();
}

void abrirNotaFiscalEletronica(QWidget* AOwner) {
  verificarAcesso(AOwner, "VENDA_NFE");
  fiscal::TviewNotaFiscalEletronica2_0 tela(AOwner);
  tela.exec();
}

void abrirConfigNFe(QWidget* AOwner) {
  fiscal::TviewConfigNFE tela(AOwner, &fiscal::TModelConfig_NFe::Classe());
  tela.exec();
}

void abrirCFOP(QWidget* AOwner) {
  fiscal::TviewCFOP tela(AOwner, &fiscal::TModelCFOP::Classe());
  tela.exec();
}

void abrirVendedores(QWidget* AOwner) {
  sales::TviewVendedor tela(AOwner, &TModelVendedor::Classe());
  tela.exec();
}

void abrirFormasPagamento(QWidget* AOwner) {
  sales::TviewFormasPgto tela(AOwner, &TModelFormaPagamento::Classe());
  tela.exec();
}

void abrirMonitorNFCe(QWidget* AOwner) {
  fiscal::TviewMonitorNFCe tela(AOwner);
  tela.exec();
}

void abrirAjusteEstoque(QWidget* AOwner) {
  verificarAcesso(AOwner, "AJUSTE_ESTOQUE");
  sales::TviewMovimentacaoEstoque tela(AOwner);
  tela.exec();
}

void abrirRelatorioVendas(QWidget* AOwner) {
  verificarAcesso(AOwner, "RELATORIOS");
  sales::TPrinterVendas tela(AOwner);
  tela.exec();
}

void abrirRelatorioFiscal(QWidget* AOwner) {
  // The sales report uses this key too, so the two reports cannot be granted separately.
  verificarAcesso(AOwner, "RELATORIOS");
  sales::TPrinterNFCe tela(AOwner);
  tela.exec();
}

// Blocks until the window closes, which passarPortoesVenda relies on: it asks for the state of the
// cash session right after an opening.
void abrirControleCaixa(QWidget* AOwner, sales::TOperacao tipo) {
  sales::TviewControleCaixa tela(AOwner, tipo);
  tela.exec();
}

namespace {

// True when the sale screen may open; a refusal has shown its message and,
// where the action must end at once, aborts.
bool passarPortoesVenda(QWidget* AOwner, const std::string& chave, TRamoAtuacao ramo, const QString& semRamo) {
  // The order of the gates matters: permission, line of business, station, then cash session. The
  // user sees only the first refusal, and the cash window is not offered to someone an earlier
  // gate has turned away.
  verificarAcesso(AOwner, chave);
  // Asked afresh, so a change of the settings or of the station's row counts at once.
  const TControllerBrivel& sessao = TControllerBrivel::GetInstance();
  // A wrong line of business returns false, so the opener ends normally and its caller carries on.
  // A refused permission or station aborts instead and unwinds that caller too.
  if (sessao.getConfigRamoAtuacao() != ramo) {
    avisar(AOwner, semRamo);
    return false;
  }
  if (!sessao.isCaixa()) {
    avisar(AOwner, "Essa estação não é CAIXA!");
    Abort();
  }
  sales::TModelControleCaixa controle;
  // The opening date below is read from this same object, after this call has reported an open
  // session.
  if (controle.isCaixaAberto()) {
    const TDateTime abertura = controle.CONT_DT_ABERTURA.valor;
    // DateOf drops the time, so the calendar day decides and not the hours elapsed. A session
    // opened today at 08:15 passes all day, while one opened yesterday at 23:50 is already pending
    // at 00:10.
    if (DateOf(abertura) == Date()) return true;
    avisar(AOwner, "Existe um fechamento pendente do dia " + QString::fromStdString(DateToStr(abertura)));
    abrirControleCaixa(AOwner, sales::TOperacao::Fechamento);
    // Ends the action even when the closing has just succeeded; starting the sale again runs every
    // gate afresh.
    Abort();
  }
  abrirControleCaixa(AOwner, sales::TOperacao::Abertura);
  // The opening window may be left without opening anything, so a new object asks again instead of
  // trusting the answer obtained before it.
  return sales::TModelControleCaixa().isCaixaAberto();
}

}  // namespace

void abrirVendaVarejo(QWidget* AOwner) {
  // The gates run here because the opener registered as "abrirCaixaVarejo" goes straight to the
  // checkout without repeating them.
  if (passarPortoesVenda(AOwner, "VENDA_VAREJO", TRamoAtuacao::RAMO_VAREJO, kRamoNaoVarejo))
    abrirTela("abrirCaixaVarejo", AOwner);
}

void abrirVendaRestaurante(QWidget* AOwner) {
  if (!passarPortoesVenda(AOwner, "VENDA_RESTAURANTE", TRamoAtuacao::RAMO_RESTAURANTE, kRamoNaoRestaurante))
    return;
  // This window later serves as the owner for "abrirPagamento", which recognises it by its type.
  sales::TviewConsumo tela(AOwner);
  tela.exec();
}

void abrirMesas(QWidget* AOwner) {
  sales::TviewMesas tela(AOwner);
  tela.exec();
}

// Keeps exceptions from leaving a slot, which Qt does not support. The EAbort clause comes first
// so that a refusal already shown does not bring up a second message.
void executarAbridor(QWidget* AOwner, void (*abridor)(QWidget*)) {
  try {
    abridor(AOwner);
  } catch (const EAbort&) {
    // The gate's message has been shown.
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

// Ties menu actions to openers by caption, so the texts in the table must match those of the main
// window exactly.
void conectarAcoes(TviewPrincipal& principal) {
  const std::pair<const char*, void (*)(QWidget*)> acoes[] = {
      {"Perfil de Acesso", abrirPerfilAcesso},
      {"Usuários", abrirUsuarios},
      {"Cadastro de Produto", abrirProdutos},
      {"Cadastro de Cliente", abrirClientes},
      {"Cadastro de Impressoras", abrirImpressoras},
      {"Cadastro de Caixa", abrirCaixas},
      {"Empresa", abrirEmpresa},
      {"Config. Sistema", abrirConfiguracoes},
      {"Importações", abrirImportacoes},
      {"Vendedores", abrirVendedores},
      {"Monitor de NFCe", abrirMonitorNFCe},
      {"Nota Fiscal Eletrônica", abrirNotaFiscalEletronica},
      {"Config NFe/NFCe", abrirConfigNFe},
      {"CFOP", abrirCFOP},
      {"Ajuste de Estoque", abrirAjusteEstoque},
      {"Relatórios de Vendas", abrirRelatorioVendas},
      {"Relatório Fiscal", abrirRelatorioFiscal},
      {"Venda Varejo", abrirVendaVarejo},
      {"Venda Restaurante", abrirVendaRestaurante},
      {"Cadastro de Mesas", abrirMesas},
  };
  for (const auto& [caption, abridor] : acoes) {
    QAction* acao = principal.acao(QString::fromUtf8(caption));
    // A caption the window does not have is skipped silently; after a renaming, the action would
    // simply do nothing.
    if (!acao) continue;
    // The lambda copies the function pointer because the table is local to this function. Passing
    // the main window as context drops the connection when that window is destroyed.
    QObject::connect(acao, &QAction::triggered, &principal,
                     [janela = &principal, abridor = abridor] { executarAbridor(janela, abridor); });
  }
}

// Fills the name registry used by abrirTela. The names are plain strings that the compiler cannot
// check, so a renaming has to be made here and at every place that asks for the name.
void registrarAbridores() {
  registrarAbridor("abrirPerfilAcesso", abrirPerfilAcesso);
  registrarAbridor("abrirUsuarios", abrirUsuarios);
  registrarAbridor("abrirProdutos", abrirProdutos);
  registrarAbridor("abrirClientes", abrirClientes);
  registrarAbridor("abrirImpressoras", abrirImpressoras);
  registrarAbridor("abrirCaixas", abrirCaixas);
  registrarAbridor("abrirEmpresa", abrirEmpresa);
  registrarAbridor("abrirConfiguracoes", abrirConfiguracoes);
  registrarAbridor("abrirImportacoes", abrirImportacoes);
  registrarAbridor("abrirVendaVarejo", abrirVendaVarejo);
  registrarAbridor("abrirVendaRestaurante", abrirVendaRestaurante);
  registrarAbridor("abrirMesas", abrirMesas);
  registrarAbridor("abrirConfigNFe", abrirConfigNFe);
  registrarAbridor("abrirCFOP", abrirCFOP);
  registrarAbridor("abrirNotaFiscalEletronica", abrirNotaFiscalEletronica);
  // The NF-e form's "Pesquisar" and the settings' "*" reach the program's own windows.
  fiscal::SetSelecionarClienteNFe([](QWidget* AOwner) { return selecionarCliente(AOwner); });
  fiscal::instalarSeletorCertificado();
  // The sale screens reach each other through these: the gated retail opener
  // the checkout, the order screen the payment of the sale it closes, and the
  // map's "CANCELAR" and "REIMPRIMIR" the sale list.
  registrarAbridor("abrirCaixaVarejo", [](QWidget* AOwner) {
    sales::TviewCaixaVarejo tela(AOwner);
    tela.exec();
  });
  registrarAbridor("abrirPagamento", [](QWidget* AOwner) {
    auto* consumo = dynamic_cast<sales::TviewConsumo*>(AOwner);
    // Only an order screen with a sale being paid gets any further; any other owner, or no such
    // sale, opens nothing and shows no message. The test must stay ahead of the dereference below.
    if (!consumo || !consumo->vendaEmPagamento()) return;
    sales::TviewPagamentoPDV tela(AOwner, *consumo->vendaEmPagamento());
    tela.exec();
  });
  // Cancelling and reprinting share one list window, and only the option passed tells them apart.
  registrarAbridor("abrirCancelamentoVendas", [](QWidget* AOwner) {
    sales::TViewListaVendas tela(AOwner, sales::TOpcao::CANCELAMENTO);
    tela.exec();
  });
  registrarAbridor("abrirReimpressaoVendas", [](QWidget* AOwner) {
    sales::TViewListaVendas tela(AOwner, sales::TOpcao::REIMPRESSAO);
    tela.exec();
  });
  registrarAbridor("abrirVendedores", abrirVendedores);
  // Has no entry in the table of conectarAcoes, so this name is how other screens reach it.
  registrarAbridor("abrirFormasPagamento", abrirFormasPagamento);
  // The login of an authorising user, which the checkout asks for a right
  // the session user lacks; a login that succeeds changes the session user.
  registrarAbridor("abrirLogin", [](QWidget* AOwner) { abrirLogin(AOwner, {definirUsuarioSessao, {}}); });
  // A new order asks for its waiter through the seller picker.
  sales::setSelecionarVendedor([] {
    // The callback receives no owner, so the active window takes that role. The chosen seller is
    // copied into shared ownership, and a picker left without a choice yields null.
    const auto vendedor = sales::selecionarVendedor(QApplication::activeWindow());
    return vendedor ? std::make_shared<TModelVendedor>(*vendedor) : nullptr;
  });
  registrarAbridor("abrirRelatorioEstoque", [](QWidget* AOwner) {
    sales::TPrinterEstoque tela(AOwner);
    tela.exec();
  });
}

}  // namespace talvora::app
