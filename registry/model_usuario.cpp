/*
 * Maps users and their access profiles to their tables and moves them to and from the database.
 * Each Classe() builds one table description, through which the generic persistence code reads and
 * writes the fields. A user holds only the key of a profile, and getPerfil() turns that key into a
 * loaded profile whose codes getPropertyByName() then reads by column name.
 */
#include "registry/model_usuario.h"

#include <exception>

namespace talvora::app {

using namespace persistence;

const TClassTabela& TModelPerfilAcesso::Classe() {
  using P = TModelPerfilAcesso;
  // Built on the first call and shared by every object afterwards. A new permission needs both a
  // string field in the class and a pair in this list, since a field without its pair is neither
  // loaded nor stored.
  static const TClassTabela c = [] {
    TDescricao<P> d("PERFIL_ACESSO");
    d.chave("ID", &P::ID, IsSearch, {"id"}).coluna("DESCRICAO", &P::DESCRICAO, {}, {"", 35});
    const TCamposInfo codigo{"", 4, "", false};
    const std::pair<const char*, std::string P::*> permissoes[] = {
        {"PRODUTO", &P::PRODUTO},
        {"UNIDADES", &P::UNIDADES},
        {"TRIBUTACAO", &P::TRIBUTACAO},
        {"TRIBUTACAO_PIS", &P::TRIBUTACAO_PIS},
        {"TRIBUTACAO_COFINS", &P::TRIBUTACAO_COFINS},
        {"NCM", &P::NCM},
        {"GRUPOS", &P::GRUPOS},
        {"CLIENTE", &P::CLIENTE},
        {"IMPRESSORAS", &P::IMPRESSORAS},
        {"CAIXA", &P::CAIXA},
        {"MESAS", &P::MESAS},
        {"VENDEDOR", &P::VENDEDOR},
        {"USUARIOS", &P::USUARIOS},
        {"EMPRESA", &P::EMPRESA},
        {"CFOP", &P::CFOP},
        {"VENDA_VAREJO", &P::VENDA_VAREJO},
        {"VENDA_RESTAURANTE", &P::VENDA_RESTAURANTE},
        {"VENDA_NFE", &P::VENDA_NFE},
        {"AJUSTE_ESTOQUE", &P::AJUSTE_ESTOQUE},
        {"RELATORIOS", &P::RELATORIOS},
        {"CONFIGURACOES", &P::CONFIGURACOES},
        {"PERFIL_ACESSO", &P::PERFIL_ACESSO},
        {"CANCELAR_VENDA", &P::CANCELAR_VENDA},
        {"REFORCO_CAIXA", &P::REFORCO_CAIXA},
        {"SANGRIA_CAIXA", &P::SANGRIA_CAIXA},
        {"CONFIGNFE", &P::CONFIGNFE},
    };
    for (const auto& [nome, membro] : permissoes) d.coluna(nome, membro, {}, codigo);
    return TClassTabela(d);
  }();
  return c;
}

std::string TModelPerfilAcesso::getPropertyByName(const std::string& Value) const {
  try {
    // A name without a column gives a null pointer and so an empty text, the same result as a
    // column that holds nothing.
    const TPropriedade* p = classe().propriedade(Value);
    return p ? valueAsString(p->ler(*this), TFieldType::ftString) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

const TClassTabela& TModelUsuario::Classe() {
  using U = TModelUsuario;
  static const TClassTabela c = TDescricao<U>("USUARIOS")
                                    .chave("USU_ID", &U::USU_ID, IsSearch)
                                    .coluna("USU_NOME", &U::USU_NOME, Required, {"Nome", 50})
                                    .coluna("USU_SENHA", &U::USU_SENHA, Required, {"Senha", 32, "", false})
                                    .coluna("USU_STATUS", &U::USU_STATUS)
                                    .coluna("USU_PERFIL", &U::USU_PERFIL);
  return c;
}

TModelPerfilAcesso& TModelUsuario::getPerfil() {
  // The key is read at each call, so a changed USU_PERFIL takes effect here. The new object
  // replaces the previous one, so a reference from an earlier call must not be kept across this
  // one.
  perfil_ = std::make_shared<TModelPerfilAcesso>(USU_PERFIL);
  return *perfil_;
}

bool TModelUsuario::setGravaUsuario(TModelUsuario& AUsuario) {
  try {
    // The object stored is the argument, not the one the method is called on; key 0 marks a user
    // not yet in the table.
    if (AUsuario.USU_ID != 0)
      AUsuario._update();
    else
      AUsuario._insert();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talvora::app
