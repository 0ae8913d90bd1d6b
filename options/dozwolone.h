// What an option takes beyond its type: the texts it chooses from, the
// range of a number, or an accounting year that has its folder. The command
// line checks a value against these before it changes anything, and
// describes them; loading keeps whatever the file holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/value.h"

namespace options {

struct Dozwolone {
  const char* nazwa;               // member or public variable
  std::vector<const char*> wybor;  // one of these texts (exactly); empty: any
  std::optional<double> od;        // numbers: at least
  std::optional<double> doN;       // numbers: at most
  bool calkowita = false;          // numbers: whole
  bool rokZFolderem = false;       // an accounting year whose folder the company has
};

// The rule for the name (letter case ignored); nullptr when the type is all
// there is to check.
const Dozwolone* dozwolone(std::string_view nazwa);

// What the rule allows, for messages and descriptions ("DBFNTX albo FOXCDX",
// "liczba całkowita od 0 do 100").
std::string opisDozwolonych(const Dozwolone& d);

// Checks `v` against the rule of `nazwa`; `firma` is the company folder (for
// the year). Nothing when the value is allowed, otherwise why not.
std::optional<std::string> sprawdzWartosc(std::string_view nazwa, const rt::Value& v,
                                          const std::filesystem::path& firma);

}  // namespace options
