#include "host/services/send_mail.h"

#include "host/common/text.h"
#include "host/core/base64.h"
#include "host/runtime/host.h"

extern "C" rt::ClassObject* SENDMAILUSTAWIENIA() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    using services::SendMailUstawienia;
    using R = SendMailUstawienia;
    return rt::ClassBuilder<R>("SendMailUstawienia", nullptr)
        .member("cAdresSerwera", &R::cAdresSerwera)
        .member("nPortSerwera", &R::nPortSerwera)
        .member("cLogin", &R::cLogin)
        .member("lKorzystajZTlsSsl", &R::lKorzystajZTlsSsl)
        .member("cAdresEMail", &R::cAdresEMail)
        .member("lWysylajKopieDoSiebie", &R::lWysylajKopieDoSiebie)
        .member("lTestWysylajTylkoDoSiebie", &R::lTestWysylajTylkoDoSiebie)
        .member("cNazwaNadawcy", &R::cNazwaNadawcy)
        .member("cPodpis", &R::cPodpis)
        .member("lWysylajNaAdresZDanychFirmy", &R::lWysylajNaAdresZDanychFirmy)
        .member("lSprawdzajSsl", &R::lSprawdzajSsl)
        .member("lZadajPotwierdzeniaDostarczenia", &R::lZadajPotwierdzeniaDostarczenia)
        .member("lPop3", &R::lPop3)
        .member("cWymusProtokol", &R::cWymusProtokol)
        .member("nTimeout", &R::nTimeout)
        .member("lWysylajKopieDoSiebieUkryta", &R::lWysylajKopieDoSiebieUkryta)
        .member("cTresc", &R::cTresc)
        .member("cSposobLogowania", &R::cSposobLogowania)
        .method("KopiujZ",
                [](R& r, rt::Args& a) {
                  if (a.empty()) rt::raise("KopiujZ: brak rekordu ustawień poczty");
                  r.KopiujZ(*a[0].as<R>());
                  return rt::Value();
                })
        .method("ZdekodujHaslo", [](R& o, rt::Args&) { return rt::Value(o.ZdekodujHaslo()); })
        .method("ZakodujHaslo", &R::ZakodujHaslo)
        .method(
            "hasloNieczytelne", [](R& r, rt::Args&) { return rt::Value(r.hasloNieczytelne()); },
            rt::Visibility::Host, rt::MessageKind::ReadAccessor)
        .method("Wczytaj",
                [](R& r, rt::Args& a) {
                  if (a.empty()) rt::raise("Wczytaj: brak obiektu ustawień");
                  r.Wczytaj(*a[0].as<core::IniFile>());
                  return rt::Value();
                })
        .method("Zapisz",
                [](R& r, rt::Args& a) {
                  if (a.empty()) rt::raise("Zapisz: brak obiektu ustawień");
                  r.Zapisz(*a[0].as<core::IniFile>());
                  return rt::Value();
                })
        .finish();
  });
}

extern "C" rt::ClassObject* SENDMAIL() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<services::SendMail>("SendMail", nullptr)
        .classMethod("oUstawienia",
                     [](rt::ClassObject&, rt::Args&) {
                       return rt::Value(services::SendMail::oUstawienia());
                     })
        .finish();
  });
}

namespace services {

namespace {

constexpr std::string_view kSection = "Poczta";

struct MailRecord {
  std::shared_ptr<SendMailUstawienia> record;
};

}  // namespace

std::shared_ptr<SendMailUstawienia> SendMail::oUstawienia() {
  auto& slot = rt::host().service<MailRecord>();
  if (!slot.record) {
    slot.record = std::dynamic_pointer_cast<SendMailUstawienia>(SENDMAILUSTAWIENIA()->newObject());
  }
  return slot.record;
}

void SendMailUstawienia::KopiujZ(const SendMailUstawienia& o) {
  if (&o == this) return;
  cAdresSerwera = o.cAdresSerwera;
  nPortSerwera = o.nPortSerwera;
  cLogin = o.cLogin;
  lKorzystajZTlsSsl = o.lKorzystajZTlsSsl;
  cAdresEMail = o.cAdresEMail;
  lWysylajKopieDoSiebie = o.lWysylajKopieDoSiebie;
  lTestWysylajTylkoDoSiebie = o.lTestWysylajTylkoDoSiebie;
  cNazwaNadawcy = o.cNazwaNadawcy;
  cPodpis = o.cPodpis;
  lWysylajNaAdresZDanychFirmy = o.lWysylajNaAdresZDanychFirmy;
  lSprawdzajSsl = o.lSprawdzajSsl;
  lZadajPotwierdzeniaDostarczenia = o.lZadajPotwierdzeniaDostarczenia;
  lPop3 = o.lPop3;
  cWymusProtokol = o.cWymusProtokol;
  nTimeout = o.nTimeout;
  lWysylajKopieDoSiebieUkryta = o.lWysylajKopieDoSiebieUkryta;
  cTresc = o.cTresc;
  cSposobLogowania = o.cSposobLogowania;
  m_haslo = o.m_haslo;
}

const core::Aes& SendMailUstawienia::cipher() const {
  if (!m_aes) m_aes = core::Aes::fromSettings();
  return *m_aes;
}

std::string SendMailUstawienia::ZdekodujHaslo() const {
  if (m_haslo.empty()) return {};
  return cipher().decrypt(m_haslo).value_or(std::string());
}

void SendMailUstawienia::ZakodujHaslo(const std::string& clear) {
  m_haslo = clear.empty() ? std::string() : cipher().encrypt(clear);
}

bool SendMailUstawienia::hasloNieczytelne() const {
  return !m_haslo.empty() && !cipher().decrypt(m_haslo);
}

void SendMailUstawienia::Wczytaj(const core::IniFile& ini) {
  auto text = [&](const char* key, std::string& t) {
    std::string v = ini.get(kSection, key);
    if (!v.empty()) t = std::move(v);
  };
  auto logical = [&](const char* key, bool& t) {
    std::string v = ini.get(kSection, key);
    if (!v.empty()) t = v == "tak";
  };
  auto number = [&](const char* key, double& t) {
    std::string v = ini.get(kSection, key);
    if (!v.empty()) t = common::Val(v);
  };
  auto longText = [&](const char* key, std::string& t) {
    std::string v = ini.get(kSection, key);
    if (v.empty()) return;
    if (auto decoded = core::base64DecodeText(v)) t = std::move(*decoded);
  };
  text("AdresSerwera", cAdresSerwera);
  number("PortSerwera", nPortSerwera);
  text("Login", cLogin);
  std::string haslo = ini.get(kSection, "Hasło");
  if (!common::isBlank(haslo)) m_haslo = std::move(haslo);
  logical("KorzystajZTlsSsl", lKorzystajZTlsSsl);
  text("AdresEMail", cAdresEMail);
  logical("WysylajKopieDoSiebie", lWysylajKopieDoSiebie);
  logical("TestWysylajTylkoDoSiebie", lTestWysylajTylkoDoSiebie);
  text("NazwaNadawcy", cNazwaNadawcy);
  longText("Podpis", cPodpis);
  logical("WysylajNaAdresZDanychFirmy", lWysylajNaAdresZDanychFirmy);
  logical("SprawdzajSsl", lSprawdzajSsl);
  logical("ZadajPotwierdzeniaDostarczenia", lZadajPotwierdzeniaDostarczenia);
  logical("Pop3", lPop3);
  text("WymusProtokol", cWymusProtokol);
  number("Timeout", nTimeout);
  logical("WysylajKopieDoSiebieUkryta", lWysylajKopieDoSiebieUkryta);
  longText("Tresc", cTresc);
  text("SposobLogowania", cSposobLogowania);
}

void SendMailUstawienia::Zapisz(core::IniFile& ini) const {
  auto logical = [&](const char* key, bool v) { ini.update(kSection, key, v ? "tak" : "nie"); };
  ini.update(kSection, "AdresSerwera", cAdresSerwera);
  ini.update(kSection, "PortSerwera", common::StrTrim(nPortSerwera));
  ini.update(kSection, "Login", cLogin);
  if (m_haslo.empty()) {
    ini.remove(kSection, "Hasło");
  } else {
    ini.update(kSection, "Hasło", m_haslo);
  }
  logical("KorzystajZTlsSsl", lKorzystajZTlsSsl);
  ini.update(kSection, "AdresEMail", cAdresEMail);
  logical("WysylajKopieDoSiebie", lWysylajKopieDoSiebie);
  logical("TestWysylajTylkoDoSiebie", lTestWysylajTylkoDoSiebie);
  ini.update(kSection, "NazwaNadawcy", cNazwaNadawcy);
  ini.update(kSection, "Podpis", core::base64EncodeText(cPodpis));
  logical("WysylajNaAdresZDanychFirmy", lWysylajNaAdresZDanychFirmy);
  logical("SprawdzajSsl", lSprawdzajSsl);
  logical("ZadajPotwierdzeniaDostarczenia", lZadajPotwierdzeniaDostarczenia);
  logical("Pop3", lPop3);
  ini.update(kSection, "WymusProtokol", cWymusProtokol);
  ini.update(kSection, "Timeout", common::StrTrim(nTimeout));
  logical("WysylajKopieDoSiebieUkryta", lWysylajKopieDoSiebieUkryta);
  ini.update(kSection, "Tresc", core::base64EncodeText(cTresc));
  ini.update(kSection, "SposobLogowania", cSposobLogowania);
}

}  // namespace services
