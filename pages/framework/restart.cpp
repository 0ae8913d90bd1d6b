/*
 * Builds and asks the question put before a restart, and passes the restart request to the host's
 * oApp object, looked up anew on each call. Asking and restarting are separate calls;
 * requestRestart itself asks nothing.
 */
#include "pages/framework/restart.h"

#include "host/common/dialogs.h"
#include "host/runtime/error.h"
#include "host/runtime/host.h"
#include "host/runtime/object.h"

namespace pages {

std::string continueQuestion(std::string_view reason, Break brk) {
  std::string text(reason);
  text += brk == Break::Space ? " " : "\r\n\r\n";
  text += kContinueQuestion;
  return text;
}

bool askToContinue(std::string_view reason, Break brk) {
  return common::Pytanie(continueQuestion(reason, brk));
}

void requestRestart() {
  const rt::Value app = rt::host().get("oApp");
  if (!app.isObject())
    rt::raise("Brak obiektu aplikacji oApp: nie można ponownie uruchomić programu");
  app.asObject()->call("restart");
}

}  // namespace pages
