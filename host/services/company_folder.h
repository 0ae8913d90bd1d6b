// What a host reads from a company folder before it opens it: whether the
// folder holds a company at all and which accounting year it opens.
#pragma once

#include <filesystem>
#include <optional>

namespace services {

// The year of "Ustawienia"/"RokKsiegowy" in ROOT/Ustawienia.ini, if any (a
// number from 1900 to 9999).
std::optional<int> settingsYear(const std::filesystem::path& root);

// The current calendar year of the machine's local time.
int currentYear();

// The year a host opens: the one asked for, else the settings file's, else
// the current year.
int accountingYear(const std::filesystem::path& root, std::optional<int> asked = std::nullopt);

// True when ROOT holds a company: its settings file or at least one year
// folder (a four-digit name).
bool holdsCompany(const std::filesystem::path& root);

}  // namespace services
