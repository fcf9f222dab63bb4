// Messages that models show to the user through the program's information
// window. Models know nothing of Qt; the window is reached through this hook,
// which tests replace with a recorder.
#pragma once

#include <functional>
#include <string>

namespace talvora::app {

// Shows `texto` with exibirMensagem (no countdown) once a QApplication exists;
// before that it goes to standard error.
void avisar(const std::string& texto);

using AvisoHandler = std::function<void(const std::string&)>;
// Replaces the hook; an empty function restores the window. Returns the previous one.
AvisoHandler SetAvisoHandler(AvisoHandler handler);

}  // namespace talvora::app
