// The screen openers that a screen of a lower target calls without depending
// on the target that holds the screen (the station screen opens the payment
// methods, the product screen the stock report). The program fills the table
// at start; tests fill the entries they need.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace talvora::app {

// Opens its screen modal with `AOwner` as owner; may end in a silent abort.
using TAbridorTela = std::function<void(QWidget* AOwner)>;

// Sets (or, with an empty function, removes) the opener called `nome`
// ("abrirFormasPagamento"); answers the one it replaces.
TAbridorTela registrarAbridor(const std::string& nome, TAbridorTela abridor);
// Runs the opener called `nome`; false when the table has none.
bool abrirTela(const std::string& nome, QWidget* AOwner);

}  // namespace talvora::app
