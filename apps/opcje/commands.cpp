/*
 * Ties each command word to the shape of its arguments, its help texts and the function that runs
 * it. main goes through the table twice over: once to print the general help, once to find the row
 * whose name equals argv[1]. The shape of that row goes to parseArgs, and the parsed result goes
 * to the run function of the same row, so parsing, usage lines and help all draw on one entry. The
 * text of the exit codes stands apart from the table and is kept in step with the Exit enum by
 * hand.
 */
#include "apps/opcje/commands.h"

namespace cli {

// These stay in cli itself, ahead of the unnamed namespace: declared inside it they would name
// other functions, local to this file, and the table would not reach the definitions in cmd_*.cpp.
// The parameter list must match Command::run and the definition alike. A definition with other
// parameters still compiles in its own file, as an overload, and the mismatch shows only at link
// time.
int runSample(const ParsedArgs& args);
int runShow(const ParsedArgs& args);
int runGet(const ParsedArgs& args);
int runSet(const ParsedArgs& args);
int runUnset(const ParsedArgs& args);
int runDescribe(const ParsedArgs& args);
int runToSql(const ParsedArgs& args);
int runFromSql(const ParsedArgs& args);
int runHistory(const ParsedArgs& args);
int runKey(const ParsedArgs& args);

namespace {

// Shared by set, unset and klucz, the rows that can meet a settings file held by another program;
// main turns SettingsBusy into exit code 7. The 30 and the variable name are only help text here,
// so editing them changes no waiting time.
const OptionShape kWait{{"--czekaj"},
                        "SEKUNDY",
                        "jak długo czekać na plik ustawień zajęty przez inny program (domyślnie 30 "
                        "albo zmienna OPCJE_CZEKAJ)"};

// Shared by show, get, set and unset. The SQL copies do not take it because they cover every year
// of the company.
const OptionShape kYear{
    {"--rok"}, "ROK", "rok księgowy (domyślnie ten z Ustawienia.ini, inaczej bieżący)"};

}  // namespace

// Each command lives in a file of its own (cmd_*.cpp) and is listed here.
const std::vector<Command>& commands() {
  // Built on the first call and kept until the program ends. The number after the argument names
  // says how many of the last ones may be left out. For do-sql it is 3 of 6, so three arguments
  // (folder, sqlite, file) up to six (postgresql) fit the shape; four or five fit it too and are
  // refused later by databaseFrom. Run functions such as runSample index positional[0] unchecked
  // and rely on this number. In an option, a null second field marks a switch without a value, as
  // in --json, and several names are spellings of one option.
  static const std::vector<Command> list = {
      {{"sample",
        {"FOLDER"},
        0,
        {},
        "tworzy w FOLDERZE przykładową firmę (Ustawienia.ini, lata 2024-2026, Rdzen, Biuro)",
        "Tworzy w FOLDERZE przykładową firmę: Ustawienia.ini, foldery lat 2024, 2025 i 2026 z\n"
        "tabelami, folder Rdzen i folder Biuro. Istniejących plików nie nadpisuje."},
       runSample},
      {{"show",
        {"FOLDER_FIRMY"},
        0,
        {kYear, {{"--json"}, nullptr, "wypisuje opcje jako obiekt JSON (dla skryptów)"}},
        "wypisuje wszystkie opcje firmy",
        "Wczytuje opcje firmy jak program i wypisuje wszystkie składowe oraz zmienne publiczne\n"
        "z ich wartościami (dane dostępowe: tylko czy są ustawione)."},
       runShow},
      {{"get",
        {"FOLDER_FIRMY", "NAZWA"},
        0,
        {kYear},
        "wypisuje wartość jednej opcji albo zmiennej publicznej",
        "Wypisuje samą wartość: tekst taki, jaki jest, wartość logiczną jako tak/nie, liczbę,\n"
        "brak wartości jako pusty wiersz. Dla danych dostępowych (haseł, kluczy) nie wypisuje\n"
        "nic na standardowe wyjście, a na standardowe wyjście błędów, czy są ustawione;\n"
        "kod wyjścia 0, gdy są, 8, gdy nie."},
       runGet},
      {{"set",
        {"FOLDER_FIRMY", "NAZWA", "WARTOŚĆ"},
        0,
        {kYear, kWait},
        "zmienia jedną opcję i zapisuje opcje firmy",
        "Zmienia jedną składową opcji albo zmienną publiczną i zapisuje opcje jak program.\n"
        "Wartości logiczne: tak/nie; NumeracjaMiesiaca: 12 liczb rozdzielonych przecinkami.\n"
        "Wartość jest sprawdzana (opcje describe NAZWA mówi, co przyjmuje); odrzucona niczego\n"
        "nie zmienia. WARTOŚĆ \"-\" czyta wartość z wejścia (dla haseł i kluczy, aby nie\n"
        "zostały w historii poleceń). Wartość zaczynającą się od \"-\" podaj po \"--\"."},
       runSet},
      {{"unset",
        {"FOLDER_FIRMY", "NAZWA"},
        0,
        {kYear, kWait},
        "przywraca opcji wartość domyślną albo usuwa dane dostępowe",
        "Przywraca składowej opcji jej wartość domyślną i zapisuje opcje; dane dostępowe\n"
        "(hasła, klucze) usuwa z pliku ustawień, a zmienną publiczną usuwa z pliku, tak że\n"
        "program przyjmie jej wartość domyślną."},
       runUnset},
      {{"describe",
        {"NAZWA"},
        1,
        {{{"--nazwy"}, nullptr, "wypisuje same nazwy wszystkich opcji, po jednej w wierszu"}},
        "opisuje opcję: typ, wartość domyślną, dozwolone wartości i miejsce zapisu",
        "Opisuje opcję albo zmienną publiczną: jej typ, wartość domyślną, dozwolone wartości\n"
        "oraz sekcję i klucz pliku Ustawienia.ini, w których jest zapisywana."},
       runDescribe},
      {{"do-sql",
        {"FOLDER_FIRMY", "RODZAJ", "PLIK|SERWER", "PORT", "BAZA", "UŻYTKOWNIK"},
        3,
        {},
        "kopiuje tabele firmy ze wszystkich lat z plików DBF do bazy SQL",
        "Kopiuje tabele firmy ze wszystkich lat z plików DBF do bazy SQL:\n"
        "  opcje do-sql FOLDER_FIRMY sqlite PLIK\n"
        "  opcje do-sql FOLDER_FIRMY postgresql SERWER PORT BAZA UŻYTKOWNIK\n"
        "Hasło do serwera PostgreSQL podaje zmienna środowiska OPCJE_SQL_HASLO (nigdy wiersz\n"
        "poleceń). Postęp kopiowania dużych tabel idzie na standardowe wyjście błędów."},
       runToSql},
      {{"z-sql",
        {"FOLDER_FIRMY", "RODZAJ", "PLIK|SERWER", "PORT", "BAZA", "UŻYTKOWNIK"},
        3,
        {{{"--zastąp", "--zastap"}, nullptr, "zastępuje istniejące tabele DBF"}},
        "kopiuje tabele firmy ze wszystkich lat z bazy SQL z powrotem do plików DBF",
        "Kopiuje tabele firmy ze wszystkich lat z bazy SQL z powrotem do plików DBF:\n"
        "  opcje z-sql FOLDER_FIRMY sqlite PLIK [--zastąp]\n"
        "  opcje z-sql FOLDER_FIRMY postgresql SERWER PORT BAZA UŻYTKOWNIK [--zastąp]\n"
        "Istniejące tabele DBF są odrzucane, chyba że podano --zastąp."},
       runFromSql},
      {{"historia",
        {"FOLDER_FIRMY", "NAZWA"},
        1,
        {{{"--od"}, "DATA", "tylko zmiany od tego dnia (RRRR-MM-DD)"},
         {{"--do"}, "DATA", "tylko zmiany do tego dnia włącznie (RRRR-MM-DD)"},
         {{"--json"}, nullptr, "wypisuje wpisy jako wiersze JSON"}},
        "wypisuje historię zmian opcji firmy, od najnowszych (kto, kiedy, skąd, co)",
        "Wypisuje historię zmian opcji firmy, od najnowszych: kto, kiedy, z którego stanowiska\n"
        "i którym programem zmienił którą wartość. NAZWA zawęża do opcji albo pól, których\n"
        "nazwa ją zawiera."},
       runHistory},
      {{"klucz",
        {"FOLDER_FIRMY", "-"},
        1,
        {kWait},
        "zmienia hasło szyfrowania danych dostępowych firmy i szyfruje nim je wszystkie",
        "Ustawia nowe, losowe hasło szyfrowania danych dostępowych (plik Szyfrowanie.ini w\n"
        "folderze Rdzen firmy) i szyfruje nim ponownie wszystkie zapisane dane dostępowe: hasła\n"
        "i klucze z Ustawienia.ini oraz dostęp do konta Google z Rdzen/Poczta.ini, w jednym\n"
        "zapisie. Argument \"-\" czyta hasło z wejścia (bez echa na terminalu, co najmniej 16\n"
        "znaków) zamiast je losować. Hasła nie wypisuje. Zmianę przerwaną przez awarię\n"
        "dokańcza następne wywołanie; do tego czasu wszystkie dane dostępowe dają się odczytać."},
       runKey},
  };
  // Callers may keep the reference, since the list is never changed or destroyed while commands
  // run. Names must be distinct: main stops at the first match, so a second row with the same name
  // would appear in the help but never run.
  return list;
}

// The numbers are typed into the text, not taken from Exit, so a new or changed code has to be
// edited in both places; kNotSet = 8, for example, is the last row here. The text ends with its
// own newline, and main adds none after it.
const char* exitCodesHelp() {
  return "Kody wyjścia:\n"
         "  0  powodzenie\n"
         "  1  operacja się nie powiodła (opis na standardowym wyjściu błędów)\n"
         "  2  błędny wiersz poleceń\n"
         "  3  nieznana nazwa opcji albo zmiennej publicznej\n"
         "  4  niedozwolona wartość (nic nie zmieniono)\n"
         "  5  folder nie jest folderem firmy\n"
         "  6  błąd odczytu albo zapisu pliku\n"
         "  7  plik ustawień zajęty przez inny program dłużej niż czas oczekiwania\n"
         "  8  dane dostępowe nie są ustawione (get)\n";
}

}  // namespace cli
