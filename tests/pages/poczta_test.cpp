// The mail account page, driven through the page driver as the dialog
// drives it and through the user entry points of its widgets: layout, the
// provider presets, the sender texts, the advanced switch and the sign-in
// panel, loading and saving the program's mail-settings record, and the test
// action that puts the record back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/text.h"
#include "host/core/ini_file.h"
#include "host/core/page_driver.h"
#include "host/core/widgets.h"
#include "host/services/application.h"
#include "host/services/google_signin.h"
#include "host/services/send_mail.h"
#include "opcje/opcje.h"
#include "pages/mail/opcje_poczty.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/pages/page_layout.h"

namespace {

using pages::OpcjePoczty;

// These hints are compared with `help()` as whole strings in the layout table, so a changed space
// or full stop on the page fails the test. Fields without a hint have an empty value in the table,
// which is checked too.
const char* const kPortHint =
    "Podaj port serwera SMTP. Ustawienie wartości 0 spowoduje wybranie domyślnego portu SMTP";
const char* const kPop3Hint =
    "Zaloguj się na port POP3 - 110 lub 995 (w zależności czy wybrany jest TLS) każdorazowo przed "
    "wysłaniem wiadomości.";
const char* const kTimeoutHint =
    "Określ czas oczekiwania na odpowiedź z serwera. Ustawienie wartości 0 oznacza domyślny dla "
    "systemu czas oczekiwania.";
const char* const kReceiptHint =
    "Żądanie potwierdzenia dostarczenia i odbioru jest zależne od ustawień serwera i dobrej woli "
    "odbiorcy";
const char* const kPdfHint =
    "W oknie wysyłki pokaż załącznik PDF. Funkcjonalność ta będzie działała tylko wtedy gdy "
    "zainstalowany jest Adobe Reader oraz ekran jest wystarczająco duży.";
const char* const kOnlyMeHint =
    "Po zaznaczeniu tej opcji poczta będzie wysyłana na adres z którego jest wysyłana. Może być to "
    "pomocne jeżeli chcesz przechowywać wydruki w skrzynce odbiorczej.";
const char* const kCompanyHint =
    "Po zaznaczeniu tej opcji poczta będzie wysyłana na adres podany w danych firmy. Opcja ta może "
    "być pomocna jeżeli prowadzisz Biuro Rachunkowe i chcesz wysyłać wszystkie wydruki do klienta "
    "- jego adres wprowadź wtedy w danych firmy w zakładce danych adresowych.";
// Both questions are compared in full with what the dialogs recorded, including the `\r\n\r\n`
// before the last sentence.
const std::string kGmailQuestion =
    "W celu konfiguracji poczty gmail, należy utworzyć hasło dla aplikacji. Więcej informacji na "
    "ten temat znajduje się w instrukcji.\r\n\r\nCzy chcesz otworzyć instrukcję teraz?";
const std::string kYahooQuestion =
    "W celu konfiguracji poczty Yahoo, należy utworzyć hasło dla aplikacji. Więcej informacji na "
    "ten temat znajduje się w instrukcji.\r\n\r\nCzy chcesz otworzyć instrukcję teraz?";

// A minimal company object with the one member `email`, which the fixture puts into the host as
// `oFirma`. The address is an `rt::Value` rather than a string, so a test can also leave it
// without a value.
struct TestFirma : rt::Object {
  // The static slot outlives the call, so the class is defined on the first call and the same
  // class object is returned afterwards.
  static rt::ClassObject* classFunction() {
    static rt::ClassSlot slot;
    return rt::defineClassOnce(slot, [] {
      return rt::ClassBuilder<TestFirma>("TestFirmaPoczty", nullptr)
          .member("email", &TestFirma::email)
          .finish();
    });
  }
  const rt::ClassObject& classObject() const override { return *classFunction(); }
  rt::Value email;
};

// Gives each test a host with a company, a full company name and a filled mail record, and drives
// the page by field number through `Pole`. A test that needs other stored values changes
// `record()` or calls `company()` before `open()`, because the page takes them over when it loads.
class Poczta : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The blanks around the address and the full company name are deliberate: the tests expect
    // both trimmed on the page. The blanks that start `cTresc` below must survive loading and
    // saving instead.
    company(rt::Value("  biuro@firma.pl "));
    host().set("FirmaPelna", " Biuro Rachunkowe Łąka sp. z o.o. ");
    auto& r = record();
    r.cLogin = "jan@firma.pl";
    r.cAdresSerwera = "smtp.firma.pl";
    r.nPortSerwera = 587;
    r.ZakodujHaslo("tajne hasło");
    r.cAdresEMail = "jan@firma.pl";
    r.cNazwaNadawcy = "Jan";
    r.cPodpis = "Jan Kowalski";
    r.cTresc = "  W załączeniu %podpis%";
  }

  // Replaces the host's company with a new object. Call it before `open()`, since the address
  // becomes part of a caption while the page is being made.
  void company(const rt::Value& email) {
    auto f = std::dynamic_pointer_cast<TestFirma>(TestFirma::classFunction()->newObject());
    f->email = email;
    host().set("oFirma", rt::ObjectPtr(f));
  }
  // Returns the program's shared record by reference, so what a test sets here is what the page
  // loads, and what the page saves can be read back here.
  services::SendMailUstawienia& record() { return *services::SendMail::oUstawienia(); }

  // The page as the dialog makes it: tworzPola, wczytaj, snapshot.
  OpcjePoczty& open() {
    // A new driver replaces the one before it, so a page reference from an earlier `open()` must
    // not be used after this line.
    m_driver = std::make_unique<core::PageDriver>();
    EXPECT_TRUE(m_driver->add(*OPCJEPOCZTY()));
    // The first heading stands on the start line and the sign-in method row 30 below it. `m_R` is
    // that second row, the origin for the positions in these tests; a start line of 700 gives 670.
    m_R = m_driver->pages().back().startLine - 30;
    return dynamic_cast<OpcjePoczty&>(*m_driver->pages().back().page);
  }
  // tworzPola alone, from the running line 700.
  std::shared_ptr<OpcjePoczty> built(double& endLine) {
    // `tworzPola` writes the running line back into its argument, which is why `args` is a named
    // variable that is read after the call. Starting from 700, the layout test expects 60 (670 -
    // 610).
    auto p = std::dynamic_pointer_cast<OpcjePoczty>(OPCJEPOCZTY()->newObject());
    rt::Args args{700};
    p->send("tworzPola", args);
    endLine = args[0].asNumber();
    m_R = 670;
    return p;
  }
  // A value that is not text comes back as a marker, so a comparison fails with a readable message
  // instead of asking for text that is not there.
  static std::string text(OpcjePoczty& p, int i) {
    const rt::Value v = p.Pole[i]->pobierzDana();
    return v.isText() ? v.asText() : std::string("<not text>");
  }
  // Goes through the user's entry point, so a field that takes no input refuses and the result is
  // false. Most callers assert on it, because a refused entry would leave the later checks testing
  // the old value. A field of another kind makes the reference cast throw.
  static bool type(OpcjePoczty& p, int i, const std::string& t) {
    return dynamic_cast<core::EditField&>(*p.Pole[i]).userSetText(t);
  }
  // Flips the box, so the result depends on its state before: ticking field 21 twice shows the
  // advanced group and then hides it again.
  static bool tick(OpcjePoczty& p, int i) {
    return dynamic_cast<core::PoleZaznaczenia&>(*p.Pole[i]).userTick();
  }
  // The stored form of the password, as the record writes it.
  std::string storedPassword() {
    // Lets the record write itself into an ini object in memory and reads the one key back;
    // nothing is saved to disk here. Comparing two results shows whether the stored bytes changed,
    // which comparing decoded passwords would not.
    auto ini = core::IniFile::create();
    ini->load(root() / "Ustawienia.ini");
    record().Zapisz(*ini);
    return ini->get("Poczta", "Hasło");
  }
  // The state of the page's views as one short text: panel, account rows,
  // advanced group, moved flag and where the "Nadawca" heading stands.
  std::string views(OpcjePoczty& p) {
    // A typical result is "konto adres zaaw9 nizej N300": account rows shown, address visible,
    // nine advanced fields visible, sender group moved down, its heading 300 below `m_R`. One
    // string lets a test compare the whole state at once and shows all of it on failure.
    std::string s = p.oKonfigurujPoczte->isVisible() ? "panel" : "konto";
    s += p.Pole[3]->isVisible() ? " adres" : " -";
    int shown = 0;
    for (int i : OpcjePoczty::kZaawansowane) shown += p.Pole[i]->isVisible();
    s += " zaaw" + std::to_string(shown);
    // The moved flag is kept in the cargo of the advanced switch. The cargo may hold something
    // other than a logical value, so the type is checked first and such a value counts as not
    // moved.
    const rt::Value moved = p.Pole[21]->cargo();
    s += moved.isLogical() && moved.asLogical() ? " nizej" : " zwiniete";
    for (const auto& c : p.children()) {
      // The y coordinate falls down the page, so the distance is `m_R` minus y: 670 - 520 gives
      // N150. Hidden headings are counted as well, which keeps the position visible while the
      // sign-in panel is shown.
      if (c->caption() == "Nadawca") s += " N" + std::to_string(int(m_R - c->currentPos().y));
    }
    return s;
  }

  std::unique_ptr<core::PageDriver> m_driver;
  // Set by `open()` and `built()`; `views()` gives meaningless distances before one of them has
  // run.
  double m_R = 0;
};

TEST_F(Poczta, ClassAndLayoutAfterTworzPola) {
  rt::ClassObject* cls = OPCJEPOCZTY();
  EXPECT_EQ(cls->name(), "OpcjePoczty");
  EXPECT_EQ(cls->base()->name(), "OpcjeCustom");
  EXPECT_EQ(cls->sendClass("count"), rt::Value(27));
  EXPECT_EQ(cls->sendClass("scope"), rt::Value("USTAW"));

  double end = 0;
  auto p = built(end);
  const double R = m_R;
  EXPECT_EQ(end, R - 610);
  // The advanced rows and the sender rows both start at R - 150. They can share the space because
  // the advanced group starts hidden and the sender group moves down when it is shown. A
  // drop-down's y is the bottom of its opened list: R - 180 with height 200 puts its top at R +
  // 20, level with a field 20 high standing on R.
  const testing_pages::ExpectedChild expected[] = {
      {"Napis", "Ustawienia konta i serwera", {10, 700}, {}, {}},
      {"XbpStaticScalable", "", {85, R - 100}, {400, 110}, {}},
      {"Napis", "Sposób logowania", {10, R}, {}, {}},
      {"PoleZwijane", "", {150, R - 180}, {245, 200}, {}, false},
      {"Napis", "Adres e-mail", {10, R - 30}, {}, {}},
      {"PoleTekstowe", "", {150, R - 30}, {245, 20}, {}},
      {"Napis", "Hasło", {10, R - 60}, {}, {}},
      {"PoleTekstowe", "", {150, R - 60}, {245, 20}, {}},
      {"Napis", "Adres serwera SMTP", {10, R - 90}, {}, {}},
      {"PoleTekstowe", "", {150, R - 90}, {245, 20}, {}},
      {"PoleZaznaczenia", "Pokaż opcje zaawansowane", {10, R - 120}, {}, {}},
      {"Napis", "Port serwera SMTP", {10, R - 150}, {}, {}},
      {"PoleLiczby", "", {150, R - 150}, {50, 20}, kPortHint},
      {"PoleZaznaczenia", "Korzystaj z TLS/SSL", {10, R - 180}, {}, {}},
      {"PoleZaznaczenia", "Sprawdzaj certyfikaty SSL", {200, R - 180}, {}, {}},
      {"Napis", "Protokół", {10, R - 210}, {}, {}},
      {"PoleZwijane", "", {150, R - 390}, {245, 200}, {}},
      {"PoleZaznaczenia",
       "Uwierzytelnienie POP3 przed wysłaniem wiadomości",
       {10, R - 240},
       {},
       kPop3Hint},
      {"Napis", "Timeout", {10, R - 270}, {}, {}},
      {"PoleZlotowki", "", {150, R - 270}, {25, 20}, kTimeoutHint},
      {"PrzyciskZIkona", "Wyloguj", {400, R - 30}, {175, 55}, {}},
      {"PrzyciskZIkona", "Test połączenia", {400, R - 90}, {175, 55}, {}},
      {"Napis", "Nadawca", {10, R - 150}, {}, {}},
      {"Napis", "Od (nazwa nadawcy)", {10, R - 180}, {}, {}},
      {"PoleTekstowe", "", {150, R - 180}, {245, 20}, {}},
      {"Napis", "Od (adres e-mail)", {10, R - 210}, {}, {}},
      {"PoleEmail", "", {150, R - 210}, {245, 20}, {}},
      {"PoleZaznaczenia", "Wysyłaj kopię do siebie (DW/CC)", {10, R - 240}, {}, {}},
      {"PoleZaznaczenia", "Wysyłaj ukrytą kopię do siebie (UDW/BCC)", {300, R - 240}, {}, {}},
      {"PoleZaznaczenia",
       "Żądaj potwierdzenia dostarczenia i odbioru",
       {10, R - 270},
       {},
       kReceiptHint},
      {"Napis", "Treść", {10, R - 300}, {}, {}},
      {"PoleZaznaczenia", "Pokazuj podgląd załącznika PDF", {10, R - 330}, {}, kPdfHint},
      {"Napis", "Treść", {10, R - 360}, {}, {}},
      {"PoleOpisu", "", {150, R - 410}, {425, 70}, {}},
      {"Napis", "Podpis", {10, R - 440}, {}, {}},
      {"PoleOpisu", "", {150, R - 490}, {425, 70}, {}},
      {"Napis", "Odbiorca", {10, R - 520}, {}, {}},
      {"PoleZaznaczenia", "Wysyłaj tylko do siebie", {10, R - 550}, {}, kOnlyMeHint},
      {"PoleZaznaczenia",
       "Wysyłaj na adres podany w danych firmy (biuro@firma.pl)",
       {10, R - 580},
       {},
       kCompanyHint,
       true},
  };
  ASSERT_NO_FATAL_FAILURE(testing_pages::expectChildren(*p, expected));

  EXPECT_FALSE(p->oKonfigurujPoczte->isVisible());
  // The order of the two pictures matters beyond the layout: the sign-in test clicks child 0 for
  // the Google sign-in and child 1 for the other account. The upper picture stands at 60, the
  // lower at 0.
  const auto& pictures = p->oKonfigurujPoczte->children();
  ASSERT_EQ(pictures.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    auto* r = dynamic_cast<core::Rysunek*>(pictures[i].get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->picture(), i == 0 ? 11 : 12);
    EXPECT_EQ(r->currentPos(), (core::Point{0, i == 0 ? 60.0 : 0.0}));
    EXPECT_TRUE(r->tabStop());
    EXPECT_EQ(r->pointerResource(), 1);
  }
  EXPECT_EQ(p->oUsunToken->icon(), 138);
  EXPECT_EQ(p->oTest->icon(), 7);
  EXPECT_EQ(p->oTest->helpLink(), rt::Value("Naciśnij jeśli chcesz wysłać maila testowego."));
  EXPECT_EQ(views(*p), "konto adres zaaw0 zwiniete N150");
  EXPECT_EQ(text(*p, 20), "haslo");
  EXPECT_EQ(dynamic_cast<core::PoleZwijane&>(*p->Pole[20]).pobierzZawartosc(),
            "użytkownik i hasło");
  EXPECT_TRUE(p->Pole[4]->unReadable());
  EXPECT_FALSE(p->Pole[20]->acceptsInput()) << "the method changes only through the panel";
  // Each entry is written as shown text, "=", stored value. The default protocol has an empty
  // value, so an empty text in field 15 elsewhere in these tests means this entry.
  std::vector<std::string> protocols;
  for (const auto& item : dynamic_cast<core::PoleZwijane&>(*p->Pole[15]).items()) {
    protocols.push_back(item.text + "=" + item.value.asText());
  }
  EXPECT_EQ(protocols, (std::vector<std::string>{"domyślny=", "SSLv2=ssl2", "SSLv3=ssl3", "TLS=tls",
                                                 "TLS 1.1=tls11", "TLS 1.2=tls12", "TLS 1.3=tls13",
                                                 "żaden=none"}));
  // Read by name, the array starts with the field that C++ code calls `Pole[1]`, so its 28
  // elements are fields 1 to 28 and the index differs by one.
  const rt::Value byName = p->get("Pole", rt::Access::Self);
  ASSERT_TRUE(byName.isArray());
  EXPECT_EQ(byName.asArray()->size(), 28u);
  EXPECT_EQ(byName.asArray()->at(0).asObject().get(), p->Pole[1].get());
}

TEST_F(Poczta, CompanyAddressInTheCaptionAndWithoutOne) {
  struct Case {
    rt::Value email;
    const char* caption;
    bool enabled;
  };
  // An address without a value and a blank one both disable the box, but the captions differ: only
  // the first gets the explanation, while blanks are trimmed to empty brackets.
  const Case cases[] = {
      {rt::Value(" biuro@firma.pl  "), "Wysyłaj na adres podany w danych firmy (biuro@firma.pl)",
       true},
      {rt::Value(), "Wysyłaj na adres podany w danych firmy (nie zdefiniowano w danych firmy)",
       false},
      {rt::Value("   "), "Wysyłaj na adres podany w danych firmy ()", false},
  };
  // The record starts with the option on, so a disabled box has something to clear. Saving writes
  // false back for the two cases without an address, hence the reset at the end of each turn.
  record().lWysylajNaAdresZDanychFirmy = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    company(c.email);
    auto& p = open();
    EXPECT_EQ(p.Pole[11]->caption(), c.caption);
    EXPECT_EQ(p.Pole[11]->isEnabled(), c.enabled);
    EXPECT_EQ(p.Pole[11]->pobierzDana(), rt::Value(c.enabled));
    m_driver->save(0);
    EXPECT_EQ(record().lWysylajNaAdresZDanychFirmy, c.enabled);
    record().lWysylajNaAdresZDanychFirmy = true;
  }
}

TEST_F(Poczta, ProviderPresetsFillTheServerAndAskAboutTheManual) {
  auto& p = open();
  struct Case {
    const char* address;
    std::optional<bool> answer;  // the question asked, and the answer given
    const char* server;
    double port;
    const char* topic;  // the manual opened, "" for none
  };
  // The cases run in order on one page. The unknown provider must come after tlen.pl, because it
  // is expected to show the server and port that case left behind.
  const Case cases[] = {
      {"jan@gmail.com", true, "smtp.gmail.com", 587, "gmail"},
      {"  ANNA@YAHOO.COM ", false, "smtp.mail.yahoo.com", 465, ""},
      {"jan@outlook.com", {}, "smtp.office365.com", 587, ""},
      {"jan@tlen.pl", {}, "poczta.o2.pl", 465, ""},
      {"jan@nieznany.pl", {}, "poczta.o2.pl", 465, ""},  // no preset: left as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    dialogs().clear();
    const std::size_t topicsBefore = manual().shownTopics().size();
    // The three fields start with the opposite of what a preset sets: false, false and "tls12"
    // against true, true and the default protocol. A preset that skipped one of them, or an
    // unknown address that changed one, would therefore show.
    p.Pole[5]->ustawDana(false);
    p.Pole[12]->ustawDana(false);
    p.Pole[15]->ustawDana("tls12");
    // The answer has to be queued before typing, because the question is asked while the typed
    // address is being handled.
    if (c.answer) dialogs().answer(*c.answer);
    ASSERT_TRUE(type(p, 3, c.address));
    EXPECT_EQ(text(p, 1), c.server);
    EXPECT_EQ(p.Pole[2]->pobierzDana(), rt::Value(c.port));
    const bool preset = std::string(c.address) != "jan@nieznany.pl";
    EXPECT_EQ(p.Pole[5]->pobierzDana(), rt::Value(preset));
    EXPECT_EQ(p.Pole[12]->pobierzDana(), rt::Value(preset));
    EXPECT_EQ(text(p, 15), preset ? "" : "tls12");
    std::vector<std::string> asked;
    if (c.answer) {
      // The search is case-sensitive, which is enough here: the only other case with an answer is
      // the Yahoo one. Its address is in capitals to show that the page recognises providers
      // regardless of case.
      asked = {std::string(c.address).find("gmail") != std::string::npos ? kGmailQuestion
                                                                         : kYahooQuestion};
    }
    EXPECT_EQ(dialogs().questions(), asked);
    const auto& topics = manual().shownTopics();
    if (*c.topic) {
      ASSERT_EQ(topics.size(), topicsBefore + 1);
      EXPECT_EQ(topics.back(), rt::Value(c.topic));
    } else {
      EXPECT_EQ(topics.size(), topicsBefore);
    }
    EXPECT_EQ(text(p, 6), common::trim(c.address));
  }
}

TEST_F(Poczta, SenderAddressFollowsTheLoginAndTheServer) {
  auto& p = open();
  ASSERT_TRUE(type(p, 3, " biuro "));
  EXPECT_EQ(text(p, 6), "biuro@smtp.firma.pl");
  ASSERT_TRUE(type(p, 1, " poczta.example.pl "));
  EXPECT_EQ(text(p, 6), "biuro@poczta.example.pl");
  ASSERT_TRUE(type(p, 3, "anna@example.pl"));
  EXPECT_EQ(text(p, 6), "anna@example.pl");

  // With the Google method the address is the account: nothing but the
  // sender follows it.
  p.Pole[20]->ustawDana("gmail-api");
  p.zmianaSposobuLogowania();
  EXPECT_FALSE(type(p, 3, "x")) << "the address is disabled";
  // The field is disabled, so the value is set from code and the handler called directly. A
  // gmail.com address would normally bring the preset with port 587 and a question; here the
  // server stays empty, the port 0, and nothing is asked.
  p.Pole[3]->ustawDana("anna@gmail.com");
  p.zmianaLoginu();
  EXPECT_EQ(text(p, 6), "anna@gmail.com");
  EXPECT_EQ(text(p, 1), "");
  EXPECT_EQ(p.Pole[2]->pobierzDana(), rt::Value(0));
  EXPECT_TRUE(dialogs().questions().empty());
}

TEST_F(Poczta, EmptySenderTextsAreFilledAndOthersKept) {
  record().cNazwaNadawcy = "";
  record().cPodpis = "";
  record().cTresc = "";
  auto& p = open();
  // The gaps are filled on loading: the name from the trimmed company name, the signature from a
  // greeting and that name, the body from the signature placeholder.
  EXPECT_EQ(text(p, 9), "Biuro Rachunkowe Łąka sp. z o.o.");
  EXPECT_EQ(text(p, 10), "Pozdrawiam,\r\n\r\nBiuro Rachunkowe Łąka sp. z o.o.");
  EXPECT_EQ(text(p, 18), "%podpis%");

  // Clearing the name brings the company name back, and the same change must not overwrite a
  // signature that already has text.
  p.Pole[10]->ustawDana("Mój podpis");
  ASSERT_TRUE(type(p, 9, ""));
  EXPECT_EQ(text(p, 9), "Biuro Rachunkowe Łąka sp. z o.o.");
  EXPECT_EQ(text(p, 10), "Mój podpis");
}

TEST_F(Poczta, AdvancedSwitchAndTheSignInPanel) {
  auto& p = open();
  EXPECT_EQ(views(p), "konto adres zaaw0 zwiniete N150");
  // Twice on moves down once; off moves back once.
  ASSERT_TRUE(tick(p, 21));
  EXPECT_EQ(views(p), "konto adres zaaw9 nizej N300");
  // Runs the handler again with the box unchanged. The flag in the cargo has to stop a second
  // move; without it the heading would go from 300 to 450 here, and the same call after switching
  // off would move it too far up.
  p.pokazOpcjeZaawansowane();
  EXPECT_EQ(views(p), "konto adres zaaw9 nizej N300");
  EXPECT_EQ(p.oTest->currentPos(), (core::Point{400, m_R - 90})) << "the test button stays";
  ASSERT_TRUE(tick(p, 21));
  EXPECT_EQ(views(p), "konto adres zaaw0 zwiniete N150");
  p.pokazOpcjeZaawansowane();
  EXPECT_EQ(views(p), "konto adres zaaw0 zwiniete N150");

  // "Wyloguj": the address goes, the panel comes, the advanced group shown
  // before stays as it was under the panel.
  ASSERT_TRUE(tick(p, 21));
  ASSERT_TRUE(p.oUsunToken->userPress());
  EXPECT_EQ(text(p, 3), "");
  EXPECT_EQ(views(p), "panel - zaaw9 nizej N300");
  EXPECT_TRUE(p.children().front()->isVisible()) << "the first heading stays";
  EXPECT_FALSE(p.oTest->isVisible());

  // A sign-in the user abandons keeps the panel.
  auto ini = core::IniFile::create();
  // The settings are saved to the file before the click so that the sign-in can find them. The
  // browser opener only reports success and the service addresses point to port 1 of the local
  // machine, so no answer arrives and the short time limit ends the attempt.
  ini->load(coreFolder() / "Poczta.ini");
  ini->update("Google", "IdentyfikatorKlienta", "klient");
  ini->update("Google", "AdresAutoryzacji", "http://127.0.0.1:1/auth");
  ini->update("Google", "AdresTokenu", "http://127.0.0.1:1/token");
  ini->update("Google", "CzasLogowania", "1");
  ini->save();
  services::setBrowserOpener(host(), [](const std::string&) { return true; });
  ASSERT_TRUE(p.oKonfigurujPoczte->children()[0]->userClick());
  EXPECT_EQ(views(p), "panel - zaaw9 nizej N300");
  // Giving up is not treated as an error: no dialog of any kind may appear.
  EXPECT_TRUE(dialogs().record().empty());

  // The other account: the account fields with the password method, empty.
  ASSERT_TRUE(p.oKonfigurujPoczte->children()[1]->userClick());
  EXPECT_EQ(views(p), "konto adres zaaw9 nizej N300");
  EXPECT_EQ(text(p, 20), "haslo");
  EXPECT_EQ(text(p, 3), "");
  EXPECT_EQ(text(p, 1), "");
  EXPECT_TRUE(p.oTest->isVisible());
}

TEST_F(Poczta, GoogleMethodDisablesAndHidesThePasswordRows) {
  auto& p = open();
  ASSERT_TRUE(tick(p, 21));
  p.Pole[20]->ustawDana("gmail-api");
  p.zmianaSposobuLogowania();
  // The two lists differ on purpose. Fields 3 and 6, the account and sender addresses, are checked
  // as disabled but not as hidden, and 26 to 28 only as hidden.
  for (int i : {3, 4, 1, 2, 5, 12, 14, 15, 6, 21}) EXPECT_FALSE(p.Pole[i]->isEnabled()) << i;
  for (int i : {4, 1, 2, 5, 12, 14, 15, 21, 26, 27, 28}) EXPECT_FALSE(p.Pole[i]->isVisible()) << i;
  EXPECT_TRUE(p.Pole[16]->isVisible()) << "the time-out is not touched";
  EXPECT_FALSE(p.oTest->isVisible());
  EXPECT_EQ(text(p, 4), "");
  EXPECT_EQ(p.Pole[5]->pobierzDana(), rt::Value(true));
  EXPECT_EQ(p.Pole[14]->pobierzDana(), rt::Value(false));
  EXPECT_EQ(p.Pole[21]->pobierzDana(), rt::Value(false));
  // The switch is now off while its flag still says moved, so the two can disagree after a change
  // of method. Code that moves the sender group has to go by the flag, not by the box alone.
  EXPECT_EQ(p.Pole[21]->cargo(), rt::Value(true)) << "the moved flag is left alone";
}

TEST_F(Poczta, LoadChooseTheViewAndSaveTrimsButKeepsThePassword) {
  {
    // An empty login makes the page open on the sign-in panel, a filled one on the account rows.
    // The block ends this page reference before the second `open()` replaces the driver.
    record().cLogin = "";
    auto& p = open();
    EXPECT_EQ(views(p), "panel - zaaw0 zwiniete N150");
  }
  record().cLogin = "jan@firma.pl";
  // Taken before the page opens, so it covers the whole round trip: loading decodes the password
  // into field 4, and saving it untouched must leave the stored form as it was.
  const std::string stored = storedPassword();
  auto& p = open();
  EXPECT_EQ(views(p), "konto adres zaaw0 zwiniete N150");
  EXPECT_EQ(text(p, 4), "tajne hasło");
  EXPECT_EQ(text(p, 18), "  W załączeniu %podpis%");
  m_driver->save(0);
  EXPECT_EQ(storedPassword(), stored) << "an unchanged password keeps its bytes";
  EXPECT_EQ(record().cTresc, "  W załączeniu %podpis%");

  // A changed password is trimmed when saved, like the name, while the body above kept its leading
  // blanks.
  ASSERT_TRUE(type(p, 4, "  nowe hasło  "));
  ASSERT_TRUE(type(p, 9, "  Jan Nowak "));
  ASSERT_TRUE(tick(p, 19));
  m_driver->save(0);
  EXPECT_EQ(record().ZdekodujHaslo(), "nowe hasło");
  EXPECT_NE(storedPassword(), stored);
  EXPECT_EQ(record().cNazwaNadawcy, "Jan Nowak");
  // This box is stored in a host variable and not in the mail record, which matters for the test
  // action below.
  EXPECT_EQ(host().get("DrukarkaPDFPokazZalacznik"), rt::Value(true));
}

TEST_F(Poczta, AStoredValueTheListsDoNotKnowIsKeptUntilTheUserPicksAnother) {
  // Neither value is among the entries of its list, so the page has nothing to show for them.
  // Saving must still not replace them with an empty or default choice.
  record().cWymusProtokol = "tls14";
  record().cSposobLogowania = "inny";
  auto& p = open();
  m_driver->save(0);
  EXPECT_EQ(record().cWymusProtokol, "tls14");
  EXPECT_EQ(record().cSposobLogowania, "inny");
  // The protocol list belongs to the advanced group, so the group is shown before the user picks
  // from it. Picking there must leave the unknown sign-in method alone.
  ASSERT_TRUE(tick(p, 21));
  ASSERT_TRUE(dynamic_cast<core::PoleZwijane&>(*p.Pole[15]).userPickText("TLS 1.2"));
  m_driver->save(0);
  EXPECT_EQ(record().cWymusProtokol, "tls12");
  EXPECT_EQ(record().cSposobLogowania, "inny");
}

TEST_F(Poczta, TestActionPutsTheRecordBackAndThePageKeepsTheTypedValues) {
  auto& p = open();
  const std::string stored = storedPassword();
  // The port and the TLS box are in the advanced group and have to be shown before they can be
  // used.
  ASSERT_TRUE(tick(p, 21));
  ASSERT_TRUE(type(p, 1, "127.0.0.1"));
  ASSERT_TRUE(type(p, 2, "1"));
  ASSERT_TRUE(tick(p, 5));  // plain: nobody listens on port 1
  ASSERT_TRUE(type(p, 4, "inne hasło"));
  ASSERT_TRUE(tick(p, 19));
  ASSERT_TRUE(p.oTest->userPress());

  const auto shown = dialogs().messages();
  ASSERT_EQ(shown.size(), 1u);
  // `rfind` with position 0 looks only at the start, so a result of 0 means the message begins
  // with this text. Whatever follows it is not compared.
  EXPECT_EQ(shown[0].rfind("Nie udało się wysłać wiadomości testowej.\r\n\r\nNie można połączyć "
                           "się z serwerem 127.0.0.1 na porcie 1.",
                           0),
            0u)
      << shown[0];
  // The typed password must not appear anywhere in the message shown to the user.
  EXPECT_EQ(shown[0].find("inne hasło"), std::string::npos);
  // The record has its stored values again, down to the bytes of the password, although the
  // attempt used the typed ones, as the server and port in the message show. The page keeps the
  // typed values, so the user can correct them and try again.
  EXPECT_EQ(record().cAdresSerwera, "smtp.firma.pl");
  EXPECT_EQ(record().nPortSerwera, 587);
  EXPECT_TRUE(record().lKorzystajZTlsSsl);
  EXPECT_EQ(storedPassword(), stored);
  EXPECT_EQ(text(p, 1), "127.0.0.1");
  EXPECT_EQ(text(p, 4), "inne hasło");
  EXPECT_EQ(host().get("DrukarkaPDFPokazZalacznik"), rt::Value(true)) << "not put back";
}

}  // namespace
