/*
 * Tests the program options that are kept in the [Rdzen] section of the shared settings file.
 * Saving goes from the option members through the shared settings object to the file in the host's
 * root folder, and loading takes the same way back. Other sections of that file must survive, and
 * a derived class can add its own through two hooks. Without a usable root folder loading leaves
 * the defaults and saving fails with an error.
 */
#include "host/core/opcje_rdzenia.h"

#include <gtest/gtest.h>

#include "host/runtime/codepage.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using core::OpcjeRdzenia;

// The path is spelled out for the test's own reading and writing; the options find the file
// themselves through the host.
class OpcjeRdzeniaTest : public testing_host::HostFixture {
 protected:
  std::filesystem::path iniPath() const { return root() / "Ustawienia.ini"; }
};

TEST_F(OpcjeRdzeniaTest, NewObjectHasTheDefaults) {
  rt::ObjectPtr o = OPCJERDZENIA()->newObject();
  // The separator is changed before init is called, so the ";" expected below shows that init sets
  // the defaults again.
  o->set("DsvSeparator", "\t");
  o->call("init");
  struct Case {
    const char* member;
    rt::Value expected;
  };
  const Case cases[] = {
      {"DsvEncoding", "UTF-8"},  {"dsvseparator", ";"},          {"DsvHasHeader", true},
      {"DsvSkipHeaderRows", 0},  {"DsvForceQualifier", false},   {"MT940Encoding", "UTF-8"},
      {"ArchiwumChmura", false}, {"ArchiwumChmuraDostawca", ""}, {"ArchiwumChmuraPlik", ""},
      {"oChmura", rt::Value()},  {"COMPOUNDDBE", "DBFNTX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    EXPECT_EQ(o->get(c.member), c.expected);
  }
  // The class method returns the class itself, so the pointers are compared.
  EXPECT_EQ(OPCJERDZENIA()->sendClass("initClass").as<rt::ClassObject>().get(), OPCJERDZENIA());
}

TEST_F(OpcjeRdzeniaTest, SavesAndLoadsItsKeysThroughTheSharedSettings) {
  // The foreign comment and section are there before the save, and must stay in front of the new
  // [Rdzen] section.
  writeFile(iniPath(), rt::utf8ToCp852("; cudze\r\n[Drukarka]\r\nKopie=2\r\n"));
  OpcjeRdzenia a;
  a.ArchiwumChmura = true;
  a.ArchiwumChmuraDostawca = "Inny/własny/ścieżka sieciowa";
  a.ArchiwumChmuraPlik = "/mnt/serwer/Ov-%id%-%data%.zip";
  a.compoundDBE = "FOXCDX";
  a.zapisz();
  // A true option is written as "tak". The import options, such as the separator, do not appear in
  // the file.
  EXPECT_EQ(rt::cp852ToUtf8(readFile(iniPath())),
            "; cudze\r\n[Drukarka]\r\nKopie=2\r\n[Rdzen]\r\nArchiwumChmura=tak\r\n"
            "ArchiwumChmuraDostawca=Inny/własny/ścieżka sieciowa\r\n"
            "ArchiwumChmuraPlik=/mnt/serwer/Ov-%id%-%data%.zip\r\nCompoundDBE=FOXCDX\r\n");

  rt::ObjectPtr b = OPCJERDZENIA()->newObject();
  b->call("wczytaj");
  EXPECT_EQ(b->get("ArchiwumChmura"), rt::Value(true));
  EXPECT_EQ(b->get("ArchiwumChmuraDostawca"), rt::Value("Inny/własny/ścieżka sieciowa"));
  EXPECT_EQ(b->get("ArchiwumChmuraPlik"), rt::Value("/mnt/serwer/Ov-%id%-%data%.zip"));
  EXPECT_EQ(b->get("compoundDBE"), rt::Value("FOXCDX"));
  EXPECT_EQ(OpcjeRdzenia::ustawienia()->get("Drukarka", "Kopie"), "2")
      << "loading fills the shared object the other components read";
}

TEST_F(OpcjeRdzeniaTest, AbsentOrEmptyKeysKeepCurrentValues) {
  // "nie" is a real value and switches the option off. The empty CompoundDBE and the absent
  // ArchiwumChmuraPlik leave what the object already held.
  writeFile(iniPath(), "[Rdzen]\r\nArchiwumChmura=nie\r\nCompoundDBE=\r\n");
  OpcjeRdzenia o;
  o.ArchiwumChmura = true;
  o.ArchiwumChmuraPlik = "x.zip";
  o.compoundDBE = "FOXCDX";
  o.wczytaj();
  EXPECT_FALSE(o.ArchiwumChmura);
  EXPECT_EQ(o.ArchiwumChmuraPlik, "x.zip");
  EXPECT_EQ(o.compoundDBE, "FOXCDX");
}

TEST_F(OpcjeRdzeniaTest, AktualizujBringsImportOptionsIntoRange) {
  OpcjeRdzenia o;
  o.DsvEncoding = "";
  o.MT940Encoding = "";
  o.DsvSeparator = "";
  o.DsvSkipHeaderRows = -3;
  o.aktualizuj();
  EXPECT_EQ(o.DsvEncoding, "UTF-8");
  EXPECT_EQ(o.MT940Encoding, "UTF-8");
  EXPECT_EQ(o.DsvSeparator, ";");
  EXPECT_EQ(o.DsvSkipHeaderRows, 0);
  o.DsvEncoding = "CP852";
  o.DsvSeparator = "\t";
  // The fraction is cut off, not rounded: 2.7 gives 2. A negative count became 0 above, and a tab
  // is kept as a separator although it is blank.
  o.DsvSkipHeaderRows = 2.7;
  o.aktualizuj();
  EXPECT_EQ(o.DsvEncoding, "CP852");
  EXPECT_EQ(o.DsvSeparator, "\t");
  EXPECT_EQ(o.DsvSkipHeaderRows, 2);
}

// A derived options class stores further groups of keys through the hooks,
// in the same shared object and the same save.
class ZDodatkami : public OpcjeRdzenia {
 public:
  // The default differs from the value saved below, so finding "postgresql" in a second object
  // proves that it was loaded.
  std::string polaczenie = "sqlite";

 protected:
  // The hooks work on the settings object they are given and do not load or save it themselves;
  // the base does that around them.
  void wczytajDodatkowe(core::IniFile& ini) override { polaczenie = ini.get("SQL", "Typ"); }
  void zapiszDodatkowe(core::IniFile& ini) override { ini.update("SQL", "Typ", polaczenie); }
};

TEST_F(OpcjeRdzeniaTest, HooksStoreFurtherGroupsWithTheBaseOptions) {
  ZDodatkami a;
  a.polaczenie = "postgresql";
  a.zapisz();
  ZDodatkami b;
  b.wczytaj();
  EXPECT_EQ(b.polaczenie, "postgresql");
  EXPECT_EQ(OpcjeRdzenia::ustawienia()->get("SQL", "Typ"), "postgresql");
}

TEST_F(OpcjeRdzeniaTest, SaveThatCannotWriteIsARuntimeError) {
  // The root now points to a folder that does not exist. The save must fail without creating it.
  host().set("KatalogKorzenia", (root() / "brak").string() + "/");
  OpcjeRdzenia o;
  EXPECT_THROW(o.zapisz(), rt::RuntimeError);
  EXPECT_FALSE(std::filesystem::exists(root() / "brak"));
}

TEST_F(OpcjeRdzeniaTest, WithoutARootFolderNothingIsReadOrWritten) {
  const auto cwd = std::filesystem::current_path();
  // The working directory is made to hold a settings file with another value, so a path built
  // without a root folder would be caught reading it.
  std::filesystem::current_path(root());
  writeFile(root() / "Ustawienia.ini", "[Rdzen]\r\nCompoundDBE=FOXCDX\r\n");
  host().release("KatalogKorzenia");
  OpcjeRdzenia o;
  o.wczytaj();
  EXPECT_EQ(o.compoundDBE, "DBFNTX") << "the working directory's file is not the settings file";
  o.compoundDBE = "FOXCDX";
  EXPECT_THROW(o.zapisz(), rt::RuntimeError);
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow. The file is then read by its full path to show that the refused save did not touch it.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(readFile(root() / "Ustawienia.ini"), "[Rdzen]\r\nCompoundDBE=FOXCDX\r\n");
}

}  // namespace
