// What a save costs against the disk's own floor. A save of one changed note reads, parses,
// merges, serialises and replaces the whole "notes.json"; the floor is writing and flushing the same
// number of bytes to a temporary file and renaming it. Prints every figure and, at the end, each
// save's time as a multiple of its floor.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/headless/headless_app.h"
#include "store/json_text.h"
#include "store/notes_commands.h"
#include "store/notes_file.h"
#include "store/store_hooks.h"
#include "store/store_lock.h"

namespace {

using nlohmann::json;
using wisplet::shell::headless::HeadlessApp;

// A note of about 500 bytes as written, in the shape the page stores.
json sample_note(int i) {
  std::string text = "회의 메모 " + std::to_string(i) + "\n- 다음 주 일정 정리하기\n- send the draft to the team by Friday\n";
  return {{"id", "18c2f5a1b3d4e5f6" + std::to_string(10000 + i)},
          {"body", text},
          {"html", "<p>회의 메모 " + std::to_string(i) +
                       "</p><ul><li><p>다음 주 일정 정리하기</p></li><li><p>send the draft to the "
                       "team by <strong>Friday</strong></p></li></ul>"},
          {"tags", json::array({"업무", "meeting"})},
          {"pinned", i % 7 == 0},
          {"deleted", false},
          {"color", "yellow"},
          {"createdAt", 1718000000000.0 + i},
          {"updatedAt", 1718000000000.0 + i},
          {"onTop", true}};
}

struct NotesFixture {
  std::filesystem::path dir;
  std::shared_ptr<HeadlessApp> app;
  // The same data with window work registered, as in the program: the notes the save changed
  // are then parsed for it after the Store lock is released.
  std::shared_ptr<HeadlessApp> app_with_windows;
  std::size_t file_bytes = 0;

  explicit NotesFixture(int count) {
    dir = std::filesystem::temp_directory_path() /
          ("wisplet-notes-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    app = std::make_shared<HeadlessApp>();
    app->set_data_dir(dir);
    auto store = std::make_shared<wisplet::store::Store>();
    app->manage(store);
    app_with_windows = std::make_shared<HeadlessApp>();
    app_with_windows->set_data_dir(dir);
    app_with_windows->manage(store);
    auto hooks = std::make_shared<wisplet::store::StoreHooks>();
    hooks->sync_note_windows = [](const std::vector<json>& notes, const auto&, const auto&) {
      benchmark::DoNotOptimize(notes.data());
      return true;
    };
    hooks->sync_changed_note_windows = [](const std::vector<json>& changed, const auto&, const auto&,
                                          const auto&) {
      benchmark::DoNotOptimize(changed.data());
      return true;
    };
    app_with_windows->manage(hooks);
    wisplet::store::NoteList notes;
    for (int i = 0; i < count; ++i) notes.push_back(sample_note(i));
    auto path = dir / "notes.json";
    if (!wisplet::store::write_json_atomic(path, notes).ok()) std::abort();
    file_bytes = std::filesystem::file_size(path);
  }
  ~NotesFixture() { std::filesystem::remove_all(dir); }
};

NotesFixture& fixture(int count) {
  static std::map<int, std::unique_ptr<NotesFixture>> made;
  auto& slot = made[count];
  if (!slot) slot = std::make_unique<NotesFixture>(count);
  return *slot;
}

void save_one_changed_note(benchmark::State& state, bool with_windows) {
  int count = static_cast<int>(state.range(0));
  NotesFixture& notes = fixture(count);
  HeadlessApp& app = with_windows ? *notes.app_with_windows : *notes.app;
  json changed = sample_note(count / 2);
  double updated = 1718000000000.0 + count;
  for (auto _ : state) {
    changed["updatedAt"] = ++updated;
    auto answer = wisplet::store::save_notes(app, json::array({changed}));
    if (!answer.ok()) state.SkipWithError(answer.error().c_str());
  }
  state.counters["file_bytes"] = static_cast<double>(notes.file_bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * notes.file_bytes));
}

// The command's own work: read, merge, write, announce.
void BM_SaveOneChangedNote(benchmark::State& state) { save_one_changed_note(state, false); }
// The same plus the parse of the merged list that the window work is handed.
void BM_SaveOneChangedNoteWithWindowList(benchmark::State& state) { save_one_changed_note(state, true); }

void BM_LoadNotes(benchmark::State& state) {
  NotesFixture& notes = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto answer = wisplet::store::load_notes(*notes.app);
    if (!answer.ok()) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
  state.counters["file_bytes"] = static_cast<double>(notes.file_bytes);
}

// What a bar page asks for: its own note only.
void BM_LoadOneNoteById(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  NotesFixture& notes = fixture(count);
  const std::vector<std::string> ids{sample_note(count / 2)["id"].get<std::string>()};
  for (auto _ : state) {
    auto answer = wisplet::store::load_notes(*notes.app, ids);
    if (!answer.ok()) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}

// The floor: the same bytes written to a temporary file, flushed, and renamed over a target.
void BM_WriteFsyncRenameFloor(benchmark::State& state) {
  NotesFixture& notes = fixture(static_cast<int>(state.range(0)));
  std::string bytes(notes.file_bytes, 'x');
  auto temporary = notes.dir / "floor.json.tmp";
  auto target = notes.dir / "floor.json";
  for (auto _ : state) {
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), target.c_str());
  }
  state.counters["file_bytes"] = static_cast<double>(notes.file_bytes);
}

BENCHMARK(BM_SaveOneChangedNote)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveOneChangedNoteWithWindowList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadNotes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadOneNoteById)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFsyncRenameFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the usual table, then each save as a multiple of the floor for the same file.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* size : {"1000", "10000"}) {
      auto save = times_.find(std::string("BM_SaveOneChangedNote/") + size + "/real_time");
      auto floor = times_.find(std::string("BM_WriteFsyncRenameFloor/") + size + "/real_time");
      if (save == times_.end() || floor == times_.end()) continue;
      std::printf("save of one changed note among %s notes: %.2f ms, floor %.2f ms, %.2fx the floor\n",
                  size, save->second, floor->second, save->second / floor->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
