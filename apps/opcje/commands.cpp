#include "apps/opcje/commands.h"

namespace cli {

int runSample(const CommandArgs& args);

// Each command lives in a file of its own (cmd_*.cpp) and is listed here.
const std::vector<Command>& commands() {
  static const std::vector<Command> list = {
      {"sample", "sample KATALOG",
       "tworzy w KATALOGU przykładową firmę (Ustawienia.ini, lata 2024-2026, Rdzen, Biuro)",
       runSample},
  };
  return list;
}

}  // namespace cli
