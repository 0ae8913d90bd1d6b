#include "host/core/plik.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fixtures/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using core::Plik;

class PlikTest : public testing_host::HostFixture {};

TEST_F(PlikTest, RoundTripStoresCodePage852) {
  const fs::path p = yearFolder(2026) / "StopkaFaktury.txt";
  const std::string text = "Dziękujemy za zakupy!\r\nŻółć gęślą jaźń — ŁÓDŹ";
  ASSERT_TRUE(Plik::zapiszPlik(p, text));
  const std::string bytes = readFile(p);
  EXPECT_EQ(bytes.substr(0, 6), "Dzi\xa9ku") << "ę is one byte of code page 852";
  EXPECT_EQ(bytes.size(), 45u);
  EXPECT_EQ(bytes.substr(41), "\x9d\xe0\x44\x8d") << "ŁÓDŹ";
  // The dash is not in the code page and comes back as '?'.
  EXPECT_EQ(Plik::wczytaj(p), "Dziękujemy za zakupy!\r\nŻółć gęślą jaźń ? ŁÓDŹ");
  ASSERT_TRUE(Plik::zapiszPlik(p, "krótszy"));
  EXPECT_EQ(Plik::wczytaj(p), "krótszy") << "the old content is replaced, not overwritten";
  EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PlikTest, FailuresAreValuesNotErrors) {
  EXPECT_EQ(Plik::wczytaj(root() / "brak.txt"), std::nullopt);
  EXPECT_EQ(Plik::wczytaj(root()), std::nullopt) << "a folder is not a file";
  EXPECT_FALSE(Plik::zapiszPlik(root() / "brak" / "plik.txt", "x"));
  EXPECT_FALSE(Plik::zapiszPlik(root() / "Rdzen", "x"));
  EXPECT_TRUE(fs::is_directory(root() / "Rdzen"));
  EXPECT_TRUE(fs::is_empty(root() / "Rdzen")) << "no temporary file is left";
  ASSERT_TRUE(Plik::zapiszPlik(root() / "pusty.txt", ""));
  EXPECT_EQ(Plik::wczytaj(root() / "pusty.txt"), "") << "an empty file is text, not nothing";
}

TEST_F(PlikTest, ByNameFace) {
  const std::string p = (root() / "a.txt").string();
  rt::Args write{p, "ą"};
  EXPECT_EQ(PLIK()->sendClass("zapiszPlik", write), rt::Value(true));
  rt::Args read{p};
  EXPECT_EQ(PLIK()->sendClass("WCZYTAJ", read), rt::Value("ą"));
  rt::Args missing{(root() / "b.txt").string()};
  EXPECT_TRUE(PLIK()->sendClass("wczytaj", missing).isNothing());
  rt::Args bad{p, 5};
  EXPECT_THROW(PLIK()->sendClass("zapiszPlik", bad), rt::RuntimeError);
}

}  // namespace
