// The parts of the mail component that need no server: provider presets,
// the message format, the PKCE challenge and the JSON reader of the sign-in.
#include "host/services/mail_message.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/core/base64.h"
#include "host/core/ini_file.h"
#include "host/services/google_signin.h"
#include "host/services/mail_presets.h"
#include "host/services/smtp_transport.h"
#include "tests/fixtures/host_fixture.h"

namespace {

// The lookup ignores case and surrounding spaces and needs the @: the bare "gmail.com" finds
// nothing.
TEST(MailPresets, EveryProviderIsFoundByEachOfItsAddresses) {
  struct Case {
    const char* address;
    const char* server;  // "" when no preset may match
    int port;
    const char* notice;  // the start of the question, "" for none
    const char* topic;
  };
  const Case cases[] = {
      {"jan@gmail.com", "smtp.gmail.com", 587, "W celu konfiguracji poczty gmail,", "gmail"},
      {"  JAN.Kowalski@GMAIL.COM  ", "smtp.gmail.com", 587, "W celu konfiguracji poczty gmail,",
       "gmail"},
      {"jan@yahoo.com", "smtp.mail.yahoo.com", 465, "W celu konfiguracji poczty Yahoo,", "yahoo"},
      {"jan@ymail.com", "smtp.mail.yahoo.com", 465, "W celu konfiguracji poczty Yahoo,", "yahoo"},
      {"jan@onet.pl", "smtp.poczta.onet.pl", 465, "", ""},
      {"jan@op.pl", "smtp.poczta.onet.pl", 465, "", ""},
      {"jan@onet.eu", "smtp.poczta.onet.pl", 465, "", ""},
      {"jan@poczta.onet.pl", "smtp.poczta.onet.pl", 465, "", ""},
      {"jan@vp.pl", "smtp.poczta.onet.pl", 465, "", ""},
      {"jan@wp.pl", "smtp.wp.pl", 465, "", ""},
      {"jan@interia.pl", "poczta.interia.pl", 587, "", ""},
      {"jan@interia.eu", "poczta.interia.pl", 587, "", ""},
      {"jan@poczta.fm", "poczta.interia.pl", 587, "", ""},
      {"jan@vip.interia.pl", "poczta.interia.pl", 587, "", ""},
      {"jan@interia.com", "poczta.interia.pl", 587, "", ""},
      {"jan@gazeta.pl", "smtp.gazeta.pl", 465, "", ""},
      {"jan@outlook.com", "smtp.office365.com", 587, "", ""},
      {"jan@o2.pl", "poczta.o2.pl", 465, "", ""},
      {"jan@tlen.pl", "poczta.o2.pl", 465, "", ""},
      {"jan@firma.pl", "", 0, "", ""},
      {"jan@swp.pl", "", 0, "", ""},  // ends with "wp.pl", but not with "@wp.pl"
      {"gmail.com", "", 0, "", ""},
      {"", "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const services::MailProviderPreset* p = services::findMailProviderPreset(c.address);
    // A row with an empty server expects no preset, so there are no fields left to compare.
    if (!*c.server) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    // Ends the test on null, since the lines below read through the pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->server, c.server);
    EXPECT_EQ(p->port, c.port);
    // Each preset found here must ask for encryption and checked certificates. Its empty protocol
    // is one that refusedProtocolProblem accepts.
    EXPECT_TRUE(p->tlsSsl);
    EXPECT_TRUE(p->checkCertificates);
    EXPECT_EQ(p->protocol, "");
    EXPECT_TRUE(p->notice.starts_with(c.notice));
    EXPECT_EQ(p->manualTopic, c.topic);
    // The notices for Gmail and Yahoo differ at the start but share this closing question.
    if (*c.notice) {
      EXPECT_TRUE(p->notice.ends_with(
          "należy utworzyć hasło dla aplikacji. Więcej informacji na ten temat znajduje się w "
          "instrukcji.\r\n\r\nCzy chcesz otworzyć instrukcję teraz?"));
    }
  }
  // Collected in list order, so moving, adding or dropping a provider fails here even if the
  // addresses above still resolve.
  std::vector<std::string_view> order;
  for (const auto& p : services::mailProviderPresets()) order.push_back(p.provider);
  EXPECT_EQ(order, (std::vector<std::string_view>{"Gmail", "Yahoo", "Onet", "WP", "Interia",
                                                  "Gazeta", "Outlook", "O2"}));
}

// Decodes the encoded words of a header as a reader would.
std::string decodeWords(const std::string& header) {
  std::string out;
  std::size_t at = 0;
  while ((at = header.find("=?UTF-8?B?", at)) != std::string::npos) {
    // The opening marker is 10 characters long, so the Base64 text starts at at + 10. Anything
    // between two words is skipped, so the result equals the subject only if all of it was
    // encoded.
    const auto end = header.find("?=", at + 10);
    // A word that does not decode leaves a visible mark, so the comparison fails instead of
    // silently losing a piece.
    out += core::base64Decode(header.substr(at + 10, end - at - 10)).value_or("<zly>");
    at = end + 2;
  }
  return out;
}

TEST(MailMessage, PolishSubjectsBecomeEncodedWordsThatKeepEveryLetter) {
  const std::string plain = "Faktura 1/2026";
  // Plain ASCII needs no encoding and must pass through unchanged.
  EXPECT_EQ(services::encodeHeaderText(plain), plain);
  // The rows are a Polish phrase, a long text with two-byte letters in the middle, ASCII that
  // looks like an encoded word and so must be encoded itself, and a run of C5 bytes that is not
  // valid UTF-8.
  for (const std::string& text :
       {std::string("Zażółć gęślą jaźń"), std::string(40, 'x') + "ąęśćźżółń" + std::string(60, 'y'),
        std::string("=?UTF-8?B?not-a-word?="), std::string(30, 'z') + std::string(20, '\xc5')}) {
    SCOPED_TRACE(text);
    const std::string h = services::encodeHeaderText(text);
    std::size_t start = 0;
    // Walks the folded lines. A fold is CR LF and a space, three characters, hence nl + 3. The
    // limit of 75 is the one RFC 2047 sets for an encoded word.
    for (std::size_t nl; (nl = h.find("\r\n ", start)) != std::string::npos; start = nl + 3) {
      EXPECT_LE(nl - start, 75u);
    }
    // No fold follows the last line, so the loop leaves it to this check.
    EXPECT_LE(h.size() - start, 75u);
    // The row with broken UTF-8 starts with z; for it just the line lengths are checked.
    if (text[0] != 'z') {
      EXPECT_EQ(decodeWords(h), text);
    }
  }
}

TEST(MailMessage, RefusesWhatCouldAddHeadersOrRecipients) {
  services::MailMessage m;
  m.fromAddress = "jan@test.pl";
  m.to = {"klient@firma.pl"};
  m.subject = "Temat";
  // The unchanged message must pass, or a refusal below could come from something other than the
  // one change.
  EXPECT_EQ(services::messageProblem(m), std::nullopt);
  struct Case {
    const char* name;
    std::function<void(services::MailMessage&)> change;
    const char* problem;
  };
  // A lone CR or LF is refused as well as the pair, because text after a line break could be read
  // as a header of its own. The prefix of the address problems tells recipient from sender.
  const Case cases[] = {
      {"CR LF in a recipient", [](auto& x) { x.to = {"a@b.pl\r\nBcc: c@d.pl"}; },
       "Odbiorca: Adres e-mail zawiera niedozwolone znaki."},
      {"two addresses in one", [](auto& x) { x.cc = {"a@b.pl,c@d.pl"}; },
       "Odbiorca: Adres e-mail „a@b.pl,c@d.pl” jest nieprawidłowy."},
      {"angle brackets", [](auto& x) { x.bcc = {"<a@b.pl>"}; },
       "Odbiorca: Adres e-mail „<a@b.pl>” jest nieprawidłowy."},
      {"no @", [](auto& x) { x.to = {"klient"}; },
       "Odbiorca: Adres e-mail „klient” jest nieprawidłowy."},
      {"empty sender", [](auto& x) { x.fromAddress = ""; }, "Nadawca: Nie podano adresu e-mail."},
      {"no recipient", [](auto& x) { x.to.clear(); }, "Wiadomość nie ma odbiorcy."},
      {"line break in the name", [](auto& x) { x.fromName = "Jan\nBcc: c@d.pl"; },
       "Nazwa nadawcy zawiera niedozwolone znaki."},
      {"line break in the subject", [](auto& x) { x.subject = "a\rb"; },
       "Temat wiadomości zawiera niedozwolone znaki."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row changes a fresh copy, so one fault cannot hide behind another.
    services::MailMessage bad = m;
    c.change(bad);
    EXPECT_EQ(services::messageProblem(bad), std::optional<std::string>(c.problem));
  }
  m.cc = {"KLIENT@firma.pl", "jan@test.pl"};
  m.bcc = {"jan@test.pl"};
  EXPECT_EQ(services::envelopeRecipients(m),
            (std::vector<std::string>{"klient@firma.pl", "jan@test.pl"}));
  // The time 0 makes the Date header predictable: the first second of 1970 in UTC.
  const std::string mime = services::buildMimeMessage(m, 0);
  EXPECT_NE(mime.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"), std::string::npos);
  // The blind copy travels in the envelope alone; a Bcc header would show the address to the other
  // recipients.
  EXPECT_EQ(mime.find("Bcc"), std::string::npos);
  EXPECT_EQ(mime.find("Disposition-Notification-To"), std::string::npos);
}

TEST(MailMessage, PortAndRefusedProtocols) {
  services::SmtpConnection c;
  // While no port is set, it follows the encryption: 587 by default and 25 once tlsSsl is off. A
  // port that is set, like 2525, wins.
  EXPECT_EQ(services::effectivePort(c), 587);
  c.tlsSsl = false;
  EXPECT_EQ(services::effectivePort(c), 25);
  c.port = 2525;
  EXPECT_EQ(services::effectivePort(c), 2525);
  for (const char* ok : {"", "tls", "tls11", "tls12", "tls13", "none"}) {
    // An empty answer means that the protocol is accepted.
    EXPECT_EQ(services::refusedProtocolProblem(ok), "") << ok;
  }
  EXPECT_NE(services::refusedProtocolProblem("ssl2").find("SSLv2 jest niebezpieczny"),
            std::string::npos);
  EXPECT_NE(services::refusedProtocolProblem("ssl3").find("SSLv3 jest niebezpieczny"),
            std::string::npos);
}

TEST(GoogleSignIn, PkceChallengeIsUnpaddedBase64UrlOfSha256) {
  // SHA-256("abc") is ba7816bf 8f01cfea ... f20015ad; its Base64url has both
  // '-' and '_' in place of '+' and '/'.
  EXPECT_EQ(services::pkceChallenge("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(GoogleSignIn, JsonObjectsOfTheTokenEndpoint) {
  const auto j = services::parseJsonObject(
      R"( {"access_token":"ya29.a\u0105\"b","expires_in":3599,"ok":true,"none":null,)"
      R"("scope":["x",{"y":1}],"nested":{"a":[1,2]},"emoji":"\ud83d\ude00"} )");
  ASSERT_TRUE(j);
  EXPECT_EQ(j->at("access_token"), "ya29.aą\"b");
  EXPECT_EQ(j->at("expires_in"), "3599");
  EXPECT_EQ(j->at("ok"), "true");
  EXPECT_EQ(j->at("none"), "null");
  // An array is read past but not kept; its key stays, with empty text.
  EXPECT_EQ(j->at("scope"), "");
  EXPECT_EQ(j->at("emoji"), "\xf0\x9f\x98\x80");
  for (const char* bad : {"", "[]", "{", "{\"a\":}", "{\"a\":1,}", "{\"a\":\"\\ud800\"}",
                          "{\"a\":\"x\"} trailing", "{\"a\":\"\x01\"}", "{a:1}",
                          "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                          "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]}"}) {
    // Bad input is refused as a whole, never returned in part. Among the rows are half of a
    // surrogate pair, a raw control character, a trailing comma and text after the closing brace.
    EXPECT_FALSE(services::parseJsonObject(bad)) << bad;
  }
}

using GoogleSignInWait = testing_host::HostFixture;

TEST_F(GoogleSignInWait, CancellingTheWaitAbandonsTheSignIn) {
  auto ini = core::IniFile::create();
  ini->load(coreFolder() / "Poczta.ini");
  ini->update("Google", "IdentyfikatorKlienta", "klient");
  ini->update("Google", "AdresAutoryzacji", "http://127.0.0.1:1/auth");
  ini->update("Google", "AdresTokenu", "http://127.0.0.1:1/token");
  ini->update("Google", "CzasLogowania", "60");
  ini->save();
  std::string opened;
  // Reports success but visits nothing, so no code comes back and the sign-in is left waiting.
  services::setBrowserOpener(host(), [&](const std::string& url) {
    opened = url;
    return true;
  });
  std::vector<int> calls;
  services::setSignInWait(host(), [&](int secondsLeft) {
    calls.push_back(secondsLeft);
    // True for the first two calls, false on the third, which cancels the wait. The closing call
    // with -1 makes four.
    return calls.size() < 3;
  });
  EXPECT_EQ(services::googleSignIn(), "");
  ASSERT_EQ(calls.size(), 4u);
  // The limit was set to 60 seconds, so the first call must see nearly all of it; two seconds are
  // allowed for a slow start.
  EXPECT_GE(calls[0], 58);
  EXPECT_EQ(calls.back(), -1) << "told that the wait is over";
  // Cancelling is the user's choice and not an error, so no dialog may appear.
  EXPECT_TRUE(dialogs().record().empty());
  // Loaded again from disk, because the copy in memory would not show what the sign-in had
  // written.
  ini->load(coreFolder() / "Poczta.ini");
  EXPECT_FALSE(ini->hasSection("KontoGoogle"));
  // The address the browser was sent to asks for a code with PKCE S256 and
  // the loopback redirect.
  for (const char* part : {"http://127.0.0.1:1/auth?response_type=code&client_id=klient&",
                           "&redirect_uri=http%3A%2F%2F127.0.0.1%3A",
                           "&state=", "&code_challenge=", "&code_challenge_method=S256",
                           "scope=openid%20email%20https%3A%2F%2Fmail.google.com%2F"}) {
    // The redirect address is compared up to its port, and state and code_challenge by name alone,
    // since the values that follow are not known in advance.
    EXPECT_NE(opened.find(part), std::string::npos) << part << " in " << opened;
  }
}

}  // namespace
