// Messages that models show to the user through the program's information
// window. Models know nothing of Qt; the window is reached through this hook,
// which the program installs and tests replace with a recorder.
#pragma once

#include <functional>
#include <string>

namespace talvora::app {

// Hands `texto` to the hook; without one it goes to standard error. With
// `contagemSegundos` above 0 the window closes itself after that many seconds.
void avisar(const std::string& texto, int contagemSegundos = 0);

using AvisoHandler = std::function<void(const std::string& texto, int contagemSegundos)>;
// Replaces the hook; an empty function restores standard error. Returns the previous one.
AvisoHandler SetAvisoHandler(AvisoHandler handler);
// A hook that shows every message alike and ignores the countdown.
AvisoHandler SetAvisoHandler(std::function<void(const std::string&)> handler);

}  // namespace talvora::app
