// Loading and saving the options (Opcje:wczytaj then Opcje:zapisz) over a
// settings file that also holds 10,000 keys of other components, beside one
// SimpleIni load, change and save of the same file in the same run. Each
// round changes one key of either saving pass so that both passes write.
//
//   build/<dir>/bin/options_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/settings_bench_util.h"
#include "host/runtime/host.h"
#include "host/services/platform.h"
#include "options/opcje.h"

namespace {

namespace fs = std::filesystem;

// 10,000 keys of other components in 250 sections: logical, numeric, Polish
// texts and every tenth value a 300-character Base64 text, CRLF.
std::string otherComponentsKeys() {
  static const char* const kWords[] = {"Kadry",  "Wydruk", "Kontrahent", "Termin",
                                       "Stawka", "Waluta", "Raport",     "Zestawienie"};
  return bench_settings::makeSettingsFile(
      10000, kWords, [](int section) { return "Skladnik" + std::to_string(section); });
}

struct Company {
  fs::path root;
  std::unique_ptr<rt::Host> saved;
  std::shared_ptr<options::Opcje> opcje;

  Company() {
    root = fs::temp_directory_path() / ("opcje-options-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "2026");
    fs::create_directories(root / "Rdzen");
    std::ofstream(root / "Ustawienia.ini", std::ios::binary) << otherComponentsKeys();
    saved = rt::Host::replace(std::make_unique<rt::Host>());
    rt::Host& h = rt::host();
    h.set("KatalogKorzenia", root.string() + "/");
    h.set("KatalogRdzenia", (root / "Rdzen").string() + "/");
    h.set("KatalogBiura", "");
    h.set("RokKsiegowy", 2026);
    // The first save writes the footer before any load has set the data folder.
    h.set("KatalogDanych", (root / "2026").string() + "/");
    services::installPlatform(h);
    opcje = std::dynamic_pointer_cast<options::Opcje>(OPCJE()->newObject());
    opcje->OcrHaslo = "haslo-ocr";
    opcje->StopkaFaktury = "Dziękujemy za zakupy";
    h.set("cFakturaMailTresc", "Szanowni Państwo,\r\nw załączeniu faktura.");
    // The first save adds the options' own keys, as in a file in use.
    opcje->zapisz();
  }
  ~Company() {
    opcje.reset();
    rt::Host::replace(std::move(saved));
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Company& company() {
  static Company c;
  return c;
}

void BM_WczytajZapisz(benchmark::State& state) {
  Company& c = company();
  int round = 0;
  for (auto _ : state) {
    c.opcje->wczytaj(rt::Value(), rt::Value());
    c.opcje->Nowosci = "runda " + std::to_string(++round);
    rt::host().set("cRachunekStopka", "Stopka " + std::to_string(round));
    c.opcje->zapisz();
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(c.root / "Ustawienia.ini"));
}

void BM_SimpleIniLoadSave(benchmark::State& state) {
  Company& c = company();
  const fs::path copy = c.root / "simpleini.ini";
  fs::copy_file(c.root / "Ustawienia.ini", copy, fs::copy_options::overwrite_existing);
  int round = 0;
  for (auto _ : state) {
    CSimpleIniA ini;
    if (ini.LoadFile(copy.c_str()) < 0) state.SkipWithError("SimpleIni could not load");
    ini.SetValue("Inne", "Nowosci", ("runda " + std::to_string(++round)).c_str());
    if (ini.SaveFile(copy.c_str(), false) < 0) state.SkipWithError("SimpleIni could not save");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(copy));
}

BENCHMARK(BM_SimpleIniLoadSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WczytajZapisz)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
