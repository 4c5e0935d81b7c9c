#pragma once
// A call from a page to an application command, and the one answer it gets.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace wisplet::shell {

class App;

// Answers one call exactly once. The first resolve or reject wins and later ones are dropped; a
// call whose last copy of the responder goes away unanswered is rejected, so no page waits
// forever. Copies share one answer; any thread may answer.
class Responder {
 public:
  using Deliver = std::function<void(bool ok, nlohmann::json value_or_error_text)>;
  // Carries a success value that is already JSON text, byte for byte (a parsed value would lose
  // the key order the text was written in). Without it such a value is parsed and delivered.
  using DeliverText = std::function<void(std::string json_text)>;

  Responder() = default;
  explicit Responder(Deliver deliver, DeliverText deliver_text = {})
      : state_(std::make_shared<State>(std::move(deliver), std::move(deliver_text))) {}

  void resolve(nlohmann::json value) const { answer(true, std::move(value)); }
  // `json_text` must be one valid JSON value.
  void resolve_json_text(std::string json_text) const {
    if (!state_ || state_->answered.exchange(true)) return;
    if (state_->deliver_text) return state_->deliver_text(std::move(json_text));
    if (state_->deliver) state_->deliver(true, nlohmann::json::parse(json_text, nullptr, false));
  }
  void reject(std::string text) const { answer(false, nlohmann::json(std::move(text))); }
  bool answered() const { return !state_ || state_->answered.load(); }

 private:
  struct State {
    State(Deliver d, DeliverText t) : deliver(std::move(d)), deliver_text(std::move(t)) {}
    ~State() {
      if (!answered.exchange(true) && deliver) deliver(false, "the command ended without an answer");
    }
    Deliver deliver;
    DeliverText deliver_text;
    std::atomic<bool> answered{false};
  };

  void answer(bool ok, nlohmann::json value) const {
    if (state_ && !state_->answered.exchange(true) && state_->deliver)
      state_->deliver(ok, std::move(value));
  }

  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;
  // The argument object as the page sent it (parsed JSON; an absent argument is an empty object).
  nlohmann::json args = nlohmann::json::object();
  // The label of the window whose web view made the call, as the backend bound it to that view.
  std::string window_label;
  Responder respond;
};

// The application's command handler. Called on the UI thread for every page call that is not a
// "plugin:" command. Returns false when it does not know the command; it must then leave the
// invocation unanswered, and the shell rejects it with "Command <name> not found".
using InvokeHandler = std::function<bool(App&, Invocation&)>;

}  // namespace wisplet::shell
