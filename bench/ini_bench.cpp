// Settings files of 1k, 10k and 100k keys: load, change one key, save, with
// our settings object and, side by side on the same files, SimpleIni doing the
// same. Our save includes what a plain save does not: the lock, the re-read
// (and, in BM_SaveMerging_Ours, where another program saved in between, the
// second parse and the merge), the flush to disk and the rename. Files live
// under the temporary folder (TMPDIR), which should be on the disk measured.
//
//   build/<dir>/bin/ini_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

// The files are code page 852 bytes; SimpleIni takes them as they are, and its
// packaged header holds the template definitions only on request.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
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

// Loads the copy into `ini`, lets another program save the file after that
// load, and changes our key: what a merging save starts from.
void loadThenSavedByAnother(const Copy& c, core::IniFile& ini, int round) {
  ini.load(c.path);
  core::IniFile other;
  other.load(c.path);
  other.update("Inny", "Licznik", std::to_string(round));
  other.save();
  ini.update(c.section, c.key, "wartość " + std::to_string(round));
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
    loadThenSavedByAnother(c, ini, ++round);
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

// The goals' figures, each taken in turns with what it is compared with so
// that both meet the same load on a shared machine; every counter is the
// median over the turns:
//   save_ratio     our merging save of 1k keys (lock, re-read, merge, flushed
//                  temporary file renamed over) over SimpleIni's plain save;
//   save_cpu_ratio the same over processor time;
//   floor_ratio    the bare durable save of the same bytes (temporary file
//                  written and flushed, renamed over, folder flushed) over
//                  SimpleIni's plain save: what the kept flushes cost alone;
//   over_floor     our merging save over that bare durable save;
//   save_ms, floor_ms, si_save_ms, save_cpu_ms, floor_cpu_ms, si_save_cpu_ms
//                  the times themselves (wall and processor, per save), and
//   load_10k_ms, load_100k_ms, merge_10k_ms, merge_100k_ms  those of the
//                  scalings;
//   load_scaling   our load of 100k keys over our load of 10k keys (and
//                  load_cpu_scaling, the same over processor time);
//   merge_scaling  our merging save of 100k keys over that of 10k keys;
//   si_load_scaling, si_save_scaling  the same scalings of SimpleIni's load
//                  and save, for comparison;
//   bytes_scaling  the size of the file of 100k keys over that of 10k keys
//                  (longer key numbers make it more than ten times larger).
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Mean wall and processor time of one step of a series.
struct Times {
  double wallMs = 0, cpuMs = 0;
};

// Times `step` alone, `reps` times, each after its untimed `prepare`.
template <class Prepare, class Step>
Times timeSteps(int reps, Prepare&& prepare, Step&& step) {
  Times t;
  for (int i = 0; i < reps; ++i) {
    prepare();
    const double c0 = bench_ratio::processCpuMs();
    const auto t0 = Clock::now();
    step();
    t.wallMs += msSince(t0);
    t.cpuMs += bench_ratio::processCpuMs() - c0;
  }
  t.wallMs /= reps;
  t.cpuMs /= reps;
  return t;
}

// `reps` merging saves of the file of n keys: before each, another program
// saves the file after our load.
Times mergingSave(const Copy& c, int reps, int& round) {
  // A fresh object for every save, the one before it gone (with its buffers).
  std::unique_ptr<core::IniFile> ini;
  return timeSteps(
      reps,
      [&] {
        ini.reset();
        ini = std::make_unique<core::IniFile>();
        loadThenSavedByAnother(c, *ini, ++round);
      },
      [&] { ini->save(); });
}

double mergingSaveMs(const Copy& c, int reps, int& round) {
  return mergingSave(c, reps, round).wallMs;
}

Times simpleIniSave(const Copy& c, int reps, int& round) {
  const std::string p = c.path.string();
  std::unique_ptr<CSimpleIniA> ini;
  return timeSteps(
      reps,
      [&] {
        ini.reset();
        ini = std::make_unique<CSimpleIniA>();
        ini->LoadFile(p.c_str());
        ini->SetValue(c.section.c_str(), c.key.c_str(),
                      ("value " + std::to_string(++round)).c_str());
      },
      [&] { ini->SaveFile(p.c_str(), false); });
}

double simpleIniSaveMs(const Copy& c, int reps, int& round) {
  return simpleIniSave(c, reps, round).wallMs;
}

// The least a durable replacement of a file takes: the bytes written to a
// temporary file of the same folder and flushed, the temporary renamed over
// the file and the folder flushed. No lock, no reading, no merging.
Times durableSaveFloor(const Copy& c, int reps) {
  const std::string& bytes = files().bytes[1000];
  const std::string dir = c.path.parent_path().string();
  const std::string target = c.path.string(),
                    tmp = dir + "/." + c.path.filename().string() + ".tmp";
  bool ok = true;
  const Times t = timeSteps(
      reps, [] {},
      [&] {
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ok = ok && fd >= 0 &&
             ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ok = ok && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dfd >= 0 && ::fsync(dfd) == 0;
        ok = ::close(dfd) == 0 && ok;
      });
  if (!ok) throw std::runtime_error("the durable-save floor could not write " + target);
  return t;
}

double loadMs(int n, int reps) {
  const fs::path p = files().byKeys[n];
  const auto t0 = Clock::now();
  for (int i = 0; i < reps; ++i) {
    core::IniFile ini;
    ini.load(p);
    benchmark::DoNotOptimize(&ini);
  }
  return msSince(t0) / reps;
}

// The least a load that keeps its own copy of the file takes: the file's
// bytes read into one buffer kept from read to read, at a 64-byte boundary,
// and nothing done with them.
double readFloorMs(int n, int reps) {
  static std::unique_ptr<char, decltype(&std::free)> buffer(
      static_cast<char*>(std::aligned_alloc(64, 16 << 20)), &std::free);
  const fs::path p = files().byKeys[n];
  const std::size_t size = files().bytes[n].size();
  if (size > (16u << 20)) throw std::runtime_error("the read floor's buffer is too small");
  bool ok = true;
  const auto t0 = Clock::now();
  for (int i = 0; i < reps; ++i) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ok = ok && fd >= 0 && ::pread(fd, buffer.get(), size + 1, 0) == static_cast<ssize_t>(size);
    ok = ::close(fd) == 0 && ok;
    benchmark::DoNotOptimize(buffer.get());
  }
  if (!ok) throw std::runtime_error("the read floor could not read " + p.string());
  return msSince(t0) / reps;
}

double simpleIniLoadMs(int n, int reps) {
  const std::string p = files().byKeys[n].string();
  const auto t0 = Clock::now();
  for (int i = 0; i < reps; ++i) {
    CSimpleIniA ini;
    ini.LoadFile(p.c_str());
    benchmark::DoNotOptimize(&ini);
  }
  return msSince(t0) / reps;
}

// The goals' figures, the two sides of each measured in turns in one process.
// read_floor_scaling is the 100k over 10k ratio of the read floor alone: the
// part of a load that no parse can take away.
void BM_Goals(benchmark::State& state) {
  const Copy ours1k = freshCopy("goal-ours", 1000), si1k = freshCopy("goal-si", 1000);
  const Copy floor1k = freshCopy("goal-floor", 1000);
  const Copy ours10k = freshCopy("goal-ours", 10000), ours100k = freshCopy("goal-ours", 100000);
  const Copy si10k = freshCopy("goal-si", 10000), si100k = freshCopy("goal-si", 100000);
  std::vector<double> save, saveCpu, floorRatio, overFloor, load, loadCpu, merge, siLoad, siSave;
  std::vector<double> saveMs, saveCpuMs, siSaveMs, siSaveCpuMs, floorMs, floorCpuMs;
  std::vector<double> load10kMs, load100kMs, merge10kMs, merge100kMs;
  std::vector<double> readFloor, readFloor10kMs, readFloor100kMs;
  int round = 0;
  for (auto _ : state) {
    const Times ours = mergingSave(ours1k, 20, round);
    const Times si = simpleIniSave(si1k, 20, round);
    const Times floor = durableSaveFloor(floor1k, 20);
    save.push_back(ours.wallMs / si.wallMs);
    saveCpu.push_back(ours.cpuMs / si.cpuMs);
    floorRatio.push_back(floor.wallMs / si.wallMs);
    overFloor.push_back(ours.wallMs / floor.wallMs);
    saveMs.push_back(ours.wallMs);
    saveCpuMs.push_back(ours.cpuMs);
    siSaveMs.push_back(si.wallMs);
    siSaveCpuMs.push_back(si.cpuMs);
    floorMs.push_back(floor.wallMs);
    floorCpuMs.push_back(floor.cpuMs);
    const double c0 = bench_ratio::processCpuMs();
    const double large = loadMs(100000, 3);
    const double c1 = bench_ratio::processCpuMs();
    const double small = loadMs(10000, 30);
    const double c2 = bench_ratio::processCpuMs();
    load.push_back(large / small);
    load10kMs.push_back(small);
    load100kMs.push_back(large);
    loadCpu.push_back(((c1 - c0) / 3) / ((c2 - c1) / 30));
    const double largeRead = readFloorMs(100000, 3), smallRead = readFloorMs(10000, 30);
    readFloor.push_back(largeRead / smallRead);
    readFloor10kMs.push_back(smallRead);
    readFloor100kMs.push_back(largeRead);
    const double merge100k = mergingSaveMs(ours100k, 2, round);
    const double merge10k = mergingSaveMs(ours10k, 20, round);
    merge.push_back(merge100k / merge10k);
    merge10kMs.push_back(merge10k);
    merge100kMs.push_back(merge100k);
    siLoad.push_back(simpleIniLoadMs(100000, 2) / simpleIniLoadMs(10000, 20));
    siSave.push_back(simpleIniSaveMs(si100k, 2, round) / simpleIniSaveMs(si10k, 20, round));
  }
  using bench_ratio::median;
  state.counters["save_ratio"] = median(save);
  state.counters["save_cpu_ratio"] = median(saveCpu);
  state.counters["floor_ratio"] = median(floorRatio);
  state.counters["over_floor"] = median(overFloor);
  state.counters["save_ms"] = median(saveMs);
  state.counters["save_cpu_ms"] = median(saveCpuMs);
  state.counters["floor_ms"] = median(floorMs);
  state.counters["floor_cpu_ms"] = median(floorCpuMs);
  state.counters["bytes_scaling"] = static_cast<double>(files().bytes[100000].size()) /
                                    static_cast<double>(files().bytes[10000].size());
  state.counters["load_10k_ms"] = median(load10kMs);
  state.counters["load_100k_ms"] = median(load100kMs);
  state.counters["merge_10k_ms"] = median(merge10kMs);
  state.counters["merge_100k_ms"] = median(merge100kMs);
  state.counters["si_save_ms"] = median(siSaveMs);
  state.counters["si_save_cpu_ms"] = median(siSaveCpuMs);
  state.counters["load_scaling"] = median(load);
  state.counters["load_cpu_scaling"] = median(loadCpu);
  state.counters["read_floor_scaling"] = median(readFloor);
  state.counters["read_floor_10k_ms"] = median(readFloor10kMs);
  state.counters["read_floor_100k_ms"] = median(readFloor100kMs);
  state.counters["merge_scaling"] = median(merge);
  state.counters["si_load_scaling"] = median(siLoad);
  state.counters["si_save_scaling"] = median(siSave);
}

#define OPCJE_INI_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Load_Ours) OPCJE_INI_SIZES;
BENCHMARK(BM_Load_SimpleIni) OPCJE_INI_SIZES;
BENCHMARK(BM_Save_Ours) OPCJE_INI_SIZES;
BENCHMARK(BM_SaveMerging_Ours) OPCJE_INI_SIZES;
BENCHMARK(BM_Save_SimpleIni) OPCJE_INI_SIZES;
BENCHMARK(BM_LoadChangeSave_Ours) OPCJE_INI_SIZES;
BENCHMARK(BM_LoadChangeSave_SimpleIni) OPCJE_INI_SIZES;
BENCHMARK(BM_Goals)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
