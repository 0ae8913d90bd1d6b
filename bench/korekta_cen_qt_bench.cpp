// The sales page's price correction over 1,000,000 goods on DBF storage with
// the Qt host's progress dialog (on the offscreen platform unless
// QT_QPA_PLATFORM names another), against the same correction headless (the
// progress window without a view), the two in turns within the same run.
// "ratio" is the median over the turns of the passes with the dialog over the
// headless passes of the same turn, "cpu_ratio" the same over processor
// time; "drawn" is how often the dialog's bar changed in a pass with it.
// BM_KorektaCenHeadlessOverHeadless runs the same turns with both sides
// headless: its ratio is what the machine's noise alone gives.
//
//   build/<dir>/bin/korekta_cen_qt_bench   (OPCJE_BENCH_DIR sets the folder; ~110 MB)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/dbf_bench_util.h"
#include "gui/qt/window_views.h"
#include "host/common/work_areas.h"
#include "host/core/windows.h"
#include "host/runtime/host.h"
#include "pages/bookkeeping/korekta_cen.h"

namespace {

constexpr std::uint32_t kGoods = 1000000;

std::filesystem::path dataFolder() {
  static const std::filesystem::path p = bench_dbf::goodsYearFolder("korekta-qt", kGoods);
  return p;
}

QApplication& qtApp() {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "korekta_cen_qt_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Turns of passes headless and with the dialog; without `withDialog` the
// second side is headless as well, the control: what the turns alone make of
// two sides that are the same.
void dialogOverHeadless(benchmark::State& state, bool withDialog) {
  qtApp();
  auto saved = rt::Host::replace(std::make_unique<rt::Host>());
  rt::host().set("KatalogDanych", dataFolder().string() + "/");
  std::remove(pages::plikDziennikaKorekty((dataFolder() / "TOWAR.dbf").string()).c_str());
  QWidget owner;
  owner.resize(640, 480);
  owner.show();
  QApplication::processEvents();

  // Counts the changes of the bar of the dialog the bridge opens (told after
  // the bridge, which observes first).
  int drawn = 0;
  auto countDrawing = [&](core::Widget& w, bool open) {
    if (!open || !dynamic_cast<core::OknoPostepu*>(&w)) return;
    for (auto* dlg : owner.findChildren<QProgressDialog*>()) {
      if (auto* bar = dlg->findChild<QProgressBar*>()) {
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [&drawn] { ++drawn; });
      }
    }
  };

  using Clock = std::chrono::steady_clock;
  std::vector<double> headlessMs, dialogMs, ratios, cpuRatios, drawnPerPass;
  bool naBrutto = true;
  auto pass = [&](double& ms, double& cpu) {
    const double c0 = bench_ratio::processCpuMs();
    const auto t0 = Clock::now();
    auto failed = pages::korygujCeny(naBrutto, [] {});
    ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    cpu = bench_ratio::processCpuMs() - c0;
    // Gross and net in turns, so the prices stay about where they were.
    naBrutto = !naBrutto;
    if (failed) state.SkipWithError(failed->c_str());
    return !failed;
  };
  auto dialogPass = [&](double& ms, double& cpu) {
    drawn = 0;
    // The reference host's bridge: a progress window that opens gets its Qt
    // dialog, drawn while the pass goes on.
    std::optional<gui::WindowBridge> bridge;
    if (withDialog) bridge.emplace(rt::host(), &owner);
    auto& windows = core::Windows::of(rt::host());
    const int watch = windows.observe(countDrawing);
    const bool ok = pass(ms, cpu);
    windows.unobserve(watch);
    drawnPerPass.push_back(drawn);
    return ok;
  };
  // A turn is four passes, headless, dialog, dialog, headless, to gross and
  // net prices in turn: each side meets both directions, and a drift of the
  // machine's speed during the turn touches both alike.
  for (auto _ : state) {
    double h1 = 0, h1Cpu = 0, d1 = 0, d1Cpu = 0, d2 = 0, d2Cpu = 0, h2 = 0, h2Cpu = 0;
    if (!pass(h1, h1Cpu) || !dialogPass(d1, d1Cpu) || !dialogPass(d2, d2Cpu) || !pass(h2, h2Cpu)) {
      break;
    }
    QApplication::processEvents();
    headlessMs.push_back((h1 + h2) / 2);
    dialogMs.push_back((d1 + d2) / 2);
    ratios.push_back((d1 + d2) / (h1 + h2));
    cpuRatios.push_back((d1Cpu + d2Cpu) / (h1Cpu + h2Cpu));
  }
  common::workAreas().closeAll();
  rt::Host::replace(std::move(saved));
  state.counters["headless_ms"] = bench_ratio::median(headlessMs);
  state.counters["dialog_ms"] = bench_ratio::median(dialogMs);
  state.counters["ratio"] = bench_ratio::median(ratios);
  state.counters["cpu_ratio"] = bench_ratio::median(cpuRatios);
  state.counters["drawn"] = bench_ratio::median(drawnPerPass);
}
// The dialog's own share: a million steps of a progress window with the Qt
// dialog open, without the pass ("headless_ns" the same steps without a
// view), in nanoseconds a step; "drawing_us" is one drawing of the dialog,
// "open_close_ms" opening and closing it.
void BM_ProgressDialogSteps(benchmark::State& state) {
  qtApp();
  auto saved = rt::Host::replace(std::make_unique<rt::Host>());
  QWidget owner;
  owner.show();
  using Clock = std::chrono::steady_clock;
  double openMs = 0;
  auto steps = [&](double& ns) {
    const auto t0 = Clock::now();
    auto w = core::OknoPostepu::make(kGoods);
    const auto t1 = Clock::now();
    for (std::uint32_t i = 0; i < kGoods; ++i) w->zrob();
    const auto t2 = Clock::now();
    w->destroy();
    ns = std::chrono::duration<double, std::nano>(t2 - t1).count() / kGoods;
    openMs = std::chrono::duration<double, std::milli>((t1 - t0) + (Clock::now() - t2)).count();
  };
  // One drawing of the dialog as a pass has it drawn: its value set, the
  // event loop run (the dialog is window-modal), the bar repainted. The
  // drawings are as far apart as in a pass, as the window system gathers
  // repaints asked for in quick succession into one.
  auto drawing = [&](double& us) {
    auto w = core::OknoPostepu::make(kGoods);
    auto* dlg = owner.findChild<QProgressDialog*>();
    if (!dlg) return false;
    constexpr int kDrawings = 20;
    Clock::duration spent{};
    for (int i = 1; i <= kDrawings; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const auto t0 = Clock::now();
      dlg->setValue(i * 1000);
      spent += Clock::now() - t0;
    }
    us = std::chrono::duration<double, std::micro>(spent).count() / kDrawings;
    w->destroy();
    return true;
  };
  std::vector<double> plain, dialog, drawings, opening;
  for (auto _ : state) {
    double ns = 0, us = 0;
    steps(ns);
    plain.push_back(ns);
    {
      gui::WindowBridge bridge(rt::host(), &owner);
      steps(ns);
      dialog.push_back(ns);
      opening.push_back(openMs);
      if (!drawing(us)) {
        state.SkipWithError("the bridge opened no progress dialog");
        break;
      }
      drawings.push_back(us);
    }
    QApplication::processEvents();
  }
  rt::Host::replace(std::move(saved));
  state.counters["headless_ns"] = bench_ratio::median(plain);
  state.counters["dialog_ns"] = bench_ratio::median(dialog);
  state.counters["drawing_us"] = bench_ratio::median(drawings);
  state.counters["open_close_ms"] = bench_ratio::median(opening);
}

BENCHMARK(BM_ProgressDialogSteps)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_KorektaCenQtDialogOverHeadless(benchmark::State& state) {
  dialogOverHeadless(state, true);
}
void BM_KorektaCenHeadlessOverHeadless(benchmark::State& state) {
  dialogOverHeadless(state, false);
}

BENCHMARK(BM_KorektaCenQtDialogOverHeadless)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_KorektaCenHeadlessOverHeadless)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
