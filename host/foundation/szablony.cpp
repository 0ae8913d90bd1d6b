/*
 * Loads and saves the settlement texts as quoted, escaped values of a settings file. One table
 * ties each key to its member and drives loading, saving and the by-name members. Loading keeps a
 * copy of every text, and saving compares against that copy to pass on only what changed. Without
 * a matching load, saving passes on every member.
 */
#include "host/foundation/szablony.h"

#include <iterator>

#include "host/runtime/args.h"
#include "host/runtime/host.h"

namespace foundation {

namespace {

constexpr const char* kSection = "Szablony";
constexpr const char* kFileName = "Szablony.ini";

struct Member {
  const char* key;
  std::string Szablony::*field;
};

// The order matters: m_loaded holds its texts by position in this table, and Save compares the two
// index by index.
const Member kMembers[] = {
    {"RPodpis", &Szablony::RPodpis},       {"RNTytul", &Szablony::RNTytul},
    {"RNNaglowek", &Szablony::RNNaglowek}, {"RNStopka", &Szablony::RNStopka},
    {"RWTytul", &Szablony::RWTytul},       {"RWNaglowek", &Szablony::RWNaglowek},
    {"RWStopka", &Szablony::RWStopka},
};

}  // namespace

// One line whatever the text holds, and the quotes keep the blanks at either
// end, which reading a settings value would drop.
std::string Szablony::postacZapisana(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash is doubled so that a typed backslash followed by "n" is not read back as a
    // line break: C:\new is stored as "C:\\new".
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A backslash before anything but a backslash, "r" or "n" stays as written.
std::string Szablony::tekstZapisu(const std::string& stored) {
  // The size test keeps a lone quote from being taken as both the opening and the closing one.
  if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"') return stored;
  std::string out;
  for (std::size_t i = 1; i + 1 < stored.size(); ++i) {
    const char c = stored[i];
    // The closing quote never counts as the next character, so a backslash right before it is kept
    // as text.
    const char next = i + 2 < stored.size() ? stored[i + 1] : '\0';
    if (c == '\\' && (next == '\\' || next == 'r' || next == 'n')) {
      out += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::filesystem::path Szablony::plik() {
  const std::string dane = rt::textOf(rt::host().get("KatalogDanych"));
  if (dane.empty()) return {};
  return std::filesystem::path(dane) / kFileName;
}

void Szablony::load() {
  m_ini = core::IniFile::create();
  const std::filesystem::path p = plik();
  if (!p.empty()) m_ini->load(p);
  m_loaded.clear();
  for (const Member& m : kMembers) {
    this->*m.field = tekstZapisu(m_ini->get(kSection, m.key));
    m_loaded.push_back(this->*m.field);
  }
}

void Szablony::Save(const PoZapisie& whileLocked) {
  const std::filesystem::path p = plik();
  if (p.empty()) {
    rt::raise(
        "Nie ustalono katalogu danych (KatalogDanych): nie można zapisać szablonów "
        "rozrachunków");
  }
  // The copy counts only for the file it came from. If KatalogDanych has changed since the load,
  // every member is written to the file in the new folder.
  const bool loaded = m_ini && m_ini->path() == p && m_loaded.size() == std::size(kMembers);
  if (!loaded) {
    m_ini = core::IniFile::create();
    m_ini->load(p);
  }
  for (std::size_t i = 0; i < std::size(kMembers); ++i) {
    const std::string& now = this->*kMembers[i].field;
    if (loaded && now == m_loaded[i]) continue;
    m_ini->update(kSection, kMembers[i].key, postacZapisana(now));
  }
  core::IniFile::SavedHook hook;
  if (whileLocked) {
    // Capturing by reference is enough, because `hook` and `whileLocked` both last until Save
    // returns.
    hook = [&whileLocked](const std::vector<core::IniFile::SavedKey>& saved) {
      std::vector<ZapisanyTekst> texts;
      for (const auto& k : saved) {
        texts.push_back({k.key, k.before ? tekstZapisu(*k.before) : std::string(),
                         k.after ? tekstZapisu(*k.after) : std::string()});
      }
      whileLocked(texts);
    };
  }
  m_ini->save(hook);
  // Reached only when the save did not throw. After a failure the old copy stays, so the next Save
  // still sees those members as changed.
  m_loaded.clear();
  for (const Member& m : kMembers) m_loaded.push_back(this->*m.field);
}

}  // namespace foundation

extern "C" rt::ClassObject* SZABLONY() {
  using foundation::Szablony;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    rt::ClassBuilder<Szablony> b("Szablony", nullptr);
    b.method("init", [](Szablony& s, rt::Args&) { return rt::Value(s.self()); })
        .method("load",
                [](Szablony& s, rt::Args&) {
                  s.load();
                  return rt::Value(s.self());
                })
        .method("Save", [](Szablony& s, rt::Args&) {
          s.Save();
          return rt::Value(s.self());
        });
    // Registers the members from the same table, so a new entry there is at once loaded, saved and
    // visible by name.
    for (const auto& m : foundation::kMembers) b.member(m.key, m.field);
    return b.finish();
  });
}
