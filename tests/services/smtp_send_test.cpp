// Real mail to real servers on loopback: the SMTP sinks, the POP3 responder
// and the OAuth stand-in of mail_servers.py, started once for these tests
// with a certificate made here by openssl. What arrived is read back as the
// servers' e-mail parser saw it.
#include <gtest/gtest.h>

#include "host/core/ini_file.h"
#include "host/services/google_signin.h"
#include "host/services/send_mail.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/services/mail_servers.h"

namespace {

namespace fs = std::filesystem;
using testing_mail::Event;
using testing_mail::kGoogleAccount;
using testing_mail::kLogin;
using testing_mail::kPassword;
using testing_mail::servers;
using testing_mail::slurp;

// Prepares the host's mail record for a password login on the local servers and reads back what
// they logged. Each test then changes only the settings it is about, and TearDown() searches the
// files and dialogs it left behind for secrets.
class RealMail : public testing_mail::MailServersTest {
 protected:
  void SetUp() override {
    MailServersTest::SetUp();
    // A failed ASSERT in the base SetUp() only returns from that function, so without this check
    // the setup would go on with servers that may not be running.
    if (HasFatalFailure()) return;
    // The POP3 port comes from the host settings, not from a field of the record, so it is pointed
    // at the test responder here.
    hostSettings("Połączenie", "PortPOP3", std::to_string(port("pop3")));
    hostSettings("Google", "CzasLogowania", "20");

    auto& r = record();
    r.cAdresSerwera = "127.0.0.1";
    r.cLogin = kLogin;
    r.ZakodujHaslo(kPassword);
    r.cAdresEMail = kLogin;
    r.cNazwaNadawcy = "Biuro Rachunkowe Łąka";
    r.cPodpis = "Pozdrawiam,\r\nJan Kowalski";
    r.cSposobLogowania = "haslo";
    r.nTimeout = 10;
  }

  void TearDown() override {
    // A test may leave early through a failed ASSERT, and destroying a std::thread that is still
    // joinable ends the whole process. Joining first also lets the browser thread finish before
    // the files are searched.
    if (m_browser.joinable()) m_browser.join();
    // Neither the password nor a token is kept or written in clear anywhere
    // the program writes.
    for (const auto& e : fs::recursive_directory_iterator(root())) {
      if (!e.is_regular_file()) continue;
      const std::string bytes = slurp(e.path());
      EXPECT_EQ(bytes.find(kPassword), std::string::npos) << e.path();
      EXPECT_EQ(bytes.find("-tajny"), std::string::npos) << e.path();
    }
    // The dialogs and the folder are examined before the base TearDown() runs, while the fixture
    // still provides them.
    for (const std::string& shown : dialogs().messages()) {
      EXPECT_EQ(shown.find(kPassword), std::string::npos) << shown;
      EXPECT_EQ(shown.find("-tajny"), std::string::npos) << shown;
    }
    HostFixture::TearDown();
  }

  // Gives 0 for a server that did not start, so a caller can compare the port without checking
  // first whether the name exists.
  static int port(const std::string& name) {
    auto it = servers().ports.find(name);
    return it == servers().ports.end() ? 0 : it->second;
  }
  // The reference is to the one record the host shares, so a change made by a test is what
  // wyslij() and wyslijMailTestowy() use next. It also stays for the following cases of a loop.
  services::SendMailUstawienia& record() { return *services::SendMail::oUstawienia(); }

  // Events the servers logged since the test began, parsed.
  std::vector<Event> events() const { return testing_mail::eventsSince(m_eventsAtStart); }
  // Keeps delivered messages only. POP3 logins, token requests and revocations are events too, and
  // counting them would upset the tests that expect an exact number of mails.
  std::vector<Event> mails() const {
    std::vector<Event> out;
    for (const Event& e : events()) {
      if (e.at("kind") == "mail") out.push_back(e);
    }
    return out;
  }

  // The browser: follows the authorization address to the loopback redirect.
  void installBrowser() {
    services::setBrowserOpener(host(), [this](const std::string& url) {
      // The visit runs on its own thread so that the opener can return and signWithGoogle() can
      // wait for the redirect. Assigning to a joinable std::thread ends the process, so one
      // sign-in has to be joined before the next starts.
      m_browser = testing_mail::followInBrowser(url);
      return true;
    });
  }

  // Returns the latest message only, or empty text when none was shown. Tests that send more than
  // once clear the dialogs first, so that an older failure is not taken for the new one.
  std::string failureShown() {
    auto m = dialogs().messages();
    return m.empty() ? std::string() : m.back();
  }

  std::thread m_browser;

 private:
};

TEST_F(RealMail, TestMailArrivesAsAProperPolishMessage) {
  auto& r = record();
  r.nPortSerwera = port("plain");
  r.lKorzystajZTlsSsl = false;
  r.lZadajPotwierdzeniaDostarczenia = true;
  services::SendMail::wyslijMailTestowy();

  // Failures are collected as messages and successes as informations, so a sent mail must leave
  // the first list empty and put exactly one text in the second.
  EXPECT_EQ(dialogs().messages(), std::vector<std::string>{});
  EXPECT_EQ(dialogs().informations(),
            std::vector<std::string>{"Wiadomość testowa została wysłana na adres jan@test.pl."
                                     "\r\n\r\nSprawdź, czy dotarła do skrzynki odbiorczej."});
  // The vector is held in a local because m below refers into it.
  const auto got = mails();
  ASSERT_EQ(got.size(), 1u);
  const Event& m = got[0];
  EXPECT_EQ(m.at("server"), "plain");
  EXPECT_EQ(m.at("login"), kLogin);
  EXPECT_EQ(m.at("mail_from"), kLogin);
  EXPECT_EQ(m.at("rcpts"), kLogin);
  EXPECT_EQ(m.at("subject"), "Wiadomość testowa");
  // The parsed subject looks the same however it was sent. Only the raw text shows that the Polish
  // letters travelled as a Base64 encoded word.
  EXPECT_NE(m.at("raw").find("Subject: =?UTF-8?B?"), std::string::npos);
  EXPECT_EQ(m.at("sender"), "Biuro Rachunkowe Łąka <jan@test.pl>");
  EXPECT_EQ(m.at("to"), kLogin);
  EXPECT_EQ(m.at("mime"), "1.0");
  EXPECT_EQ(m.at("content_type"), "text/plain; charset=\"UTF-8\"");
  EXPECT_FALSE(m.at("date").empty());
  EXPECT_EQ(m.at("message_id").front(), '<');
  EXPECT_NE(m.at("message_id").find("@test.pl>"), std::string::npos);
  // Both fields carry the sender's address because the record asks for delivery confirmation
  // above.
  EXPECT_EQ(m.at("dnt"), "<jan@test.pl>");
  EXPECT_EQ(m.at("rrt"), "<jan@test.pl>");
  EXPECT_NE(m.at("body").find("sprawdzić ustawienia poczty"), std::string::npos);
  EXPECT_NE(m.at("body").find("\r\n\r\nPozdrawiam,\r\nJan Kowalski\r\n"), std::string::npos);
  // The placeholder must be gone, with the signature from the record in its place, as the check
  // before this one shows.
  EXPECT_EQ(m.at("body").find("%podpis%"), std::string::npos);
}

// Each row sets every connection option again, since the record is shared and would otherwise keep
// values from the row before. A row expects either one more mail at a named server or a failure
// text containing the given words.
TEST_F(RealMail, SecureConnectionsAndTheirFailuresInWordsAUserCanActOn) {
  // The servers' own certificate serves as the CA file. Rows that leave it out show what happens
  // when nothing vouches for the server.
  const std::string caFile = (servers().dir / "cert.pem").string();
  struct Case {
    const char* name;
    const char* server;
    int port;
    bool tls;
    const char* protocol;
    bool verify;
    bool caFile;
    const char* password;
    const char* arrivesAt;  // "" when nothing may arrive
    const char* shown;      // part of the failure message, "" on success
  };
  const int starttls = port("starttls"), tls13 = port("tls13"), plain = port("plain");
  // The protocol setting can override the TLS switch. With TLS on and the plain server, an empty
  // protocol refuses to send without encryption, while "none" delivers. Forcing "tls12" against
  // the TLS 1.3 server fails, and "tls13" succeeds there.
  const Case cases[] = {
      {"STARTTLS with AUTH", "127.0.0.1", starttls, true, "", true, true, kPassword, "starttls",
       ""},
      {"forced TLS 1.3 to a TLS 1.3 server", "127.0.0.1", tls13, true, "tls13", true, true,
       kPassword, "tls13", ""},
      {"any TLS version", "127.0.0.1", starttls, true, "tls", true, true, kPassword, "starttls",
       ""},
      {"forced TLS 1.2 to a TLS 1.3 server", "127.0.0.1", tls13, true, "tls12", true, true,
       kPassword, "", "wybranej wersji protokołu (TLS 1.2)"},
      {"wrong password", "127.0.0.1", starttls, true, "", true, true, "zle-haslo", "",
       "Serwer 127.0.0.1 odrzucił logowanie. Sprawdź adres e-mail (login) i hasło; niektóre "
       "skrzynki wymagają hasła dla aplikacji.\r\n\r\nOdpowiedź serwera: 535 5.7.8 Authentication "
       "credentials invalid"},
      {"untrusted certificate, check on", "127.0.0.1", starttls, true, "", true, false, kPassword,
       "", "Certyfikat serwera 127.0.0.1 nie jest zaufany albo nie pasuje do jego nazwy."},
      {"untrusted certificate, check off", "127.0.0.1", starttls, true, "", false, false, kPassword,
       "starttls", ""},
      {"certificate for another name", "localhost", starttls, true, "", true, true, kPassword,
       "starttls", ""},
      {"TLS on, server without STARTTLS", "127.0.0.1", plain, true, "", true, true, kPassword, "",
       "nie pozwala na połączenie szyfrowane (STARTTLS). Wiadomość nie została wysłana bez "
       "szyfrowania"},
      {"TLS on, but protocol none", "127.0.0.1", plain, true, "none", true, true, kPassword,
       "plain", ""},
      {"nobody listening", "127.0.0.1", 1, false, "", true, true, kPassword, "",
       "Nie można połączyć się z serwerem 127.0.0.1 na porcie 1. Sprawdź adres i port serwera "
       "SMTP"},
      {"SSLv3 refused before connecting", "127.0.0.1", starttls, true, "ssl3", true, true,
       kPassword, "",
       "Nie udało się wysłać wiadomości testowej.\r\n\r\nProtokół SSLv3 jest niebezpieczny i nie "
       "jest już obsługiwany. Wybierz w opcjach zaawansowanych protokół TLS albo „domyślny”."},
      {"SSLv2 refused before connecting", "127.0.0.1", starttls, true, "ssl2", true, true,
       kPassword, "", "Protokół SSLv2 jest niebezpieczny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so the single information expected on success and the last failure
    // shown both belong to this row.
    dialogs().clear();
    // The log grows from row to row, so results are measured against the count before sending: 0
    // for the first row, 1 for the second once the first has been delivered.
    const std::size_t before = mails().size();
    const std::size_t eventsBefore = events().size();
    // c.caFile only says whether to trust the certificate, while the plain caFile is its path. An
    // empty setting leaves the test certificate unknown, so such a row can succeed only with the
    // check switched off.
    hostSettings("Połączenie", "PlikCA", c.caFile ? caFile : "");
    auto& r = record();
    r.cAdresSerwera = c.server;
    r.nPortSerwera = c.port;
    r.lKorzystajZTlsSsl = c.tls;
    r.cWymusProtokol = c.protocol;
    r.lSprawdzajSsl = c.verify;
    r.ZakodujHaslo(c.password);
    services::SendMail::wyslijMailTestowy();
    const auto got = mails();
    // An empty string starts with its terminating zero, so this is true just for rows that name a
    // server.
    if (*c.arrivesAt) {
      // This has to stop the test: without a new mail, back() would show one from an earlier row,
      // or be called on an empty vector.
      ASSERT_EQ(got.size(), before + 1) << failureShown();
      EXPECT_EQ(got.back().at("server"), c.arrivesAt);
      EXPECT_EQ(dialogs().informations().size(), 1u);
    } else {
      EXPECT_EQ(got.size(), before);
      EXPECT_NE(failureShown().find(c.shown), std::string::npos) << failureShown();
      // The text must not repeat the password that was tried. This also covers the wrong one,
      // which TearDown() does not look for.
      EXPECT_EQ(failureShown().find(c.password), std::string::npos);
      EXPECT_TRUE(dialogs().informations().empty());
    }
    if (std::string_view(c.protocol).starts_with("ssl")) {
      // Events are counted instead of mails, so a login or any other logged contact would be
      // noticed as well.
      EXPECT_EQ(events().size(), eventsBefore) << "no server may be contacted";
      EXPECT_EQ(r.cWymusProtokol, c.protocol) << "the stored value is kept";
    }
  }
}

class RealMailImplicitTls : public RealMail {
 protected:
  // GoogleTest calls the SetUpTestSuite() it finds by name in the fixture, once before the suite's
  // first test, so this suite starts the servers in its own way.
  static void SetUpTestSuite() { servers().start(true); }
};

TEST_F(RealMailImplicitTls, ImplicitTlsOnPort465) {
  // A port below 1024 often needs extra rights, so a machine that cannot provide it skips the
  // test. port() gives 0 for a server that is not there, which leads to the same skip.
  if (port("smtps") != 465) GTEST_SKIP() << "127.0.0.2:465 could not be had";
  auto& r = record();
  // The implicit TLS server has a loopback address of its own, so the one set in SetUp() has to be
  // replaced.
  r.cAdresSerwera = "127.0.0.2";
  r.nPortSerwera = 465;
  services::SendMail::wyslijMailTestowy();
  const auto got = mails();
  ASSERT_EQ(got.size(), 1u) << failureShown();
  EXPECT_EQ(got[0].at("server"), "smtps");
  EXPECT_EQ(got[0].at("login"), kLogin);
}

TEST_F(RealMail, TimeOutOfAServerThatNeverAnswers) {
  auto& r = record();
  r.nPortSerwera = port("silent");
  r.lKorzystajZTlsSsl = false;
  // One second instead of the ten from SetUp() keeps the test short, and the same number must
  // appear in the message.
  r.nTimeout = 1;
  services::SendMail::wyslijMailTestowy();
  EXPECT_NE(failureShown().find("Serwer 127.0.0.1 na porcie " + std::to_string(port("silent")) +
                                " nie odpowiedział w wyznaczonym czasie (1 s)."),
            std::string::npos)
      << failureShown();
}

TEST_F(RealMail, Pop3LoginComesBeforeSending) {
  auto& r = record();
  r.nPortSerwera = port("plain");
  r.lKorzystajZTlsSsl = false;
  r.lPop3 = true;
  services::SendMail::wyslijMailTestowy();
  const auto ev = events();
  // Exactly two events in this order: the login must come first, and the mail must be the only
  // thing after it.
  ASSERT_EQ(ev.size(), 2u) << failureShown();
  EXPECT_EQ(ev[0].at("kind"), "pop3");
  EXPECT_EQ(ev[0].at("login"), kLogin);
  EXPECT_EQ(ev[1].at("kind"), "mail");

  // A refused POP3 login stops the sending.
  dialogs().clear();
  r.ZakodujHaslo("zle-haslo");
  services::SendMail::wyslijMailTestowy();
  // The one mail is from the first, accepted attempt. The refused one may log its login, so only
  // mails are counted.
  EXPECT_EQ(mails().size(), 1u);
  EXPECT_NE(failureShown().find("Logowanie POP3 przed wysłaniem nie powiodło się."),
            std::string::npos)
      << failureShown();
}

TEST_F(RealMail, RecipientsCopiesAndReceiptsFollowTheRecord) {
  // A minimal company object. The program finds oFirma as a host variable and reads its e-mail by
  // member name, so the class has to be registered with the runtime and not merely declared in
  // C++.
  struct TestFirma : rt::Object {
    static rt::ClassObject* classFunction() {
      static rt::ClassSlot slot;
      // The static slot lives as long as the process, so the class is defined on the first call
      // and reused by later ones.
      return rt::defineClassOnce(slot, [] {
        return rt::ClassBuilder<TestFirma>("TestFirma", nullptr)
            .member("email", &TestFirma::email)
            .finish();
      });
    }
    const rt::ClassObject& classObject() const override { return *classFunction(); }
    // The blanks around the address are intended: the company row below expects it without them.
    std::string email = " biuro@firma.pl ";
  };
  host().set("oFirma", TestFirma::classFunction()->newObject());
  struct Case {
    const char* name;
    bool cc, bcc, onlyMe, company;
    const char* rcpts;
    const char* ccHeader;
  };
  // Copy and blind copy together still give the sender one place among the recipients. "Only to
  // myself" wins over the company's address, which in turn replaces the given recipient. The last
  // row therefore reaches the company and, through the blind copy, the sender.
  const Case cases[] = {
      {"as given", false, false, false, false, "klient@odbiorca.pl", ""},
      {"copy and blind copy to the sender", true, true, false, false,
       "klient@odbiorca.pl,jan@test.pl", "jan@test.pl"},
      {"only to myself", false, false, true, true, "jan@test.pl", ""},
      {"to the company's address", false, true, false, true, "biuro@firma.pl,jan@test.pl", ""},
  };
  auto& r = record();
  r.nPortSerwera = port("plain");
  r.lKorzystajZTlsSsl = false;
  r.cTresc = "W załączeniu faktura.\r\n%podpis%";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.lWysylajKopieDoSiebie = c.cc;
    r.lWysylajKopieDoSiebieUkryta = c.bcc;
    r.lTestWysylajTylkoDoSiebie = c.onlyMe;
    r.lWysylajNaAdresZDanychFirmy = c.company;
    services::MailMessage m;
    m.to = {"klient@odbiorca.pl"};
    m.subject = "Faktura FV 1/2026 – zażółć gęślą jaźń";
    m.body = r.cTresc;
    const services::MailOutcome o = services::SendMail::wyslij(m);
    ASSERT_TRUE(o.sent) << o.problem;
    // Taken as a copy because mails() returns a temporary vector, and a reference into it would be
    // left dangling.
    const Event got = mails().back();
    EXPECT_EQ(got.at("rcpts"), c.rcpts);
    EXPECT_EQ(got.at("cc"), c.ccHeader);
    // A blind copy may show only in the list of recipients given to the server, never in the
    // message the others receive.
    EXPECT_EQ(got.at("bcc"), "");
    EXPECT_EQ(got.at("subject"), m.subject);
    EXPECT_EQ(got.at("body"), "W załączeniu faktura.\r\nPozdrawiam,\r\nJan Kowalski");
  }
  // A recipient that would smuggle another header in is refused unsent.
  r.lWysylajKopieDoSiebie = r.lWysylajKopieDoSiebieUkryta = r.lTestWysylajTylkoDoSiebie = false;
  // The last row left this on. It would put the company's address in place of the recipient below,
  // and the line break in that recipient would not be what is tested.
  r.lWysylajNaAdresZDanychFirmy = false;
  const std::size_t before = mails().size();
  services::MailMessage bad;
  bad.to = {"klient@odbiorca.pl\r\nBcc: obcy@zly.pl"};
  bad.subject = "x";
  EXPECT_FALSE(services::SendMail::wyslij(bad).sent);
  // The recipient is put right again, so the second refusal can come only from the subject.
  bad.to = {"klient@odbiorca.pl"};
  bad.subject = "x\r\nBcc: obcy@zly.pl";
  const services::MailOutcome o = services::SendMail::wyslij(bad);
  EXPECT_FALSE(o.sent);
  EXPECT_EQ(o.problem, "Temat wiadomości zawiera niedozwolone znaki.");
  EXPECT_EQ(mails().size(), before);
}

TEST_F(RealMail, GoogleSignInThenXoauth2ThenSignOutRevokes) {
  installBrowser();
  const std::string address = services::SendMail::signWithGoogle();
  // signWithGoogle() can return while the browser thread is still finishing its last request.
  if (m_browser.joinable()) m_browser.join();
  ASSERT_EQ(address, kGoogleAccount) << failureShown();
  EXPECT_EQ(services::googleAccount(), kGoogleAccount);
  auto ini = core::IniFile::create();
  ini->load(coreFolder() / "Poczta.ini");
  EXPECT_FALSE(ini->get("KontoGoogle", "Token").empty());

  auto& r = record();
  // Server, port and password are emptied on purpose: with this method the mail must still arrive,
  // using the stored token and an address that does not come from the record.
  r.cSposobLogowania = "gmail-api";
  r.cAdresSerwera = "";
  r.nPortSerwera = 0;
  r.ZakodujHaslo("");
  r.cLogin = address;
  r.cAdresEMail = address;
  services::SendMail::wyslijMailTestowy();
  const auto got = mails();
  ASSERT_EQ(got.size(), 1u) << failureShown();
  EXPECT_EQ(got[0].at("server"), "xoauth2");
  EXPECT_EQ(got[0].at("login"), kGoogleAccount);
  EXPECT_EQ(got[0].at("rcpts"), kGoogleAccount);

  services::Mail::UsunToken();
  const auto ev = events();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().at("kind"), "revoke");
  // The server recognised the token it was asked to revoke, so the stored one was read back
  // correctly before being deleted.
  EXPECT_EQ(ev.back().at("known"), "true");
  EXPECT_EQ(services::googleAccount(), "");
  // The object still holds what it read before the sign-out, so the file is loaded again. hasKey()
  // tells a removed key from an empty one.
  ini->load(coreFolder() / "Poczta.ini");
  EXPECT_FALSE(ini->hasKey("KontoGoogle", "Token"));

  dialogs().clear();
  services::SendMail::wyslijMailTestowy();
  // Still the one mail sent before the sign-out: without a token the program reports the missing
  // access and sends nothing.
  EXPECT_EQ(mails().size(), 1u);
  EXPECT_NE(failureShown().find("Program nie ma dostępu do konta Google."), std::string::npos)
      << failureShown();
}

TEST_F(RealMail, AnAbandonedSignInStoresNothingAndSaysNothing) {
  // The user refuses in the browser.
  hostSettings("Google", "IdentyfikatorKlienta", "klient-odmowa");
  installBrowser();
  EXPECT_EQ(services::SendMail::signWithGoogle(), "");
  if (m_browser.joinable()) m_browser.join();
  // The browser is closed: nothing comes back within the time allowed.
  hostSettings("Google", "IdentyfikatorKlienta", "klient-testowy");
  // With a limit of one second the wait for the redirect runs out quickly.
  hostSettings("Google", "CzasLogowania", "1");
  // Reports that the browser opened but visits nothing, as when the user closes the window.
  services::setBrowserOpener(host(), [](const std::string&) { return true; });
  EXPECT_EQ(services::SendMail::signWithGoogle(), "");

  // The whole dialog record is examined, failures and informations alike, since giving up is the
  // user's own choice and needs no message.
  EXPECT_TRUE(dialogs().record().empty());
  auto ini = core::IniFile::create();
  ini->load(coreFolder() / "Poczta.ini");
  EXPECT_FALSE(ini->hasSection("KontoGoogle"));
  // Without consent there must be no request for a token, which an empty settings file alone would
  // not show.
  for (const Event& e : events()) EXPECT_NE(e.at("kind"), "token");
}

TEST_F(RealMail, SignOutForgetsTheTokenEvenWhenRevocationFails) {
  installBrowser();
  ASSERT_EQ(services::SendMail::signWithGoogle(), kGoogleAccount) << failureShown();
  if (m_browser.joinable()) m_browser.join();
  // Set only after the sign-in has succeeded. Nobody listens on port 1, so the revocation request
  // cannot get through.
  hostSettings("Google", "AdresOdwolania", "http://127.0.0.1:1/revoke");
  services::Mail::UsunToken();
  EXPECT_EQ(services::googleAccount(), "");
  auto ini = core::IniFile::create();
  ini->load(coreFolder() / "Poczta.ini");
  EXPECT_FALSE(ini->hasKey("KontoGoogle", "Token"));
  // The failed revocation is not reported, and the token and the account are forgotten on this
  // machine all the same.
  EXPECT_TRUE(dialogs().record().empty());
}

TEST_F(RealMail, SignInRefusesPlainHttpEndpointsOffThisMachine) {
  hostSettings("Google", "AdresTokenu", "http://oauth.example.com/token");
  // The result is empty as for an abandoned sign-in, but here the user is told why, with the
  // rejected address quoted. Plain http is refused for this other host, while the test servers are
  // reached over loopback.
  EXPECT_EQ(services::SendMail::signWithGoogle(), "");
  EXPECT_EQ(failureShown(),
            "Logowanie przez Google nie powiodło się: adres „http://oauth.example.com/token” w "
            "ustawieniach poczty nie jest adresem https.");
}

}  // namespace
