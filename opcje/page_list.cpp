#include "opcje/page_list.h"

#include "pages/bookkeeping/opcje_ksiegowania.h"
#include "pages/bookkeeping/opcje_numeracji_faktur.h"

namespace opcje {

const std::vector<PageClassFunction>& pageClasses() {
  static const std::vector<PageClassFunction> list = {
      OPCJEKSIEGOWANIA,
      OPCJENUMERACJIFAKTUR,
  };
  return list;
}

}  // namespace opcje
