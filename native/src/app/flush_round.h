#pragma once
// The pages' answers to "flush": quit and restart send "flush" to every page and end the process
// only once each page that listens to it has answered "flushed" (its pending edits are stored),
// or when the bound has passed, whichever comes first.
//
// Threads: any. `acknowledge` runs on the UI thread (page calls); `wait` on the exit thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wisplet::app {

inline constexpr std::string_view kFlushedEvent = "flushed";

class FlushRound {
 public:
  // Expects one answer from each of `labels`, besides those still awaited from an earlier round.
  void expect(const std::vector<std::string>& labels);
  // The page of window `label` has stored what it had.
  void acknowledge(const std::string& label);
  // Waits until every expected page has answered or `bound` has passed; true when all answered.
  bool wait(std::chrono::milliseconds bound);
  // The pages not heard from yet.
  std::vector<std::string> awaited() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::set<std::string> awaited_;
};

}  // namespace wisplet::app
