#include "pages/framework/firma_zapis.h"

#include "host/common/dialogs.h"
#include "host/common/work_areas.h"

namespace pages {

std::string firmaZajetaKomunikat(std::string_view pageName) {
  return "Dane firmy są w tej chwili edytowane na innym stanowisku, dlatego ustawienia strony „" +
         std::string(pageName) + "” nie zostały zapisane. Spróbuj zapisać je ponownie później.";
}

bool zapiszFirme(std::string_view pageName, const std::function<void()>& write) {
  common::SelectionGuard selection;
  const int firma = common::OtworzZbior("FIRMA");
  if (!common::RecLock()) {
    // Closed before the message, so the other workstation is not kept
    // waiting while the user reads it.
    common::ZamknijZbior();
    common::Niepowodzenie(firmaZajetaKomunikat(pageName));
    return false;
  }
  try {
    write();
  } catch (...) {
    // The error is what the caller must see; releasing the table afterwards
    // is only tidying up, so a second failure there is not reported over it.
    try {
      common::workAreas().select(firma);
      common::RecUnlock();
      common::ZamknijZbior();
    } catch (...) {
    }
    throw;
  }
  common::workAreas().select(firma);
  common::RecUnlock();
  common::ZamknijZbior();
  return true;
}

}  // namespace pages
