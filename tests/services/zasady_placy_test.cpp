// Payroll rules: XML and Base64 forms, errors, the rules set, by name.
#include "host/services/zasady_placy.h"

#include <gtest/gtest.h>

#include "host/core/base64.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using ZasadyPlacyTest = testing_host::HostFixture;

TEST_F(ZasadyPlacyTest, DefaultFileReadsBackAndRoundTripsThroughBase64) {
  services::zapiszDomyslneZasadyPlacy(coreFolder());
  auto rules = services::ZasadyPlacy::WczytajZPliku(coreFolder() / "Place" / "ZasadyPlacy.xml");
  ASSERT_EQ(rules->parametry().size(), 16u);
  EXPECT_EQ(rules->parametr("kwotawolnaodpodatku"), 30000);
  // Compared exactly, without a tolerance: the text in the file must be read to the same double as
  // this literal.
  EXPECT_EQ(rules->parametr("SkladkaEmerytalnaPracownik"), 9.76);
  const std::string b64 = services::ZasadyPlacy::ZapiszDoB64(rules.get());
  EXPECT_EQ(b64.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(services::ZasadyPlacy::WczytajZB64(b64)->parametry(), rules->parametry());
}

// Empty text and empty rules stand for each other. Reading "" gives an object whose pusta() is
// true, not a null or an error, and writing that object or a null pointer gives "" again, not the
// Base64 of an empty element.
TEST_F(ZasadyPlacyTest, EmptyTextMakesEmptyRulesAndEmptyRulesGiveEmptyText) {
  auto empty = services::ZasadyPlacy::WczytajZB64("");
  EXPECT_TRUE(empty->pusta());
  EXPECT_EQ(services::ZasadyPlacy::ZapiszDoB64(empty.get()), "");
  EXPECT_EQ(services::ZasadyPlacy::ZapiszDoB64(nullptr), "");
}

TEST_F(ZasadyPlacyTest, BrokenFormsAreRunTimeErrors) {
  // In order: a root left open, a wrong root, a parameter without a name, a number with letters
  // after it (a reader stopping at the first letter would take 12), and a parameter without a
  // value.
  const std::string xmlCases[] = {
      "<ZasadyPlacy><Parametr nazwa=\"A\" wartosc=\"1\"/>",
      "<Inne/>",
      "<ZasadyPlacy><Parametr wartosc=\"1\"/></ZasadyPlacy>",
      "<ZasadyPlacy><Parametr nazwa=\"A\" wartosc=\"12zł\"/></ZasadyPlacy>",
      "<ZasadyPlacy><Parametr nazwa=\"A\"/></ZasadyPlacy>",
  };
  // Each text is wrapped in valid Base64, so the error has to come from reading the XML; "***"
  // below fails one step earlier, in the decoding.
  for (const std::string& xml : xmlCases) {
    EXPECT_THROW(services::ZasadyPlacy::WczytajZB64(core::base64Encode(xml)), rt::RuntimeError)
        << xml;
  }
  EXPECT_THROW(services::ZasadyPlacy::WczytajZB64("***"), rt::RuntimeError);
  EXPECT_THROW(services::ZasadyPlacy::WczytajZPliku(coreFolder() / "brak.xml"), rt::RuntimeError);
  // The folder exists, so a check for existence alone would not catch this one.
  EXPECT_THROW(services::ZasadyPlacy::WczytajZPliku(coreFolder()), rt::RuntimeError);
}

TEST_F(ZasadyPlacyTest, SetBringsRulesInForceTogetherByName) {
  rt::Value setClass = host().callFunction("ZasadyPlacyZestaw");
  auto set = setClass.asObject()->call("new").asObject();
  // The cast is to a reference, so a result of another type throws std::bad_cast here instead of
  // giving a null pointer.
  rt::ClassObject& rulesClass =
      dynamic_cast<rt::ClassObject&>(*host().callFunction("ZasadyPlacy").asObject());
  auto make = [&](const char* xml) {
    rt::Args args{core::base64Encode(xml)};
    return rulesClass.sendClass("WczytajZB64", args);
  };
  set->set("oDomyslne", make("<ZasadyPlacy><Parametr nazwa='A' wartosc='1'/>"
                             "<Parametr nazwa='B' wartosc='1'/><Parametr nazwa='C' wartosc='1'/>"
                             "</ZasadyPlacy>"));
  set->set("oGlowne", make("<ZasadyPlacy><Parametr nazwa='B' wartosc='2'/>"
                           "<Parametr nazwa='C' wartosc='2'/></ZasadyPlacy>"));
  set->set("oFirmy", rt::Value());
  // The main rules are laid over the defaults name by name: B is 1 in the defaults and 2 in the
  // main rules, so 2 is in force, while A, which only the defaults have, keeps its 1.
  auto inForce = set->call("uaktualnij").as<services::ZasadyPlacy>();
  EXPECT_EQ(inForce->parametr("A"), 1);
  EXPECT_EQ(inForce->parametr("B"), 2);
  EXPECT_TRUE(set->get("oFirmy").as<services::ZasadyPlacy>()->pusta())
      << "a member holding nothing gets an empty rules object";
  rt::Args args{set->get("oGlowne")};
  EXPECT_EQ(rulesClass.sendClass("ZapiszDoB64", args).asText().empty(), false);
  // The member checks the type when it is assigned, so a text is refused here and not later in
  // uaktualnij.
  EXPECT_THROW(set->set("oGlowne", rt::Value("tekst")), rt::RuntimeError);
}

}  // namespace
