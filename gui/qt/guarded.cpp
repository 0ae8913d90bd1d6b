#include "gui/qt/guarded.h"

#include <exception>
#include <string>

#include "host/common/dialogs.h"
#include "host/runtime/error.h"
#include "host/runtime/host.h"

namespace gui {

namespace {

void show(const std::string& text) {
  try {
    common::dialogsOf(rt::host()).fail(text);
  } catch (const common::UnscriptedQuestion&) {
    throw;
  } catch (const std::exception&) {
    // Dialogs without a window cannot show anything; the error is dropped
    // rather than taking the program down from inside an event handler.
  }
}

}  // namespace

bool guarded(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const common::UnscriptedQuestion&) {
    throw;
  } catch (const rt::RuntimeError& e) {
    show(e.what());
  } catch (const std::exception& e) {
    show(std::string("Błąd programu: ") + e.what());
  }
  return false;
}

}  // namespace gui
