/*
 * Sends the program's mail according to one settings record and keeps that record in the settings
 * file. Ordinary mail and the test message both go through deliver, which has routeOf turn the
 * record into a connection and a sender, settles who receives the message and hands the built text
 * to sendSmtp. The record is created on first use and shared through the host, so the next send
 * uses whatever was last loaded or edited. Its password stays encrypted until a route is built or
 * a caller asks for it. Loading and saving share the key list of zapisywane, so a save can tell
 * changed values from loaded ones.
 */
#include "host/services/send_mail.h"

#include <ctime>

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/core/base64.h"
#include "host/runtime/host.h"
#include "host/services/google_signin.h"
#include "host/services/mail_host_settings.h"
#include "host/services/smtp_transport.h"

// The strings are the names the members answer to by name, so they have to stay as they are even
// if a C++ member is renamed. The stored password is left out; by name it is reached through
// ZakodujHaslo and ZdekodujHaslo.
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
                  // The argument is used unchecked on the next line, so a call without one has to
                  // stop here.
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

// wyslij is not registered as a class message, so it is reached from C++.
extern "C" rt::ClassObject* SENDMAIL() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<services::SendMail>("SendMail", nullptr)
        .classMethod("oUstawienia",
                     [](rt::ClassObject&, rt::Args&) {
                       return rt::Value(services::SendMail::oUstawienia());
                     })
        .classMethod("wyslijMailTestowy",
                     [](rt::ClassObject&, rt::Args&) {
                       services::SendMail::wyslijMailTestowy();
                       return rt::Value();
                     })
        .classMethod("signWithGoogle",
                     [](rt::ClassObject&, rt::Args&) {
                       return rt::Value(services::SendMail::signWithGoogle());
                     })
        .finish();
  });
}

extern "C" rt::ClassObject* MAIL() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<services::Mail>("Mail", nullptr)
        .classMethod("UsunToken",
                     [](rt::ClassObject&, rt::Args&) {
                       services::Mail::UsunToken();
                       return rt::Value();
                     })
        .finish();
  });
}

namespace services {

namespace {

constexpr std::string_view kSection = "Poczta";

// Gives the record a type of its own to be looked up by in the host's services, see oUstawienia.
struct MailRecord {
  std::shared_ptr<SendMailUstawienia> record;
};

// The text with every "%podpis%" (any letter case) replaced.
std::string withSignature(const std::string& text, const std::string& signature) {
  static constexpr std::string_view kPlaceholder = "%podpis%";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // The piece cut out is exactly as long as the placeholder, so EndsWith compares the whole of
    // it here.
    if (text.size() - i >= kPlaceholder.size() &&
        common::EndsWith(std::string_view(text).substr(i, kPlaceholder.size()), kPlaceholder)) {
      // The signature goes straight to the output and the scan continues behind the placeholder,
      // so a "%podpis%" inside the signature itself is not expanded again. "Hej %podpis%" with the
      // signature "Jan" gives "Hej Jan".
      out += signature;
      i += kPlaceholder.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// Asks the host at each call, so changed company data count for the next message. Without a
// company object, or with an email that is not text, the result is "", which deliver takes as no
// company address.
std::string companyAddress() {
  const rt::Value firma = rt::host().get("oFirma");
  if (!firma.isObject()) return {};
  const rt::Value email = firma.asObject()->get("email");
  return email.isText() ? common::trim(email.asText()) : std::string();
}

// The range is tested before the cast because converting a double that does not fit an int is
// undefined. 587 stays 587; 0, 70000 or a NaN give 0, and effectivePort then picks the default
// port.
int portOf(double n) {
  return n >= 1 && n <= 65535 ? static_cast<int>(n) : 0;
}

// The connection and the sender for the record's login method, or a problem.
struct Route {
  SmtpConnection connection;
  std::string from;
  // When this is not empty the connection may be only half filled and must not be used.
  std::string problem;
};

Route routeOf(const SendMailUstawienia& r) {
  Route route;
  const MailHostSettings host = mailHostSettings();
  SmtpConnection& c = route.connection;
  c.caFile = host.caFile;
  // Values from 1 to 3600 seconds are taken with the fraction cut off, so 30.5 becomes 30. Others
  // become 0, for which applyConnection sets no timeout and libcurl's own limits hold.
  c.timeoutSeconds = r.nTimeout >= 1 && r.nTimeout <= 3600 ? static_cast<int>(r.nTimeout) : 0;
  route.from = common::trim(r.cAdresEMail);
  if (r.cSposobLogowania == "gmail-api") {
    GoogleAccessToken token = googleAccessToken();
    // Without a token there is nothing to log in with, so the sign-in's own explanation is passed
    // on and no connection is tried.
    if (token.token.empty()) {
      route.problem = token.problem;
      return route;
    }
    c.server = host.google.smtpServer;
    c.port = host.google.smtpPort;
    c.tlsSsl = true;
    // Set whatever lSprawdzajSsl says: this branch ignores the record's server, port, protocol,
    // certificate and POP3 choices.
    c.verifyCertificates = true;
    // The token belongs to the signed-in account, so that address is preferred over the login
    // typed into the record.
    c.login = token.account.empty() ? common::trim(r.cLogin) : token.account;
    c.bearer = std::move(token.token);
    if (route.from.empty()) route.from = c.login;
    return route;
  }
  // Has to be asked before ZdekodujHaslo, which returns "" both for an unreadable password and for
  // none. Without this check the send would go on with no password and the user would not learn
  // the real reason.
  if (r.hasloNieczytelne()) {
    route.problem =
        "Zapisanego hasła do poczty nie można odczytać (zapisano je przy innym haśle szyfrowania). "
        "Wpisz hasło ponownie w ustawieniach poczty.";
    return route;
  }
  c.server = common::trim(r.cAdresSerwera);
  c.port = portOf(r.nPortSerwera);
  c.tlsSsl = r.lKorzystajZTlsSsl;
  c.forcedProtocol = r.cWymusProtokol;
  c.verifyCertificates = r.lSprawdzajSsl;
  c.pop3First = r.lPop3;
  c.pop3Port = host.pop3Port;
  c.login = common::trim(r.cLogin);
  c.password = r.ZdekodujHaslo();
  // Comes after the login is set, because the login stands in for a missing sender address.
  if (route.from.empty()) route.from = c.login;
  return route;
}

// AsRecord follows the copy and recipient settings; ToSender sends to the sender's address and
// adds no copies.
enum class Delivery { AsRecord, ToSender };

// Works on its own copy of the message, filling in the sender, recipients, signature and receipt
// flag. Each failure comes back in problem with sent still false. sentTo receives the first
// recipient, but stays untouched when the protocol or the route is refused.
MailOutcome deliver(const SendMailUstawienia& r, MailMessage m, Delivery delivery,
                    std::string* sentTo = nullptr) {
  MailOutcome out;
  // An insecure protocol is refused before anything else is asked for.
  if (r.cSposobLogowania != "gmail-api") {
    // routeOf may ask for a Google token or decrypt the password, hence this check in front of it.
    // The Google route does not use cWymusProtokol, so an old value there must not block it.
    if (std::string refused = refusedProtocolProblem(r.cWymusProtokol); !refused.empty()) {
      out.problem = std::move(refused);
      return out;
    }
  }
  Route route = routeOf(r);
  if (!route.problem.empty()) {
    out.problem = std::move(route.problem);
    return out;
  }
  m.fromAddress = route.from;
  m.fromName = common::trim(r.cNazwaNadawcy);
  // The order sets the priority: with both flags on, the mail goes to the sender and the company
  // address is not looked at.
  if (delivery == Delivery::ToSender || r.lTestWysylajTylkoDoSiebie) {
    m.to = {route.from};
  } else if (r.lWysylajNaAdresZDanychFirmy) {
    // An empty company address leaves the recipients the caller gave.
    if (std::string company = companyAddress(); !company.empty()) m.to = {company};
  }
  if (sentTo) *sentTo = m.to.empty() ? std::string() : m.to.front();
  // The test message already goes to the sender alone.
  if (delivery == Delivery::AsRecord && r.lWysylajKopieDoSiebie) m.cc.push_back(route.from);
  if (delivery == Delivery::AsRecord && r.lWysylajKopieDoSiebieUkryta) m.bcc.push_back(route.from);
  m.receipts = r.lZadajPotwierdzeniaDostarczenia;
  // Done before the check and the building of the message, so both see the final text.
  m.body = withSignature(m.body, r.cPodpis);
  if (auto p = messageProblem(m)) {
    out.problem = std::move(*p);
    return out;
  }
  // The sender and recipients of the SMTP dialogue are passed separately from the message text,
  // whose headers do not steer delivery.
  const SmtpOutcome o = sendSmtp(route.connection, m.fromAddress, envelopeRecipients(m),
                                 buildMimeMessage(m, std::time(nullptr)));
  out.sent = o.sent;
  out.problem = o.problem;
  out.serverReply = o.serverReply;
  return out;
}

}  // namespace

MailOutcome SendMail::wyslij(MailMessage message) {
  return deliver(*oUstawienia(), std::move(message), Delivery::AsRecord);
}

void SendMail::wyslijMailTestowy() {
  MailMessage m;
  m.subject = "Wiadomość testowa";
  m.body =
      "To jest wiadomość testowa wysłana z programu, aby sprawdzić ustawienia poczty. Skoro ją "
      "czytasz, wysyłanie działa.\r\n\r\n%podpis%\r\n";
  std::string own;
  // The address is returned through own because it is known only after routeOf has chosen between
  // cAdresEMail and the login.
  const MailOutcome o = deliver(*oUstawienia(), std::move(m), Delivery::ToSender, &own);
  if (o.sent) {
    common::Informacja("Wiadomość testowa została wysłana na adres " + own +
                       ".\r\n\r\nSprawdź, czy dotarła do skrzynki odbiorczej.");
    return;
  }
  std::string text = "Nie udało się wysłać wiadomości testowej.\r\n\r\n" + o.problem;
  if (!o.serverReply.empty()) text += "\r\n\r\nOdpowiedź serwera: " + o.serverReply;
  common::Niepowodzenie(text);
}

std::string SendMail::signWithGoogle() {
  return googleSignIn();
}

void Mail::UsunToken() {
  googleForgetToken();
}

// The slot is taken by reference, so the record stored in it is found again by later calls. It is
// made through the class object, as a record created by name would be.
std::shared_ptr<SendMailUstawienia> SendMail::oUstawienia() {
  auto& slot = rt::host().service<MailRecord>();
  if (!slot.record) {
    slot.record = std::dynamic_pointer_cast<SendMailUstawienia>(SENDMAILUSTAWIENIA()->newObject());
  }
  return slot.record;
}

// A new setting has to be added here as well as to the class builder, Wczytaj and zapisywane. What
// was noted at loading is not copied, so a later Zapisz of this record still compares with its own
// last Wczytaj.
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
  // Copied in stored form, so even a password that cannot be decrypted survives the copy.
  m_haslo = o.m_haslo;
}

// Made at first need and then kept, so a record without a password does not ask for the cipher
// when it is read, copied or saved. The member is mutable because the const readers get here too.
const core::Aes& SendMailUstawienia::cipher() const {
  if (!m_aes) m_aes = core::Aes::fromSettings();
  return *m_aes;
}

std::string SendMailUstawienia::ZdekodujHaslo() const {
  if (m_haslo.empty()) return {};
  return cipher().decrypt(m_haslo).value_or(std::string());
}

// Empty text is stored as empty and not encrypted, since an empty m_haslo is what maHaslo,
// hasloNieczytelne and Zapisz take as no password.
void SendMailUstawienia::ZakodujHaslo(const std::string& clear) {
  m_haslo = clear.empty() ? std::string() : cipher().encrypt(clear);
}

// Separates the two cases for which ZdekodujHaslo returns "": no password gives false, a stored
// form that fails to decrypt gives true.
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
    // Only the exact text "tak" means true; "nie" or "Tak" gives false, while a missing or empty
    // key keeps the current value.
    if (!v.empty()) t = v == "tak";
  };
  auto number = [&](const char* key, double& t) {
    std::string v = ini.get(kSection, key);
    if (!v.empty()) t = common::Val(v);
  };
  auto longText = [&](const char* key, std::string& t) {
    std::string v = ini.get(kSection, key);
    if (v.empty()) return;
    // Text that is not valid Base64 leaves the member as it was.
    if (auto decoded = core::base64DecodeText(v)) t = std::move(*decoded);
  };
  text("AdresSerwera", cAdresSerwera);
  number("PortSerwera", nPortSerwera);
  text("Login", cLogin);
  std::string haslo = ini.get(kSection, "Hasło");
  // A value of blanks alone counts as no password and does not replace the one already held.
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
  // Must follow all the reads above: zapisywane renders the members as they are now, and that
  // written form is what Zapisz compares with later. Clearing first drops the notes of an earlier
  // load.
  m_wczytane = {};
  for (const auto& [key, stored] : zapisywane()) {
    m_wczytane.wczytany(ini, kSection, key, stored);
  }
}

// The keys must match those in Wczytaj letter for letter, or a saved value would not be found
// again. They are string literals, so the pointers stay valid after the return. The order is the
// order in which Zapisz goes through them.
std::vector<std::pair<const char*, std::string>> SendMailUstawienia::zapisywane() const {
  auto logical = [](bool v) { return std::string(v ? "tak" : "nie"); };
  return {{"AdresSerwera", cAdresSerwera},
          {"PortSerwera", common::StrTrim(nPortSerwera)},
          {"Login", cLogin},
          {"KorzystajZTlsSsl", logical(lKorzystajZTlsSsl)},
          {"AdresEMail", cAdresEMail},
          {"WysylajKopieDoSiebie", logical(lWysylajKopieDoSiebie)},
          {"TestWysylajTylkoDoSiebie", logical(lTestWysylajTylkoDoSiebie)},
          {"NazwaNadawcy", cNazwaNadawcy},
          {"Podpis", core::base64EncodeText(cPodpis)},
          {"WysylajNaAdresZDanychFirmy", logical(lWysylajNaAdresZDanychFirmy)},
          {"SprawdzajSsl", logical(lSprawdzajSsl)},
          {"ZadajPotwierdzeniaDostarczenia", logical(lZadajPotwierdzeniaDostarczenia)},
          {"Pop3", logical(lPop3)},
          {"WymusProtokol", cWymusProtokol},
          {"Timeout", common::StrTrim(nTimeout)},
          {"WysylajKopieDoSiebieUkryta", logical(lWysylajKopieDoSiebieUkryta)},
          {"Tresc", core::base64EncodeText(cTresc)},
          {"SposobLogowania", cSposobLogowania}};
}

void SendMailUstawienia::Zapisz(core::IniFile& ini) const {
  // A key still as loaded (compared in the form it is written) is left as
  // the file has it; the password, kept in its stored form, goes after
  // "Login" as before, and the settings object tells whether it changed.
  const auto keys = zapisywane();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    m_wczytane.zapisz(ini, kSection, keys[i].first, keys[i].second);
    // Compared as text, since comparing the two pointers would say nothing about the content. If
    // this key left the list, the password would no longer be saved.
    if (std::string_view(keys[i].first) != "Login") continue;
    if (m_haslo.empty()) {
      ini.remove(kSection, "Hasło");
    } else {
      ini.update(kSection, "Hasło", m_haslo);
    }
  }
}

}  // namespace services
