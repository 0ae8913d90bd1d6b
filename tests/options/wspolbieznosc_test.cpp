// Several workstations over one company folder: real processes load, change
// and save the options at the same time. No change of one is put back by the
// save of another, an unchanged password keeps its bytes, and when they all
// change the same key the file ends with one of their values, whole.
//
// OPCJE_WSPOLBIEZNOSC="PROCESSES,SAVES" sets the size (scripts/wspolbieznosc
// runs the long series); the counts are printed either way.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/processes.h"
#include "tests/options/opcje_helpers.h"

namespace {

struct Size {
  int processes;
  int saves;
};

Size sizeOr(Size fallback) {
  const char* env = std::getenv("OPCJE_WSPOLBIEZNOSC");
  Size s = fallback;
  if (env && std::sscanf(env, "%d,%d", &s.processes, &s.saves) == 2 && s.processes > 0 &&
      s.processes <= 32 && s.saves > 0 && s.saves <= 250) {
    return s;
  }
  return fallback;
}

// Text members of the options object, one per process.
const char* const kKeys[] = {
    "Nowosci",        "cBramkaMikroJpk", "ECommerceSklep",     "ECommerceUri",
    "ECommerceLogin", "OcrDostawca",     "OcrLogin",           "cEMailDoKontakuPomocyTechnicznej",
    "MT940Encoding",  "DsvEncoding",     "ArchiwumChmuraPlik", "ArchiwumChmuraDostawca"};

std::string valueOf(int process, int save) {
  return "p" + std::to_string(process) + "-" + std::to_string(save);
}

class Wspolbieznosc : public opcje_test::OpcjeFixture {
 protected:
  // Runs `body(p)` in `processes` child processes at once; each returns how
  // many of its own changes it found undone. The sum, or -1 when a child
  // failed.
  int race(int processes, const std::function<int(int)>& body) {
    return testing_host::inProcesses(processes, body);
  }

  // One workstation's change: load as the host does, check that the change
  // made last time is still there, make the next, save.
  int changeOwnKey(const char* member, int process, int saves) {
    int undone = 0;
    for (int i = 0; i < saves; ++i) {
      auto o = nowe();
      o->wczytaj(rt::Value(), rt::Value());
      if (i > 0 && o->get(member) != rt::Value(valueOf(process, i - 1))) ++undone;
      o->set(member, rt::Value(valueOf(process, i)));
      o->zapisz();
    }
    return undone;
  }

  // Every member of kKeys as a fresh load gives it.
  std::map<std::string, rt::Value> loadedKeys() {
    auto o = nowe();
    o->wczytaj(rt::Value(), rt::Value());
    std::map<std::string, rt::Value> out;
    for (const char* k : kKeys) out[k] = o->get(k);
    out["OcrHaslo"] = rt::Value(o->OcrHaslo);
    return out;
  }

  // The settings file with every key the options object keeps, and with the
  // 10,000 keys of other components when `large` (about 1 MB).
  void prepare(bool large) {
    if (large) {
      std::string other;
      for (int s = 0; s < 100; ++s) {
        other += "[InnySkladnik" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 100; ++k) {
          other += "Klucz" + std::to_string(k) + "=" + std::string(80, 'a' + (k % 26)) + "\r\n";
        }
      }
      writeFile(ustawieniaPath(), other);
    }
    auto o = nowe();
    o->wczytaj(rt::Value(), rt::Value());
    o->OcrHaslo = "haslo-start";
    o->zapisz();
  }

  void differentKeysLoseNothing(bool large, Size size) {
    prepare(large);
    const int undone = race(size.processes, [&](int p) {
      return changeOwnKey(kKeys[p % std::size(kKeys)], p, size.saves);
    });
    ASSERT_GE(undone, 0) << "every process saved without an error";
    int lost = undone;
    const auto now = loadedKeys();
    for (int p = 0; p < size.processes && p < static_cast<int>(std::size(kKeys)); ++p) {
      if (now.at(kKeys[p]) != rt::Value(valueOf(p, size.saves - 1))) ++lost;
    }
    std::printf("zmiany utracone: %d z %d (%s)\n", lost, size.processes * size.saves,
                large ? "plik 1 MB" : "plik firmy");
    EXPECT_EQ(lost, 0);
  }
};

TEST_F(Wspolbieznosc, ProcessesChangingDifferentKeysLoseNone) {
  differentKeysLoseNothing(false, sizeOr({6, 8}));
}

TEST_F(Wspolbieznosc, ProcessesChangingDifferentKeysOfALargeFileLoseNone) {
  differentKeysLoseNothing(true, sizeOr({6, 6}));
}

TEST_F(Wspolbieznosc, APasswordChangeSurvivesUnrelatedSaves) {
  prepare(false);
  const Size size = sizeOr({6, 8});
  const int reverted = race(size.processes, [&](int p) {
    if (p > 0) return changeOwnKey(kKeys[p % std::size(kKeys)], p, size.saves);
    int undone = 0;
    for (int i = 0; i < size.saves; ++i) {
      auto o = nowe();
      o->wczytaj(rt::Value(), rt::Value());
      if (i > 0 && o->OcrHaslo != "haslo-" + std::to_string(i - 1)) ++undone;
      o->OcrHaslo = "haslo-" + std::to_string(i);
      o->zapisz();
    }
    return undone;
  });
  ASSERT_GE(reverted, 0);
  int total = reverted;
  if (loadedKeys().at("OcrHaslo") != rt::Value("haslo-" + std::to_string(size.saves - 1))) ++total;
  std::printf("hasła cofnięte: %d z %d\n", total, size.saves);
  EXPECT_EQ(total, 0);
  EXPECT_TRUE(nowe()->nieodczytaneKlucze().empty());
}

TEST_F(Wspolbieznosc, AnUnchangedPasswordKeepsItsStoredBytes) {
  prepare(false);
  const std::string stored = naDysku()->get("Ocr", "Hasło");
  auto o = nowe();
  o->wczytaj(rt::Value(), rt::Value());
  o->Nowosci = "inna zmiana";
  const auto written = o->zapiszZmiany();
  EXPECT_EQ(naDysku()->get("Ocr", "Hasło"), stored);
  ASSERT_EQ(written.size(), 1u) << "only the changed key is written";
  EXPECT_EQ(written[0].sekcja, "Inne");
  EXPECT_EQ(written[0].klucz, "Nowosci");
  EXPECT_EQ(written[0].nowa, "inna zmiana");
  EXPECT_FALSE(written[0].poswiadczenie);

  o->OcrHaslo = "nowe hasło";
  const auto changed = o->zapiszZmiany();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].klucz, "Hasło");
  EXPECT_TRUE(changed[0].poswiadczenie);
  EXPECT_FALSE(changed[0].stara.has_value()) << "a secret never leaves the options object";
  EXPECT_FALSE(changed[0].nowa.has_value());
  EXPECT_NE(naDysku()->get("Ocr", "Hasło"), stored);
}

TEST_F(Wspolbieznosc, TheSameKeyEndsWithOneOfTheWrittenValuesInAWholeFile) {
  prepare(false);
  const std::string before = readFile(ustawieniaPath());
  const Size size = sizeOr({6, 8});
  const int failed = race(size.processes, [&](int p) {
    for (int i = 0; i < size.saves; ++i) {
      auto o = nowe();
      o->wczytaj(rt::Value(), rt::Value());
      o->Nowosci = valueOf(p, i);
      o->zapisz();
    }
    return 0;
  });
  ASSERT_EQ(failed, 0);
  std::set<std::string> written;
  for (int p = 0; p < size.processes; ++p) {
    for (int i = 0; i < size.saves; ++i) written.insert(valueOf(p, i));
  }
  auto disk = naDysku();
  EXPECT_TRUE(written.count(disk->get("Inne", "Nowosci"))) << disk->get("Inne", "Nowosci");
  // Apart from that one line the file is byte for byte what it was.
  auto expected = core::IniFile::create();
  expected->loadBytes(before);
  expected->update("Inne", "Nowosci", disk->get("Inne", "Nowosci"));
  EXPECT_EQ(readFile(ustawieniaPath()), expected->serialize());
}

}  // namespace

// The core options, the SQL connection and the general printing options go
// into the shared settings object, which after a save holds the file as
// merged; the mail options are compared with what was loaded in the form
// they are written ("TAK" reads as no). A later save of this workstation
// still leaves every key another one changed in between.
TEST_F(Wspolbieznosc, ALaterSaveKeepsWhatAnotherWorkstationChangedMeanwhile) {
  prepare(false);
  auto other = naDysku();
  other->update("Poczta", "KorzystajZTlsSsl", "TAK");
  other->update("Poczta", "Timeout", "60.0");
  other->save();
  auto a = nowe();
  a->wczytaj(rt::Value(), rt::Value());

  ASSERT_EQ(race(1,
                 [&](int) {
                   auto b = nowe();
                   b->wczytaj(rt::Value(), rt::Value());
                   b->ArchiwumChmura = true;
                   b->ArchiwumChmuraPlik = "b-plik";
                   b->compoundDBE = "FOXCDX";
                   b->Sql()->cSerwer = "b-serwer";
                   b->Sql()->nPort = 6543;
                   b->Sql()->ZakodujHaslo("b-hasło");
                   host().set("DrukarkaDomyslna", rt::Value("b-drukarka"));
                   host().set("FormularzeRozmiarCzcionki", rt::Value(12));
                   rt::ObjectPtr mail =
                       host().callFunction("SendMail").asObject()->call("oUstawienia").asObject();
                   mail->set("lKorzystajZTlsSsl", rt::Value(true));
                   mail->set("nTimeout", rt::Value(90));
                   b->zapisz();
                   return 0;
                 }),
            0);

  // Its first save merges with the file as loaded; each later one with the
  // file as that save left it.
  a->Nowosci = "a-2";
  a->zapisz();
  a->Nowosci = "a-3";
  a->zapisz();

  auto disk = naDysku();
  EXPECT_EQ(disk->get("Inne", "Nowosci"), "a-3");
  EXPECT_EQ(disk->get("Rdzen", "ArchiwumChmura"), "tak");
  EXPECT_EQ(disk->get("Rdzen", "ArchiwumChmuraPlik"), "b-plik");
  EXPECT_EQ(disk->get("Rdzen", "CompoundDBE"), "FOXCDX");
  EXPECT_EQ(disk->get("SQL", "Serwer"), "b-serwer");
  EXPECT_EQ(disk->get("SQL", "Port"), "6543");
  EXPECT_EQ(disk->get("Drukarka", "DomyslnaDrukarka"), "b-drukarka");
  EXPECT_EQ(disk->get("Formularze", "RozmiarCzcionki"), "12");
  EXPECT_EQ(disk->get("Poczta", "KorzystajZTlsSsl"), "tak");
  EXPECT_EQ(disk->get("Poczta", "Timeout"), "90");
  auto c = nowe();
  c->wczytaj(rt::Value(), rt::Value());
  EXPECT_EQ(c->Sql()->ZdekodujHaslo(), "b-hasło");
}

// A key the file holds empty is passed over by its read rule and the option
// keeps its default. Saving leaves such a key alone unless this workstation
// changed the option: writing the default, or removing an empty credential,
// would undo what another workstation stored there after this one loaded.
TEST_F(Wspolbieznosc, AKeyLoadedEmptyIsNotWrittenOverAnotherWorkstationsValue) {
  prepare(false);
  struct Case {
    const char* section;
    const char* key;
    const char* other;  // what the other workstation stores after the load
  };
  const Case cases[] = {
      {"Magazyn", "DomyslnaIloscTowaruNaDokumencie", "5"},  // catalogue, first pass
      {"Dsv", "Separator", "|"},                            // catalogue, second pass
      {"Portal", "Klucz", "klucz-b"},                       // removed when empty
      {"Rdzen", "CompoundDBE", "FOXCDX"},
      {"SQL", "Serwer", "b-serwer"},
      {"SQL", "Hasło", "hasło-b"},
      {"Drukarka", "PodgladWydruku", "nie"},
      {"DrukarkaFirmy", "LiczbaKopiiFaktury", "3"},
      {"Poczta", "PortSerwera", "587"},
  };
  auto empty = naDysku();
  for (const Case& c : cases) empty->update(c.section, c.key, "");
  empty->save();
  auto a = nowe();
  a->wczytaj(rt::Value(), rt::Value());

  auto other = naDysku();
  for (const Case& c : cases) other->update(c.section, c.key, c.other);
  other->save();
  a->Nowosci = "a-1";
  a->zapisz();

  auto disk = naDysku();
  EXPECT_EQ(disk->get("Inne", "Nowosci"), "a-1");
  for (const Case& c : cases) EXPECT_EQ(disk->get(c.section, c.key), c.other) << c.key;
}
