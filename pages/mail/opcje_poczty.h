// The mail account page of the options dialog: how the program logs in to
// the one mail account it sends everything from (user name and password, or
// a Google sign-in), the SMTP server with its advanced connection options,
// the sender, the default text and signature, copies and where mail goes.
//
// The page edits the program's mail-settings record (SendMail():oUstawienia)
// in memory; the options object stores the record with the other options.
// An account without an address shows a sign-in panel with two pictures
// (Google, another account) in place of the account fields. "Test
// połączenia" sends a test message with the values on screen and puts the
// record back as it was loaded; "Wyloguj" forgets the Google token.
//
// The widgets are the array Pole, indexed 1 to 28 as the field table of the
// page has them (1-20 the stored fields, 21 the advanced switch whose cargo
// tells whether the rows below the test button stand lower, 22-28 the
// captions the visibility rules hide and show).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "host/services/send_mail.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJEPOCZTY();

namespace pages {

class OpcjePoczty : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJEPOCZTY)
  static const PageInfo kInfo;

  // The advanced group, in the order it is shown and hidden.
  static constexpr std::array<int, 9> kZaawansowane = {28, 2, 5, 12, 22, 15, 14, 23, 16};

  rt::ObjectPtr uaktualnijAdres();
  rt::ObjectPtr uaktualnijPuste();
  rt::ObjectPtr tworzPola(double& nY) override;
  bool poprawnie() override { return true; }
  void wczytaj() override;
  void zapisz() override;
  void zmianaSposobuLogowania();
  rt::ObjectPtr zmianaLoginu();
  rt::ObjectPtr zmianaSerweraSMTP();
  rt::ObjectPtr pokazOpcjeZaawansowane();
  rt::ObjectPtr konfigurujPoczte() { return self(); }
  rt::ObjectPtr konfigurujPoczteUstawWidocznosc(bool show);
  void signWithGoogle();
  void signWithOther();
  void usunToken();
  // The "Test połączenia" action: zapisz, the test mail, then the record
  // back at the snapshot of wczytaj (also when sending raised an error).
  void testPolaczenia();

  // Pole[i] for i = 1 ... 28; Pole[0] is unused.
  std::array<std::shared_ptr<core::Widget>, 29> Pole;
  std::shared_ptr<services::SendMailUstawienia> oPoprzednieUstawienia;
  std::shared_ptr<core::PrzyciskZIkona> oUsunToken;
  std::shared_ptr<core::XbpStaticScalable> oKonfigurujPoczte;
  std::shared_ptr<core::PrzyciskZIkona> oTest;

 private:
  std::string tekst(int i) const;
  bool logiczna(int i) const;
  // A stored value that list `i` has no item for: loading leaves the list
  // where it was, and saving keeps the stored value unless the user picked
  // another item meanwhile.
  struct NieznanaWartosc {
    std::string stored;  // the record's value
    std::string shown;   // the list's value after loading
  };
  void wczytajListe(int i, const std::string& stored);
  std::string zapiszListe(int i) const;
  std::array<std::optional<NieznanaWartosc>, 29> m_nieznane;
};

}  // namespace pages
