// Messages that models show to the user through the program's information
// window. Models know nothing of Qt; the window is reached through this hook,
// which the program installs and tests replace with a recorder.
#pragma once

#include <functional>
#include <string>

namespace talvora::app {

// Hands `texto` to the hook; without one it goes to standard error.
void avisar(const std::string& texto);

using AvisoHandler = std::function<void(const std::string&)>;
// Replaces the hook; an empty function restores standard error. Returns the previous one.
AvisoHandler SetAvisoHandler(AvisoHandler handler);

}  // namespace talvora::app
