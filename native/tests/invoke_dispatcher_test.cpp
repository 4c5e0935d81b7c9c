/*
 * Tests of the invoke dispatcher, driven through a headless app. Each test builds a fresh app from
 * a store, store hooks and, optionally, a set of window command bodies, and registers
 * invoke_dispatcher as its invoke handler. It then sends commands as a page would, through
 * page_call, and waits on the future answer. The recording bodies write each call as [name, args…]
 * into a shared BodyCalls. This lets a test check both sides: that rejected names and bad
 * arguments never reach a body, and that good arguments arrive decoded. Data commands run against
 * the real notes and settings files in a temporary directory for each test.
 */
#include "app/invoke_dispatcher.h"

#include <chrono>
#include <filesystem>
#include <unistd.h>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_hooks.h"
#include "config/app_config.h"
#include "shell/headless/headless_builder.h"
#include "store/store_hooks.h"
#include "store/store_lock.h"

namespace wisplet::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using shell::headless::HeadlessApp;
using shell::headless::HeadlessBuilder;
using shell::headless::PageAnswer;

// What the window command bodies were called with, in call order.
struct BodyCalls {
  // Guards calls because bodies run off the UI thread, and two calls may run at once.
  std::mutex mutex;
  std::vector<json> calls;  // [name, args…]
  void add(json call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  // Returns a copy taken under the lock, so a test compares a snapshot instead of a vector that a
  // running body could still change.
  std::vector<json> all() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// Every body logs its decoded arguments. Most then succeed. show_tip returns an error built from
// its text, and open_settings throws, so the tests can see how each kind of failure is answered.
// note_rects returns JSON text, and DecodedArgumentsReachTheBody expects the answer to arrive as
// the parsed array.
std::shared_ptr<WindowCommandBodies> recording_bodies(std::shared_ptr<BodyCalls> log) {
  auto bodies = std::make_shared<WindowCommandBodies>();
  // The comma operator logs first, then returns an empty success.
  bodies->show_all_notes = [log](shell::App&) -> Result<void> { return log->add({"show_all_notes"}), Result<void>(); };
  bodies->arrange_notes = [log](shell::App&, const std::string& mode, const std::optional<std::string>& anchor) -> Result<void> {
    // An absent anchor is logged as null, so a missing anchor and "anchor": null log the same
    // call.
    log->add({"arrange_notes", mode, anchor ? json(*anchor) : json(nullptr)});
    return {};
  };
  bodies->snap_note = [log](shell::App&, const std::string& id) -> Result<void> { return log->add({"snap_note", id}), Result<void>(); };
  bodies->note_rects = [log](shell::App&) -> Result<std::string> {
    log->add({"note_rects"});
    return std::string(R"([{"id":"a","x":1,"y":2,"w":3,"h":4}])");
  };
  bodies->move_notes = [log](shell::App&, const json& moves) -> Result<void> { return log->add({"move_notes", moves}), Result<void>(); };
  bodies->peel_note = [log](shell::App&, const std::string& from, std::int32_t x, std::int32_t y) -> Result<std::string> {
    log->add({"peel_note", from, x, y});
    return std::string("new-id");
  };
  bodies->show_note = [log](shell::App&, const std::string& id) -> Result<void> { return log->add({"show_note", id}), Result<void>(); };
  bodies->show_tip = [log](shell::App&, const std::string& id, const std::string& text) -> Result<void> {
    log->add({"show_tip", id, text});
    return error("tip failed: " + text);
  };
  bodies->open_library = [log](shell::App&) -> Result<void> { return log->add({"open_library"}), Result<void>(); };
  // Throws instead of returning an error; BodyFailuresAnswerTheirTextUnchanged expects the
  // exception text itself as the failed answer.
  bodies->open_settings = [](shell::App&) -> Result<void> { throw std::runtime_error("settings body threw"); };
  return bodies;
}

class DispatcherTest : public testing::Test {
 protected:
  // Passing nullptr leaves WindowCommandBodies unmanaged, which is the case
  // WindowCommandsWithoutABodyAreNotFound covers. ASSERT_TRUE inside this void helper ends only
  // the helper, so a failed build leaves app_ unset.
  void start(std::shared_ptr<WindowCommandBodies> bodies) {
    shell::headless::HeadlessBuildOptions options;
    options.data_dir = data_dir_;
    HeadlessBuilder builder(options);
    builder.manage(std::make_shared<store::Store>());
    builder.manage(std::make_shared<store::StoreHooks>());
    if (bodies) builder.manage(bodies);
    builder.invoke_handler(invoke_dispatcher);
    auto built = builder.build(config::build_context({}));
    ASSERT_TRUE(built.ok());
    application_ = std::move(built.value());
    app_ = builder.built_app();
    // Starts the UI thread before any page call is made; EachCallRunsAsItsOwnTaskOffTheUiThread
    // checks that bodies do not run on it.
    app_->start_ui_thread();
  }
  void SetUp() override {
    // The name joins the process id and the test name, so separate tests and runs get separate
    // directories. Leftovers are removed first, so load_notes starts from an empty store.
    data_dir_ = std::filesystem::temp_directory_path() /
                ("wisplet-dispatch-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(data_dir_);
    start(recording_bodies(log_));
  }
  void TearDown() override {
    // The data directory is removed only after both the app and the application have been
    // released.
    app_.reset();
    application_.reset();
    std::filesystem::remove_all(data_dir_);
  }

  // Waits at most ten seconds. If no answer comes, it records a failure and returns a default
  // PageAnswer, so a lost answer fails the test instead of hanging it. The label defaults to a
  // note window.
  PageAnswer call(const std::string& command, json args, const std::string& label = "note-a") {
    auto answer = app_->page_call(label, command, std::move(args));
    if (answer.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << command << " got no answer";
      return {};
    }
    return answer.get();
  }

  std::filesystem::path data_dir_;
  std::shared_ptr<BodyCalls> log_ = std::make_shared<BodyCalls>();
  std::unique_ptr<shell::Application> application_;
  std::shared_ptr<HeadlessApp> app_;
};

// Near misses must all be rejected with the exact "Command … not found" text: a prefix, a longer
// name, other letter case, a space before or after, the empty name, a hyphen, and a prefixed form.
// None of them may reach a body.
TEST_F(DispatcherTest, NamesMustMatchWhollyAndByteForByte) {
  for (const char* name : {"load_note", "load_notess", "Load_notes", "LOAD_NOTES", "load_notes ",
                           " load_notes", "", "show_notes", "open_librar", "peel-note",
                           "plugin_show_note"}) {
    SCOPED_TRACE(name);
    PageAnswer answer = call(name, json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command " + std::string(name) + " not found");
  }
  EXPECT_TRUE(log_->all().empty());
}

// is_app_command accepts the sixteen listed names; a plugin-style name with ':' and '|' is not one
// of them.
TEST_F(DispatcherTest, KnowsExactlyTheSixteenCommands) {
  for (const char* name : {"load_notes", "save_notes", "forget_notes", "new_note", "load_settings",
                           "save_settings", "show_all_notes", "arrange_notes", "snap_note",
                           "note_rects", "move_notes", "peel_note", "show_note", "show_tip",
                           "open_library", "open_settings"}) {
    EXPECT_TRUE(is_app_command(name)) << name;
  }
  EXPECT_FALSE(is_app_command("plugin:window|show"));
}

// One argument-decoding case. The error field is the whole answer text expected, compared byte for
// byte.
struct ArgCase {
  const char* name;
  const char* command;
  const char* args;  // JSON text, parsed as the bridge parses it
  const char* error;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

class DispatcherArgTest : public DispatcherTest, public testing::WithParamInterface<ArgCase> {};

TEST_P(DispatcherArgTest, BadArgumentsFailBeforeAnyBodyWork) {
  const ArgCase& c = GetParam();
  PageAnswer answer = call(c.command, json::parse(c.args));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, c.error);
  EXPECT_TRUE(log_->all().empty());
}

// Arguments are checked key by key in a fixed order, and the first bad key decides the error. For
// new_note, {} reports tags, not open. For peel_note, {"x": 1.5} reports from before x, and an
// array in place of an object reports its first key as missing. For i32 fields, any JSON float is
// rejected, even 10.0 and 1e3. 2147483648, one above the i32 maximum, is rejected as a value.
// 99999999999999999999 does not fit 64 bits, so the parser reads it as the float 1e+20.
const ArgCase kArgCases[] = {
    {"open_as_string", "new_note", R"({"tags": [], "open": "true"})",
     "invalid args `open` for command `new_note`: invalid type: string \"true\", expected a boolean"},
    {"tags_missing", "new_note", R"({"open": true})",
     "invalid args `tags` for command `new_note`: command new_note missing required key tags"},
    {"keys_read_in_table_order", "new_note", R"({})",
     "invalid args `tags` for command `new_note`: command new_note missing required key tags"},
    {"tag_not_a_string", "new_note", R"({"tags": ["a", 1], "open": true})",
     "invalid args `tags` for command `new_note`: invalid type: integer `1`, expected a string"},
    {"notes_missing", "save_notes", R"({})",
     "invalid args `notes` for command `save_notes`: command save_notes missing required key notes"},
    {"notes_not_an_array", "save_notes", R"({"notes": {}})",
     "invalid args `notes` for command `save_notes`: invalid type: map, expected a sequence"},
    {"load_ids_not_strings", "load_notes", R"({"ids": ["a", 2]})",
     "invalid args `ids` for command `load_notes`: invalid type: integer `2`, expected a string"},
    {"load_first_negative", "load_notes", R"({"first": -1})",
     "invalid args `first` for command `load_notes`: invalid value: integer `-1`, expected a count"},
    {"load_first_not_a_number", "load_notes", R"({"first": "40"})",
     "invalid args `first` for command `load_notes`: invalid type: string \"40\", expected i32"},
    {"load_purged_not_a_boolean", "load_notes", R"({"purged": 1})",
     "invalid args `purged` for command `load_notes`: invalid type: integer `1`, expected a boolean"},
    {"ids_not_an_array", "forget_notes", R"({"ids": "a"})",
     "invalid args `ids` for command `forget_notes`: invalid type: string \"a\", expected a sequence"},
    {"settings_missing", "save_settings", R"({"setting": {}})",
     "invalid args `settings` for command `save_settings`: command save_settings missing required key settings"},
    {"x_with_fraction", "peel_note", R"({"from": "a", "x": 10.5, "y": 0})",
     "invalid args `x` for command `peel_note`: invalid type: floating point `10.5`, expected i32"},
    {"x_with_exponent", "peel_note", R"({"from": "a", "x": 1e3, "y": 0})",
     "invalid args `x` for command `peel_note`: invalid type: floating point `1000.0`, expected i32"},
    {"x_whole_float", "peel_note", R"({"from": "a", "x": 10.0, "y": 0})",
     "invalid args `x` for command `peel_note`: invalid type: floating point `10.0`, expected i32"},
    {"x_above_range", "peel_note", R"({"from": "a", "x": 2147483648, "y": 0})",
     "invalid args `x` for command `peel_note`: invalid value: integer `2147483648`, expected i32"},
    {"y_below_range", "peel_note", R"({"from": "a", "x": 0, "y": -2147483649})",
     "invalid args `y` for command `peel_note`: invalid value: integer `-2147483649`, expected i32"},
    {"x_far_beyond_64_bits", "peel_note", R"({"from": "a", "x": 99999999999999999999, "y": 0})",
     "invalid args `x` for command `peel_note`: invalid type: floating point `1e+20`, expected i32"},
    {"x_as_string", "peel_note", R"({"from": "a", "x": "1", "y": 0})",
     "invalid args `x` for command `peel_note`: invalid type: string \"1\", expected i32"},
    {"y_missing", "peel_note", R"({"from": "a", "x": 1})",
     "invalid args `y` for command `peel_note`: command peel_note missing required key y"},
    {"from_missing_comes_first", "peel_note", R"({"x": 1.5})",
     "invalid args `from` for command `peel_note`: command peel_note missing required key from"},
    {"arguments_not_an_object", "peel_note", R"([1, 2, 3])",
     "invalid args `from` for command `peel_note`: command peel_note missing required key from"},
    {"mode_missing", "arrange_notes", R"({"anchor": "a"})",
     "invalid args `mode` for command `arrange_notes`: command arrange_notes missing required key mode"},
    {"anchor_not_a_string", "arrange_notes", R"({"mode": "right", "anchor": 5})",
     "invalid args `anchor` for command `arrange_notes`: invalid type: integer `5`, expected a string"},
    {"id_null", "snap_note", R"({"id": null})",
     "invalid args `id` for command `snap_note`: invalid type: null, expected a string"},
    {"text_missing", "show_tip", R"({"id": "a"})",
     "invalid args `text` for command `show_tip`: command show_tip missing required key text"},
    {"moves_not_an_array", "move_notes", R"({"moves": {"id": "a"}})",
     "invalid args `moves` for command `move_notes`: invalid type: map, expected a sequence"},
    {"show_note_id_bool", "show_note", R"({"id": true})",
     "invalid args `id` for command `show_note`: invalid type: boolean `true`, expected a string"},
};

// Names each instance after its case, so a failure reads as, for example,
// Cases/DispatcherArgTest.x_above_range.
INSTANTIATE_TEST_SUITE_P(Cases, DispatcherArgTest, testing::ValuesIn(kArgCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Covers what decoding accepts. The i32 limits pass unchanged, -0 arrives as 0, and unknown keys
// such as extra or ignored are dropped. An absent anchor and a null anchor both arrive as no
// anchor, and a null argument value is accepted by open_library. note_rects's returned text is
// answered as parsed JSON, and a void body answers null.
TEST_F(DispatcherTest, DecodedArgumentsReachTheBody) {
  struct Case {
    const char* command;
    const char* args;
    json call;
    json answer;
  };
  const Case cases[] = {
      {"peel_note", R"({"from": "a", "x": 2147483647, "y": -2147483648})",
       {"peel_note", "a", 2147483647, -2147483648LL}, "new-id"},
      {"peel_note", R"({"from": "b", "x": -0, "y": 12, "extra": 1})", {"peel_note", "b", 0, 12}, "new-id"},
      {"arrange_notes", R"({"mode": "right"})", {"arrange_notes", "right", nullptr}, nullptr},
      {"arrange_notes", R"({"mode": "right", "anchor": null})", {"arrange_notes", "right", nullptr}, nullptr},
      {"arrange_notes", R"({"mode": "column", "anchor": "n1"})", {"arrange_notes", "column", "n1"}, nullptr},
      {"show_all_notes", R"({"ignored": [1]})", {"show_all_notes"}, nullptr},
      {"snap_note", R"({"id": "n1"})", {"snap_note", "n1"}, nullptr},
      {"move_notes", R"({"moves": [["a", 1, 2]]})", {"move_notes", json::array({json::array({"a", 1, 2})})}, nullptr},
      {"note_rects", R"({})", {"note_rects"}, json::array({{{"id", "a"}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}})},
      {"open_library", R"(null)", {"open_library"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    // The log is cleared without its lock. call has already waited for the previous answer, so no
    // body is running at this point.
    log_->calls.clear();
    PageAnswer answer = call(c.command, json::parse(c.args));
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, c.answer);
    EXPECT_EQ(log_->all(), std::vector<json>{c.call});
  }
}

// These commands go to the store, not to recording bodies. Loading an empty store answers [] and
// new_note answers the new id as a string. Forgetting that id empties the store again. Unsaved
// settings load as {}, save_settings answers null, and a later load returns exactly what was
// saved.
TEST_F(DispatcherTest, DataCommandsReachTheNotesAndSettingsFiles) {
  EXPECT_EQ(call("load_notes", json::object()).value, json::array());
  PageAnswer made = call("new_note", {{"tags", {"work"}}, {"open", false}});
  ASSERT_TRUE(made.ok) << made.value;
  ASSERT_TRUE(made.value.is_string());
  PageAnswer loaded = call("load_notes", json::object());
  ASSERT_TRUE(loaded.ok) << loaded.value;
  ASSERT_EQ(loaded.value.size(), 1u);
  EXPECT_EQ(loaded.value[0]["id"], made.value);
  EXPECT_EQ(loaded.value[0]["tags"], json({"work"}));
  EXPECT_TRUE(call("forget_notes", {{"ids", {made.value}}}).ok);
  EXPECT_EQ(call("load_notes", json::object()).value, json::array());

  EXPECT_EQ(call("load_settings", json::object()).value, json::object());
  json settings = {{"barSize", "tiny"}, {"snap", false}};
  PageAnswer saved = call("save_settings", {{"settings", settings}});
  EXPECT_TRUE(saved.ok) << saved.value;
  EXPECT_EQ(saved.value, nullptr);
  EXPECT_EQ(call("load_settings", json::object()).value, settings);
  EXPECT_TRUE(call("save_notes", {{"notes", json::array()}}).ok);
}

// A returned error keeps its non-ASCII text unchanged, and a thrown exception is answered with its
// message.
TEST_F(DispatcherTest, BodyFailuresAnswerTheirTextUnchanged) {
  PageAnswer failed = call("show_tip", {{"id", "a"}, {"text", "힌트"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "tip failed: 힌트");
  PageAnswer threw = call("open_settings", json::object());
  EXPECT_FALSE(threw.ok);
  EXPECT_EQ(threw.value, "settings body threw");
}

// Commands are answered whatever the window label, including labels no window is known to use.
TEST_F(DispatcherTest, ApplicationCommandsAreAnsweredOnEveryWindow) {
  for (const char* label : {"note-a", "library", "settings", "sync", "tip", "anything"}) {
    EXPECT_TRUE(call("show_all_notes", json::object(), label).ok) << label;
  }
}

TEST_F(DispatcherTest, EachCallRunsAsItsOwnTaskOffTheUiThread) {
  // The first call's body waits until the second call has been answered: that can only happen
  // when both run at once, and it makes the later call answer first.
  auto second_answered = std::make_shared<std::promise<void>>();
  auto second_done = second_answered->get_future().share();
  std::mutex order_mutex;
  std::vector<std::string> finished;
  std::vector<bool> on_ui_thread;
  auto bodies = std::make_shared<WindowCommandBodies>();
  // Captures the locals by reference; the test waits for both answers before they go out of scope.
  bodies->show_note = [&, second_done](shell::App& app, const std::string& id) -> Result<void> {
    {
      std::lock_guard lock(order_mutex);
      on_ui_thread.push_back(app.is_ui_thread());
    }
    // If the second call never finishes while the first waits, the first answers an error instead
    // of blocking the test forever.
    if (id == "first" && second_done.wait_for(10s) != std::future_status::ready)
      return error("the second call never ran alongside");
    std::lock_guard lock(order_mutex);
    finished.push_back(id);
    return {};
  };
  app_.reset();
  application_.reset();
  start(bodies);

  auto first = app_->page_call("note-a", "show_note", {{"id", "first"}});
  auto second = app_->page_call("note-a", "show_note", {{"id", "second"}});
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(second.get().ok);
  second_answered->set_value();
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(first.get().ok);
  EXPECT_EQ(finished, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(on_ui_thread, (std::vector<bool>{false, false}));
}

// Rebuilds the app without any WindowCommandBodies. Window commands then answer "not found", the
// same text an unknown name gets.
TEST_F(DispatcherTest, WindowCommandsWithoutABodyAreNotFound) {
  app_.reset();
  application_.reset();
  start(nullptr);
  for (const char* name : {"show_all_notes", "note_rects", "open_library"}) {
    PageAnswer answer = call(name, json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command " + std::string(name) + " not found");
  }
  // Arguments are not read for a command that is not there.
  EXPECT_EQ(call("peel_note", json::object()).value, "Command peel_note not found");
}

}  // namespace
}  // namespace wisplet::app
