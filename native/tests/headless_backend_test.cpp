/*
 * Tests the headless shell backend. An App built by HeadlessBuilder runs its loop on its own
 * thread, so the test thread acts as a foreign thread that posts requests or waits on queries. The
 * app records posts, moves, builds, events, raises and exit requests for the tests to inspect.
 * Simulation calls such as user_close, user_drag and tray_menu drive input, and listeners passed
 * to start observe or change the resulting window events. The final tests run the loop on the test
 * thread through Application::run and check Responder's single-answer rule.
 */
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "shell/headless/headless_builder.h"

namespace wisplet::shell::headless {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Every window here is a 140×18 logical bar at logical (100, 50) under the given label.
WindowOptions bar(std::string label) {
  WindowOptions options;
  options.label = std::move(label);
  options.inner_size = LogicalSize{140, 18};
  options.position = LogicalPosition{100, 50};
  return options;
}

// An app whose loop runs on its own thread, so the test thread plays "another thread".
class HeadlessTest : public testing::Test {
 protected:
  // The fixture starts with no window-event listeners; tests that need some drop the app and start
  // again.
  void SetUp() override { start({}); }

  // The Application is kept alive in application_, while the built HeadlessApp is taken for
  // driving and inspection. Its loop then runs on a thread of its own.
  void start(std::vector<WindowEventListener> listeners) {
    HeadlessBuilder builder;
    for (auto& listener : listeners) builder.on_window_event(std::move(listener));
    auto built = builder.build(config::build_context({}));
    ASSERT_TRUE(built.ok());
    application_ = std::move(built.value());
    app_ = builder.built_app();
    app_->start_ui_thread();
  }

  // Runs `work` on the UI thread and waits for it.
  template <class F>
  void on_ui(F work) {
    // done is set only after work returns, so reaching ready proves the work ran on the loop. 10 s
    // bounds a stuck loop.
    std::promise<void> done;
    ASSERT_TRUE(app_->post([&] {
                  work();
                  done.set_value();
                }).ok());
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  }

  // A failed build becomes a test failure carrying its message, and the call answers null.
  std::shared_ptr<Window> build(WindowOptions options) {
    auto window = app_->build_window(options);
    EXPECT_TRUE(window.ok()) << (window.ok() ? "" : window.error());
    return window.ok() ? window.value() : nullptr;
  }

  std::unique_ptr<Application> application_;
  std::shared_ptr<HeadlessApp> app_;
};

TEST_F(HeadlessTest, RequestsFromOtherThreadsArePostedInOrder) {
  auto window = build(bar("note-a"));
  ASSERT_TRUE(window->hide().ok());
  ASSERT_TRUE(window->set_position({5, 6}).ok());
  ASSERT_TRUE(window->show().ok());
  app_->flush();
  auto posts = app_->posts();
  // Entries named work are left out, so only the window requests are compared, each marked as not
  // from the UI thread.
  std::vector<PostRecord> window_posts;
  for (auto& post : posts) {
    if (post.what != "work") window_posts.push_back(post);
  }
  EXPECT_EQ(window_posts, (std::vector<PostRecord>{{"hide note-a", false},
                                                    {"set_position note-a", false},
                                                    {"show note-a", false}}));
  EXPECT_TRUE(app_->window("note-a")->state().visible);
  // Only set_position records a move; hide and show do not.
  EXPECT_EQ(app_->moves(), (std::vector<WindowMove>{{"note-a", {5, 6}}}));
}

TEST_F(HeadlessTest, RequestsOnTheUiThreadRunAtOnce) {
  auto window = build(bar("note-a"));
  on_ui([&] {
    ASSERT_TRUE(window->hide().ok());
    EXPECT_FALSE(app_->window("note-a")->state().visible);
    EXPECT_FALSE(*window->is_visible());
  });
  // On the UI thread hide takes effect before it returns, and no post is recorded for it.
  for (const auto& post : app_->posts()) EXPECT_NE(post.what, "hide note-a");
}

TEST_F(HeadlessTest, DestroyIsAlwaysPostedAndNeverWaitedFor) {
  auto window = build(bar("note-a"));
  std::shared_ptr<Window> successor;
  on_ui([&] {
    ASSERT_TRUE(window->destroy().ok());
    // Carried out only after this work, but gone for every later lookup from now on.
    EXPECT_TRUE(app_->destroyed().empty());
    EXPECT_EQ(app_->get_window("note-a"), nullptr);
    EXPECT_TRUE(app_->windows().empty());
    // A build under its label brings the destroy forward instead of failing.
    auto built = app_->build_window(bar("note-a"));
    ASSERT_TRUE(built.ok());
    successor = *built;
    // Building under the label runs the pending destroy first, so note-a is listed as destroyed
    // before the queue reaches it.
    EXPECT_EQ(app_->destroyed(), std::vector<std::string>{"note-a"});
  });
  app_->flush();
  // The queued destroy was the old window's: the new one stays.
  EXPECT_EQ(app_->get_window("note-a"), successor);
  // When the queued destroy runs later it adds no second entry and leaves the successor.
  EXPECT_EQ(app_->destroyed(), std::vector<std::string>{"note-a"});
  ASSERT_TRUE(successor->destroy().ok());
  app_->flush();
  // The first destroy, made inside on_ui, must appear among the posts marked as from the UI
  // thread.
  bool posted_from_ui = false;
  for (const auto& post : app_->posts()) posted_from_ui |= post == PostRecord{"destroy note-a", true};
  EXPECT_TRUE(posted_from_ui);
  // A destroyed window's handle answers errors.
  EXPECT_FALSE(window->show().ok());
  EXPECT_FALSE(window->is_visible().ok());
  // The label is free again once the successor's destroy has run.
  EXPECT_TRUE(app_->build_window(bar("note-a")).ok());
}

TEST_F(HeadlessTest, QueriesFromOtherThreadsWaitForTheUiThread) {
  auto window = build(bar("note-a"));
  std::promise<void> release;
  auto released = release.get_future().share();
  // Block the UI thread; a query must not be answered until it is free again.
  ASSERT_TRUE(app_->post([released] { released.wait(); }).ok());
  auto visible = std::async(std::launch::async, [&] { return window->is_visible(); });
  // No answer after 100 ms shows the query waits behind the blocked loop.
  EXPECT_EQ(visible.wait_for(100ms), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(visible.wait_for(10s), std::future_status::ready);
  auto answer = visible.get();
  ASSERT_TRUE(answer.ok());
  // bar leaves visible at its default, so the window answers visible.
  EXPECT_TRUE(*answer);
}

TEST_F(HeadlessTest, BuildsFromOptions) {
  // One monitor at scale 1.5, made primary by index 0.
  app_->set_monitors({{"main", {0, 0}, {3840, 2160}, {{0, 0}, {3840, 2100}}, 1.5}}, 0);
  WindowOptions options = bar("note-a");
  options.visible = false;
  options.always_on_top = true;
  options.initialization_script = "window.__X__ = 1;";
  auto window = build(options);
  WindowState state = app_->window("note-a")->state();
  EXPECT_FALSE(state.visible);
  EXPECT_FALSE(state.focused);
  EXPECT_TRUE(state.always_on_top);
  EXPECT_EQ(state.position, (PhysicalPosition{150, 75}));  // logical × the primary's scale
  // 140×18 logical at scale 1.5 gives 210×27 physical.
  EXPECT_EQ(*window->outer_size(), (PhysicalSize{210, 27}));
  EXPECT_EQ(*window->scale_factor(), 1.5);
  ASSERT_EQ(app_->built_windows().size(), 1u);
  EXPECT_EQ(app_->built_windows()[0].initialization_script, "window.__X__ = 1;");
}

TEST_F(HeadlessTest, TakenLabelsAndInjectedFailuresFailTheBuild) {
  build(bar("note-a"));
  auto again = app_->build_window(bar("note-a"));
  ASSERT_FALSE(again.ok());
  // A second build under a live label fails with this exact message.
  EXPECT_EQ(again.error(), "a window with the label `note-a` already exists");
  // The injected failure covers one build of note-b; the next one succeeds.
  app_->fail_builds("note-b", "no web view", 1);
  auto failed = app_->build_window(bar("note-b"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no web view");
  EXPECT_TRUE(app_->build_window(bar("note-b")).ok());
  // failed_builds lists the labels of both kinds of failure, in order.
  EXPECT_EQ(app_->failed_builds(), (std::vector<std::string>{"note-a", "note-b"}));
  EXPECT_EQ(app_->windows().size(), 2u);
}

TEST_F(HeadlessTest, QueriesCanBeMadeToFail) {
  auto window = build(bar("note-a"));
  // One query of one window fails with the given message, other queries still answer, and nullopt
  // removes the rule.
  app_->fail_query("note-a", Query::OuterPosition, "gone away");
  auto position = window->outer_position();
  ASSERT_FALSE(position.ok());
  EXPECT_EQ(position.error(), "gone away");
  EXPECT_TRUE(window->outer_size().ok());
  app_->fail_query("note-a", Query::OuterPosition, std::nullopt);
  EXPECT_TRUE(window->outer_position().ok());
  // Monitor queries fail together through their own switch.
  app_->fail_monitor_queries("no monitors");
  EXPECT_FALSE(app_->primary_monitor().ok());
}

TEST_F(HeadlessTest, MonitorsAsTheTestSetsThem) {
  Monitor left{"left", {0, 0}, {1920, 1080}, {{0, 0}, {1920, 1040}}, 1.0};
  Monitor right{"right", {1920, 0}, {2560, 1440}, {{1920, 0}, {2560, 1400}}, 2.0};
  // Index 1 makes right the primary.
  app_->set_monitors({left, right}, 1);
  EXPECT_EQ(**app_->primary_monitor(), right);
  // The rect spans 1900 to 2100: 20 px over left and 180 px over right, so right is answered.
  EXPECT_EQ(**app_->monitor_from_rect({1900, 10, 2100, 30}), right);  // most of it
  EXPECT_EQ(**app_->monitor_from_rect({-500, 10, -400, 30}), left);   // nearest
  auto window = build(bar("note-a"));  // at logical (100, 50) × 2 on the primary's scale
  // Physical x 2000 lies on the right monitor, whose scale the window then reports.
  ASSERT_TRUE(window->set_position({2000, 100}).ok());
  auto current = window->current_monitor();
  ASSERT_TRUE(current.ok());
  EXPECT_EQ(current->value().name, "right");
  EXPECT_EQ(*window->scale_factor(), 2.0);
  // With no monitors, primary and current answer an empty value rather than an error.
  app_->set_monitors({}, std::nullopt);
  EXPECT_EQ(*app_->primary_monitor(), std::nullopt);
  EXPECT_EQ(*window->current_monitor(), std::nullopt);
}

TEST_F(HeadlessTest, EventsAreRecordedWithTheirTargets) {
  build(bar("note-a"));
  build(bar("note-b"));
  // emit reaches every window and records no target; emit_to records its label.
  ASSERT_TRUE(app_->emit("notes-changed", nullptr).ok());
  ASSERT_TRUE(app_->emit_to("note-b", "expand", nullptr).ok());
  EXPECT_EQ(app_->emitted(), (std::vector<EmittedEvent>{{std::nullopt, "notes-changed", nullptr},
                                                        {"note-b", "expand", nullptr}}));
  // note-a got the broadcast only; note-b got the broadcast and its own event.
  EXPECT_EQ(app_->window("note-a")->state().page_events.size(), 1u);
  EXPECT_EQ(app_->window("note-b")->state().page_events.size(), 2u);
  // After fail_emits, an emit answers the given error.
  app_->fail_emits("emit failed");
  EXPECT_FALSE(app_->emit("flush", nullptr).ok());
}

TEST_F(HeadlessTest, OneListenOfSeveralEventsRegistersEachForItsOwnWindow) {
  build(bar("note-a"));
  build(bar("note-b"));
  // page_call answers through a future, as a page's call does; each answer is awaited up to 10 s.
  auto call = [&](const char* label, const char* command, json args) {
    auto answer = app_->page_call(label, command, std::move(args));
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
    return answer.get();
  };
  // One listen with two events answers one id per event, in order, and the ids differ.
  const PageAnswer ids = call("note-a", "plugin:event|listen", {{"events", {"flush", "expand"}}});
  ASSERT_TRUE(ids.ok) << ids.text;
  ASSERT_TRUE(ids.value.is_array() && ids.value.size() == 2) << ids.text;
  EXPECT_NE(ids.value[0], ids.value[1]);
  EXPECT_EQ(app_->listening_windows("flush"), std::vector<std::string>{"note-a"});
  EXPECT_EQ(app_->listening_windows("expand"), std::vector<std::string>{"note-a"});

  // Each id ends its own event only.
  ASSERT_TRUE(call("note-a", "plugin:event|unlisten", {{"event", "flush"}, {"eventId", ids.value[0]}}).ok);
  EXPECT_TRUE(app_->listening_windows("flush").empty());
  EXPECT_EQ(app_->listening_windows("expand"), std::vector<std::string>{"note-a"});

  // A non-string entry refuses the whole call, and flush stays unregistered, so the valid entry
  // was not registered either.
  const PageAnswer refused = call("note-b", "plugin:event|listen", {{"events", {"flush", 3}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(app_->listening_windows("flush").empty());
}

TEST_F(HeadlessTest, CloseRequestsMayBeRefusedByListeners) {
  // Both handles must be dropped before start builds an app with the listener below.
  application_.reset();
  app_.reset();
  // Closes of note- windows are refused and the window hidden instead; other windows close.
  start({[](App&, Window& window, WindowEvent& event) {
    if (event.kind() == WindowEvent::Kind::CloseRequested && window.label().starts_with("note-")) {
      event.prevent_close();
      (void)window.hide();
    }
  }});
  build(bar("note-a"));
  build(bar("library"));
  app_->user_close("note-a");
  app_->user_close("library");
  ASSERT_NE(app_->window("note-a"), nullptr);
  EXPECT_FALSE(app_->window("note-a")->state().visible);
  // library met no refusal, so its close removed it.
  EXPECT_EQ(app_->window("library"), nullptr);
  // A page's own close request goes the same way.
  ASSERT_TRUE(app_->get_window("note-a")->close().ok());
  app_->flush();
  EXPECT_NE(app_->window("note-a"), nullptr);
}

TEST_F(HeadlessTest, MoveLoopOffersEveryStepToTheListeners) {
  application_.reset();
  app_.reset();
  std::vector<WindowEvent::Kind> seen;
  // Records every event kind and snaps only Moving steps, editing the proposed rect in place.
  start({[&seen](App&, Window&, WindowEvent& event) {
    seen.push_back(event.kind());
    // Keep the window on a 10-pixel grid, as a snapping rule would.
    if (event.kind() == WindowEvent::Kind::Moving) {
      PhysicalRect& r = event.proposed();
      std::int32_t w = r.width();
      r.left = r.left / 10 * 10;
      r.right = r.left + w;
    }
  }});
  auto window = build(bar("note-a"));  // at (100, 50)
  seen.clear();
  // The first point starts the drag. Each later point proposes the start position plus the
  // cursor's offset from that first point, then the snap applies. 137−110 = 27 gives x 127,
  // snapped to 120, and y 50 + 25 = 75. 151−110 = 41 gives x 141, snapped to 140, and y 85.
  app_->user_drag("note-a", {{110, 55}, {137, 80}, {151, 90}});
  EXPECT_EQ(app_->moves(), (std::vector<WindowMove>{{"note-a", {120, 75}}, {"note-a", {140, 85}}}));
  EXPECT_EQ(seen, (std::vector<WindowEvent::Kind>{
                      WindowEvent::Kind::MoveStarted, WindowEvent::Kind::Moving,
                      WindowEvent::Kind::Moved, WindowEvent::Kind::Moving,
                      WindowEvent::Kind::Moved, WindowEvent::Kind::MoveEnded}));
  // The cursor stays at the drag's last point.
  EXPECT_EQ(*app_->cursor_position(), (PhysicalPosition{151, 90}));
}

TEST_F(HeadlessTest, StackingListsTopmostFirstAndRaisingMovesToTheTop) {
  auto a = build(bar("note-a"));
  auto b = build(bar("note-b"));
  // Placed at index 0, the foreign window heads the stacking list.
  app_->add_foreign_window({NativeWindowId{}, {0, 0, 500, 500}, true, false, false, false, false}, 0);
  auto stacking = *app_->desktop_stacking();
  ASSERT_EQ(stacking.size(), 3u);
  // The later build stacks above the earlier one, so b precedes a.
  EXPECT_EQ(stacking[1].id, *b->native_id());
  EXPECT_EQ(stacking[2].id, *a->native_id());
  // Left, top, right, bottom match the bar unscaled: 100 + 140 and 50 + 18.
  EXPECT_EQ(stacking[2].rect, (PhysicalRect{100, 50, 240, 68}));
  // Raised directly by the calling thread: nothing is posted.
  NativeWindowId a_id = *a->native_id();
  auto posts_before = app_->posts().size();
  ASSERT_TRUE(app_->raise_to_topmost(a_id).ok());
  EXPECT_EQ(app_->posts().size(), posts_before);
  stacking = *app_->desktop_stacking();
  EXPECT_EQ(stacking[0].id, *a->native_id());
  // Raising also marks the window topmost.
  EXPECT_TRUE(stacking[0].topmost);
  EXPECT_EQ(app_->raised(), std::vector<NativeWindowId>{*a->native_id()});
}

TEST_F(HeadlessTest, TrayIsBuiltOnceAndItsHandlersRunOnTheUiThread) {
  std::vector<std::string> chosen;
  bool handler_on_ui = false;
  TrayOptions tray;
  tray.id = "main";
  tray.menu = {MenuItem::item("new", "새 메모"), MenuItem::separator()};
  // Records each chosen id and whether the handler ran on the UI thread.
  tray.on_menu = [&](App& app, const std::string& id) {
    handler_on_ui = app.is_ui_thread();
    chosen.push_back(id);
  };
  ASSERT_TRUE(app_->build_tray(tray).ok());
  // A second tray build fails.
  EXPECT_FALSE(app_->build_tray(tray).ok());
  app_->tray_menu("new");
  // The handler has run by the time tray_menu returns, with no flush.
  EXPECT_EQ(chosen, std::vector<std::string>{"new"});
  EXPECT_TRUE(handler_on_ui);
  EXPECT_EQ(app_->tray()->menu.size(), 2u);
}

TEST_F(HeadlessTest, ExitEndsTheLoopAndLaterPostsFail) {
  // The first exit code wins: the loop ends with 0, though both requests are recorded.
  app_->exit(0);
  app_->exit(3);
  // Polls for up to about a second for the loop to finish.
  for (int i = 0; i < 100 && !app_->exit_code(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(app_->exit_code(), 0);
  EXPECT_EQ(app_->exit_requests(), (std::vector<int>{0, 3}));
  EXPECT_FALSE(app_->post([] {}).ok());
  // A query after the end answers an error instead of waiting forever.
  EXPECT_FALSE(app_->primary_monitor().ok());
}

TEST_F(HeadlessTest, AQueryDroppedByTheEndingLoopAnswersAnError) {
  auto window = build(bar("note-a"));
  std::promise<void> release;
  auto released = release.get_future().share();
  ASSERT_TRUE(app_->post([released] { released.wait(); }).ok());
  app_->exit(0);  // queued behind the blocking work; the query below is queued behind the exit
  auto visible = std::async(std::launch::async, [&] { return window->is_visible(); });
  // Gives the query time to queue behind the exit before the loop is released.
  std::this_thread::sleep_for(50ms);
  release.set_value();
  ASSERT_EQ(visible.wait_for(10s), std::future_status::ready);
  // The loop ends at the exit, so the query it dropped answers an error.
  EXPECT_FALSE(visible.get().ok());
}

TEST(HeadlessRun, SetUpRunsBeforeWorkQueuedEarlier) {
  HeadlessBuilder builder;
  std::vector<std::string> order;
  // Set-up registered on the builder runs ahead of any work posted before run.
  builder.setup([&order](App&) -> Result<void> {
    order.push_back("setup");
    return {};
  });
  auto application = builder.build(config::build_context({}));
  ASSERT_TRUE(application.ok());
  App& app = application.value()->app();
  // Posted before run starts; its exit makes run return 0.
  ASSERT_TRUE(app.post([&order, &app] {
                order.push_back("early work");
                app.exit(0);
              }).ok());
  EXPECT_EQ(application.value()->run({}), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"setup", "early work"}));
}

TEST(HeadlessRun, FailedSetUpEndsTheLoopWithItsError) {
  HeadlessBuilder builder;
  // Builds a window, then fails set-up.
  builder.setup([](App& app) -> Result<void> {
    (void)app.build_window(bar("note-a"));
    return error("tray failed");
  });
  auto application = builder.build(config::build_context({}));
  ASSERT_TRUE(application.ok());
  testing::internal::CaptureStderr();
  int code = application.value()->run({});
  std::string err = testing::internal::GetCapturedStderr();
  // A failed set-up ends run with code 101 and prints its message to standard error.
  EXPECT_EQ(code, 101);
  EXPECT_EQ(err, "error while running set-up: tray failed\n");
  // The window built during the failed set-up is gone afterwards.
  EXPECT_TRUE(builder.built_app()->windows().empty());
}

TEST(HeadlessRun, RunEventsAndExitCode) {
  HeadlessBuilder builder;
  builder.setup([](App& app) -> Result<void> {
    app.exit(7);
    return {};
  });
  auto application = builder.build(config::build_context({}));
  ASSERT_TRUE(application.ok());
  std::vector<RunEvent::Kind> events;
  // An exit asked in set-up still yields Ready, then ExitRequested, then Exit, and run returns the
  // requested 7.
  int code = application.value()->run([&](App&, RunEvent& event) { events.push_back(event.kind()); });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(events, (std::vector<RunEvent::Kind>{RunEvent::Kind::Ready, RunEvent::Kind::ExitRequested,
                                                 RunEvent::Kind::Exit}));
}

TEST(Responder, AnswersExactlyOnce) {
  std::vector<std::pair<bool, json>> answers;
  {
    // A copy shares its original's single answer: the copy's resolve is delivered and the later
    // reject is dropped.
    Responder respond([&](bool ok, json value) { answers.emplace_back(ok, value); });
    Responder copy = respond;
    copy.resolve(1);
    respond.reject("late");
  }
  EXPECT_EQ(answers, (std::vector<std::pair<bool, json>>{{true, 1}}));
  answers.clear();
  { Responder dropped([&](bool ok, json value) { answers.emplace_back(ok, value); }); }
  // A Responder dropped without answering rejects when destroyed.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].first);
}

}  // namespace
}  // namespace wisplet::shell::headless
