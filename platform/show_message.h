// The platform's plain message box: a text and an OK button. Layers without
// screens call it; the program installs the window that shows it, tests a
// recorder. Until one is installed the text goes to standard error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace talvora {

void ShowMessage(std::string_view text);

using ShowMessageHandler = std::function<void(const std::string&)>;
// Replaces the handler; an empty function restores the default. Returns the previous one.
ShowMessageHandler SetShowMessageHandler(ShowMessageHandler handler);

}  // namespace talvora
