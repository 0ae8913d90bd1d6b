// The sample company: a whole company folder for tests, the demo and anyone
// who wants to see the program work without their own data.
//
//   ROOT/Ustawienia.ini   settings (code page 852, CRLF), current year 2026,
//                         with the e-mail and bill texts
//   ROOT/2024, 2025, 2026 one folder per accounting year with FIRMA, TOWAR,
//                         REGKS, ObrotyD and KONTAB (two bank accounts, the
//                         first one the company's); the current year also
//                         with the settlement texts (Szablony.ini)
//   ROOT/Rdzen/           the core folder: Place/ZasadyPlacy.xml and
//                         Szablon/Szablon.ini, the header and footer
//                         templates of interest notes and payment demands
//   ROOT/Biuro/           the office folder
//
// The goods, documents and rules are the same in every run (no randomness).
#pragma once

#include <filesystem>
#include <vector>

namespace services {

struct SampleCompanyOptions {
  std::vector<int> years{2024, 2025, 2026};  // the last one is the current year
  int goods = 300;
};

// Folder names inside the company root.
inline constexpr const char* kCoreFolderName = "Rdzen";
inline constexpr const char* kOfficeFolderName = "Biuro";

// Makes the sample company under `root` (created when missing). A root that
// already holds Ustawienia.ini or a year's tables is a run-time error: nothing
// existing is overwritten.
void makeSampleCompany(const std::filesystem::path& root, const SampleCompanyOptions& options = {});

}  // namespace services
