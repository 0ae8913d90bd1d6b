// The installation's credential passphrase: made once by the first
// credential stored, kept readable by owner and group only, seen by ciphers
// made before it, and changed with every credential re-encrypted.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/core/aes.h"
#include "host/core/credential_key.h"
#include "host/core/ini_file.h"
#include "host/runtime/codepage.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/fixtures/processes.h"

namespace {

class CredentialKey : public testing_host::HostFixture {
 protected:
  std::filesystem::path keyFile() const { return coreFolder() / "Szyfrowanie.ini"; }
  std::string stored(const char* key = "Hasło") const {
    core::IniFile ini;
    ini.load(keyFile());
    return ini.get("Poświadczenia", key);
  }
  static unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

TEST_F(CredentialKey, TheFirstEncryptionMakesAPassphraseOnlyOwnerAndGroupRead) {
  const std::string old = core::Aes(core::kDefaultCredentialPassphrase).encrypt("stare");
  const auto cipher = core::Aes::fromSettings();
  EXPECT_EQ(cipher->decrypt(old), std::optional<std::string>("stare"));
  EXPECT_FALSE(std::filesystem::exists(keyFile())) << "reading makes nothing";

  const mode_t umask = ::umask(0);  // the mode must not follow a permissive umask
  const std::string value = cipher->encrypt("nowe");
  ::umask(umask);
  EXPECT_EQ(modeOf(keyFile()), 0640u);
  const std::string mine = stored();
  EXPECT_EQ(mine.size(), 44u);
  EXPECT_EQ(core::Aes(mine).decrypt(value), std::optional<std::string>("nowe"));
  EXPECT_FALSE(core::Aes(core::kDefaultCredentialPassphrase).decrypt(value));
  EXPECT_EQ(cipher->decrypt(old), std::optional<std::string>("stare")) << "old values still read";
  EXPECT_EQ(cipher->passphraseOf(value), std::size_t{0});
  EXPECT_EQ(cipher->passphraseOf(old), std::size_t{1});
  EXPECT_EQ(core::credentialPassphrase(), mine);
  // A missing core folder is made; without one set there is nowhere to keep
  // a passphrase and the built-in one applies.
  host().set("KatalogRdzenia", (root() / "NowyRdzen").string() + "/");
  core::Aes::fromSettings()->encrypt("x");
  EXPECT_EQ(modeOf(root() / "NowyRdzen" / "Szyfrowanie.ini"), 0640u);
  host().set("KatalogRdzenia", "");
  const std::string bare = core::Aes::fromSettings()->encrypt("x");
  EXPECT_TRUE(core::Aes(core::kDefaultCredentialPassphrase).decrypt(bare));
}

TEST_F(CredentialKey, AWiderModeIsNarrowedBeforeAPassphraseGoesIn) {
  struct Case {
    unsigned before, after;
  };
  for (const Case c : {Case{0666, 0640}, Case{0644, 0640}, Case{0660, 0640}, Case{0600, 0600}}) {
    SCOPED_TRACE(c.before);
    writeFile(keyFile(), rt::utf8ToCp852("; klucz instalacji\r\n[Poświadczenia]\r\nHasło=\r\n"));
    ASSERT_EQ(::chmod(keyFile().c_str(), c.before), 0);
    core::Aes::fromSettings()->encrypt("x");
    EXPECT_EQ(modeOf(keyFile()), c.after);
    EXPECT_EQ(stored().size(), 44u) << "a blank passphrase counts as none";
    EXPECT_EQ(readFile(keyFile()).rfind("; klucz instalacji\r\n", 0), 0u);
  }
}

// Processes storing their first credential at the same moment: each must
// have encrypted under the one passphrase the file ends with.
TEST_F(CredentialKey, ProcessesMakingThePassphraseAtOnceShareOne) {
  // OPCJE_WSPOLBIEZNOSC="PROCESSES,ROUNDS" sets the size (scripts/wspolbieznosc).
  int processes = 8, rounds = 12;
  if (const char* env = std::getenv("OPCJE_WSPOLBIEZNOSC")) {
    std::sscanf(env, "%d,%d", &processes, &rounds);
  }
  processes = std::clamp(processes, 2, 16);
  rounds = std::clamp(rounds, 1, 1000);
  int mismatched = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::filesystem::path folder = root() / ("Rdzen" + std::to_string(round));
    std::filesystem::create_directories(folder);
    host().set("KatalogRdzenia", folder.string() + "/");
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    const int failed = testing_host::inProcesses(processes, [&](int p) {
      const auto cipher = core::Aes::fromSettings();
      std::this_thread::sleep_until(start);
      const std::string value = cipher->encrypt("p" + std::to_string(p));
      std::ofstream(folder / ("wartosc-" + std::to_string(p))) << value;
      return 0;
    });
    ASSERT_EQ(failed, 0);
    core::IniFile ini;
    ini.load(folder / "Szyfrowanie.ini");
    const core::Aes cipher(ini.get("Poświadczenia", "Hasło"));
    for (int p = 0; p < processes; ++p) {
      const std::string value = readFile(folder / ("wartosc-" + std::to_string(p)));
      if (cipher.decrypt(value) != "p" + std::to_string(p)) ++mismatched;
    }
  }
  std::printf("pierwszy zapis w %d procesach naraz, %d razy: wartości pod innym hasłem: %d\n",
              processes, rounds, mismatched);
  EXPECT_EQ(mismatched, 0);
}

TEST_F(CredentialKey, ACipherSeesAPassphraseAnotherProgramSetMeanwhile) {
  const auto cipher = core::Aes::fromSettings();
  EXPECT_EQ(cipher->decrypt(core::Aes(core::kDefaultCredentialPassphrase).encrypt("a")), "a");
  writeFile(keyFile(), rt::utf8ToCp852("[Poświadczenia]\r\nHasło=Inny-program-ustawil-2026\r\n"));
  const core::Aes other("Inny-program-ustawil-2026");
  EXPECT_EQ(cipher->decrypt(other.encrypt("b")), "b");
  EXPECT_EQ(other.decrypt(cipher->encrypt("c")), "c");
}

// A change of passphrase cut short (the new one in place, the old one kept,
// values under both and under the built-in one) is finished, then done.
TEST_F(CredentialKey, AChangeCutShortIsFinishedBeforeTheNextOne) {
  const std::string a = "Pierwsze-haslo-szyfrowania", b = "Drugie-haslo-szyfrowania";
  writeFile(keyFile(),
            rt::utf8ToCp852("[Poświadczenia]\r\nHasło=" + b + "\r\nPoprzednieHasło=" + a + "\r\n"));
  const std::filesystem::path settings = root() / "Ustawienia.ini",
                              mail = coreFolder() / "Poczta.ini";
  writeFile(
      settings,
      rt::utf8ToCp852("[Ocr]\r\nHasło=" + core::Aes(a).encrypt("ocr") + "\r\n[Poczta]\r\nHasło=" +
                      core::Aes(core::kDefaultCredentialPassphrase).encrypt("poczta") +
                      "\r\nLogin=anna\r\n"));
  writeFile(mail, "[KontoGoogle]\r\nToken=" + core::Aes(b).encrypt("token") + "\r\n");
  const auto cipher = core::Aes::fromSettings();
  auto get = [](const std::filesystem::path& file, const char* section, const char* key) {
    core::IniFile ini;
    ini.load(file);
    return ini.get(section, key);
  };
  for (const auto& [file, section, clear] :
       {std::tuple{settings, "Ocr", "ocr"}, std::tuple{settings, "Poczta", "poczta"},
        std::tuple{mail, "KontoGoogle", "token"}}) {
    const char* key = std::string_view(section) == "KontoGoogle" ? "Token" : "Hasło";
    EXPECT_EQ(cipher->decrypt(get(file, section, key)), std::optional<std::string>(clear));
  }

  const std::vector<core::CredentialStore> stores = {
      {settings, [](std::string_view, std::string_view k) { return k == "Hasło"; }},
      {mail, [](std::string_view, std::string_view k) { return k == "Token"; }},
      {coreFolder() / "BrakTakiego.ini", [](std::string_view, std::string_view) { return true; }}};
  const core::CredentialRotation r = core::rotateCredentialPassphrase("", stores);
  EXPECT_TRUE(r.finishedEarlier);
  EXPECT_EQ(r.reencrypted, 3);
  EXPECT_TRUE(r.unreadable.empty());
  const std::string now = stored();
  EXPECT_NE(now, a);
  EXPECT_NE(now, b);
  EXPECT_EQ(stored("PoprzednieHasło"), "");
  const core::Aes mine(now);
  EXPECT_EQ(mine.decrypt(get(settings, "Ocr", "Hasło")), std::optional<std::string>("ocr"));
  EXPECT_EQ(mine.decrypt(get(settings, "Poczta", "Hasło")), std::optional<std::string>("poczta"));
  EXPECT_EQ(mine.decrypt(get(mail, "KontoGoogle", "Token")), std::optional<std::string>("token"));
  EXPECT_EQ(get(settings, "Poczta", "Login"), "anna");
  EXPECT_FALSE(std::filesystem::exists(coreFolder() / "BrakTakiego.ini"));
}

// A save whose credentials were encrypted before a change of passphrase
// dropped the one they are under: under the file's lock each is encrypted
// again under the passphrase kept then; one whose clear text is the one
// loaded is no change; one already under that passphrase keeps its bytes.
TEST_F(CredentialKey, ASaveEncryptsItsCredentialsAgainUnderThePassphraseKeptWhenItLands) {
  const std::filesystem::path settings = root() / "Ustawienia.ini";
  const auto cipher = core::Aes::fromSettings();
  writeFile(settings, rt::utf8ToCp852("[SQL]\r\nHasło=" + cipher->encrypt("sql") +
                                      "\r\n[Ocr]\r\nHasło=" + cipher->encrypt("ocr") + "\r\n"));
  const std::string first = stored();
  core::IniFile ini;
  ini.load(settings);
  // Changed values made under the first passphrase: a new one, and the SQL
  // password's clear text again (an object holding its stored form).
  ini.update("Poczta", "Hasło", cipher->encrypt("poczta"));
  ini.update("SQL", "Hasło", cipher->encrypt("sql"));
  const core::CredentialRotation r = core::rotateCredentialPassphrase(
      "", {{settings, [](std::string_view, std::string_view k) { return k == "Hasło"; }}});
  ASSERT_EQ(r.reencrypted, 2);
  const std::string second = stored();
  ASSERT_NE(second, first);
  ASSERT_EQ(stored("PoprzednieHasło"), "");
  core::IniFile onDisk;
  onDisk.load(settings);
  const std::string sqlNow = onDisk.get("SQL", "Hasło"), ocrNow = onDisk.get("Ocr", "Hasło");
  const std::string shop = core::Aes::fromSettings()->encrypt("sklep");
  ini.update("ECommerce", "Hasło", shop);
  ini.update("Ocr", "Login", "jan");
  // A stored form held since a load under a passphrase the installation
  // dropped and this process never encrypted under.
  ini.update("Ocr", "Hasło", core::Aes("Dawno-porzucone-haslo").encrypt("ocr"));

  std::vector<std::string> written;
  ini.save(
      [&](const std::vector<core::IniFile::SavedKey>& saved) {
        for (const auto& k : saved) written.push_back(k.section + "/" + k.key);
      },
      core::sealCredentials([](std::string_view, std::string_view k) { return k == "Hasło"; }));
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"ECommerce/Hasło", "Ocr/Login", "Poczta/Hasło"}));
  onDisk.load(settings);
  const core::Aes mine(second);
  EXPECT_EQ(mine.decrypt(onDisk.get("Poczta", "Hasło")), std::optional<std::string>("poczta"));
  EXPECT_EQ(onDisk.get("ECommerce", "Hasło"), shop) << "already under the passphrase kept";
  EXPECT_EQ(onDisk.get("SQL", "Hasło"), sqlNow) << "the same clear text is no change";
  EXPECT_EQ(onDisk.get("Ocr", "Hasło"), ocrNow) << "no passphrase opens the one held";
  EXPECT_EQ(mine.decrypt(sqlNow), std::optional<std::string>("sql"));
  EXPECT_FALSE(core::Aes(first).decrypt(onDisk.get("Poczta", "Hasło")));
}

}  // namespace
