// opcje show|get|set|unset|describe: the options of a company folder, loaded
// and saved exactly as the host does it, through the options object.
#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apps/opcje/commands.h"
#include "host/common/change_history.h"
#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/core/change_journal.h"
#include "host/core/credential_key.h"
#include "host/core/ini_file.h"
#include "host/runtime/host.h"
#include "host/runtime/names.h"
#include "host/runtime/plural.h"
#include "host/services/company_folder.h"
#include "host/services/mail_host_settings.h"
#include "host/services/platform.h"
#include "host/services/sample_company.h"
#include "host/tables/table_replace.h"
#include "options/dozwolone.h"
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

// Names whose values must not reach the output. display, json and runGet show only whether they
// are set, and runUnset removes their stored keys separately. A new credential option has to be
// added here to get that treatment.
const std::set<std::string, std::less<>> kCredentials = {"PortalKlucz", "ECommerceHaslo",
                                                         "OcrHaslo"};

// Scans the set with rt::sameName instead of using its own lookup, which would match only the
// exact spelling.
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
  // The host that was current before this one. It stays empty until the new host is installed, so
  // a folder refused by the earlier checks leaves the current host as it was.
  std::unique_ptr<rt::Host> previous;
  // Null when the company was opened with `load` false; commands that use it must open with
  // loading on.
  std::shared_ptr<options::Opcje> opcje;
  std::filesystem::path root;

  // `load` false: the host is set up for the company, the options are not
  // loaded (a command that works on the settings files themselves).
  Company(const std::string& rootArg, std::optional<int> askedYear, bool load = true) {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::absolute(rootArg, ec);
    if (ec || !std::filesystem::is_directory(root)) {
      throw Failure(kNotCompany, "Folder firmy nie istnieje: " + rootArg);
    }
    this->root = root;
    if (!services::holdsCompany(root)) {
      throw Failure(kNotCompany,
                    "W folderze " + rootArg +
                        " nie ma firmy (brak pliku Ustawienia.ini i folderów lat); przykładową "
                        "firmę tworzy polecenie: opcje sample FOLDER");
    }
    // Runs before the year is chosen and its folder is looked for, so both steps see the folder as
    // this call leaves it.
    const std::string finished = tables::finishInterruptedReplacement(root);
    if (!finished.empty()) std::cerr << "opcje: " << finished << "\n";
    const int year = services::accountingYear(root, askedYear);
    const std::string yearText = std::to_string(year);
    if (!std::filesystem::is_directory(root / yearText, ec)) {
      throw Failure(kNotCompany, "W folderze firmy " + rootArg + " nie ma roku księgowego " +
                                     yearText + " (inny rok wybiera opcja --rok ROK)");
    }
    // From here on rt::host() is the company's host. Everything below, and the free functions that
    // read public variables, depend on this replacement having happened.
    previous = rt::Host::replace(std::make_unique<rt::Host>());
    rt::Host& h = rt::host();
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    // Joining with an empty name adds a trailing separator, as `sep` does for the core and data
    // folders, so a file name can be appended directly to these texts.
    const std::string rootText = (root / "").string();
    h.set("KatalogKorzenia", rootText);
    h.set("KatalogProgramu", rootText);
    h.set("KatalogRdzenia", (root / services::kCoreFolderName).string() + sep);
    const auto office = root / services::kOfficeFolderName;
    // A company without an office folder gets empty text here, not a path that does not exist.
    h.set("KatalogBiura", std::filesystem::is_directory(office, ec) ? office.string() : "");
    h.set("RokKsiegowy", year);
    h.set("KatalogDanych", (root / yearText).string() + sep);
    services::installPlatform(h);
    common::installDialogs(h, std::make_shared<TerminalDialogs>());
    if (!load) return;
    opcje = std::dynamic_pointer_cast<options::Opcje>(OPCJE()->newObject());
    h.set("Opcje", rt::Value(opcje));
    opcje->wczytaj(rt::Value(year), rt::Value(false));
    // An unreadable value does not stop the command; it is reported on the error stream, so the
    // output of show and get stays clean for scripts.
    for (const auto& k : opcje->nieodczytaneKlucze()) {
      std::cerr << "opcje: nie można odczytać wartości " << k.sekcja << "/" << k.klucz
                << " (pozostawiono ją w pliku bez zmian)\n";
    }
  }
  ~Company() {
    // The options object is let go while its own host is still current. Only then does the earlier
    // host return, and the company's host, handed back by replace, is destroyed at once.
    opcje.reset();
    if (previous) rt::Host::replace(std::move(previous));
  }
};

// The public variables the options object loads, saves or reads, catalogue
// order first.
std::vector<std::string> managedVariables() {
  std::vector<std::string> names;
  // Keeps the first spelling and drops later repeats, so a variable named by several catalogue
  // rows is listed once. The order of first appearance is the order show prints.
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

// Returns the first matching row. nullptr means the variable has no catalogue row, which
// readOnlyReason takes as read-only.
const options::Wiersz* rowOfVariable(std::string_view name) {
  for (const options::Wiersz& w : options::katalog()) {
    if ((w.cel == options::Cel::Publiczna || w.cel == options::Cel::NumeracjaMiesiaca) &&
        rt::sameName(w.nazwa, name)) {
      return &w;
    }
  }
  return nullptr;
}

// Escapes control characters, quotes and backslashes so a value stays on one line and its ends are
// visible: a"b followed by a tab is shown as "a\"b\t".
std::string quotedText(const std::string& text) {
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
  // Checked before the type, so a credential's text cannot reach the switch below. A value that is
  // not text counts as not set.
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
      return quotedText(v.asText());
    case rt::Value::Type::Array: {
      std::string s;
      // Items are shown under an empty name, so they take the ordinary path by type; the numbers
      // 1, 2 and 3 give 1,2,3.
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
  // This one is reached through an accessor and not found among the members, so it is added by
  // hand; findTarget has a matching special case.
  names.push_back("MaksymalizujOkna");
  return names;
}

// Accepts a number only if it fills the whole trimmed text. "12abc" fails because parsing stops at
// the a, "1e999" because it is out of range, and "inf" or "nan" because the result is not finite.
std::optional<double> parseNumber(const std::string& text) {
  const std::string t = common::trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  // strtod sets errno only on an error and never clears it, so an old ERANGE would otherwise
  // reject a good number.
  errno = 0;
  const double d = std::strtod(t.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Only these lower-case spellings count, after trimming; "TAK" gives no value and convert reports
// it.
std::optional<bool> parseLogical(const std::string& text) {
  const std::string t = common::trim(text);
  if (t == "tak" || t == "true" || t == "1") return true;
  if (t == "nie" || t == "false" || t == "0") return false;
  return std::nullopt;
}

// How a command-line text is to be read. NumberOrNothing lets blank text mean no value, and
// Numbers is the list of twelve monthly numbers. Target has its own nested Kind, which says where
// a value lives, not how it is read.
enum class Kind { Logical, Number, NumberOrNothing, Text, Numbers };

// The value the text gives for a target of the kind; a clear error otherwise.
rt::Value convert(Kind kind, const std::string& name, const std::string& text) {
  // Text is taken as typed, with its spaces; only the other kinds trim.
  if (kind == Kind::Text) return rt::Value(std::string(text));
  if (kind == Kind::Logical) {
    const std::optional<bool> b = parseLogical(text);
    if (!b)
      throw Failure(kBadValue,
                    name + ": oczekiwano wartości tak albo nie, podano " + quotedText(text));
    return rt::Value(*b);
  }
  if (kind == Kind::Numbers) {
    auto arr = rt::makeArray();
    std::stringstream in(text);
    std::string item;
    // Stops at the first item that is not a number, leaving the stream in a good state; reading
    // past the end leaves it failed. The check after the loop relies on that difference.
    while (std::getline(in, item, ',')) {
      const std::optional<double> d = parseNumber(item);
      if (!d) break;
      arr->emplace_back(*d);
    }
    // Twelve numbers pass only if the stream ran out. With "x" as a thirteenth item the count is
    // 12, but the loop broke off early and the stream is still good, so the list is refused. A
    // single comma after the twelfth number is accepted.
    if (arr->size() != 12 || in) {
      throw Failure(kBadValue, name + ": oczekiwano 12 liczb rozdzielonych przecinkami");
    }
    return rt::Value(arr);
  }
  // Blank means no value only for this kind; for a plain number it falls through to parseNumber,
  // which refuses it.
  if (kind == Kind::NumberOrNothing && common::isBlank(text)) return rt::Value();
  const std::optional<double> d = parseNumber(text);
  if (!d) throw Failure(kBadValue, name + ": oczekiwano liczby, podano " + quotedText(text));
  return rt::Value(*d);
}

// The catalogue code fixes the type of a public variable, so it does not depend on the value held
// at the moment. Codes not listed here are read as text.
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
  // An internal member is treated as if it did not exist, so its presence is not revealed by a
  // different error.
  const rt::MemberInfo* m = OPCJE()->findMember(name);
  return m && m->visibility == rt::Visibility::Host ? m : nullptr;
}

// Reads one line from standard input; typed at a terminal, it is not echoed,
// so a password does not stay on the screen either.
std::string readSecretLine(const char* prompt = "Podaj wartość: ") {
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  // Echo is switched off only if the current settings could be read, because the same copy is
  // needed to restore them.
  const bool quiet = terminal && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
  }
  // The prompt goes to the error stream and only at a terminal, so piped input gives no stray
  // text.
  if (terminal) std::cerr << prompt;
  std::string line;
  std::getline(std::cin, line);
  // The Enter key was not echoed either, so the line break is written here after the settings are
  // restored.
  if (quiet) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  // Input with Windows line ends leaves a carriage return, which would otherwise become part of
  // the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A text as a JSON string (bytes that are no UTF-8 as U+FFFD).
std::string jsonText(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json(std::string_view name, const rt::Value& v) {
  // A credential becomes a small object with one flag, so a script can tell whether it is set but
  // never receives the text.
  if (isCredential(name)) {
    const bool set = v.isText() && !common::isBlank(v.asText());
    return std::string("{\"ustawione\": ") + (set ? "true" : "false") + "}";
  }
  switch (v.type()) {
    case rt::Value::Type::Nothing:
      return "null";
    case rt::Value::Type::Logical:
      return v.asLogical() ? "true" : "false";
    case rt::Value::Type::Number:
      return v.toDisplay();
    case rt::Value::Type::Text:
      return jsonText(v.asText());
    case rt::Value::Type::Array: {
      std::string s = "[";
      // A length above 1 means that something already follows the opening bracket: "[" becomes
      // "[1" and then "[1, 2".
      for (const auto& e : *v.asArray()) s += (s.size() > 1 ? ", " : "") + json("", e);
      return s + "]";
    }
    case rt::Value::Type::Object:
      return "{\"klasa\": " + jsonText(v.asObject()->className()) + "}";
    case rt::Value::Type::Callback:
      return "null";
  }
  return "null";
}

// A value as a script reads it: a text as it is, a logical as tak/nie,
// nothing as nothing, a list as its items joined by commas (what set takes).
std::string raw(const rt::Value& v) {
  switch (v.type()) {
    case rt::Value::Type::Nothing:
      return "";
    case rt::Value::Type::Logical:
      return v.asLogical() ? "tak" : "nie";
    case rt::Value::Type::Number:
      return v.toDisplay();
    case rt::Value::Type::Text:
      return v.asText();
    case rt::Value::Type::Array: {
      std::string s;
      for (const auto& e : *v.asArray()) s += (s.empty() ? "" : ",") + raw(e);
      return s;
    }
    case rt::Value::Type::Object:
      return "{" + v.asObject()->className() + "}";
    case rt::Value::Type::Callback:
      return "{blok}";
  }
  return "";
}

// What a name on the command line stands for.
struct Target {
  enum class Kind { Member, Accessor, Variable } kind;
  std::string name;                           // as declared
  const rt::MemberInfo* member = nullptr;     // Kind::Member
  // Stays null for variables that are only read, so it must be checked before use.
  const options::Wiersz* variable = nullptr;  // Kind::Variable with a catalogue row
};

// The order decides between equal names: a member of the options object wins over a public
// variable. The result holds the declared spelling, not the typed one, and later lookups and
// messages use that.
std::optional<Target> findTarget(std::string_view name) {
  if (const rt::MemberInfo* m = findVisibleMember(name)) {
    return Target{Target::Kind::Member, m->name, m, nullptr};
  }
  if (rt::sameName(name, "MaksymalizujOkna")) {
    return Target{Target::Kind::Accessor, "MaksymalizujOkna", nullptr, nullptr};
  }
  for (const auto& v : managedVariables()) {
    if (rt::sameName(v, name)) return Target{Target::Kind::Variable, v, nullptr, rowOfVariable(v)};
  }
  return std::nullopt;
}

Target requireTarget(std::string_view name) {
  auto t = findTarget(name);
  if (!t) throw Failure(kUnknownName, "nieznana opcja: " + std::string(name));
  return *t;
}

// Variables come from the current host and not from `o`, so the host belonging to `o` must be
// installed when this is called.
rt::Value valueOf(const Target& t, options::Opcje& o) {
  return t.kind == Target::Kind::Variable ? rt::host().get(t.name) : o.get(t.name);
}

// Why the target cannot be changed from the command line; "" when it can.
std::string readOnlyReason(const Target& t, options::Opcje& o) {
  switch (t.kind) {
    case Target::Kind::Member:
      // The name test matters when oChmura holds no object at the moment: it is refused then too.
      if (t.member->get(o).isObject() || rt::sameName(t.name, "oChmura")) {
        return t.name + " jest obiektem i nie można go ustawić z wiersza poleceń";
      }
      if (rt::sameName(t.name, "MaxIloscIkonPaskaNarzedzi")) {
        return t.name + " nie jest zapisywana w ustawieniach";
      }
      return "";
    case Target::Kind::Accessor:
      return "";
    case Target::Kind::Variable:
      // No catalogue row means nothing would save the value, so setting it could not last beyond
      // this run.
      if (!t.variable) return "opcja tylko do odczytu: " + t.name;
      if (t.variable->zapis == options::Zapis::Nigdy) {
        return t.name + " nie jest zapisywana przez opcje";
      }
      return "";
  }
  return "";
}

// For a variable this reads the catalogue row, so the target must have one; runSet makes sure by
// asking readOnlyReason first.
Kind kindOf(const Target& t, options::Opcje& o) {
  switch (t.kind) {
    case Target::Kind::Accessor:
      return Kind::Logical;
    case Target::Kind::Variable:
      return t.variable->cel == options::Cel::NumeracjaMiesiaca ? Kind::Numbers
                                                                : kindOfCode(t.variable->kod);
    case Target::Kind::Member: {
      // This member may hold nothing, and then its current value would not show that it is a
      // number.
      if (rt::sameName(t.name, "kolorMenu")) return Kind::NumberOrNothing;
      // A member's kind is taken from the value it holds now: a logical stays logical and a number
      // stays a number. Anything else is read as text.
      const rt::Value current = t.member->get(o);
      if (current.isLogical()) return Kind::Logical;
      if (current.isNumber()) return Kind::Number;
      return Kind::Text;
    }
  }
  return Kind::Text;
}

// Changes only the value in memory; the caller must call zapisz afterwards to store it. The value
// should already have passed convert, since no check is made here.
void assign(const Target& t, options::Opcje& o, const rt::Value& v) {
  switch (t.kind) {
    case Target::Kind::Member:
      t.member->set(o, v);
      break;
    case Target::Kind::Accessor:
      o.MaksymalizujOkna(v);
      break;
    case Target::Kind::Variable:
      rt::host().set(t.name, v);
      break;
  }
}

// The catalogue rows that store the target in Ustawienia.ini.
std::vector<const options::Wiersz*> rowsOf(const Target& t) {
  std::vector<const options::Wiersz*> rows;
  for (const options::Wiersz& w : options::katalog()) {
    // Field and accessor rows belong to the options object, the other two kinds to public
    // variables. Testing the group as well as the name keeps a row of one group from being used
    // for a target of the other.
    const bool member = (w.cel == options::Cel::Pole || w.cel == options::Cel::Akcesor) &&
                        t.kind != Target::Kind::Variable;
    const bool variable =
        (w.cel == options::Cel::Publiczna || w.cel == options::Cel::NumeracjaMiesiaca) &&
        t.kind == Target::Kind::Variable;
    if ((member || variable) && rt::sameName(w.nazwa, t.name) && w.zapis != options::Zapis::Nigdy) {
      rows.push_back(&w);
    }
  }
  return rows;
}

// The accounting year asked for with --rok.
std::optional<int> askedYear(const ParsedArgs& args) {
  const std::optional<std::string> text = args.value("--rok");
  if (!text) return std::nullopt;
  char* end = nullptr;
  const long y = std::strtol(text->c_str(), &end, 10);
  // The range test also catches overflow, as strtol then returns its largest or smallest value.
  // "2026x" fails because text is left over, and the cast to int below cannot lose anything.
  if (text->empty() || *end != '\0' || y < 1900 || y > 9999) {
    throw Failure(kUsage,
                  "--rok: oczekiwano roku księgowego (1900-9999), podano \"" + *text + "\"");
  }
  return static_cast<int>(y);
}

// Settings waited for as the command line asks: --czekaj, else OPCJE_CZEKAJ,
// else 30 s; after a second the wait is announced on stderr.
void applyWait(const ParsedArgs& args) {
  std::optional<std::string> text = args.value("--czekaj");
  if (!text) {
    // An empty environment variable counts as not set.
    if (const char* env = std::getenv("OPCJE_CZEKAJ"); env && *env) text = env;
  }
  core::SettingsLockWait wait;
  if (text) {
    const std::optional<double> s = parseNumber(*text);
    // The upper limit is one day, which also keeps the conversion to milliseconds well within
    // range.
    if (!s || *s < 0 || *s > 86400) {
      throw Failure(kUsage,
                    "czas oczekiwania (--czekaj): oczekiwano liczby sekund od 0 do 86400, "
                    "podano " +
                        quotedText(*text));
    }
    // Fractions of a second are kept down to a millisecond: 2.5 becomes 2500 ms.
    wait.timeout = std::chrono::milliseconds(static_cast<long long>(*s * 1000));
  }
  wait.onWait = [](const std::filesystem::path& file) {
    std::cerr << "opcje: plik ustawień " << file.string()
              << " jest zajęty przez inny program; czekam..." << std::endl;
  };
  core::setSettingsLockWait(std::move(wait));
}

// Removes the target's keys from the company's Ustawienia.ini.
void removeKeys(const Target& t, const Company& company) {
  const auto rows = rowsOf(t);
  if (rows.empty()) return;
  // The year is needed because some rows live in a section named after it.
  const double year =
      rt::host().get("RokKsiegowy").isNumber() ? rt::host().get("RokKsiegowy").asNumber() : 0;
  auto ini = core::IniFile::create();
  ini->load(company.root / "Ustawienia.ini");
  for (const options::Wiersz* w : rows) {
    ini->remove(options::sekcjaWiersza(*w, year), options::kluczWiersza(*w));
  }
  ini->save();
}

// The declared type of a value, in words.
std::string typeName(const Target& t, const rt::Value& v) {
  // The order matters: the special cases come first, then the catalogue code, and the value's own
  // type only for what is left, because a default that is nothing or empty says little about the
  // type.
  if (isCredential(t.name)) return "dane dostępowe (tekst, zapisywany zaszyfrowany)";
  if (t.kind == Target::Kind::Variable && t.variable &&
      t.variable->cel == options::Cel::NumeracjaMiesiaca) {
    return "12 liczb rozdzielonych przecinkami";
  }
  if (rt::sameName(t.name, "kolorMenu")) return "liczba albo brak wartości";
  if (t.kind == Target::Kind::Variable && t.variable) {
    switch (kindOfCode(t.variable->kod)) {
      case Kind::Logical:
        return "logiczna (tak/nie)";
      case Kind::Number:
        return "liczba";
      case Kind::NumberOrNothing:
        return "liczba albo brak wartości";
      default:
        return "tekst";
    }
  }
  switch (v.type()) {
    case rt::Value::Type::Logical:
      return "logiczna (tak/nie)";
    case rt::Value::Type::Number:
      return "liczba";
    case rt::Value::Type::Text:
      return "tekst";
    case rt::Value::Type::Array:
      return "lista";
    case rt::Value::Type::Object:
      return "obiekt";
    // A value of nothing, or a callback, gives no type to name.
    default:
      return "dowolna";
  }
}

}  // namespace

int runShow(const ParsedArgs& args) {
  Company company(args.positional[0], askedYear(args));
  if (args.has("--json")) {
    // Builds one JSON object from a list of names; `value` fetches each one, so the same code
    // serves the options object and the host. Values go through json with their names, which masks
    // the credentials.
    auto list = [&](const std::vector<std::string>& names, auto value) {
      std::string s = "{";
      for (const auto& n : names) {
        s += (s.size() > 1 ? ",\n    " : "\n    ") + jsonText(n) + ": " + json(n, value(n));
      }
      return s + "\n  }";
    };
    std::cout << "{\n  \"opcje\": "
              << list(visibleMembers(), [&](const std::string& n) { return company.opcje->get(n); })
              << ",\n  \"zmiennePubliczne\": "
              << list(managedVariables(), [](const std::string& n) { return rt::host().get(n); })
              << "\n}\n";
    return kOk;
  }
  std::cout << "[Opcje]\n";
  for (const auto& name : visibleMembers()) {
    std::cout << name << " = " << display(name, company.opcje->get(name)) << "\n";
  }
  std::cout << "\n[Zmienne publiczne]\n";
  for (const auto& name : managedVariables()) {
    std::cout << name << " = " << display(name, rt::host().get(name)) << "\n";
  }
  return kOk;
}

// Prints the bare value for scripts. A credential prints nothing to standard output; the exit code
// tells whether it is set, and the words go to the error stream.
int runGet(const ParsedArgs& args) {
  Company company(args.positional[0], askedYear(args));
  const Target t = requireTarget(args.positional[1]);
  const rt::Value v = valueOf(t, *company.opcje);
  if (isCredential(t.name)) {
    const bool set = v.isText() && !common::isBlank(v.asText());
    std::cerr << t.name << ": " << (set ? "ustawione" : "nie ustawione") << "\n";
    return set ? kOk : kNotSet;
  }
  std::cout << raw(v) << "\n";
  return kOk;
}

int runSet(const ParsedArgs& args) {
  applyWait(args);
  Company company(args.positional[0], askedYear(args));
  const Target t = requireTarget(args.positional[1]);
  std::string text = args.positional[2];
  // A lone dash reads the value from standard input, which keeps a password out of the shell
  // history and the process list.
  if (text == "-") text = readSecretLine();
  options::Opcje& o = *company.opcje;
  // The checks run from the target to the value: may it be changed, does the text fit the type, is
  // the value allowed. Nothing is assigned before all have passed, so a refused command saves
  // nothing.
  if (const std::string why = readOnlyReason(t, o); !why.empty()) {
    throw Failure(kBadValue, why);
  }
  const rt::Value v = convert(kindOf(t, o), t.name, text);
  if (const auto why = options::sprawdzWartosc(t.name, v, company.root)) {
    throw Failure(kBadValue, t.name + ": niedozwolona wartość " + quotedText(text) + "; " + *why);
  }
  // Saving leaves the stored key of a blank credential alone, so a blank value would seem accepted
  // and change nothing; the user is sent to unset instead.
  if (isCredential(t.name) && common::isBlank(text)) {
    throw Failure(kBadValue, t.name + ": puste dane dostępowe; aby je usunąć, użyj opcje unset " +
                                 args.positional[0] + " " + t.name);
  }
  assign(t, o, v);
  o.zapisz();
  return kOk;
}

int runUnset(const ParsedArgs& args) {
  applyWait(args);
  Company company(args.positional[0], askedYear(args));
  const Target t = requireTarget(args.positional[1]);
  options::Opcje& o = *company.opcje;
  if (const std::string why = readOnlyReason(t, o); !why.empty()) {
    throw Failure(kBadValue, why);
  }
  // The key is taken straight out of the file and zapisz is not called, since saving would write
  // the loaded value back.
  if (t.kind == Target::Kind::Variable) {
    // Loading leaves a public variable whose key is missing as the program set it.
    removeKeys(t, company);
    return kOk;
  }
  // A second, unloaded options object supplies the default, so defaults are not repeated here.
  // Saving then writes that default in place of the old value.
  const auto fresh = std::dynamic_pointer_cast<options::Opcje>(OPCJE()->newObject());
  assign(t, o,
         t.kind == Target::Kind::Accessor ? rt::Value(fresh->MaksymalizujOkna())
                                          : t.member->get(*fresh));
  o.zapisz();
  // A blank credential leaves its stored key alone when saved: it goes here.
  if (isCredential(t.name)) removeKeys(t, company);
  return kOk;
}

int runDescribe(const ParsedArgs& args) {
  // Defaults as a new host and a new options object hold them, before any
  // company is loaded.
  auto previous = rt::Host::replace(std::make_unique<rt::Host>());
  // Puts the earlier host back on every way out, including the early returns and a Failure thrown
  // for an unknown name. It refers to `previous`, so it has to be declared after it.
  struct Restore {
    std::unique_ptr<rt::Host>& p;
    ~Restore() { rt::Host::replace(std::move(p)); }
  } restore{previous};
  rt::Host& h = rt::host();
  for (const char* folder :
       {"KatalogKorzenia", "KatalogProgramu", "KatalogRdzenia", "KatalogBiura"}) {
    h.set(folder, "");
  }
  services::installPlatform(h);
  // Handled before the check for a name, because listing the names needs no argument.
  if (args.has("--nazwy")) {
    for (const auto& name : visibleMembers()) std::cout << name << "\n";
    for (const auto& name : managedVariables()) std::cout << name << "\n";
    return kOk;
  }
  if (args.positional.empty()) throw Failure(kUsage, "brak argumentu NAZWA");
  const Target t = requireTarget(args.positional[0]);
  const auto fresh = std::dynamic_pointer_cast<options::Opcje>(OPCJE()->newObject());
  const rt::Value def = valueOf(t, *fresh);
  std::cout << "Nazwa: " << t.name << "\n";
  std::cout << "Rodzaj: "
            << (t.kind == Target::Kind::Variable ? "zmienna publiczna" : "składowa opcji") << "\n";
  std::cout << "Typ: " << typeName(t, def) << "\n";
  // Credentials have a fixed text here, so even a default value would not be printed.
  std::cout << "Wartość domyślna: "
            << (isCredential(t.name) ? "(nie ustawione)" : display(t.name, def)) << "\n";
  const options::Dozwolone* d = options::dozwolone(t.name);
  std::cout << "Dozwolone wartości: "
            << (d                                    ? options::opisDozwolonych(*d)
                : kindOf(t, *fresh) == Kind::Logical ? "tak, nie"
                                                     : "dowolne tego typu")
            << "\n";
  // The core options the base class keeps in its own section.
  static const std::pair<const char*, const char*> kCore[] = {
      {"ArchiwumChmura", "ArchiwumChmura"},
      {"ArchiwumChmuraDostawca", "ArchiwumChmuraDostawca"},
      {"ArchiwumChmuraPlik", "ArchiwumChmuraPlik"},
      {"compoundDBE", "CompoundDBE"}};
  // These names are answered before the catalogue is asked and end the command. The member and its
  // key can differ in spelling, as compoundDBE and CompoundDBE do, so both are listed.
  for (const auto& [member, key] : kCore) {
    if (rt::sameName(t.name, member)) {
      std::cout << "Zapis: Ustawienia.ini, sekcja [Rdzen], klucz " << key << "\n";
      return kOk;
    }
  }
  const std::string readOnly = readOnlyReason(t, *fresh);
  const auto rows = rowsOf(t);
  // Either condition is enough: a target may be refused for setting, or may have no row that is
  // ever saved. The reason is added only when there is one.
  if (!readOnly.empty() || rows.empty()) {
    std::cout << "Zapis: nie jest zapisywana przez opcje"
              << (readOnly.empty() ? "" : " (" + readOnly + ")") << "\n";
    return kOk;
  }
  std::cout << "Zapis: Ustawienia.ini";
  // Only the first row is described, even if the target is stored by several.
  const options::Wiersz& w = *rows.front();
  if (w.cel == options::Cel::NumeracjaMiesiaca) {
    std::cout << ", sekcja [RokKsięgowyRRRR], klucze z nazwami miesięcy\n";
  } else {
    // A row without a section of its own belongs to the accounting year's section, shown here with
    // RRRR in place of the year.
    std::cout << ", sekcja [" << (w.sekcja ? w.sekcja : "RokKsięgowyRRRR") << "], klucz "
              << (w.klucz ? w.klucz : "") << "\n";
  }
  return kOk;
}

int runKey(const ParsedArgs& args) {
  applyWait(args);
  std::string chosen;
  // Overwrites the passphrase in memory on every way out, also when an error is thrown.
  // OPENSSL_cleanse is used because a plain memset just before destruction may be optimised away.
  struct Wipe {
    std::string& text;
    ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
  } wipe{chosen};
  if (args.positional.size() == 2) {
    // Refused without repeating the argument, since it may be a real passphrase typed by mistake.
    if (args.positional[1] != "-") {
      throw Failure(kUsage,
                    "hasło szyfrowania podaje się tylko na wejściu (argument \"-\"), nigdy w "
                    "wierszu poleceń");
    }
    chosen = readSecretLine("Podaj nowe hasło szyfrowania: ");
    // The passphrase is checked before the company is opened, so a refused one leaves the folder
    // untouched.
    if (const std::string why = core::credentialPassphraseProblem(chosen); !why.empty()) {
      throw Failure(kBadValue, why + "; nic nie zmieniono");
    }
  }
  // The options are not loaded because this command rewrites the stored credentials in the files
  // themselves. The host still has to be set up before the list of stores below is made.
  Company company(args.positional[0], std::nullopt, false);
  // The company's credentials: the keys of its settings file and the Google
  // account of its core folder.
  const std::vector<core::CredentialStore> stores = {
      {company.root / "Ustawienia.ini",
       [](std::string_view s, std::string_view k) { return options::czyPoswiadczenie(s, k); }},
      {services::mailHostSettingsFile(), [](std::string_view s, std::string_view k) {
         return rt::sameName(s, "KontoGoogle") && rt::sameName(k, "Token");
       }}};
  const core::CredentialRotation r = core::rotateCredentialPassphrase(chosen, stores);
  if (r.finishedEarlier) {
    std::cerr << "opcje: dokończono przerwaną wcześniej zmianę hasła szyfrowania\n";
  }
  // Credentials that could not be read are only reported, and the command still succeeds; the
  // count printed at the end covers the re-encrypted ones.
  for (const std::string& u : r.unreadable) {
    std::cerr << "opcje: nie można odczytać wartości " << u
              << " (pozostawiono ją w pliku bez zmian)\n";
  }
  // The journal entry is given only the place and the label of the change, never the passphrase.
  common::recordChanges({core::credentialChange(std::string(core::kCredentialSettingsFile) + " [" +
                                                    std::string(core::kCredentialSection) + "] " +
                                                    std::string(core::kCredentialKey),
                                                "Hasło szyfrowania", false)});
  // The Polish forms for one, for a few and for many: 1 poświadczenie, 2 poświadczenia, 5
  // poświadczeń.
  static constexpr rt::PluralForms kPoswiadczenia{"poświadczenie", "poświadczenia", "poświadczeń"};
  std::cout << "Ustawiono nowe hasło szyfrowania; zaszyfrowano nim ponownie "
            << rt::counted(r.reencrypted, kPoswiadczenia) << ".\n";
  return kOk;
}

}  // namespace cli
