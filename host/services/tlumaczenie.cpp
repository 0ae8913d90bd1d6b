/*
 * Sets or reads the two language codes held by the host's Tlumaczenie service; both public
 * functions hand their own field to select by reference.
 */
#include "host/services/tlumaczenie.h"

#include "host/common/text.h"
#include "host/runtime/host.h"

namespace services {

namespace {

std::string select(std::string& current, const std::optional<std::string>& jezyk) {
  if (jezyk) {
    std::string trimmed = common::trim(*jezyk);
    // A text of blanks trims to "", so "  " stores "pl" while " en " stores "en".
    current = trimmed.empty() ? std::string(kDomyslnyJezyk) : std::move(trimmed);
  }
  return current;
}

}  // namespace

std::string TxtLanguage(const std::optional<std::string>& jezyk) {
  return select(rt::host().service<Tlumaczenie>().jezyk, jezyk);
}

std::string TxtUiLanguage(const std::optional<std::string>& jezyk) {
  return select(rt::host().service<Tlumaczenie>().jezykUi, jezyk);
}

}  // namespace services
