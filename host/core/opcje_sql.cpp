/*
 * Keeps the settings of one SQL connection and carries them between the host and the section "SQL"
 * of a settings object. wczytaj fills the members and notes what each key gave, zapisz compares
 * with those notes and writes what changed, and zapisane, called once the settings object is
 * saved, makes the written values the new notes. The password goes its own way: it stays encrypted
 * in m_hasloZapisane and passes through the cipher when it is set, asked for or compared.
 */
#include "host/core/opcje_sql.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "host/runtime/blank.h"

extern "C" rt::ClassObject* OPCJESQL() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    using core::OpcjeSQL;
    // The stored form of the password is not registered as a member; by name the password is
    // reached through the methods below.
    return rt::ClassBuilder<OpcjeSQL>("OpcjeSQL", nullptr)
        .member("cRodzaj", &OpcjeSQL::cRodzaj)
        .member("cPlikSQLite", &OpcjeSQL::cPlikSQLite)
        .member("cSerwer", &OpcjeSQL::cSerwer)
        .member("nPort", &OpcjeSQL::nPort)
        .member("cBaza", &OpcjeSQL::cBaza)
        .member("cUzytkownik", &OpcjeSQL::cUzytkownik)
        .method("init", &OpcjeSQL::init)
        .method("ZakodujHaslo", &OpcjeSQL::ZakodujHaslo)
        .method("ZdekodujHaslo",
                [](OpcjeSQL& o, rt::Args&) { return rt::Value(o.ZdekodujHaslo()); })
        .method(
            "maHaslo", [](OpcjeSQL& o, rt::Args&) { return rt::Value(o.maHaslo()); },
            rt::Visibility::Host, rt::MessageKind::ReadAccessor)
        .method(
            "hasloNieczytelne",
            [](OpcjeSQL& o, rt::Args&) { return rt::Value(o.hasloNieczytelne()); },
            rt::Visibility::Host, rt::MessageKind::ReadAccessor)
        .finish();
  });
}

namespace core {

namespace {

constexpr std::string_view kSection = "SQL";

}  // namespace

void OpcjeSQL::init() {
  cRodzaj = "dbf";
  cPlikSQLite.clear();
  cSerwer = "localhost";
  nPort = 5432;
  cBaza.clear();
  cUzytkownik.clear();
  m_hasloZapisane.clear();
}

// The cipher is made on the first call and kept, so an object that never handles a password does
// not build one. m_aes is mutable because const readers such as ZdekodujHaslo come through here.
const Aes& OpcjeSQL::cipher() const {
  if (!m_aes) m_aes = Aes::fromSettings();
  return *m_aes;
}

void OpcjeSQL::ZakodujHaslo(const std::string& clear) {
  m_hasloZapisane = clear.empty() ? std::string() : cipher().encrypt(clear);
}

std::string OpcjeSQL::ZdekodujHaslo() const {
  if (m_hasloZapisane.empty()) return {};
  return cipher().decrypt(m_hasloZapisane).value_or(std::string());
}

// Tells apart two cases in which ZdekodujHaslo gives empty text: with no password stored the
// answer is false, with a stored form that fails to decrypt it is true.
bool OpcjeSQL::hasloNieczytelne() const {
  return !m_hasloZapisane.empty() && !cipher().decrypt(m_hasloZapisane);
}

void OpcjeSQL::wczytaj(const IniFile& ini) {
  auto text = [&](std::string_view key, std::string& target) {
    std::string v = ini.get(kSection, key);
    if (!v.empty()) target = std::move(v);
  };
  text("Rodzaj", cRodzaj);
  text("PlikSQLite", cPlikSQLite);
  text("Serwer", cSerwer);
  std::string port = ini.get(kSection, "Port");
  if (!rt::isBlank(port)) nPort = std::strtod(port.c_str(), nullptr);
  text("Baza", cBaza);
  text("Uzytkownik", cUzytkownik);
  std::string haslo = ini.get(kSection, "Hasło");
  // Has to come before the next line, which moves haslo away.
  m_hasloWczytane = wczytanie(ini, kSection, "Hasło", haslo);
  if (!rt::isBlank(haslo)) m_hasloZapisane = std::move(haslo);
  // What each key gave, in the form a save writes it: a save writes only the
  // keys changed since.
  for (const auto& [key, member] :
       {std::pair{"Rodzaj", &cRodzaj}, std::pair{"PlikSQLite", &cPlikSQLite},
        std::pair{"Serwer", &cSerwer}, std::pair{"Baza", &cBaza},
        std::pair{"Uzytkownik", &cUzytkownik}}) {
    m_wczytane.wczytany(ini, kSection, key, *member);
  }
  // Noted through portText, not as read: a file holding 5433.0 is noted as 5433, the text an
  // unchanged save compares.
  m_wczytane.wczytany(ini, kSection, "Port", portText());
  m_hasloZPliku = m_hasloZapisane;
}

// Drops the fraction, so 5432.9 gives "5432"; NaN and infinity become 0, because casting them to
// an integer is undefined.
std::string OpcjeSQL::portText() const {
  const double port = std::isfinite(nPort) ? std::trunc(nPort) : 0;
  return std::to_string(static_cast<long long>(port));
}

bool OpcjeSQL::hasloJakWczytane() const {
  if (m_hasloZapisane == m_hasloZPliku) return true;
  // A password encrypted again with the same clear text is the same one.
  if (m_hasloZapisane.empty() || m_hasloZPliku.empty()) return false;
  // If either form cannot be decrypted, the password counts as changed, since equal clear text
  // cannot be shown.
  const auto now = cipher().decrypt(m_hasloZapisane);
  const auto loaded = cipher().decrypt(m_hasloZPliku);
  return now && loaded && *now == *loaded;
}

void OpcjeSQL::zapisz(IniFile& ini) {
  m_wczytane.zapisz(ini, kSection, "Rodzaj", cRodzaj);
  m_wczytane.zapisz(ini, kSection, "PlikSQLite", cPlikSQLite);
  m_wczytane.zapisz(ini, kSection, "Serwer", cSerwer);
  m_wczytane.zapisz(ini, kSection, "Port", portText());
  m_wczytane.zapisz(ini, kSection, "Baza", cBaza);
  m_wczytane.zapisz(ini, kSection, "Uzytkownik", cUzytkownik);
  // The password loaded and not changed keeps its stored bytes, and one that
  // was absent is neither removed nor put in: another workstation may have
  // set it since.
  if (zapisanie(m_hasloWczytane, [&] { return hasloJakWczytane(); }) != Zapisanie::Zapisz) return;
  if (m_hasloZapisane.empty()) {
    ini.remove(kSection, "Hasło");
  } else {
    ini.update(kSection, "Hasło", m_hasloZapisane);
  }
}

void OpcjeSQL::zapisane() {
  m_wczytane.zapisane();
  m_hasloWczytane = m_hasloZapisane.empty() ? Wczytanie::Brak : Wczytanie::WPliku;
  m_hasloZPliku = m_hasloZapisane;
}

}  // namespace core
