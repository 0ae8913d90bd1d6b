// The sample company: folders, settings file bytes and the contents of each
// year's tables, read back through the work areas as the pages read them.
#include "host/services/sample_company.h"
#include "host/services/zasady_placy.h"

#include <gtest/gtest.h>

#include <set>

#include "host/common/work_areas.h"
#include "host/core/ini_file.h"
#include "host/foundation/numer_faktury.h"
#include "host/foundation/szablony.h"
#include "host/runtime/codepage.h"
#include "host/runtime/error.h"
#include "tests/fixtures/host_fixture.h"

namespace services {
namespace {

namespace fs = std::filesystem;
using namespace common;

// Builds the sample company under the fixture's root folder and reads the result back. Files are
// compared as raw bytes, while tables go through the work areas after KatalogDanych is pointed at
// the 2026 folder. That setting decides where a bare table name is looked up, so it comes before
// the first OtworzZbior. Each test makes its own company, since a second makeSampleCompany on the
// same folder throws.
class SampleCompanyTest : public testing_host::HostFixture {
 protected:
  fs::path company() { return root() / "firma"; }
};

TEST_F(SampleCompanyTest, MakesSettingsYearsCoreAndOfficeFolders) {
  makeSampleCompany(company());
  for (const char* sub : {"2024", "2025", "2026", "Rdzen", "Biuro"}) {
    EXPECT_TRUE(fs::is_directory(company() / sub)) << sub;
  }
  EXPECT_EQ(readFile(company() / "Rdzen" / "Place" / "ZasadyPlacy.xml"),
            services::domyslneZasadyPlacyXml());
  std::string ini = readFile(company() / "Ustawienia.ini");
  EXPECT_NE(ini.find("[Ustawienia]\r\nRokKsiegowy=2026\r\n"), std::string::npos);
  // The heading holds a Polish letter and the file is in code page 852, so the expected text is
  // converted before the byte search.
  EXPECT_NE(ini.find(rt::utf8ToCp852("[RokKsięgowy2026]\r\nTypNumeracji=0\r\n")),
            std::string::npos);
  // The first line feed must belong to a CR LF pair: a bare one earlier in the file would make the
  // left side smaller. With no line feed at all the two sides differ as well, because npos + 1
  // wraps to 0.
  EXPECT_EQ(ini.find('\n'), ini.find("\r\n") + 1);
  EXPECT_EQ(rt::cp852ToUtf8(rt::utf8ToCp852(rt::cp852ToUtf8(ini))), rt::cp852ToUtf8(ini));
  EXPECT_NE(rt::cp852ToUtf8(ini).find("DomyślnyMagazyn=MAG"), std::string::npos);
  // Nothing existing is overwritten.
  EXPECT_THROW(makeSampleCompany(company()), rt::RuntimeError);
}

TEST_F(SampleCompanyTest, YearTablesHoldTheCompanyGoodsDocumentsRulesAndAccounts) {
  makeSampleCompany(company());
  host().set("KatalogDanych", (company() / "2026").string() + "/");

  OtworzZbior("FIRMA");
  EXPECT_EQ(RecCount(), 1u);
  EXPECT_EQ(FieldGet("GOSP_MAG"), rt::Value(1.0));
  EXPECT_EQ(FieldGet("SP_BRUTTO"), rt::Value(false));
  EXPECT_EQ(FieldGet("MAG_KS"), rt::Value(0.0));
  EXPECT_TRUE(FieldGet("MAG_KSA").asLogical());
  // The default pattern, as the numbering page stores it.
  std::string pattern = foundation::NumerFaktury::format();
  // FieldGet returns a character field with its trailing spaces, so the pattern is padded to the
  // field's width of 45.
  pattern.resize(45, ' ');
  EXPECT_EQ(FieldGet("FORMAT_FA"), rt::Value(pattern));
  // Copied out before the table is closed; the account is looked up in KONTAB further down.
  const std::string account = FieldGet("KONTO").asText();
  ZamknijZbior();

  OtworzZbior("TOWAR");
  EXPECT_EQ(RecCount(), 300u);
  // A set reduces the 300 rows to their distinct codes, so the comparison below fails both on a
  // missing code and on one outside 0 to 6.
  std::set<double> codes;
  bool polish = false;
  for (GoTop(); !Eof(); Skip()) {
    codes.insert(FieldGet("STAWKAVAT").asNumber());
    polish = polish || FieldGet("NAZWA").asText().find("ł") != std::string::npos;
    EXPECT_GT(FieldGet("CENA").asNumber(), 0.0);
  }
  EXPECT_EQ(codes, (std::set<double>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(polish);
  ZamknijZbior();

  // Documents of this year and of the one before.
  OtworzZbior("ObrotyD");
  std::set<double> years;
  for (GoTop(); !Eof(); Skip()) years.insert(FieldGet("ROK").asNumber());
  EXPECT_EQ(years, (std::set<double>{2025, 2026}));
  // The loop above ran to the end of the table, so the position goes back to the top before the
  // search.
  GoTop();
  EXPECT_TRUE(LocateValue("ROK", 2026.0));
  // Landing on record 6 means the search passed records 1 to 5 without finding a 2026 document
  // there.
  EXPECT_EQ(RecNo(), 6u);
  ZamknijZbior();

  OtworzZbior("REGKS");
  EXPECT_GE(RecCount(), 4u);
  EXPECT_EQ(FieldGet("SYMBOL"), rt::Value("FV" + std::string(8, ' ')));
  ZamknijZbior();

  OtworzZbior("KONTAB");
  EXPECT_EQ(RecCount(), 2u);
  // Ties two tables together: the account stored in FIRMA must also be a row of KONTAB.
  EXPECT_TRUE(LocateValue("KONTO", account));
  // The field is 11 wide, so the 8-character code comes back with three spaces.
  EXPECT_EQ(FieldGet("SWIFT"), rt::Value("WBKPPLPP   "));
  ZamknijZbior();

  // Each year has its own company table, reachable by full path.
  OtworzZbior((company() / "2024" / "FIRMA").string());
  EXPECT_EQ(RecCount(), 1u);
  ZamknijZbior();
}

TEST_F(SampleCompanyTest, HoldsSettlementTemplatesAndTexts) {
  makeSampleCompany(company());
  // The template file: code page 852, every section of the note and demand
  // with quoted templates numbered from 1, some of several lines and with the
  // bank macros.
  const fs::path file = company() / "Rdzen" / "Szablon" / "Szablon.ini";
  EXPECT_NE(readFile(file).find(rt::utf8ToCp852("ąż")), std::string::npos);
  auto ini = core::IniFile::create();
  ini->load(file);
  std::string all;
  for (const char* section : {"RNNaglowek", "RNStopka", "RWNaglowek", "RWStopka"}) {
    SCOPED_TRACE(section);
    const std::string first = ini->get(section, "1");
    // Stops the test here on a shorter text: front() and back() need a non-empty string, and a
    // lone quote would pass as both the opening and the closing one.
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first.front(), '"');
    EXPECT_EQ(first.back(), '"');
    EXPECT_NE(ini->get(section, "2"), "");
    // Reading ends at the first number without a text, so a gap in the numbering would hide the
    // templates after it.
    for (int k = 1; !ini->get(section, std::to_string(k)).empty(); ++k) {
      all += ini->get(section, std::to_string(k));
    }
  }
  // Searched in the joined text of the four sections, so each part may come from any of them.
  for (const char* part : {";", "$BANK$", "$KONTO$", "$SWIFT$", "ł"}) {
    EXPECT_NE(all.find(part), std::string::npos) << part;
  }

  host().set("KatalogDanych", (company() / "2026").string() + "/");
  foundation::Szablony store;
  store.load();
  EXPECT_EQ(store.RPodpis, "Anna Nowak, główna księgowa");
  EXPECT_EQ(store.RWTytul, "WEZWANIE DO ZAPŁATY");
  // The loaded footer must hold a real line break directly before the account number.
  EXPECT_NE(store.RNStopka.find("\r\n61 1090"), std::string::npos);
}

}  // namespace
}  // namespace services
