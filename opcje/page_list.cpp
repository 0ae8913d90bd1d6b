/*
 * Supplies the page class functions in the order the dialog shows them, and opcje_page_classes
 * copies them out in that same order.
 */
#include "opcje/page_list.h"

#include "pages/bookkeeping/opcje_gospodarki_magazynowej.h"
#include "pages/bookkeeping/opcje_ksiegowania.h"
#include "pages/bookkeeping/opcje_numeracji_faktur.h"
#include "pages/bookkeeping/opcje_sprzedazy.h"
#include "pages/mail/opcje_poczty.h"
#include "pages/mail/opcje_rachunkow.h"
#include "pages/mail/opcje_wysylania_faktury_mailem.h"
#include "pages/settlements/opcje_archiwum.h"
#include "pages/settlements/opcje_compound_dbe.h"
#include "pages/settlements/opcje_rozrachunkow.h"
#include "pages/settlements/opcje_rozrachunkow_nota.h"
#include "pages/settlements/opcje_rozrachunkow_wezwanie.h"

namespace opcje {

// The list is built on the first call and lives to the end of the run, so callers may keep the
// reference. Moving an entry moves its page in the dialog. OPCJE is absent because it is not one
// of the pages.
const std::vector<PageClassFunction>& pageClasses() {
  static const std::vector<PageClassFunction> list = {
      OPCJEKSIEGOWANIA,      OPCJENUMERACJIFAKTUR,
      OPCJESPRZEDAZY,        OPCJEGOSPODARKIMAGAZYNOWEJ,
      OPCJEPOCZTY,           OPCJEWYSYLANIAFAKTURYMAILEM,
      OPCJERACHUNKOW,        OPCJEROZRACHUNKOW,
      OPCJEROZRACHUNKOWNOTA, OPCJEROZRACHUNKOWWEZWANIE,
      OPCJEARCHIWUM,         OPCJECOMPOUNDDBE,
  };
  return list;
}

}  // namespace opcje
