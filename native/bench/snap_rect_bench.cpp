// Cost of snapping one proposed rectangle while a bar is dragged, against 200 bars: the pure
// snap_rect, and one whole move step of the note-window layer on the headless shell (cursor,
// monitor, Control key and the other 199 bars' rectangles read on the UI thread, then snap_rect).
// The target is well under 50 µs a step, so a drag keeps up with a 144 Hz screen.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "notes/note_window_layer.h"
#include "notes/note_windows.h"
#include "shell/headless/headless_app.h"
#include "store/store_lock.h"
#include "sys/snap_rect.h"

namespace {

using nlohmann::json;
using wisplet::shell::PhysicalPosition;
using wisplet::shell::PhysicalRect;
using wisplet::shell::WindowEvent;

constexpr int kBars = 200;

// 200 bars of 140 × 18 in a 10-column grid with gaps, like a crowded screen.
PhysicalRect grid_bar(int i) {
  int x = 40 + (i % 10) * 180;
  int y = 40 + (i / 10) * 48;
  return {x, y, x + 140, y + 18};
}

void BM_SnapRect200Bars(benchmark::State& state) {
  std::vector<PhysicalRect> bars;
  for (int i = 0; i < kBars; ++i) bars.push_back(grid_bar(i));
  wisplet::sys::SnapRequest request;
  request.work_area = PhysicalRect{0, 0, 1920, 1040};
  request.other_bars = bars;
  // Near the middle of the grid: several bars offer edges within reach.
  request.rect = {945, 495, 1085, 513};
  for (auto _ : state) {
    PhysicalRect out = wisplet::sys::snap_rect(request);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_SnapRect200Bars);

// The real layer over 200 registered, visible headless bars; one Moving step of a drag.
void BM_LayerMoveStep200Bars(benchmark::State& state) {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("wisplet-snap-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  {
    auto app = std::make_shared<wisplet::shell::headless::HeadlessApp>();
    app->set_data_dir(dir);
    app->manage(std::make_shared<wisplet::store::Store>());
    wisplet::notes::install_note_window_layer(*app);
    app->start_ui_thread();
    std::vector<json> notes;
    for (int i = 0; i < kBars; ++i) notes.push_back({{"id", "n" + std::to_string(i)}});
    wisplet::notes::sync_note_windows(*app, notes, std::nullopt, wisplet::notes::NotePlacement::unplaced());
    app->flush();
    for (int i = 0; i < kBars; ++i) {
      auto window = app->window("note-n" + std::to_string(i));
      PhysicalRect at = grid_bar(i);
      (void)window->set_position({at.left, at.top});
      (void)window->show();
    }
    app->flush();
    auto* layer = app->try_state<wisplet::notes::NoteWindowLayer>();
    auto dragged = app->window("note-n0");
    app->set_cursor({955, 500});

    auto on_ui = [&](auto work) {
      std::promise<double> seconds;
      (void)app->post([&] {
        auto start = std::chrono::steady_clock::now();
        work();
        seconds.set_value(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      });
      return seconds.get_future().get();
    };
    // The drag begins once (reading every bar afresh); each iteration is one motion of it.
    on_ui([&] {
      WindowEvent began = WindowEvent::move_started({50, 45});
      layer->on_window_event(*app, *dragged, began);
    });
    for (auto _ : state) {
      // Timed on the UI thread, where the step runs; the post and the wait are not counted.
      state.SetIterationTime(on_ui([&] {
        WindowEvent step = WindowEvent::moving({945, 495, 1085, 513});
        layer->on_window_event(*app, *dragged, step);
        benchmark::DoNotOptimize(step.proposed());
      }));
    }
    on_ui([&] {
      WindowEvent ended = WindowEvent::move_ended();
      layer->on_window_event(*app, *dragged, ended);
    });
    state.SetItemsProcessed(state.iterations() * kBars);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LayerMoveStep200Bars)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
