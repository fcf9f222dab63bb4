/*
 * Sends a message to the installed handler, or to standard error without one.
 */
#include "platform/show_message.h"

#include <iostream>

namespace talvora {

namespace {
ShowMessageHandler& handler() {
  // Built on first use, so calls during static initialization find it ready.
  static ShowMessageHandler h;
  return h;
}
}  // namespace

void ShowMessage(std::string_view text) {
  if (auto& h = handler())
    h(std::string(text));
  else
    std::cerr << text << '\n';
}

ShowMessageHandler SetShowMessageHandler(ShowMessageHandler h) {
  auto old = std::move(handler());
  handler() = std::move(h);
  return old;
}

}  // namespace talvora
