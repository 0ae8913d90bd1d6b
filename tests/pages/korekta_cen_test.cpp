/*
 * Runs the price correction over a real TOWAR table and checks that it either converts every price
 * and stores the setting, or leaves things so that the old prices can be put back. The fixture
 * watches the progress window, and its m_onStep hook lets a test act between two records: change a
 * price from elsewhere, or kill the process. A journal file beside the table carries the old
 * prices across such a break, and sprawdzPrzerwanaKorekte() uses it on the next look. Tests
 * therefore check prices, setting and journal together.
 */
#include "pages/bookkeeping/korekta_cen.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host/core/windows.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "host/tables/engine.h"
#include "tests/fixtures/company_fixture.h"

namespace {

using pages::korygujCeny;
using pages::przeliczonaCena;
using testing_host::Record;

// Going to net, the VAT is rounded to two places before it is subtracted: 100 * 8 / 108 = 7.4074,
// so 7.41 comes off and 92.59 stays. Going to gross nothing is rounded, so 10.01 * 1.23 stays
// 12.3123.
TEST(PrzeliczonaCena, BothWaysAsTheRatesGiveThem) {
  struct Case {
    double cena, stawka;
    bool naBrutto;
    double expected;
  };
  const Case cases[] = {
      {123.00, 23, false, 100.00},  // VAT 23.00 taken off
      {100.00, 8, false, 92.59},    // VAT 7.4074... rounded to 7.41 taken off
      {100.00, 23, true, 123.00},
      {10.01, 23, true, 12.3123},  // not rounded: the field's precision applies
      {100.00, 0, false, 100.00},
      {100.00, 5, true, 105.00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cena) + " " + std::to_string(c.stawka));
    // The tolerance is far below a hundredth, so 12.31 in place of 12.3123 or 92.5926 in place of
    // 92.59 would fail.
    EXPECT_NEAR(przeliczonaCena(c.cena, c.stawka, c.naBrutto), c.expected, 1e-9);
  }
}

// Counts how often the setting is written and the progress window opens and closes. These counters
// live in this process, so a pass run by killedAfter() in a child does not change them.
class KorektaCen : public testing_host::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // Tests that hold a record locked wait out this bound, so a short one keeps them quick.
    tables::engineSettings().lockWait = std::chrono::milliseconds(100);
    m_windows = core::Windows::of(host()).observe([this](core::Widget& w, bool opened) {
      // Other windows pass through the same observer and are ignored.
      auto* p = dynamic_cast<core::OknoPostepu*>(&w);
      if (!p) return;
      if (opened) {
        ++m_progressOpened;
        m_progressRange = p->range();
        p->observe([this](core::Widget& m, core::Change c) {
          // m_onStep is looked up at each change of position and not when the window opens, so it
          // may be set or cleared at any time before a step.
          if (c != core::Change::Value || !m_onStep) return;
          m_onStep(static_cast<int>(static_cast<core::OknoPostepu&>(m).position()));
        });
      } else {
        ++m_progressClosed;
      }
    });
  }
  void TearDown() override {
    // The observer captures this fixture, so it has to be withdrawn before the fixture goes away.
    core::Windows::of(host()).unobserve(m_windows);
    CompanyFixture::TearDown();
  }

  // TOWAR with these prices and rate codes, in record order.
  void goods(const std::vector<std::pair<double, double>>& items) {
    std::vector<Record> records;
    for (const auto& [price, code] : items)
      records.push_back({{"CENA", price}, {"STAWKAVAT", code}});
    makeTable(tables::towarLayout(), records);
  }
  std::vector<double> prices() {
    // A fresh handle reads the stored values, already cut to the precision of the field.
    auto t = tables::DbfTable::open(path("TOWAR"));
    std::vector<double> out;
    for (t->goTop(); !t->eof(); t->skip()) out.push_back(t->get("CENA").asNumber());
    return out;
  }
  std::filesystem::path journal() const {
    return pages::plikDziennikaKorekty(path("TOWAR").string());
  }
  // Runs the correction; the setting's writer only counts its runs.
  std::optional<std::string> run(bool naBrutto) {
    return korygujCeny(naBrutto, [this] { ++m_settingWritten; });
  }

  // Runs the correction to gross prices in a child process that dies after
  // converting `steps` records.
  void killedAfter(int steps) {
    // SIGKILL cannot be caught, so no destructor or rollback runs in the child and its files stay
    // as they were at that step.
    m_onStep = [steps](int position) {
      if (position == steps) ::raise(SIGKILL);
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Reached only if the pass ends before the chosen step. _exit keeps the child from going on
    // with the remaining tests, and the normal exit then fails the WIFSIGNALED check in the
    // parent.
    if (child == 0) {
      run(true);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The parent set the hook too, and without this its own next pass would kill the test run.
    m_onStep = nullptr;
  }

  int m_settingWritten = 0;
  int m_progressOpened = 0, m_progressClosed = 0;
  double m_progressRange = -1;
  std::function<void(int)> m_onStep;  // after each progress step, with the position
  int m_windows = 0;
};

TEST_F(KorektaCen, ConvertsEveryItemWithARateAndStoresTheSetting) {
  // Codes 0 and below have no rate; 4, 5 and 6 are 0 %, "zw" and "np".
  goods({{100, 1},
         {100, 2},
         {100, 3},
         {100, 4},
         {100, 5},
         {100, 6},
         {100, 0},
         {100, -1},
         {10.01, 1}});
  // 10.01 becomes 12.3123 and is stored as 12.31. On the way back the VAT is 12.31 * 23 / 123 =
  // 2.3018, rounded to 2.30, which gives 10.01 again, so the round trip loses nothing here.
  EXPECT_EQ(run(true), std::nullopt);
  EXPECT_EQ(prices(), (std::vector<double>{123, 108, 105, 100, 100, 100, 100, 100, 12.31}));
  EXPECT_EQ(m_settingWritten, 1);
  EXPECT_EQ(m_progressOpened, 1);
  EXPECT_EQ(m_progressClosed, 1);
  // The range is the number of records, including those that have no rate and keep their price.
  EXPECT_EQ(m_progressRange, 9);
  EXPECT_FALSE(std::filesystem::exists(journal()));

  EXPECT_EQ(run(false), std::nullopt);
  EXPECT_EQ(prices(), (std::vector<double>{100, 100, 100, 100, 100, 100, 100, 100, 10.01}));
  EXPECT_TRUE(dialogs().record().empty());
}

// With no records the pass still counts as successful, so the setting is written.
TEST_F(KorektaCen, AnEmptyTableShowsAndClosesTheProgressWindow) {
  goods({});
  EXPECT_EQ(run(true), std::nullopt);
  EXPECT_EQ(m_progressOpened, 1);
  EXPECT_EQ(m_progressClosed, 1);
  EXPECT_EQ(m_progressRange, 0);
  EXPECT_EQ(m_settingWritten, 1);
}

// Whatever stops the pass half way, every price is as before, the setting is
// not stored and the user reads why.
TEST_F(KorektaCen, AFailureHalfWayLeavesEveryPriceAsBefore) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> items;
    bool holdThird;  // another process holds record 3 past the lock bound
    const char* why;
  };
  const Case cases[] = {
      {"a price the field cannot hold",
       {{100, 1}, {200, 2}, {900000000, 1}, {50, 1}},
       false,
       "nie mieści się w polu CENA"},
      {"a record held by another process",
       {{100, 1}, {200, 2}, {300, 1}, {50, 1}},
       true,
       "Nie udało się zablokować rekordu 3 tabeli TOWAR"},
      {"an unknown rate code", {{100, 1}, {200, 2}, {300, 9}}, false, "Nieznany kod stawki VAT: 9"},
  };
  // The first two prices are already 123 and 216 when record 3 fails, so equal prices afterwards
  // prove a rollback and not merely an early stop. The price too large for the field would have
  // become 1107000000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("TOWAR"));
    goods(c.items);
    const std::vector<double> before = prices();
    auto other = tables::DbfTable::open(path("TOWAR"));
    // The lock comes from a second handle in this same process, which is enough to keep the pass
    // out.
    if (c.holdThird) {
      other->goTo(3);
      ASSERT_TRUE(other->lockRecord());
    }
    m_settingWritten = 0;
    std::optional<std::string> message = run(true);
    other.reset();
    ASSERT_TRUE(message.has_value());
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message.
    EXPECT_EQ(message->rfind("Korekta cen sprzedaży nie powiodła się: ", 0), 0u) << *message;
    EXPECT_NE(message->find(c.why), std::string::npos) << *message;
    EXPECT_NE(message->find("\r\nŻadna cena nie została zmieniona, a ustawienie „Sprzedaż w "
                            "cenach brutto” nie zostało zapisane."),
              std::string::npos)
        << *message;
    EXPECT_EQ(prices(), before);
    EXPECT_EQ(m_settingWritten, 0);
    EXPECT_FALSE(std::filesystem::exists(journal()));
  }
}

// The rollback puts a price back only where it still finds what the pass wrote. Record 1 went from
// 100 to 123 and then to 55.5, so it is left alone; record 2 still holds 216 and returns to 200;
// record 3 was never written.
TEST_F(KorektaCen, AChangeMadeElsewhereDuringThePassIsKeptByTheRollback) {
  goods({{100, 1}, {200, 2}, {900000000, 1}});
  m_onStep = [this](int position) {
    if (position != 1) return;
    // Another workstation changes the first price, already converted.
    auto other = tables::DbfTable::open(path("TOWAR"));
    other->goTo(1);
    // Succeeds because the pass no longer holds a record once it has reported the step.
    ASSERT_TRUE(other->lockRecord());
    other->put("CENA", 55.5);
    other->unlockRecord();
  };
  ASSERT_TRUE(run(true).has_value());
  EXPECT_EQ(prices(), (std::vector<double>{55.5, 200, 900000000}));
}

// A pass killed half way leaves its journal; the next look finds it and,
// when the user agrees, puts back every price still as the pass wrote it.
TEST_F(KorektaCen, AKilledPassIsRecoveredOnTheNextLoad) {
  struct Case {
    const char* name;
    bool answer;    // to the question about the interrupted correction
    bool spBrutto;  // what FIRMA holds when it is found
    bool asked;
    std::vector<double> after;
  };
  const Case cases[] = {
      {"prices put back", true, false, true, {100, 200, 300, 400}},
      {"prices kept as they are", false, false, true, {123, 216, 300, 400}},
      {"the pass had finished and stored the setting", false, true, false, {123, 216, 300, 400}},
  };
  // The killed pass was going to gross prices. When FIRMA already says gross, the setting must
  // have been stored after the last price, so the journal is dropped without a question. With
  // spBrutto false the pass is unfinished and the user decides.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("TOWAR"));
    goods({{100, 1}, {200, 2}, {300, 1}, {400, 3}});
    ASSERT_NO_FATAL_FAILURE(killedAfter(2));
    ASSERT_TRUE(std::filesystem::exists(journal()));
    EXPECT_EQ(prices(), (std::vector<double>{123, 216, 300, 400}));

    dialogs().clear();
    // Queued only where a question is expected, so that no answer is left over.
    if (c.asked) dialogs().answer(c.answer);
    pages::sprawdzPrzerwanaKorekte(c.spBrutto);
    EXPECT_EQ(dialogs().questions().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(dialogs().questions()[0],
                "Poprzednia korekta cen sprzedaży została przerwana przed końcem, więc ceny "
                "części towarów są przeliczone, a pozostałych nie.\r\nCzy przywrócić ceny sprzed "
                "tej korekty? Ceny zmienione od tamtej pory zostaną zachowane. Odpowiedź „Nie” "
                "pozostawi ceny bez zmian.");
    }
    EXPECT_EQ(prices(), c.after);
    EXPECT_FALSE(std::filesystem::exists(journal()));
  }
}

// A partial recovery can be repeated: record 1 is put back at once, record 2 stays at 216 while it
// is locked, and the journal remains for it. The second run finds 100 in record 1, which is not
// the 123 of the pass, and only has to restore record 2.
TEST_F(KorektaCen, ARecoveryThatMeetsALockedRecordKeepsItsJournal) {
  goods({{100, 1}, {200, 2}});
  ASSERT_NO_FATAL_FAILURE(killedAfter(2));
  auto other = tables::DbfTable::open(path("TOWAR"));
  other->goTo(2);
  ASSERT_TRUE(other->lockRecord());
  dialogs().yes();
  pages::sprawdzPrzerwanaKorekte(false);
  ASSERT_EQ(dialogs().messages().size(), 1u);
  EXPECT_EQ(dialogs().messages()[0],
            "Nie udało się przywrócić poprzednich cen części towarów (liczba: 1), ponieważ są "
            "one edytowane na innym stanowisku. Program zaproponuje ich przywrócenie przy "
            "następnym otwarciu opcji.");
  EXPECT_EQ(prices(), (std::vector<double>{100, 216}));
  EXPECT_TRUE(std::filesystem::exists(journal()));
  other.reset();
  // Next time the rest is put back and the journal goes.
  dialogs().yes();
  pages::sprawdzPrzerwanaKorekte(false);
  EXPECT_EQ(prices(), (std::vector<double>{100, 200}));
  EXPECT_FALSE(std::filesystem::exists(journal()));
}

}  // namespace
