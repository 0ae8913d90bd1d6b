// The options object as a class: defaults, accessors, by-name face.
#include <gtest/gtest.h>

#include "host/core/windows.h"
#include "tests/options/opcje_helpers.h"

namespace {

using Opcje = opcje_test::OpcjeFixture;

TEST_F(Opcje, FreshObjectHoldsTheDefaults) {
  auto o = nowe();
  struct Case {
    const char* member;
    rt::Value value;
  };
  const Case cases[] = {
      {"Nowosci", ""},
      {"ZapobiegajZmianomVAT", false},
      {"WyroznijCenyIndywidualne", false},
      {"ZapamietajPozycjeWyboruTowaru", true},
      {"UkryjCeneZakupu", false},
      {"StopkaFaktury", ""},
      {"StopkaWZ", ""},
      {"MaxIloscIkonPaskaNarzedzi", 100},
      {"TrybMenu", 1},
      {"kolorMenu", rt::Value()},
      {"PortalKlucz", ""},
      {"ECommerceSklep", ""},
      {"ECommerceUri", ""},
      {"ECommerceLogin", ""},
      {"ECommerceHaslo", ""},
      {"OcrDostawca", ""},
      {"OcrLogin", ""},
      {"OcrHaslo", ""},
      {"OcrKompresja", 50},
      {"MagazynPozycjePokazujPKWiU", true},
      {"MagazynPozycjePokazujEAN13", true},
      {"MagazynPozycjePokazujOpis", false},
      {"MagazynPozwalajZmieniacCenyWCzasieInwentaryzacji", false},
      {"MagazynPrzyWystawianiuDokumentuDrukujWZ", "pytaj"},
      {"MagazynPrzyWystawianiuDokumentuDrukujPZ", "pytaj"},
      {"KsiegowoscWprowadzanieDokumentowZmieniajPKPiR", false},
      {"KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT", true},
      {"KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT", false},
      {"KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg", "daty dokumentu"},
      {"KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg", "daty księgowania"},
      {"KsiegowoscWprowadzanieDokumentowDataSprzedazyWg", "daty zdarzenia gospodarczego"},
      {"KsiegowoscWprowadzanieDokumentowDataWplywuWg", "daty dokumentu"},
      {"RozrachunkiPokazTylkoNiezaplacone", true},
      {"RozrachunkiZKontrahentamiWszystkieLata", false},
      {"lPrzyEksporcieKEDUUwzgledniajWspolnikow", true},
      {"lPrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku", true},
      {"nLiczbaMiesiecyZaliczaniaPlacWprzod", 1},
      {"lPlaceKartaPrzychodowScalajPracownikow", false},
      {"WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu", true},
      {"cEMailDoKontakuPomocyTechnicznej", ""},
      {"cTelefonDoKontakuPomocyTechnicznej", ""},
      {"cBramkaMikroJpk", "https://e-dokumenty.mf.gov.pl"},
      {"MaksymalizujOkna", false},
      {"DsvSeparator", ";"},
  };
  // Each name goes through get, so the table checks the by-name access as well as the value.
  // kolorMenu must be nothing, while the text members must hold an empty text.
  for (const Case& c : cases) EXPECT_EQ(o->get(c.member), c.value) << c.member;
  // A plain get of oAes throws, so this read passes Access::Self. Nothing here means that no
  // cipher exists until the first encrypt or decrypt.
  EXPECT_TRUE(o->get("oAes", rt::Access::Self).isNothing());
  EXPECT_TRUE(o->get("oZasadyPlacy").asObject()->isKindOf("ZasadyPlacyZestaw"));
  EXPECT_TRUE(o->get("Sql").asObject()->isKindOf("OpcjeSQL"));
  // The frame state is read from the class OknoNormalne, not from the options object. Making an
  // object must leave it unset.
  EXPECT_TRUE(core::OknoNormalne::defaultFrameState().isNothing());
}

TEST_F(Opcje, DescriptorListsTheMembersInOrderAndRefusesInternalOnes) {
  EXPECT_EQ(OPCJE(), OPCJE());
  EXPECT_EQ(OPCJE()->base(), OPCJERDZENIA());
  const auto& own = OPCJE()->members();
  // This has to be an ASSERT, because the reads below index up to own[45], the last of 46 entries.
  ASSERT_EQ(own.size(), 46u);
  EXPECT_EQ(own[0].name, "lMaksymalizujOkna");
  EXPECT_EQ(own[12].name, "kolorMenu");
  EXPECT_EQ(own[45].name, "cBramkaMikroJpk");
  for (std::size_t i = 0; i < own.size(); ++i) {
    // The order of the list carries meaning here: indexes 0 to 2 are Internal and 3 to 45 are
    // Host, so moving a member across that border changes who can reach it.
    EXPECT_EQ(own[i].visibility, i < 3 ? rt::Visibility::Internal : rt::Visibility::Host)
        << own[i].name;
  }
  auto o = nowe();
  for (const char* internal : {"lMaksymalizujOkna", "oOpcjeSQL", "oAes", "aes"}) {
    EXPECT_THROW(o->get(internal), rt::RuntimeError) << internal;
  }
  // The refusal concerns the by-name path. C++ code can still call encrypt directly, as the cipher
  // test does.
  rt::Args args{"x"};
  EXPECT_THROW(o->send("encrypt", args), rt::RuntimeError);
  // Names match without regard to case, so both spellings reach kolorMenu. The TrybMenu check then
  // shows that a write by name lands in the C++ field itself.
  o->set("KOLORMENU", 7);
  EXPECT_EQ(o->get("kolormenu"), rt::Value(7));
  o->set("trybmenu", 3);
  EXPECT_EQ(o->TrybMenu, 3);
  EXPECT_THROW(o->set("Sql", rt::Value()), rt::RuntimeError) << "Sql has no write form";
}

TEST_F(Opcje, MaksymalizujOknaTakesOnlyLogicalsAndSetsTheWindowDefault) {
  auto o = nowe();
  o->set("MaksymalizujOkna", true);
  EXPECT_EQ(core::OknoNormalne::defaultFrameState(), rt::Value(2));
  // A non-logical argument is ignored, not converted: 0 does not count as false. The call still
  // returns the setting in force, which is true from the set above, and the frame state stays 2.
  for (const rt::Value& other : {rt::Value(0), rt::Value("nie"), rt::Value()}) {
    rt::Args args{other};
    EXPECT_EQ(o->send("MaksymalizujOkna", args), rt::Value(true));
    EXPECT_EQ(core::OknoNormalne::defaultFrameState(), rt::Value(2));
  }
  // The typed call returns the new setting. Turning it off clears the frame state to nothing
  // instead of storing some other number.
  EXPECT_FALSE(o->MaksymalizujOkna(false));
  EXPECT_TRUE(core::OknoNormalne::defaultFrameState().isNothing());
}

TEST_F(Opcje, OldCompanyOptionSetsCopiesOnlyWhenNotZero) {
  struct Case {
    const char* stored;
    double expected;
  };
  const Case cases[] = {{"3", 3}, {"0", 5}, {"", 5}, {"abc", 5}, {"2szt", 2}};
  auto o = nowe();
  for (const Case& c : cases) {
    // The preset is restored in each round, so a copy count from the previous case can't pass for
    // this one. "2szt" gives 2 from its leading digit, while "0", "" and "abc" count as zero and
    // leave the 5.
    host().set("DrukarkaMaksEgzemplarzyNaRaz", 5);
    auto ini = core::IniFile::create();
    ini->loadBytes(std::string("[Drukarka]\r\nMaksEgzemplarzyNaRaz=") + c.stored + "\r\n");
    o->wczytajOpcjeKtoreBylyKiedysWFirmie(*ini);
    EXPECT_EQ(host().get("DrukarkaMaksEgzemplarzyNaRaz"), rt::Value(c.expected)) << c.stored;
  }
}

TEST_F(Opcje, CipherIsMadeOnFirstUseAndKept) {
  auto o = nowe();
  const std::string stored = o->encrypt("hasło");
  // The raw pointer is kept just to compare identity: decrypt must work with the cipher that
  // encrypt made, not replace it.
  const auto* cipher = o->oAes.get();
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(o->decrypt(stored), std::optional<std::string>("hasło"));
  EXPECT_EQ(o->oAes.get(), cipher);
  // Equal passwords give different stored texts, so a test that compares stored passwords has to
  // decrypt them first.
  EXPECT_NE(o->encrypt("hasło"), stored) << "every encryption draws a fresh vector";
}

TEST_F(Opcje, MissingPayrollRulesClassIsARunTimeError) {
  // The function has to go before newObject runs, because the payroll rules set is made together
  // with the object. The error therefore comes at creation, not at loading.
  host().removeFunction("ZasadyPlacyZestaw");
  EXPECT_THROW(OPCJE()->newObject(), rt::RuntimeError);
}

}  // namespace
