/*
 * Builds the e-mail settings page and moves values between its widgets and the settings object
 * returned by SendMail::oUstawienia. tworzPola fills Pole, whose fixed indices 1 to 28 the other
 * methods use, so it must run before wczytaj and zapisz. wczytaj also keeps a copy of the loaded
 * settings, which testPolaczenia needs. The page shows either a panel with two sign-in pictures or
 * the account fields; loading, the sign-in handlers and usunToken switch between them. These
 * switches depend on the order in which tworzPola creates the children.
 */
#include "pages/mail/opcje_poczty.h"

#include "host/common/dialogs.h"
#include "host/common/text.h"
#include "host/services/mail_presets.h"
#include "pages/framework/layout.h"

namespace pages {

namespace {

namespace layout = pages::layout;
using core::Napis;
using core::PoleLiczby;
using core::PoleOpisu;
using core::PoleTekstowe;
using core::PoleZaznaczenia;
using core::PoleZlotowki;
using core::PoleZwijane;

// The captions of the rows ("Adres serwera SMTP") need more than 110 units
// at the dialog's fonts; the fields end short of the buttons at x = 400.
constexpr double kFieldX = 150;
constexpr double kFieldWidth = 245;
// One-line fields span x = 150 to 395; the large text boxes end at 150 + 425 = 575, inside the
// usable width of 580.
constexpr double kTextWidth = 425;
// The advanced rows (port, TLS/SSL, protocol, POP3, time-out) that the
// collapsed layout leaves out.
constexpr double kAdvancedRoom = 150;

const char* const kBrakAdresuFirmy = "nie zdefiniowano w danych firmy";

std::string textOf(const rt::Value& v) {
  return v.isText() ? v.asText() : std::string();
}

// The company's e-mail address as oFirma holds it; nothing without one.
rt::Value companyEmail() {
  const rt::Value firma = rt::host().get("oFirma");
  if (!firma.isObject()) return {};
  return firma.asObject()->get("email");
}

std::string cursorFile() {
  return textOf(rt::host().get("KatalogProgramu")) + "Biblioteki/Grafika/Kursory.dll";
}

}  // namespace

// The count of 27 rows gives a page 27 * 30 + 10 = 820 units high, with the running line starting
// at 795.
const PageInfo OpcjePoczty::kInfo = {"OpcjePoczty", "Poczta", 27, "USTAW"};

std::string OpcjePoczty::tekst(int i) const {
  return textOf(Pole[i]->pobierzDana());
}

bool OpcjePoczty::logiczna(int i) const {
  const rt::Value v = Pole[i]->pobierzDana();
  return v.isLogical() && v.asLogical();
}

// Selects the stored text and reads the list back. When the list answers something else, the text
// is not one of its items, and both texts are remembered so that saving does not lose the stored
// one. For example, if "abc" is stored and the list then reads "none", zapiszListe still returns
// "abc" while the list reads "none", and returns "tls12" once that item is chosen.
void OpcjePoczty::wczytajListe(int i, const std::string& stored) {
  Pole[i]->ustawDana(stored);
  m_nieznane[i].reset();
  if (tekst(i) != stored) m_nieznane[i] = NieznanaWartosc{stored, tekst(i)};
}

std::string OpcjePoczty::zapiszListe(int i) const {
  // The comparison is by text, so choosing another item and then returning to the one shown after
  // loading also keeps the stored text.
  const auto& unknown = m_nieznane[i];
  if (unknown && tekst(i) == unknown->shown) return unknown->stored;
  return tekst(i);
}

// The order of creation is part of the layout. konfigurujPoczteUstawWidocznosc shows or hides the
// children that come after oKonfigurujPoczte, and pokazOpcjeZaawansowane moves those that come
// after oTest. A widget created on the wrong side of either one is left out of the switch or moved
// by mistake.
rt::ObjectPtr OpcjePoczty::tworzPola(double& nY) {
  Pole.fill(nullptr);
  auto caption = [&](int index, const char* text) {
    Pole[index] = Napis::make(this, {layout::kLabelX, nY}, text);
  };
  auto textField = [&](int index, std::size_t length) {
    auto f = PoleTekstowe::make(this, {kFieldX, nY}, {kFieldWidth, 20}, length);
    Pole[index] = f;
    return f;
  };
  auto checkBox = [&](int index, double x, const std::string& text) {
    auto c = PoleZaznaczenia::make(this, {x, nY}, text);
    Pole[index] = c;
    return c;
  };

  nY = header(nY, "Ustawienia konta i serwera");

  oKonfigurujPoczte = core::XbpStaticScalable::make(this, {}, {85, nY - 100}, {400, 110});
  oKonfigurujPoczte->create();
  struct Picture {
    core::Point pos;
    int number;
    void (OpcjePoczty::*click)();
  };
  for (const Picture& p : {Picture{{0, 60}, 11, &OpcjePoczty::signWithGoogle},
                           Picture{{0, 0}, 12, &OpcjePoczty::signWithOther}}) {
    auto picture = core::Rysunek::make(oKonfigurujPoczte.get(), p.pos, p.number, {}, true);
    picture->setTabStop(true);
    picture->setPointer(cursorFile(), 1);
    // The handler is copied into the callback because p refers to an element of the loop's
    // temporary list, which is gone when the user clicks.
    picture->onClick([this, click = p.click] { (this->*click)(); });
  }
  // Starts hidden, matching the account fields, which start visible; wczytaj shows the panel when
  // the stored login is blank.
  oKonfigurujPoczte->hide();

  caption(24, "Sposób logowania");
  auto metoda = PoleZwijane::make(this, {kFieldX, layout::dropDownY(nY)}, {kFieldWidth, 200});
  Pole[20] = metoda;
  metoda->create();
  metoda->addItem("użytkownik i hasło", "haslo");
  metoda->addItem("Zaloguj się przez Google", "gmail-api");
  metoda->ustawDana("haslo");
  metoda->onItemSelected([this] { zmianaSposobuLogowania(); });
  // The user cannot change the method here; signWithGoogle and signWithOther set it, and the list
  // of fields enabled in zmianaSposobuLogowania leaves out 20.
  metoda->disable();
  layout::nextRow(nY);

  caption(25, "Adres e-mail");
  textField(3, 200)->create();
  Pole[3]->onChange([this] { zmianaLoginu(); });
  layout::nextRow(nY);

  caption(26, "Hasło");
  textField(4, 200)->setUnReadable(true);
  Pole[4]->create();
  layout::nextRow(nY);

  caption(27, "Adres serwera SMTP");
  textField(1, 200)->create();
  Pole[1]->onChange([this] { zmianaSerweraSMTP(); });
  layout::nextRow(nY);

  checkBox(21, layout::kLabelX, "Pokaż opcje zaawansowane")->create();
  Pole[21]->onSelected([this] { pokazOpcjeZaawansowane(); });
  // The cargo records whether the rows below are currently moved down for the advanced options,
  // which the state of the box alone does not tell.
  Pole[21]->setCargo(false);
  layout::nextRow(nY);

  caption(28, "Port serwera SMTP");
  // Five digits: submission servers also listen on ports such as 2525.
  auto port = PoleLiczby::make(this, {kFieldX, nY}, {50, 20});
  Pole[2] = port;
  port->Ustaw(5, 0, false, 0);
  port->create(
      "Podaj port serwera SMTP. Ustawienie wartości 0 spowoduje wybranie domyślnego portu SMTP");
  layout::nextRow(nY);

  checkBox(5, layout::kLabelX, "Korzystaj z TLS/SSL")->create();
  checkBox(12, 200, "Sprawdzaj certyfikaty SSL")->create();
  layout::nextRow(nY);

  caption(22, "Protokół");
  auto protokol = PoleZwijane::make(this, {kFieldX, layout::dropDownY(nY)}, {kFieldWidth, 200});
  Pole[15] = protokol;
  protokol->create();
  for (const auto& [shown, stored] : {std::pair{"domyślny", ""},
                                      {"SSLv2", "ssl2"},
                                      {"SSLv3", "ssl3"},
                                      {"TLS", "tls"},
                                      {"TLS 1.1", "tls11"},
                                      {"TLS 1.2", "tls12"},
                                      {"TLS 1.3", "tls13"},
                                      {"żaden", "none"}}) {
    protokol->addItem(shown, stored);
  }
  protokol->ustawDana("");
  layout::nextRow(nY);

  checkBox(14, layout::kLabelX, "Uwierzytelnienie POP3 przed wysłaniem wiadomości")
      ->create(
          "Zaloguj się na port POP3 - 110 lub 995 (w zależności czy wybrany jest TLS) każdorazowo "
          "przed wysłaniem wiadomości.");
  layout::nextRow(nY);

  caption(23, "Timeout");
  auto timeout = PoleZlotowki::make(this, {kFieldX, nY}, {25, 20}, "s");
  Pole[16] = timeout;
  timeout->Ustaw(3, 0, false);
  timeout->create(
      "Określ czas oczekiwania na odpowiedź z serwera. Ustawienie wartości 0 oznacza domyślny dla "
      "systemu czas oczekiwania.");

  // The running line is now on the Timeout row, nine steps or 270 units below the login method
  // row. Adding 240 puts this button's lower edge on the e-mail row, and adding 180 puts oTest's
  // on the SMTP server row. A row added or removed in between changes both offsets.
  oUsunToken = core::PrzyciskZIkona::make(this, {400, nY + 240}, {175, 55}, "Wyloguj", 138);
  oUsunToken->setHelpLink("Naciśnij jeśli chcesz się wylogować i usunąć token.");
  oUsunToken->onActivate([this] { usunToken(); });

  oTest = core::PrzyciskZIkona::make(this, {400, nY + 180}, {175, 55}, "Test połączenia", 7);
  oTest->setHelpLink("Naciśnij jeśli chcesz wysłać maila testowego.");
  oTest->onActivate([this] { testPolaczenia(); });
  layout::nextRow(nY);

  for (int i : kZaawansowane) Pole[i]->hide();
  // Gives back the room of the five hidden rows, 5 * 30 = 150, so the sender section starts on the
  // line where the port row stands. pokazOpcjeZaawansowane moves it down by the same amount.
  nY += kAdvancedRoom;

  nY = header(nY, "Nadawca");
  Napis::make(this, {layout::kLabelX, nY}, "Od (nazwa nadawcy)");
  textField(9, 200)->create();
  Pole[9]->onChange([this] { uaktualnijPuste(); });
  layout::nextRow(nY);

  Napis::make(this, {layout::kLabelX, nY}, "Od (adres e-mail)");
  Pole[6] = core::PoleEmail::make(this, {kFieldX, nY}, {kFieldWidth, 20}, 220);
  Pole[6]->create();
  layout::nextRow(nY);

  checkBox(7, layout::kLabelX, "Wysyłaj kopię do siebie (DW/CC)")->create();
  checkBox(17, 300, "Wysyłaj ukrytą kopię do siebie (UDW/BCC)")->create();
  layout::nextRow(nY);

  checkBox(13, layout::kLabelX, "Żądaj potwierdzenia dostarczenia i odbioru")
      ->create(
          "Żądanie potwierdzenia dostarczenia i odbioru jest zależne od ustawień serwera i dobrej "
          "woli odbiorcy");
  layout::nextRow(nY);

  nY = header(nY, "Treść");
  checkBox(19, layout::kLabelX, "Pokazuj podgląd załącznika PDF")
      ->create(
          "W oknie wysyłki pokaż załącznik PDF. Funkcjonalność ta będzie działała tylko wtedy gdy "
          "zainstalowany jest Adobe Reader oraz ekran jest wystarczająco duży.");
  layout::nextRow(nY);

  Napis::make(this, {layout::kLabelX, nY}, "Treść");
  Pole[18] = PoleOpisu::make(this, {kFieldX, layout::tallY(nY, 70)}, {kTextWidth, 70});
  Pole[18]->create();
  layout::belowTall(nY, 70);

  Napis::make(this, {layout::kLabelX, nY}, "Podpis");
  Pole[10] = PoleOpisu::make(this, {kFieldX, layout::tallY(nY, 70)}, {kTextWidth, 70});
  Pole[10]->create();
  layout::belowTall(nY, 70);

  nY = header(nY, "Odbiorca");
  checkBox(8, layout::kLabelX, "Wysyłaj tylko do siebie")
      ->create(
          "Po zaznaczeniu tej opcji poczta będzie wysyłana na adres z którego jest wysyłana. Może "
          "być to pomocne jeżeli chcesz przechowywać wydruki w skrzynce odbiorczej.");
  layout::nextRow(nY);

  const rt::Value email = companyEmail();
  checkBox(11, layout::kLabelX,
           "Wysyłaj na adres podany w danych firmy (" +
               common::TrimEx(common::Nvl(email, rt::Value(kBrakAdresuFirmy))) + ")")
      ->create(
          "Po zaznaczeniu tej opcji poczta będzie wysyłana na adres podany w danych firmy. Opcja "
          "ta może być pomocna jeżeli prowadzisz Biuro Rachunkowe i chcesz wysyłać wszystkie "
          "wydruki do klienta - jego adres wprowadź wtedy w danych firmy w zakładce danych "
          "adresowych.");
  layout::nextRow(nY);
  if (!email.isText() || common::isBlank(email.asText())) Pole[11]->disable();
  return self();
}

void OpcjePoczty::wczytaj() {
  const auto r = services::SendMail::oUstawienia();
  oPoprzednieUstawienia =
      std::dynamic_pointer_cast<services::SendMailUstawienia>(SENDMAILUSTAWIENIA()->newObject());
  // Copied before anything on the page can change the settings, so that testPolaczenia can put
  // them back.
  oPoprzednieUstawienia->KopiujZ(*r);
  Pole[1]->ustawDana(r->cAdresSerwera);
  Pole[2]->ustawDana(r->nPortSerwera);
  Pole[3]->ustawDana(r->cLogin);
  Pole[4]->ustawDana(r->ZdekodujHaslo());
  Pole[5]->ustawDana(r->lKorzystajZTlsSsl);
  Pole[6]->ustawDana(r->cAdresEMail);
  Pole[7]->ustawDana(r->lWysylajKopieDoSiebie);
  Pole[8]->ustawDana(r->lTestWysylajTylkoDoSiebie);
  Pole[9]->ustawDana(r->cNazwaNadawcy);
  Pole[10]->ustawDana(r->cPodpis);
  Pole[11]->ustawDana(r->lWysylajNaAdresZDanychFirmy);
  Pole[12]->ustawDana(r->lSprawdzajSsl);
  Pole[13]->ustawDana(r->lZadajPotwierdzeniaDostarczenia);
  Pole[14]->ustawDana(r->lPop3);
  wczytajListe(15, r->cWymusProtokol);
  Pole[16]->ustawDana(r->nTimeout);
  Pole[17]->ustawDana(r->lWysylajKopieDoSiebieUkryta);
  Pole[18]->ustawDana(r->cTresc);
  // This switch is a host variable and not a field of the settings object; a value that is not
  // logical leaves the box clear.
  const rt::Value pdf = rt::host().get("DrukarkaPDFPokazZalacznik");
  Pole[19]->ustawDana(pdf.isLogical() && pdf.asLogical());
  wczytajListe(20, r->cSposobLogowania);
  // tworzPola disabled this box if the company has no e-mail address. Clearing it means that a
  // later save stores false even when the setting was on.
  if (!Pole[11]->isEnabled()) Pole[11]->ustawDana(false);
  uaktualnijPuste();
  konfigurujPoczteUstawWidocznosc(common::isBlank(tekst(3)));
}

void OpcjePoczty::zapisz() {
  const auto r = services::SendMail::oUstawienia();
  r->cAdresSerwera = common::trim(tekst(1));
  r->nPortSerwera = Pole[2]->pobierzDana().isNumber() ? Pole[2]->pobierzDana().asNumber() : 0;
  r->cLogin = common::trim(tekst(3));
  const std::string haslo = common::trim(tekst(4));
  // The stored form changes with every encryption: an unchanged password
  // keeps its bytes.
  if (haslo != r->ZdekodujHaslo()) r->ZakodujHaslo(haslo);
  r->lKorzystajZTlsSsl = logiczna(5);
  r->cAdresEMail = common::trim(tekst(6));
  r->lWysylajKopieDoSiebie = logiczna(7);
  r->lTestWysylajTylkoDoSiebie = logiczna(8);
  r->lWysylajKopieDoSiebieUkryta = logiczna(17);
  r->cNazwaNadawcy = common::trim(tekst(9));
  r->cPodpis = common::trim(tekst(10));
  r->lWysylajNaAdresZDanychFirmy = logiczna(11);
  r->lSprawdzajSsl = logiczna(12);
  r->lZadajPotwierdzeniaDostarczenia = logiczna(13);
  r->lPop3 = logiczna(14);
  r->cWymusProtokol = zapiszListe(15);
  r->nTimeout = Pole[16]->pobierzDana().isNumber() ? Pole[16]->pobierzDana().asNumber() : 0;
  // Stored as typed, unlike the signature and the sender name, which are trimmed.
  r->cTresc = tekst(18);
  rt::host().set("DrukarkaPDFPokazZalacznik", logiczna(19));
  r->cSposobLogowania = zapiszListe(20);
}

void OpcjePoczty::zmianaSposobuLogowania() {
  static constexpr int kUkrywane[] = {4, 1, 2, 5, 12, 14, 15, 21, 26, 27, 28};
  // The fields are reset as well as hidden, because zapisz reads hidden widgets too: port 0, TLS
  // and certificate checks on, POP3 off. Fields 3 and 6 are locked but stay visible to show the
  // account's address.
  if (tekst(20) == "gmail-api") {
    Pole[3]->disable();
    Pole[4]->disable();
    Pole[4]->ustawDana("");
    Pole[1]->disable();
    Pole[1]->ustawDana("");
    Pole[2]->disable();
    Pole[2]->ustawDana(0);
    Pole[5]->disable();
    Pole[5]->ustawDana(true);
    Pole[12]->disable();
    Pole[12]->ustawDana(true);
    Pole[14]->disable();
    Pole[14]->ustawDana(false);
    Pole[15]->disable();
    Pole[15]->ustawDana("");
    Pole[6]->disable();
    Pole[21]->ustawDana(false);
    Pole[21]->disable();
    oTest->hide();
    for (int i : kUkrywane) Pole[i]->hide();
  } else {
    // Only access and visibility come back; the values reset by the other branch stay until
    // something fills them.
    for (int i : {3, 4, 1, 2, 5, 12, 14, 15, 6, 21}) Pole[i]->enable();
    oTest->show();
    for (int i : kUkrywane) Pole[i]->show();
  }
}

// Derives the sender address first, then, for password login only, looks for a provider preset
// matching the login. A match overwrites server, port, TLS, certificate check and protocol;
// without one they keep their values. A preset with a notice asks a question, and yes opens its
// topic in the manual if the host has oInstrukcja.
rt::ObjectPtr OpcjePoczty::zmianaLoginu() {
  const std::string adres = common::trim(tekst(3));
  uaktualnijAdres();
  if (tekst(20) == "haslo") {
    if (const services::MailProviderPreset* p = services::findMailProviderPreset(adres)) {
      Pole[1]->ustawDana(std::string(p->server));
      Pole[2]->ustawDana(p->port);
      Pole[5]->ustawDana(p->tlsSsl);
      Pole[12]->ustawDana(p->checkCertificates);
      Pole[15]->ustawDana(std::string(p->protocol));
      if (!p->notice.empty() && common::Pytanie(std::string(p->notice))) {
        const rt::Value manual = rt::host().get("oInstrukcja");
        if (manual.isObject()) {
          rt::Args topic{std::string(p->manualTopic)};
          manual.asObject()->send("show", topic);
        }
      }
    }
  }
  return self();
}

rt::ObjectPtr OpcjePoczty::zmianaSerweraSMTP() {
  return uaktualnijAdres();
}

// A login containing @ becomes the sender address as it is; otherwise the server name is appended,
// so "biuro" and "serwer" give "biuro@serwer". An address typed by hand in field 6 is replaced at
// each call.
rt::ObjectPtr OpcjePoczty::uaktualnijAdres() {
  const std::string a = common::trim(tekst(3));
  const std::string s = common::trim(tekst(1));
  Pole[6]->ustawDana(a.find('@') != std::string::npos ? a : a + "@" + s);
  return self();
}

// Fills the sender name, signature and message only where the text is empty; one consisting of
// blanks counts as filled. It runs on loading and on each change of the sender name, so a cleared
// signature is not refilled at once.
rt::ObjectPtr OpcjePoczty::uaktualnijPuste() {
  const std::string firma = common::TrimEx(rt::host().get("FirmaPelna"));
  if (tekst(9).empty()) Pole[9]->ustawDana(firma);
  if (tekst(10).empty()) Pole[10]->ustawDana("Pozdrawiam,\r\n\r\n" + firma);
  if (tekst(18).empty()) Pole[18]->ustawDana("%podpis%");
  return self();
}

rt::ObjectPtr OpcjePoczty::pokazOpcjeZaawansowane() {
  const bool on = logiczna(21);
  // While the sign-in panel is shown the account fields are hidden, so the box must not bring the
  // advanced rows up over it.
  if (oKonfigurujPoczte->isVisible()) return self();
  for (int i : kZaawansowane) Pole[i]->setVisible(on);
  const rt::Value cargo = Pole[21]->cargo();
  const bool moved = cargo.isLogical() && cargo.asLogical();
  // Visibility is set on every call, but the rows move only when the box and the recorded position
  // differ. Turning the box on moves them by -150 once; calling again with the box still on moves
  // nothing, so repeated calls do not add up.
  if (on == moved) return self();
  const double dy = on ? -kAdvancedRoom : kAdvancedRoom;
  bool after = false;
  // The list is copied: moving a child tells observers, who may look at it.
  const auto kids = children();
  for (const auto& child : kids) {
    if (after) child->setPos({child->currentPos().x, child->currentPos().y + dy});
    // Set after the move test, so oTest itself keeps its place and only later children move.
    if (child == oTest) after = true;
  }
  invalidateRect();
  Pole[21]->setCargo(on);
  return self();
}

rt::ObjectPtr OpcjePoczty::konfigurujPoczteUstawWidocznosc(bool show) {
  if (show == oKonfigurujPoczte->isVisible()) return self();
  auto zaawansowana = [this](const core::Widget* w) {
    for (int i : kZaawansowane) {
      if (Pole[i].get() == w) return true;
    }
    return false;
  };
  oKonfigurujPoczte->setVisible(show);
  bool found = false;
  const auto kids = children();
  for (const auto& child : kids) {
    // Advanced rows are skipped because their visibility follows box 21; showing them here would
    // display them even with the box clear.
    if (zaawansowana(child.get())) continue;
    if (found) child->setVisible(!show);
    if (child == oKonfigurujPoczte) found = true;
  }
  if (show) pokazOpcjeZaawansowane();
  invalidateRect();
  return self();
}

void OpcjePoczty::signWithGoogle() {
  const std::string adres = services::SendMail::signWithGoogle();
  // Without an address nothing on the page changes and the panel stays.
  if (adres.empty()) return;
  // Must come before zmianaSposobuLogowania: closing the panel shows the password and server rows,
  // which the Google method then hides again.
  konfigurujPoczteUstawWidocznosc(false);
  Pole[20]->ustawDana("gmail-api");
  zmianaSposobuLogowania();
  Pole[3]->ustawDana(adres);
  Pole[6]->ustawDana(adres);
}

void OpcjePoczty::signWithOther() {
  konfigurujPoczteUstawWidocznosc(false);
  Pole[20]->ustawDana("haslo");
  zmianaSposobuLogowania();
  // zmianaSposobuLogowania has just shown the port, TLS, POP3 and protocol fields whatever the box
  // says; this sets the advanced rows back to the state of box 21.
  pokazOpcjeZaawansowane();
  Pole[3]->ustawDana("");
  Pole[1]->ustawDana("");
}

void OpcjePoczty::usunToken() {
  services::Mail::UsunToken();
  Pole[3]->ustawDana("");
  // Returns to the choice of sign-in. With the login cleared, saving now makes the next load open
  // on the panel as well.
  konfigurujPoczteUstawWidocznosc(true);
}

// Tests what is on the page, not what was saved earlier: zapisz puts the widget values into the
// settings object, the test message is sent, and the copy made by wczytaj is put back. That
// happens on success and on error alike, and the error still reaches the caller.
void OpcjePoczty::testPolaczenia() {
  zapisz();
  const auto r = services::SendMail::oUstawienia();
  try {
    services::SendMail::wyslijMailTestowy();
  } catch (...) {
    r->KopiujZ(*oPoprzednieUstawienia);
    throw;
  }
  r->KopiujZ(*oPoprzednieUstawienia);
}

}  // namespace pages

extern "C" rt::ClassObject* OPCJEPOCZTY() {
  static rt::ClassSlot slot;
  using pages::OpcjePoczty;
  return pages::definePage<OpcjePoczty>(slot, OpcjePoczty::kInfo, [](auto& b) {
    b.member(
         "Pole",
         [](const OpcjePoczty& p) {
           // A new array is built on each read, with Pole[1] as its first element and Pole[28] as
           // its last; Pole[0] is not used. Replacing an element of the result does not change the
           // page, and an index without a widget gives an empty value.
           auto a = rt::makeArray(28);
           for (int i = 1; i <= 28; ++i) {
             (*a)[static_cast<std::size_t>(i - 1)] =
                 p.Pole[static_cast<std::size_t>(i)]
                     ? rt::Value(std::static_pointer_cast<rt::Object>(
                           p.Pole[static_cast<std::size_t>(i)]))
                     : rt::Value();
           }
           return rt::Value(a);
         },
         [](OpcjePoczty&, const rt::Value&) {
           rt::raise("Pole: tablicy pól strony nie można zastąpić");
         },
         rt::Visibility::Internal)
        .member("oPoprzednieUstawienia", &OpcjePoczty::oPoprzednieUstawienia,
                rt::Visibility::Internal)
        .member("oUsunToken", &OpcjePoczty::oUsunToken, rt::Visibility::Internal)
        .member("oKonfigurujPoczte", &OpcjePoczty::oKonfigurujPoczte, rt::Visibility::Internal)
        .member("oTest", &OpcjePoczty::oTest, rt::Visibility::Internal)
        .method("uaktualnijAdres", &OpcjePoczty::uaktualnijAdres)
        .method("uaktualnijPuste", &OpcjePoczty::uaktualnijPuste)
        .method("zmianaLoginu", &OpcjePoczty::zmianaLoginu)
        .method("zmianaSerweraSMTP", &OpcjePoczty::zmianaSerweraSMTP)
        .method("zmianaSposobuLogowania", &OpcjePoczty::zmianaSposobuLogowania)
        .method("pokazOpcjeZaawansowane", &OpcjePoczty::pokazOpcjeZaawansowane)
        .method("konfigurujPoczte", &OpcjePoczty::konfigurujPoczte)
        .method("konfigurujPoczteUstawWidocznosc", &OpcjePoczty::konfigurujPoczteUstawWidocznosc)
        .method("signWithGoogle", &OpcjePoczty::signWithGoogle)
        .method("signWithOther", &OpcjePoczty::signWithOther)
        .method("usunToken", &OpcjePoczty::usunToken);
  });
}
