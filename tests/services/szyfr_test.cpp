// Base64 codec and the credential cipher.
#include <gtest/gtest.h>

#include "host/core/aes.h"
#include "host/core/base64.h"
#include "host/runtime/codepage.h"
#include "tests/fixtures/host_fixture.h"

namespace {

TEST(Base64, EncodesAndDecodesEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // These lengths meet each padding form: 1, 4 and 256 bytes leave one byte over and end in "==",
  // 2 leaves two and ends in "=", while 0, 3 and 255 divide by three and need no padding.
  for (std::size_t len : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
    const std::string bytes = all.substr(0, len);
    const std::string text = core::base64Encode(bytes);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(core::base64Decode(text), bytes) << len;
  }
  EXPECT_EQ(core::base64Encode("Ala"), "QWxh");
  EXPECT_EQ(core::base64Encode("Al"), "QWw=");
  // The decoder passes over line breaks even inside a group of four characters, although the
  // encoder is expected to write none.
  EXPECT_EQ(core::base64Decode("QW\r\nw="), std::optional<std::string>("Al"));
}

TEST(Base64, RefusesWhatIsNotBase64) {
  // In order: a length that is no multiple of four, data after padding, too much padding, a stray
  // fifth character, a second group after a padded one, and letters outside the alphabet.
  for (const char* bad : {"QWx", "QW=x", "Q===", "QWxh!", "QWw=QWw=", "ąęść"}) {
    EXPECT_FALSE(core::base64Decode(bad)) << bad;
  }
}

TEST(Base64, TextsGoThroughCodePage852) {
  const std::string text = "Zażółć\r\ngęślą jaźń";
  const std::string stored = core::base64EncodeText(text);
  // Plain decoding yields code page 852 bytes, where "ż" takes one byte instead of the two it has
  // in UTF-8; only base64DecodeText converts them back.
  EXPECT_EQ(core::base64Decode(stored), rt::utf8ToCp852(text));
  EXPECT_EQ(core::base64DecodeText(stored), text);
}

TEST(Aes, RoundTripsAndStoresWholeBlocksInOneLine) {
  core::Aes aes(core::kDefaultCredentialPassphrase);
  const std::string clears[] = {"a", "dokładnie16znaków", "hasło z ąęłńóśźż i € znakiem",
                                std::string(100, 'x')};
  for (const std::string& clear : clears) {
    const std::string stored = aes.encrypt(clear);
    EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
    auto raw = core::base64Decode(stored);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size() % 16, 0u);
    EXPECT_EQ(aes.decrypt(stored), clear);
  }
  EXPECT_NE(aes.encrypt("x"), aes.encrypt("x")) << "a fresh vector every time";
}

TEST(Aes, RefusesValuesOfAnotherPassphraseOrDamaged) {
  core::Aes mine(core::kDefaultCredentialPassphrase);
  core::Aes other("Zk5AyR9qRs3QmK5o");
  const std::string stored = mine.encrypt("tajne");
  EXPECT_FALSE(other.decrypt(stored));
  std::string raw = *core::base64Decode(stored);
  // One bit is flipped in the first block, in the second (byte 20) and in the last byte. Each copy
  // must be refused outright, not decrypted to altered text.
  for (std::size_t at : {0ul, 20ul, raw.size() - 1}) {
    std::string damaged = raw;
    damaged[at] = static_cast<char>(damaged[at] ^ 1);
    EXPECT_FALSE(mine.decrypt(core::base64Encode(damaged))) << at;
  }
  // The last case drops a whole block, so its length is still a multiple of 16 and cannot by
  // itself give the damage away.
  const std::string bads[] = {"nie base64!", "", core::base64Encode("krótko"),
                              core::base64Encode(raw.substr(0, raw.size() - 16))};
  for (const std::string& bad : bads) {
    EXPECT_FALSE(mine.decrypt(bad)) << bad;
  }
}

class Passphrase : public testing_host::HostFixture {};

TEST_F(Passphrase, ComesFromTheCoreFolderOrIsTheDefault) {
  EXPECT_EQ(core::credentialPassphrase(), core::kDefaultCredentialPassphrase);
  writeFile(coreFolder() / "Szyfrowanie.ini", rt::utf8ToCp852("[Poświadczenia]\r\nHasło=   \r\n"));
  // A value of spaces alone counts as no passphrase. The same file is rewritten between calls, so
  // a result remembered from the first call would fail the last check.
  EXPECT_EQ(core::credentialPassphrase(), core::kDefaultCredentialPassphrase);
  writeFile(coreFolder() / "Szyfrowanie.ini",
            rt::utf8ToCp852("[Poświadczenia]\r\nHasło=Zk5AyR9qRs3QmK5o\r\n"));
  EXPECT_EQ(core::credentialPassphrase(), "Zk5AyR9qRs3QmK5o");
  const std::string stored = core::Aes::fromSettings()->encrypt("x");
  EXPECT_EQ(core::Aes("Zk5AyR9qRs3QmK5o").decrypt(stored), std::optional<std::string>("x"));
}

}  // namespace
