// The mail settings of the host: the record class SendMailUstawienia and the
// mail class SendMail, whose class member oUstawienia holds the program's one
// record (per host, the same object for the whole run). The options object
// sends the record Wczytaj at start-up and Zapisz when options are saved; the
// mail account page edits it.
//
// The record stores itself in the section "Poczta" of the settings object it
// is given:
//
//   [Poczta]
//   AdresSerwera=, PortSerwera=, Login=, Hasło=<stored form, see aes.h>,
//   KorzystajZTlsSsl=tak|nie, AdresEMail=, WysylajKopieDoSiebie=,
//   TestWysylajTylkoDoSiebie=, NazwaNadawcy=, Podpis=<Base64>,
//   WysylajNaAdresZDanychFirmy=, SprawdzajSsl=, ZadajPotwierdzeniaDostarczenia=,
//   Pop3=, WymusProtokol=, Timeout=, WysylajKopieDoSiebieUkryta=,
//   Tresc=<Base64>, SposobLogowania=haslo|gmail-api
//
// The signature and the message text may have several lines; they are kept
// as one-line Base64 of their code page 852 bytes. Wczytaj sets a member only
// from a key that is present and not empty; Zapisz writes a key only when its
// value differs from the one Wczytaj gave.
//
// The password is never held or stored in clear: ZakodujHaslo encrypts it
// with the credential cipher at once, the record keeps the stored form and
// ZdekodujHaslo decrypts it on demand. A stored form that cannot be decrypted
// (another passphrase, damage) reads as "" and is kept and written back
// unchanged until a new password is given; hasloNieczytelne tells about it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/aes.h"
#include "host/core/ini_file.h"
#include "host/core/wczytane_klucze.h"
#include "host/runtime/object.h"
#include "host/services/mail_message.h"

extern "C" rt::ClassObject* SENDMAILUSTAWIENIA();
extern "C" rt::ClassObject* SENDMAIL();
extern "C" rt::ClassObject* MAIL();

namespace services {

class SendMailUstawienia : public rt::Object {
 public:
  RT_CLASS(SENDMAILUSTAWIENIA)

  std::string cAdresSerwera;
  double nPortSerwera = 0;
  std::string cLogin;
  bool lKorzystajZTlsSsl = true;
  std::string cAdresEMail;
  bool lWysylajKopieDoSiebie = false;
  bool lTestWysylajTylkoDoSiebie = false;
  std::string cNazwaNadawcy;
  std::string cPodpis;
  bool lWysylajNaAdresZDanychFirmy = false;
  bool lSprawdzajSsl = true;
  bool lZadajPotwierdzeniaDostarczenia = false;
  bool lPop3 = false;
  std::string cWymusProtokol;
  double nTimeout = 0;
  bool lWysylajKopieDoSiebieUkryta = false;
  std::string cTresc;
  std::string cSposobLogowania = "haslo";

  // Makes this record a copy of the other, the stored password included.
  void KopiujZ(const SendMailUstawienia& other);
  // The password in clear: exactly the text last given to ZakodujHaslo; ""
  // when none is set or the stored form cannot be decrypted.
  std::string ZdekodujHaslo() const;
  // Stores the password encrypted; the empty text clears it.
  void ZakodujHaslo(const std::string& clear);
  bool maHaslo() const { return !m_haslo.empty(); }
  bool hasloNieczytelne() const;

  void Wczytaj(const core::IniFile& ini);
  // Writes every key; without a password "Hasło" is removed.
  void Zapisz(core::IniFile& ini) const;

 private:
  const core::Aes& cipher() const;
  // Every key but the password with the text a save writes for it.
  std::vector<std::pair<const char*, std::string>> zapisywane() const;
  std::string m_haslo;  // stored form
  // What the last Wczytaj gave each key: Zapisz writes only what changed.
  // The options save into a settings object made afresh from what was
  // loaded, which keeps a key this process changed before, so nothing
  // counts as loaded after a save.
  mutable core::WczytaneKlucze m_wczytane;
  mutable std::shared_ptr<core::Aes> m_aes;
};

// The outcome of sending, as the user is told it.
struct MailOutcome {
  bool sent = false;
  std::string problem;      // what failed, in Polish; never a password or token
  std::string serverReply;  // the server's last answer, if any
};

// The mail class. By name: the class messages oUstawienia (the host's
// record), wyslijMailTestowy and signWithGoogle.
//
// Sending follows the program's record: the login method ("haslo": the
// login and password over SMTP with the record's server and security;
// "gmail-api": the Google account signed in through signWithGoogle, over
// the installation's Google SMTP server with SASL XOAUTH2 and a fresh access
// token), the sender (cNazwaNadawcy and cAdresEMail, else the login), and
// where mail goes: only to the sender when lTestWysylajTylkoDoSiebie, else
// to the company's address (oFirma:email) when lWysylajNaAdresZDanychFirmy
// and the company has one, else to the given recipients; a copy (CC) and a
// blind copy (BCC) to the sender per the two flags; the receipt headers per
// lZadajPotwierdzeniaDostarczenia. "%podpis%" in the body becomes cPodpis.
// The certificate file and the POP3 port of the installation come from
// mail_host_settings.h.
class SendMail : public rt::Object {
 public:
  RT_CLASS(SENDMAIL)

  static std::shared_ptr<SendMailUstawienia> oUstawienia();

  // Sends the message (its sender and copies are taken from the record).
  static MailOutcome wyslij(MailMessage message);
  // Sends a short test message to the sender's own address with the record
  // as it is now and tells the user the outcome through the host's dialogs:
  // Informacja on success, Niepowodzenie with the reason and the server's
  // answer otherwise.
  static void wyslijMailTestowy();
  // Runs the Google sign-in (google_signin.h); the signed-in address or "".
  static std::string signWithGoogle();
};

// The core library's class Mail: its class message UsunToken forgets the
// stored Google token, revoking it first where the network allows.
class Mail : public rt::Object {
 public:
  RT_CLASS(MAIL)

  static void UsunToken();
};

}  // namespace services
