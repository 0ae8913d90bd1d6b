// Where the Qt front end enters the model and the pages (a user action, a
// protocol call of the options dialog): a run-time error that comes back is
// the host's to handle. It is shown to the user as a failure message with
// its text, through the host's dialogs, and the dialog stays usable.
#pragma once

#include <functional>

namespace gui {

// Runs `fn`; a run-time error (or any other error of the program) is shown
// with Niepowodzenie. Returns true when `fn` ran to its end. An unscripted
// question of the test dialogs passes through: it is a fault of the test.
bool guarded(const std::function<void()>& fn);

}  // namespace gui
