/*
 * Appends saved option changes to the journal under the company's root folder and turns a
 * std::exception raised on the way into at most one message per host, so the save that called it
 * carries on.
 */
#include "host/common/change_history.h"

#include "host/common/dialogs.h"
#include "host/runtime/error.h"
#include "host/runtime/host.h"

namespace common {

namespace {
struct FailureTold {
  bool told = false;
};
}  // namespace

void recordChanges(const std::vector<core::JournalChange>& changes) {
  if (changes.empty()) return;
  rt::Host& host = rt::host();
  try {
    const rt::Value root = host.get("KatalogKorzenia");
    if (!root.isText() || root.asText().empty()) {
      rt::raise("Nie można zapisać historii zmian: nie wiadomo, w jakim folderze jest firma.");
    }
    core::ChangeJournal(std::filesystem::path(root.asText())).append(changes);
  } catch (const std::exception& e) {
    FailureTold& told = host.service<FailureTold>();
    if (told.told) return;
    // Set before the message is shown, so a message that itself throws is not tried again.
    told.told = true;
    // Telling is best effort: a host without windows still saves.
    try {
      Niepowodzenie(std::string(e.what()) +
                    " Ustawienia zostały zapisane, ale zmiany nie trafią do historii.");
    } catch (...) {
    }
  }
}

}  // namespace common
