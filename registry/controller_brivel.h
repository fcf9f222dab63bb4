// The session controller: who is logged in, whether this computer is a cash
// register (and which station and printer rows are its own), the company and
// settings rows, and the permission checks on a profile's 4-character codes.
// One instance per process; every GetInstance identifies the station again and
// reads the settings again, while the company is read only at the first.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host_info.h"
#include "registry/model_caixa.h"
#include "registry/model_configuracoes.h"
#include "registry/model_empresa.h"
#include "registry/model_usuario.h"

namespace talvora::app {

class TControllerBrivel {
 public:
  // The controller, refreshed. `jvInfo` answers the computer's name and IP
  // address; it is used only when the instance is created (none: the machine's own).
  static TControllerBrivel& GetInstance(std::unique_ptr<HostInfo> jvInfo = nullptr);
  static void DestroyInstance();

  void analisarDados();

  bool isCaixa() const { return modelCaixa != nullptr; }
  // 0 and "" when this computer is no cash register.
  int getNumeroCaixa() const { return modelCaixa ? modelCaixa->ID : 0; }
  std::string getNomeCaixa() const { return modelCaixa ? modelCaixa->NOMECX : std::string(); }
  bool hasImpressora() const { return modelImpressoras != nullptr; }
  int getCodigoImpressora() const { return modelImpressoras ? modelImpressoras->IMP_ID : 0; }
  // Why this station prints no ticket, with where to set its printer ("" when
  // it has one): the screens say it instead of printing nothing.
  std::string motivoSemImpressora() const;

  TModoVenda getConfigModoVenda() const { return modelConfiguracoes->getModoVenda(); }
  TRamoAtuacao getConfigRamoAtuacao() const { return modelConfiguracoes->getRamoAtuacao(); }
  TFormaEmissao getConfigFormaEmissao() const { return modelConfiguracoes->getFormaEmissao(); }
  double getTaxaServico() const { return modelConfiguracoes->getTaxaServico(); }
  bool getSolicitaAtendente() const { return modelConfiguracoes->getSolicitaAtendente(); }
  int getQuantidadeDigitoBalanca() const { return modelConfiguracoes->getQuantidadeDigitosBalanca(); }

  // This station's rows (null when it is no cash register or has no printer),
  // the settings and the company.
  TModelCaixa* getCaixa() const { return modelCaixa.get(); }
  TModelImpressoras* getImpressora() const { return modelImpressoras.get(); }
  const TModelConfiguracoes& getConfiguracoes() const { return *modelConfiguracoes; }
  const TModelEmpresa& getEmpresa() const { return *modelEmpresa; }

  // The logged-in user; null until the login sets one. A screen may let
  // another user's rights stand in for one action and then restore the first.
  std::shared_ptr<TModelUsuario> getUsuario() const { return FUsuario; }
  void setUsuario(std::shared_ptr<TModelUsuario> usuario) { FUsuario = std::move(usuario); }

  // Rights in a permission code: position 1 insert, 2 access, 3 edit, 4
  // delete, "1" allowing. A code too short for the position denies.
  static bool usuarioPodeIncluir(std::string_view codigo) { return permite(codigo, 1); }
  static bool usuarioPodeAcessar(std::string_view codigo) { return permite(codigo, 2); }
  static bool usuarioPodeEditar(std::string_view codigo) { return permite(codigo, 3); }
  static bool usuarioPodeDeletar(std::string_view codigo) { return permite(codigo, 4); }

 private:
  explicit TControllerBrivel(std::unique_ptr<HostInfo> info) : jvInfo(std::move(info)) {}
  static bool permite(std::string_view codigo, size_t posicao) {
    return codigo.size() >= posicao && codigo[posicao - 1] == '1';
  }

  std::unique_ptr<HostInfo> jvInfo;
  std::shared_ptr<TModelUsuario> FUsuario;
  std::unique_ptr<TModelCaixa> modelCaixa;
  std::unique_ptr<TModelImpressoras> modelImpressoras;
  std::unique_ptr<TModelConfiguracoes> modelConfiguracoes;
  std::unique_ptr<TModelEmpresa> modelEmpresa;
};

}  // namespace talvora::app
