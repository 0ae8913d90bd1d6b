// opcje show|get|set: the options of a company folder, loaded and saved
// exactly as the host does it, through the options object.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "apps/opcje/commands.h"
#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/runtime/host.h"
#include "host/runtime/names.h"
#include "host/services/company_folder.h"
#include "host/services/platform.h"
#include "host/services/sample_company.h"
#include "options/katalog.h"
#include "options/opcje.h"

namespace cli {

namespace {

// Messages of the options object reach the terminal; nothing asks questions
// while loading or saving, so a question is answered no.
class TerminalDialogs : public common::Dialogs {
 public:
  bool ask(const std::string& text) override {
    std::cerr << "opcje: pytanie bez odpowiedzi (przyjęto \"nie\"): " << text << "\n";
    return false;
  }
  void fail(const std::string& text) override { std::cerr << "opcje: " << text << "\n"; }
};

const std::set<std::string, std::less<>> kCredentials = {"PortalKlucz", "ECommerceHaslo",
                                                         "OcrHaslo"};

bool isCredential(std::string_view name) {
  for (const auto& c : kCredentials) {
    if (rt::sameName(c, name)) return true;
  }
  return false;
}

// A company folder opened as the host opens it: a fresh host with the
// platform in place, the folders of the sample company layout, the year
// chosen as the reference host chooses it (the one asked for, else the
// settings file's, else the current year), the options object created and
// loaded for that year. A folder that holds no company is refused, so that
// nothing makes a settings file in a folder given by mistake.
struct Company {
  std::unique_ptr<rt::Host> previous;
  std::shared_ptr<options::Opcje> opcje;

  Company(const std::string& rootArg, std::optional<int> askedYear) {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::absolute(rootArg, ec);
    if (ec || !std::filesystem::is_directory(root)) {
      rt::raise("Katalog firmy nie istnieje: " + rootArg);
    }
    if (!services::holdsCompany(root)) {
      rt::raise("W katalogu " + rootArg +
                " nie ma firmy (brak pliku Ustawienia.ini i folderów lat); przykładową firmę "
                "tworzy polecenie: opcje sample KATALOG");
    }
    const int year = services::accountingYear(root, askedYear);
    const std::string yearText = std::to_string(year);
    if (!std::filesystem::is_directory(root / yearText, ec)) {
      rt::raise("W katalogu firmy " + rootArg + " nie ma roku księgowego " + yearText +
                " (inny rok wybiera opcja --rok ROK)");
    }
    previous = rt::Host::replace(std::make_unique<rt::Host>());
    rt::Host& h = rt::host();
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string rootText = (root / "").string();
    h.set("KatalogKorzenia", rootText);
    h.set("KatalogProgramu", rootText);
    h.set("KatalogRdzenia", (root / services::kCoreFolderName).string() + sep);
    const auto office = root / services::kOfficeFolderName;
    h.set("KatalogBiura", std::filesystem::is_directory(office, ec) ? office.string() : "");
    h.set("RokKsiegowy", year);
    h.set("KatalogDanych", (root / yearText).string() + sep);
    services::installPlatform(h);
    common::installDialogs(h, std::make_shared<TerminalDialogs>());
    opcje = std::dynamic_pointer_cast<options::Opcje>(OPCJE()->newObject());
    h.set("Opcje", rt::Value(opcje));
    opcje->wczytaj(rt::Value(year), rt::Value(false));
    for (const auto& k : opcje->nieodczytaneKlucze()) {
      std::cerr << "opcje: nie można odczytać wartości " << k.sekcja << "/" << k.klucz
                << " (pozostawiono ją w pliku bez zmian)\n";
    }
  }
  ~Company() {
    opcje.reset();
    if (previous) rt::Host::replace(std::move(previous));
  }
};

// The public variables the options object loads, saves or reads, catalogue
// order first.
std::vector<std::string> managedVariables() {
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    for (const auto& have : names) {
      if (rt::sameName(have, n)) return;
    }
    names.push_back(n);
  };
  for (const options::Wiersz& w : options::katalog()) {
    if (w.cel == options::Cel::Publiczna || w.cel == options::Cel::NumeracjaMiesiaca) add(w.nazwa);
  }
  // Read by the options object, never written by it.
  for (const char* readOnly :
       {"MiesiacE", "KatalogKorzenia", "KatalogDanych", "KatalogBiura", "KatalogRdzenia"}) {
    add(readOnly);
  }
  return names;
}

const options::Wiersz* rowOfVariable(std::string_view name) {
  for (const options::Wiersz& w : options::katalog()) {
    if ((w.cel == options::Cel::Publiczna || w.cel == options::Cel::NumeracjaMiesiaca) &&
        rt::sameName(w.nazwa, name)) {
      return &w;
    }
  }
  return nullptr;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string display(std::string_view name, const rt::Value& v) {
  if (isCredential(name)) {
    return common::isBlank(v.isText() ? v.asText() : std::string()) ? "(nie ustawione)"
                                                                    : "(ustawione)";
  }
  switch (v.type()) {
    case rt::Value::Type::Nothing:
      return "(nic)";
    case rt::Value::Type::Logical:
      return v.asLogical() ? "tak" : "nie";
    case rt::Value::Type::Number:
      return v.toDisplay();
    case rt::Value::Type::Text:
      return quoted(v.asText());
    case rt::Value::Type::Array: {
      std::string s;
      for (const auto& e : *v.asArray()) s += (s.empty() ? "" : ",") + display("", e);
      return s;
    }
    case rt::Value::Type::Object:
      return "{" + v.asObject()->className() + "}";
    case rt::Value::Type::Callback:
      return "{blok}";
  }
  return "";
}

// The host-visible members of the options object and its base, in order.
std::vector<std::string> visibleMembers() {
  std::vector<std::string> names;
  for (const rt::MemberInfo* m : OPCJE()->allMembers()) {
    if (m->visibility == rt::Visibility::Host) names.push_back(m->name);
  }
  names.push_back("MaksymalizujOkna");
  return names;
}

bool wantsHelp(const CommandArgs& args) {
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

int usage(const char* text) {
  std::cerr << "Użycie: " << text << " [--rok ROK]\n";
  return 2;
}

// Takes "--rok ROK" out of the arguments: the accounting year asked for.
std::optional<int> takeYear(CommandArgs& args) {
  std::optional<int> year;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--rok") continue;
    const std::string text = i + 1 < args.size() ? args[i + 1] : std::string();
    char* end = nullptr;
    const long y = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || y < 1900 || y > 9999) {
      rt::raise("--rok: oczekiwano roku księgowego (1900-9999), podano \"" + text + "\"");
    }
    year = static_cast<int>(y);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i + 2));
    break;
  }
  return year;
}

std::optional<double> parseNumber(const std::string& text) {
  const std::string t = common::trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(t.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<bool> parseLogical(const std::string& text) {
  const std::string t = common::trim(text);
  if (t == "tak" || t == "true" || t == "1") return true;
  if (t == "nie" || t == "false" || t == "0") return false;
  return std::nullopt;
}

enum class Kind { Logical, Number, NumberOrNothing, Text, Numbers };

// The value the text gives for a target of the kind; a clear error otherwise.
rt::Value convert(Kind kind, const std::string& name, const std::string& text) {
  if (kind == Kind::Text) return rt::Value(std::string(text));
  if (kind == Kind::Logical) {
    const std::optional<bool> b = parseLogical(text);
    if (!b) rt::raise(name + ": oczekiwano wartości tak albo nie, podano " + quoted(text));
    return rt::Value(*b);
  }
  if (kind == Kind::Numbers) {
    auto arr = rt::makeArray();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
      const std::optional<double> d = parseNumber(item);
      if (!d) break;
      arr->emplace_back(*d);
    }
    if (arr->size() != 12 || in) {
      rt::raise(name + ": oczekiwano 12 liczb rozdzielonych przecinkami");
    }
    return rt::Value(arr);
  }
  if (kind == Kind::NumberOrNothing && common::isBlank(text)) return rt::Value();
  const std::optional<double> d = parseNumber(text);
  if (!d) rt::raise(name + ": oczekiwano liczby, podano " + quoted(text));
  return rt::Value(*d);
}

Kind kindOfCode(options::Kod k) {
  switch (k) {
    case options::Kod::Tak:
    case options::Kod::Nie:
      return Kind::Logical;
    case options::Kod::Num:
    case options::Kod::NumMin1:
      return Kind::Number;
    case options::Kod::NumLubNic:
      return Kind::NumberOrNothing;
    default:
      return Kind::Text;
  }
}

// A member of the options object found without regard to letter case, with
// its declared spelling; nullptr when there is none or it is internal.
const rt::MemberInfo* findVisibleMember(std::string_view name) {
  const rt::MemberInfo* m = OPCJE()->findMember(name);
  return m && m->visibility == rt::Visibility::Host ? m : nullptr;
}

// Reads one line from standard input; typed at a terminal, it is not echoed,
// so a password does not stay on the screen either.
std::string readSecretLine() {
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  const bool quiet = terminal && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
  }
  if (terminal) std::cerr << "Podaj wartość: ";
  std::string line;
  std::getline(std::cin, line);
  if (quiet) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int runShow(const CommandArgs& given) {
  CommandArgs args = given;
  if (wantsHelp(args)) {
    std::cout << "Użycie: opcje show KATALOG [--rok ROK]\nWczytuje opcje firmy jak program i wypisuje "
                 "wszystkie składowe oraz zmienne publiczne z ich wartościami.\n";
    return 0;
  }
  const std::optional<int> year = takeYear(args);
  if (args.size() != 1) return usage("opcje show KATALOG");
  Company company(args[0], year);
  std::cout << "[Opcje]\n";
  for (const auto& name : visibleMembers()) {
    std::cout << name << " = " << display(name, company.opcje->get(name)) << "\n";
  }
  std::cout << "\n[Zmienne publiczne]\n";
  for (const auto& name : managedVariables()) {
    std::cout << name << " = " << display(name, rt::host().get(name)) << "\n";
  }
  return 0;
}

int runGet(const CommandArgs& given) {
  CommandArgs args = given;
  if (wantsHelp(args)) {
    std::cout << "Użycie: opcje get KATALOG NAZWA [--rok ROK]\nWypisuje wartość jednej składowej opcji "
                 "albo zmiennej publicznej (dane dostępowe: tylko czy są ustawione).\n";
    return 0;
  }
  const std::optional<int> year = takeYear(args);
  if (args.size() != 2) return usage("opcje get KATALOG NAZWA");
  Company company(args[0], year);
  const std::string& name = args[1];
  if (findVisibleMember(name) || rt::sameName(name, "MaksymalizujOkna")) {
    std::cout << display(name, company.opcje->get(name)) << "\n";
    return 0;
  }
  for (const auto& v : managedVariables()) {
    if (rt::sameName(v, name)) {
      std::cout << display(name, rt::host().get(v)) << "\n";
      return 0;
    }
  }
  std::cerr << "opcje: nieznana opcja: " << name << "\n";
  return 1;
}

int runSet(const CommandArgs& given) {
  CommandArgs args = given;
  if (wantsHelp(args)) {
    std::cout << "Użycie: opcje set KATALOG NAZWA WARTOŚĆ [--rok ROK]\nZmienia jedną składową opcji albo "
                 "zmienną publiczną i zapisuje opcje jak program.\nWartości logiczne: tak/nie; "
                 "NumeracjaMiesiaca: 12 liczb rozdzielonych przecinkami.\nWARTOŚĆ \"-\" czyta "
                 "wartość z wejścia (dla haseł i kluczy, aby nie zostały w historii poleceń).\n";
    return 0;
  }
  const std::optional<int> year = takeYear(args);
  if (args.size() != 3) return usage("opcje set KATALOG NAZWA WARTOŚĆ");
  Company company(args[0], year);
  const std::string& name = args[1];
  std::string text = args[2];
  if (text == "-") text = readSecretLine();
  options::Opcje& o = *company.opcje;

  if (const rt::MemberInfo* m = findVisibleMember(name)) {
    const rt::Value current = m->get(o);
    if (current.isObject() || rt::sameName(m->name, "oChmura")) {
      std::cerr << "opcje: " << m->name
                << " jest obiektem i nie można go ustawić z wiersza "
                   "poleceń\n";
      return 1;
    }
    if (rt::sameName(m->name, "MaxIloscIkonPaskaNarzedzi")) {
      std::cerr << "opcje: " << m->name << " nie jest zapisywana w ustawieniach\n";
      return 1;
    }
    Kind kind = Kind::Text;
    if (rt::sameName(m->name, "kolorMenu")) {
      kind = Kind::NumberOrNothing;
    } else if (current.isLogical()) {
      kind = Kind::Logical;
    } else if (current.isNumber()) {
      kind = Kind::Number;
    }
    m->set(o, convert(kind, m->name, text));
  } else if (rt::sameName(name, "MaksymalizujOkna")) {
    o.MaksymalizujOkna(convert(Kind::Logical, "MaksymalizujOkna", text));
  } else if (const options::Wiersz* w = rowOfVariable(name)) {
    if (w->zapis == options::Zapis::Nigdy) {
      std::cerr << "opcje: " << w->nazwa << " nie jest zapisywana przez opcje\n";
      return 1;
    }
    const Kind kind =
        w->cel == options::Cel::NumeracjaMiesiaca ? Kind::Numbers : kindOfCode(w->kod);
    rt::host().set(w->nazwa, convert(kind, w->nazwa, text));
  } else {
    std::cerr << "opcje: nieznana opcja albo opcja tylko do odczytu: " << name << "\n";
    return 1;
  }
  o.zapisz();
  return 0;
}

}  // namespace cli
