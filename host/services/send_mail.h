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
// from a key that is present and not empty; Zapisz writes every key.
//
// The password is never held or stored in clear: ZakodujHaslo encrypts it
// with the credential cipher at once, the record keeps the stored form and
// ZdekodujHaslo decrypts it on demand. A stored form that cannot be decrypted
// (another passphrase, damage) reads as "" and is kept and written back
// unchanged until a new password is given; hasloNieczytelne tells about it.
#pragma once

#include <memory>
#include <string>

#include "host/core/aes.h"
#include "host/core/ini_file.h"
#include "host/runtime/object.h"

extern "C" rt::ClassObject* SENDMAILUSTAWIENIA();
extern "C" rt::ClassObject* SENDMAIL();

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
  std::string m_haslo;  // stored form
  mutable std::shared_ptr<core::Aes> m_aes;
};

// The mail class; its class message oUstawienia gives the host's record.
class SendMail : public rt::Object {
 public:
  RT_CLASS(SENDMAIL)

  static std::shared_ptr<SendMailUstawienia> oUstawienia();
};

}  // namespace services
