// System errors in the words a Polish user reads: the reason behind a file
// that cannot be opened, read or written ("brak uprawnień", "to jest
// folder"), for every message that names one.
#pragma once

#include <string>
#include <system_error>

namespace rt {

// The Polish text of an errno value; an unusual one falls back to the
// system's own text with its number.
std::string systemErrorText(int err);
std::string systemErrorText(const std::error_code& ec);

}  // namespace rt
