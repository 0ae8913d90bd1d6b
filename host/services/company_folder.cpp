/*
 * Looks into a company folder from outside, through its settings file and the names of its
 * subfolders, to tell whether it holds a company and which year to open.
 */
#include "host/services/company_folder.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>

#include "host/common/text.h"
#include "host/core/ini_file.h"

namespace services {

namespace fs = std::filesystem;

std::optional<int> settingsYear(const fs::path& root) {
  core::IniFile ini;
  ini.load(root / "Ustawienia.ini");
  const std::string text = ini.get("Ustawienia", "RokKsiegowy");
  if (common::isBlank(text)) return std::nullopt;
  const double year = common::Val(text);
  // Checked while still a double, so the cast below gets a value that fits an int.
  if (year < 1900 || year > 9999) return std::nullopt;
  return static_cast<int>(year);
}

int currentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

int accountingYear(const fs::path& root, std::optional<int> asked) {
  if (asked) return *asked;
  return settingsYear(root).value_or(currentYear());
}

bool holdsCompany(const fs::path& root) {
  std::error_code ec;
  if (fs::is_regular_file(root / "Ustawienia.ini", ec)) return true;
  // With ec a folder that cannot be opened gives an empty loop, and so false. A plain file named
  // "2024" does not count.
  for (const auto& e : fs::directory_iterator(root, ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() == 4 &&
        std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isdigit(c); }) &&
        e.is_directory(ec)) {
      return true;
    }
  }
  return false;
}

}  // namespace services
