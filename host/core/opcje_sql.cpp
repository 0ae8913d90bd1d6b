#include "host/core/opcje_sql.h"

#include <cmath>
#include <cstdlib>

#include "host/runtime/blank.h"

extern "C" rt::ClassObject* OPCJESQL() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    using core::OpcjeSQL;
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
  if (!rt::isBlank(haslo)) m_hasloZapisane = std::move(haslo);
}

void OpcjeSQL::zapisz(IniFile& ini) const {
  ini.update(kSection, "Rodzaj", cRodzaj);
  ini.update(kSection, "PlikSQLite", cPlikSQLite);
  ini.update(kSection, "Serwer", cSerwer);
  const double port = std::isfinite(nPort) ? std::trunc(nPort) : 0;
  ini.update(kSection, "Port", std::to_string(static_cast<long long>(port)));
  ini.update(kSection, "Baza", cBaza);
  ini.update(kSection, "Uzytkownik", cUzytkownik);
  if (m_hasloZapisane.empty()) {
    ini.remove(kSection, "Hasło");
  } else {
    ini.update(kSection, "Hasło", m_hasloZapisane);
  }
}

}  // namespace core
