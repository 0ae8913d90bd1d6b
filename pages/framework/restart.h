// What pages share around a change that takes effect only after the program
// starts again: the question that ends with "Czy chcesz kontynuować?" and the
// request to the host's application object `oApp`.
#pragma once

#include <string>
#include <string_view>

namespace pages {

// The closing sentence of every question before a restart or a risky change.
inline constexpr std::string_view kContinueQuestion = "Czy chcesz kontynuować?";

// How the reason and the closing sentence are joined.
enum class Break {
  Space,     // "… programu. Czy chcesz kontynuować?"
  BlankLine  // "… programu.\r\n\r\nCzy chcesz kontynuować?"
};

// The question text: the reason, the break, then "Czy chcesz kontynuować?".
std::string continueQuestion(std::string_view reason, Break brk);

// Asks the question with Pytanie; true for yes.
bool askToContinue(std::string_view reason, Break brk);

// Asks the application object `oApp` to restart the program (oApp:restart()).
// A host without an application object is a run-time error.
void requestRestart();

}  // namespace pages
