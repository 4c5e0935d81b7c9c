/*
 * Drives run() with start-up hooks from a Recorder that notes each call in order, then inspects
 * the headless app the builder produced. The checks cover the fixed order wait, builder, context,
 * setup; the context being built off the calling thread; exit code 101 with a single stderr line
 * for each kind of failure; a launch handed to a running instance; a second launch served on the
 * UI thread; and run_on_own_thread's stack size, thread name and join.
 */
#include "app/startup.h"

#include <pthread.h>

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_hooks.h"
#include "app/config_thread.h"
#include "config/app_config.h"
#include "shell/headless/headless_builder.h"
#include "store/store_hooks.h"
#include "store/store_lock.h"

namespace wisplet::app {
namespace {

using shell::headless::HeadlessApp;
using shell::headless::HeadlessBuildOptions;
using shell::headless::HeadlessBuilder;

// Start-up parts that record, in order, what run() did with them.
struct Recorder {
  // Guards steps, built and context, which hooks fill from the threads run() calls them on and
  // which a launcher thread in one test polls.
  std::mutex mutex;
  std::vector<std::string> steps;
  std::shared_ptr<HeadlessApp> built;
  std::optional<shell::Context> context;
  // The thread build_context ran on, compared with the test's own thread after run() returns.
  std::thread::id context_thread;

  // Read under the lock because on_built may set built from another thread while the launcher loop
  // polls here.
  std::shared_ptr<HeadlessApp> built_app() {
    std::lock_guard lock(mutex);
    return built;
  }

  void add(std::string step) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(step));
  }

  // Returns hooks that each record a step and then do the real work; options is captured by value
  // and given an on_built hook, so the built app and its context land in this Recorder.
  StartupParts parts(std::vector<std::string> args, HeadlessBuildOptions options = {}) {
    StartupParts parts;
    parts.args = std::move(args);
    // mutable because the captured copy of options gets its on_built set before it goes to the
    // HeadlessBuilder.
    parts.make_builder = [this, options]() mutable -> std::unique_ptr<shell::Builder> {
      add("builder");
      options.on_built = [this](const std::shared_ptr<HeadlessApp>& made) {
        std::lock_guard lock(mutex);
        built = made;
        context = made->context();
      };
      return std::make_unique<HeadlessBuilder>(options);
    };
    // Records the pid parsed from --after-exit=N; the first test expects "wait 42".
    parts.wait_for_previous_instance = [this](std::uint32_t pid) { add("wait " + std::to_string(pid)); };
    parts.build_context = [this]() -> Result<shell::Context> {
      add("context");
      context_thread = std::this_thread::get_id();
      return config::build_context({});
    };
    // Uses run_on_own_thread with its default stack; the first failure case swaps in a request
    // that cannot be met.
    parts.run_config_thread = [](const std::string& name, std::function<void()> body) {
      return run_on_own_thread(name, std::move(body));
    };
    // The set-up hook ends the loop at once, so run() comes back.
    parts.setup = [this](shell::App& app) -> Result<void> {
      add("setup");
      // Exiting before returning success stops the loop at once, so run() answers 0.
      app.exit(0);
      return {};
    };
    return parts;
  }
};

// Makes HeadlessBuilder fail with "no display", the text run must append to its build error
// message.
HeadlessBuildOptions failing_build() {
  HeadlessBuildOptions options;
  options.failure = "no display";
  return options;
}

template <class T>
std::string managed() {
  return std::string("manage ") + typeid(T).name();
}

TEST(Run, BuildsInItsFixedOrderAndRunsTheLoop) {
  Recorder recorder;
  int code = run(recorder.parts({"wisplet", "--after-exit=42"}));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(recorder.steps, (std::vector<std::string>{"wait 42", "builder", "context", "setup"}));
  EXPECT_NE(recorder.context_thread, std::this_thread::get_id());
  auto app = recorder.built_app();
  ASSERT_NE(app, nullptr);
  // Plugins, managed state, the invoke handler, setup and the window listener are applied in
  // exactly this order.
  EXPECT_EQ(app->build_steps(),
            (std::vector<std::string>{"plugin single-instance", managed<store::Store>(),
                                      managed<store::StoreHooks>(), managed<WindowHooks>(),
                                      managed<WindowCommandBodies>(), "plugin oauth",
                                      "plugin opener", "plugin autostart", "invoke handler",
                                      "setup", "window event listener"}));
  EXPECT_EQ(app->plugins(), (std::vector<std::string>{"single-instance", "oauth",
                                                       "opener (links on click)", "autostart"}));
  EXPECT_TRUE(app->headless_autostart()->launch_args().empty());
  EXPECT_NE(app->try_state<store::StoreHooks>(), nullptr);
  ASSERT_NE(app->try_state<store::Store>(), nullptr);
  EXPECT_FALSE(app->try_state<store::Store>()->poisoned());
  EXPECT_EQ(recorder.context->product_name, "Wisplet");
}

TEST(Run, NoHandOffArgumentMeansNoWait) {
  Recorder recorder;
  // "12a" is not a whole number and the upper-case flag is not recognised, so no wait step is
  // recorded.
  EXPECT_EQ(run(recorder.parts({"wisplet", "--after-exit=12a", "--AFTER-EXIT=5"})), 0);
  EXPECT_EQ(recorder.steps.front(), "builder");
}

TEST(Run, StartUpFailuresEndWithCode101AndAMessage) {
  struct Case {
    const char* name;
    std::function<void(StartupParts&)> break_it;
    HeadlessBuildOptions options;
    std::string message;
  };
  const Case cases[] = {
      {"thread cannot start",
       [](StartupParts& parts) {
         parts.run_config_thread = [](const std::string& name, std::function<void()> body) {
           // A 2^62-byte stack cannot be allocated, so thread creation fails and run must report
           // it.
           return run_on_own_thread(name, std::move(body), std::size_t{1} << 62);
         };
       },
       {},
       "unable to create thread with 8MiB stack: "},
      {"configuration fails",
       [](StartupParts& parts) {
         parts.build_context = []() -> Result<shell::Context> { return error("bad icon"); };
       },
       {},
       "the generated application configuration failed during its creation: bad icon\n"},
      {"configuration throws",
       [](StartupParts& parts) {
         // A thrown exception ends with the same message as a returned error.
         parts.build_context = []() -> Result<shell::Context> { throw std::runtime_error("boom"); };
       },
       {},
       "the generated application configuration failed during its creation: boom\n"},
      {"application cannot be built", [](StartupParts&) {}, failing_build(),
       "error while building the application: no display\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    StartupParts parts = recorder.parts({"wisplet"}, c.options);
    c.break_it(parts);
    // Captures stderr so the message can be checked to start with the expected text and hold
    // exactly one newline.
    testing::internal::CaptureStderr();
    int code = run(std::move(parts));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101);
    EXPECT_TRUE(err.starts_with(c.message)) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // No failure reaches setup.
    for (const auto& step : recorder.steps) EXPECT_NE(step, "setup");
  }
}

TEST(Run, ALaunchHandedToTheRunningInstanceEndsWithoutSettingUp) {
  Recorder recorder;
  HeadlessBuildOptions handed_over;
  handed_over.another_instance_running = true;
  EXPECT_EQ(run(recorder.parts({"wisplet"}, handed_over)), 0);
  // With another instance running, run stops after the context and opens no windows.
  EXPECT_EQ(recorder.steps, (std::vector<std::string>{"builder", "context"}));
  EXPECT_TRUE(recorder.built_app()->windows().empty());
}

TEST(Run, SecondLaunchShowsTheLibraryAndDropsTheResult) {
  Recorder recorder;
  StartupParts parts = recorder.parts({"wisplet"});
  std::vector<std::string> shown;
  std::shared_ptr<HeadlessApp> running;
  // Stay in the loop until the second launch has been handled.
  parts.setup = [&](shell::App& app) -> Result<void> {
    // Installed during setup, so the second launch ends the loop and returns an error that must
    // not change the exit code.
    app.try_state<WindowHooks>()->show_library_window = [&](shell::App& inner) -> Result<void> {
      // Records whether the hook runs on the UI thread.
      shown.push_back(inner.is_ui_thread() ? "ui" : "other");
      inner.exit(0);
      return error("library failed");
    };
    return {};
  };
  // Waits until on_built has stored the app, then delivers a second launch to it.
  std::thread launcher([&] {
    while (!recorder.built_app()) std::this_thread::yield();
    recorder.built_app()->second_launch({"wisplet", "--flag"}, "/elsewhere");
  });
  EXPECT_EQ(run(std::move(parts)), 0);
  launcher.join();
  // One call, on the UI thread, and run still answered 0 despite the hook's error.
  EXPECT_EQ(shown, std::vector<std::string>{"ui"});
}

TEST(OwnThread, RunsOnANewThreadWithTheLargeStackAndJoinsIt) {
  std::size_t stack = 0;
  std::thread::id body_thread;
  // Linux thread names hold at most 15 characters, so the name reads back as "wisplet-context",
  // the first 15 of "wisplet-context-builder".
  char name[16] = {};
  bool finished = false;
  auto done = run_on_own_thread("wisplet-context-builder", [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    body_thread = std::this_thread::get_id();
    // The pause means finished would still be false if run_on_own_thread returned before joining.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    finished = true;
  });
  ASSERT_TRUE(done.ok());
  EXPECT_TRUE(finished);  // joined before returning
  EXPECT_GE(stack, kConfigThreadStack);
  EXPECT_NE(body_thread, std::this_thread::get_id());
  EXPECT_STREQ(name, "wisplet-context");
}

TEST(OwnThread, AThreadThatCannotStartRunsNothing) {
  bool ran = false;
  // Asks for a 2^62-byte stack, which cannot be created.
  auto failed = run_on_own_thread("x", [&] { ran = true; }, std::size_t{1} << 62);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("unable to create thread with 8MiB stack: ")) << failed.error();
  // The error carries the system's reason after the fixed prefix.
  EXPECT_GT(failed.error().size(), std::string("unable to create thread with 8MiB stack: ").size());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace wisplet::app
