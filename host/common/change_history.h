// Recording option changes in the company's journal (host/core/
// change_journal.h) from the places that save them: the options object's
// save and the pages' saves of the company's data.
#pragma once

#include <vector>

#include "host/core/change_journal.h"

namespace common {

// Appends the changes to the journal of the current host's company (the
// root folder KatalogKorzenia). A journal that cannot be written never stops
// the save it belongs to: the user is told once per host with Niepowodzenie,
// and later failures are silent.
void recordChanges(const std::vector<core::JournalChange>& changes);

}  // namespace common
