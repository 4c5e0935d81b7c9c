// Cost of bringing 200 bars in line with the notes and of arranging them, on the headless shell
// with its UI loop on a thread of its own (as commands see it: every query waits for the loop).

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "notes/arrange_windows.h"
#include "notes/note_windows.h"
#include "shell/headless/headless_app.h"
#include "store/store_lock.h"

namespace {

using nlohmann::json;
using wisplet::notes::NotePlacement;
using wisplet::shell::headless::HeadlessApp;

constexpr int kNotes = 200;

struct Scene {
  std::filesystem::path dir;
  std::shared_ptr<HeadlessApp> app = std::make_shared<HeadlessApp>();
  std::vector<json> notes;

  Scene() {
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("wisplet-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    app->set_data_dir(dir);
    app->manage(std::make_shared<wisplet::store::Store>());
    for (int i = 0; i < kNotes; ++i)
      notes.push_back({{"id", "n" + std::to_string(i)}, {"body", "note " + std::to_string(i)},
                       {"updatedAt", 1000 + i}, {"createdAt", i}});
    std::ofstream(dir / "notes.json") << json(notes).dump(2);
    app->start_ui_thread();
  }
  ~Scene() {
    app.reset();
    std::filesystem::remove_all(dir);
  }
  void sync() { wisplet::notes::sync_note_windows(*app, notes, std::nullopt, NotePlacement::unplaced()); }
  void show_all() {
    for (const auto& window : app->windows()) (void)window->show();
    app->flush();
  }
};

// Every bar exists: one run re-flags 200 bars and builds nothing.
void BM_SyncKeeps200Bars(benchmark::State& state) {
  Scene scene;
  scene.sync();
  for (auto _ : state) scene.sync();
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_SyncKeeps200Bars)->Unit(benchmark::kMillisecond);

// No bar exists: one run builds 200 bars (the start-up case); they are destroyed untimed.
void BM_SyncBuilds200Bars(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.sync();
    state.PauseTiming();
    wisplet::notes::sync_note_windows(*scene.app, {}, std::nullopt, NotePlacement::unplaced());
    scene.app->flush();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_SyncBuilds200Bars)->Unit(benchmark::kMillisecond);

// 200 visible bars arranged at the right edge: read, sort, query and move every bar.
void BM_Arrange200Bars(benchmark::State& state) {
  Scene scene;
  scene.sync();
  scene.show_all();
  for (auto _ : state) {
    auto arranged = wisplet::notes::arrange_note_windows(*scene.app, "right", std::nullopt);
    if (!arranged.ok()) state.SkipWithError(arranged.error().c_str());
    scene.app->flush();
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_Arrange200Bars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
