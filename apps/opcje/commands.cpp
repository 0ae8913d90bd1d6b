#include "apps/opcje/commands.h"

namespace cli {

int runSample(const CommandArgs& args);
int runShow(const CommandArgs& args);
int runGet(const CommandArgs& args);
int runSet(const CommandArgs& args);
int runToSql(const CommandArgs& args);
int runFromSql(const CommandArgs& args);
int runHistory(const CommandArgs& args);

// Each command lives in a file of its own (cmd_*.cpp) and is listed here.
const std::vector<Command>& commands() {
  static const std::vector<Command> list = {
      {"sample", "sample KATALOG",
       "tworzy w KATALOGU przykładową firmę (Ustawienia.ini, lata 2024-2026, Rdzen, Biuro)",
       runSample},
      {"show", "show KATALOG [--rok ROK]", "wypisuje wszystkie opcje firmy z KATALOGU", runShow},
      {"get", "get KATALOG NAZWA [--rok ROK]", "wypisuje jedną opcję albo zmienną publiczną", runGet},
      {"set", "set KATALOG NAZWA WARTOŚĆ [--rok ROK]", "zmienia jedną opcję i zapisuje opcje firmy", runSet},
      {"do-sql",
       "do-sql KATALOG sqlite PLIK | do-sql KATALOG postgresql SERWER PORT BAZA UŻYTKOWNIK",
       "kopiuje tabele firmy ze wszystkich lat z plików DBF do bazy SQL (hasło: zmienna "
       "OPCJE_SQL_HASLO)",
       runToSql},
      {"z-sql",
       "z-sql KATALOG sqlite PLIK [--zastap] | z-sql KATALOG postgresql SERWER PORT BAZA "
       "UŻYTKOWNIK [--zastap]",
       "kopiuje tabele firmy ze wszystkich lat z bazy SQL z powrotem do plików DBF",
       runFromSql},
      {"historia", "historia KATALOG [NAZWA] [--od DATA] [--do DATA] [--json]",
       "wypisuje historię zmian opcji firmy, od najnowszych (kto, kiedy, skąd, co)", runHistory},
  };
  return list;
}

}  // namespace cli
