// Settings files of 1k, 10k and 100k keys: load, change one key, save, with
// our settings object and, side by side on the same files, SimpleIni doing the
// same. Our save includes what a plain save does not: the lock, the re-read
// (and, in BM_SaveMerging_Ours, where another program saved in between, the
// second parse and the merge), the flush to disk and the rename. Files live
// under the temporary folder (TMPDIR), which should be on the disk measured.
//
//   build/<dir>/bin/ini_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

// The files are code page 852 bytes; SimpleIni takes them as they are, and its
// packaged header holds the template definitions only on request.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/settings_bench_util.h"
#include "host/core/ini_file.h"

namespace {

namespace fs = std::filesystem;

// A settings file that looks like the real ones: sections of components with
// long CamelCase keys, logical and numeric values, texts with Polish letters
// and every tenth value a 300-character Base64 text, CRLF line breaks.
std::string makeFile(int keys) {
  static const char* const kWords[] = {"Magazyn",    "Ksiegowosc",  "Dokument",  "Pozycje",
                                       "Pokazuj",    "Drukarka",    "Formularz", "Domyslny",
                                       "Faktura",    "Rozrachunki", "Wydruk",    "Kopie",
                                       "Kontrahent", "Termin",      "Stawka",    "Waluta"};
  return bench_settings::makeSettingsFile(keys, kWords, [](int section) {
    return std::string(kWords[section % 16]) + "Sekcja" + std::to_string(section);
  });
}

struct Files {
  fs::path folder;
  std::map<int, fs::path> byKeys;
  // Master copies; each save benchmark starts from a fresh copy.
  std::map<int, std::string> bytes;

  Files() {
    folder = fs::temp_directory_path() / ("opcje-ini-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (int n : {1000, 10000, 100000}) {
      bytes[n] = makeFile(n);
      byKeys[n] = folder / ("Ustawienia" + std::to_string(n) + ".ini");
      write(byKeys[n], bytes[n]);
    }
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  static void write(const fs::path& p, const std::string& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
  }
  // A key of the middle section, as written in the file.
  static std::string middleKey(const std::string& file, std::string& section) {
    const std::size_t at = file.find("\r\n[", file.size() / 2);
    const std::size_t close = file.find(']', at);
    section = file.substr(at + 3, close - at - 3);
    const std::size_t keyStart = close + 3;
    return file.substr(keyStart, file.find('=', keyStart) - keyStart);
  }
};

Files& files() {
  static Files f;
  return f;
}

// A fresh copy of the file of n keys under its own name, for one benchmark to
// save over and over, and the key of its middle section that the saves change.
struct Copy {
  fs::path path;
  std::string section;
  std::string key;
};

Copy freshCopy(const std::string& name, int n) {
  Copy c;
  c.path = files().folder / (name + std::to_string(n) + ".ini");
  Files::write(c.path, files().bytes[n]);
  c.key = Files::middleKey(files().bytes[n], c.section);
  return c;
}

void setBytes(benchmark::State& state, int keys) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(files().bytes[keys].size()));
  state.counters["keys"] = keys;
}

void BM_Load_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path p = files().byKeys[n];
  for (auto _ : state) {
    core::IniFile ini;
    ini.load(p);
    benchmark::DoNotOptimize(&ini);
  }
  setBytes(state, n);
}

void BM_Load_SimpleIni(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string p = files().byKeys[n].string();
  for (auto _ : state) {
    CSimpleIniA ini;
    if (ini.LoadFile(p.c_str()) < 0) state.SkipWithError("SimpleIni could not load");
    benchmark::DoNotOptimize(&ini);
  }
  setBytes(state, n);
}

// Timed: the save alone, of an object that was loaded and had one key changed.
void BM_Save_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Copy c = freshCopy("ours", n);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    core::IniFile ini;
    ini.load(c.path);
    ini.update(c.section, c.key, "wartość " + std::to_string(++round));
    state.ResumeTiming();
    ini.save();
  }
  setBytes(state, n);
}

// The same, when another program saved the file after our load: the save
// parses the file again and merges our key into it.
void BM_SaveMerging_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Copy c = freshCopy("ours-merge", n);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    core::IniFile ini;
    ini.load(c.path);
    core::IniFile other;
    other.load(c.path);
    other.update("Inny", "Licznik", std::to_string(++round));
    other.save();
    ini.update(c.section, c.key, "wartość " + std::to_string(round));
    state.ResumeTiming();
    ini.save();
  }
  setBytes(state, n);
}

void BM_Save_SimpleIni(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Copy c = freshCopy("simpleini", n);
  const std::string p = c.path.string();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CSimpleIniA ini;
    ini.LoadFile(p.c_str());
    ini.SetValue(c.section.c_str(), c.key.c_str(), ("value " + std::to_string(++round)).c_str());
    state.ResumeTiming();
    if (ini.SaveFile(p.c_str(), false) < 0) state.SkipWithError("SimpleIni could not save");
  }
  setBytes(state, n);
}

// The whole step a program takes: load, change one key, save.
void BM_LoadChangeSave_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Copy c = freshCopy("ours-all", n);
  int round = 0;
  for (auto _ : state) {
    core::IniFile ini;
    ini.load(c.path);
    ini.update(c.section, c.key, "wartość " + std::to_string(++round));
    ini.save();
  }
  setBytes(state, n);
}

void BM_LoadChangeSave_SimpleIni(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Copy c = freshCopy("simpleini-all", n);
  const std::string p = c.path.string();
  int round = 0;
  for (auto _ : state) {
    CSimpleIniA ini;
    ini.LoadFile(p.c_str());
    ini.SetValue(c.section.c_str(), c.key.c_str(), ("value " + std::to_string(++round)).c_str());
    ini.SaveFile(p.c_str(), false);
  }
  setBytes(state, n);
}

#define OPCJE_INI_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Load_Ours) OPCJE_INI_SIZES;
BENCHMARK(BM_Load_SimpleIni) OPCJE_INI_SIZES;
BENCHMARK(BM_Save_Ours) OPCJE_INI_SIZES;
BENCHMARK(BM_SaveMerging_Ours) OPCJE_INI_SIZES;
BENCHMARK(BM_Save_SimpleIni) OPCJE_INI_SIZES;
BENCHMARK(BM_LoadChangeSave_Ours) OPCJE_INI_SIZES;
BENCHMARK(BM_LoadChangeSave_SimpleIni) OPCJE_INI_SIZES;

}  // namespace

BENCHMARK_MAIN();
