// The seller picker that a new order asks for its waiter when the settings
// want one. The order knows no screens: the program installs the picker.
#pragma once

#include <functional>
#include <memory>

namespace talvora::app {
class TModelVendedor;
}

namespace talvora::sales {

// The chosen seller, or null when none was chosen.
using TSelecionarVendedor = std::function<std::shared_ptr<app::TModelVendedor>()>;

// Replaces the picker (empty: none, so no waiter). Returns the previous one.
TSelecionarVendedor setSelecionarVendedor(TSelecionarVendedor picker);
std::shared_ptr<app::TModelVendedor> selecionarVendedor();

}  // namespace talvora::sales
