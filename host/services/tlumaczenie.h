// The translation library of the host: the language of the program's texts
// (TxtLanguage) and of its interface (TxtUiLanguage), kept per host. Both
// start as "pl". Given a text, each sets its language and returns it; an empty
// or blank text selects the default "pl"; called without argument (or with
// nothing) it only returns the current one. Language codes are kept as given,
// without surrounding blanks.
#pragma once

#include <optional>
#include <string>

namespace services {

inline constexpr const char* kDomyslnyJezyk = "pl";

struct Tlumaczenie {
  std::string jezyk = kDomyslnyJezyk;
  std::string jezykUi = kDomyslnyJezyk;
};

std::string TxtLanguage(const std::optional<std::string>& jezyk = std::nullopt);
std::string TxtUiLanguage(const std::optional<std::string>& jezyk = std::nullopt);

}  // namespace services
