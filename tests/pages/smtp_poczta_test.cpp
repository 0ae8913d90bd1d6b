// The mail account page against real servers on loopback: the Google
// picture signs in through the OAuth stand-in and the page turns to the
// Google method, its test button sends with XOAUTH2, and "Wyloguj" revokes.
#include <gtest/gtest.h>

#include "host/core/ini_file.h"
#include "host/core/page_driver.h"
#include "host/services/send_mail.h"
#include "opcje/opcje.h"
#include "pages/mail/opcje_poczty.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/services/mail_servers.h"

namespace {

using pages::OpcjePoczty;
using testing_mail::servers;

class PocztaGoogle : public testing_mail::MailServersTest {
 protected:
  void SetUp() override {
    MailServersTest::SetUp();
    if (HasFatalFailure()) return;
    services::setBrowserOpener(host(), [this](const std::string& url) {
      m_browser = testing_mail::followInBrowser(url);
      return true;
    });
  }
  void TearDown() override {
    if (m_browser.joinable()) m_browser.join();
    HostFixture::TearDown();
  }
  std::vector<testing_mail::Event> events() const {
    return testing_mail::eventsSince(m_eventsAtStart);
  }

  std::thread m_browser;
};

TEST_F(PocztaGoogle, SignInTestMailAndSignOutFromThePage) {
  core::PageDriver driver;
  ASSERT_TRUE(driver.add(*OPCJEPOCZTY()));
  auto& p = dynamic_cast<OpcjePoczty&>(*driver.pages().back().page);
  ASSERT_TRUE(p.oKonfigurujPoczte->isVisible()) << "no account yet";

  ASSERT_TRUE(p.oKonfigurujPoczte->children()[0]->userClick());
  if (m_browser.joinable()) m_browser.join();
  EXPECT_FALSE(p.oKonfigurujPoczte->isVisible());
  EXPECT_EQ(p.Pole[20]->pobierzDana(), rt::Value("gmail-api"));
  EXPECT_EQ(p.Pole[3]->pobierzDana(), rt::Value(testing_mail::kGoogleAccount));
  EXPECT_EQ(p.Pole[6]->pobierzDana(), rt::Value(testing_mail::kGoogleAccount));
  EXPECT_FALSE(p.Pole[4]->isVisible());
  EXPECT_FALSE(p.oTest->isVisible()) << "the Google method has no test button";

  // Saved and sent as the program would: the record takes the Google method
  // and the test mail goes over XOAUTH2.
  driver.save(0);
  services::SendMail::wyslijMailTestowy();
  EXPECT_EQ(dialogs().messages(), std::vector<std::string>{});
  ASSERT_EQ(dialogs().informations().size(), 1u);
  bool sent = false;
  for (const auto& e : events()) {
    if (e.at("kind") == "mail") sent = e.at("server") == "xoauth2";
  }
  EXPECT_TRUE(sent);

  ASSERT_TRUE(p.oUsunToken->userPress());
  EXPECT_TRUE(p.oKonfigurujPoczte->isVisible());
  EXPECT_EQ(p.Pole[3]->pobierzDana(), rt::Value(""));
  EXPECT_EQ(events().back().at("kind"), "revoke");
  EXPECT_EQ(services::googleAccount(), "");
}

}  // namespace
