// The openers of the program's screens: each creates its screen with the
// calling window as owner, shows it modal and frees it once it closes. A
// refused gate shows its message and ends in the silent abort, which the
// action that called the opener catches.
#pragma once

#include <string>

class QWidget;

namespace talvora::sales {
enum class TOperacao;
}

namespace talvora::app {

class TviewPrincipal;

// A sale screen of the other line of business: the refusal, then where the
// line of business is chosen.
inline constexpr const char* kRamoNaoVarejo =
    "Ramo de atuação não é VAREJO!\nO ramo de atuação é escolhido em \"Configurações\" → \"Config. Sistema\" → "
    "\"1.1 - Ramo de Atuação\": \"Varejo em geral\" abre a \"Venda Varejo\", \"Restaurante\" a \"Venda "
    "Restaurante\".";
inline constexpr const char* kRamoNaoRestaurante =
    "Ramo de atuação não é RESTAURANTE!\nO ramo de atuação é escolhido em \"Configurações\" → \"Config. Sistema\" → "
    "\"1.1 - Ramo de Atuação\": \"Restaurante\" abre a \"Venda Restaurante\", \"Varejo em geral\" a \"Venda "
    "Varejo\".";

// The right check of the openers that are not gated by the template: without
// the access right of `chave` in the user's profile, "Acesso não permitido!"
// and the silent abort.
void verificarAcesso(QWidget* AOwner, const std::string& chave);

void abrirPerfilAcesso(QWidget* AOwner);
void abrirUsuarios(QWidget* AOwner);
void abrirProdutos(QWidget* AOwner);
void abrirClientes(QWidget* AOwner);
void abrirImpressoras(QWidget* AOwner);
void abrirCaixas(QWidget* AOwner);
void abrirEmpresa(QWidget* AOwner);
void abrirConfiguracoes(QWidget* AOwner);
void abrirImportacoes(QWidget* AOwner);
// The NF-e list behind the right VENDA_NFE; the settings and CFOP registries.
void abrirNotaFiscalEletronica(QWidget* AOwner);
void abrirConfigNFe(QWidget* AOwner);
void abrirCFOP(QWidget* AOwner);
void abrirVendedores(QWidget* AOwner);
void abrirFormasPagamento(QWidget* AOwner);
// Open to every user who logged in.
void abrirMonitorNFCe(QWidget* AOwner);
// Behind the rights AJUSTE_ESTOQUE and RELATORIOS.
void abrirAjusteEstoque(QWidget* AOwner);
void abrirRelatorioVendas(QWidget* AOwner);
void abrirRelatorioFiscal(QWidget* AOwner);
// The cash-register session dialog in `tipo`, for the sale gates and screens.
void abrirControleCaixa(QWidget* AOwner, sales::TOperacao tipo);

// The two sale screens behind their gates: the right of the key, the line of
// business, the cash-register station and an open session of today (a
// session of an earlier day must be closed first; none at all offers the
// opening). The checkout itself is the openers' table entry "abrirCaixaVarejo".
void abrirVendaVarejo(QWidget* AOwner);
void abrirVendaRestaurante(QWidget* AOwner);
// Open to every user who logged in.
void abrirMesas(QWidget* AOwner);

// Runs an opener as the action that began it: the silent abort ends it
// quietly, any other error shows in the platform's message box.
void executarAbridor(QWidget* AOwner, void (*abridor)(QWidget*));

// Connects the main window's menu actions to their openers.
void conectarAcoes(TviewPrincipal& principal);
// Fills the table of openers that screens of the lower targets call.
void registrarAbridores();

}  // namespace talvora::app
