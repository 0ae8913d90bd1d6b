// The host's dialogs as Qt message boxes: Pytanie asks with "Tak" and "Nie",
// Niepowodzenie and Informacja tell with "OK", a question that may be put off has "Anuluj"
// too. All are modal to the active window and return when the user has
// closed them.
#pragma once

#include <QString>
#include <string>

#include "host/common/dialogs.h"

namespace gui {

// The text of a question or message as a message box shows it: CR LF and a
// lone CR become line breaks.
QString messageText(const std::string& text);

class QtDialogs : public common::Dialogs {
 public:
  bool ask(const std::string& text) override;
  void fail(const std::string& text) override;
  Answer askOrCancel(const std::string& text) override;
  void inform(const std::string& text) override;
};

}  // namespace gui
