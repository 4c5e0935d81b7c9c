/*
 * Tests the page router through a headless shell that carries the OAuth listener, URL opener and
 * autostart plugins, plus an invoke handler that answers only load_notes. SetUp starts the UI
 * thread and builds two windows, note-a and main, both at logical 140x18 and position (10, 20).
 * Each test sends its calls through call(), which passes a window label, a command, JSON arguments
 * and a same-origin flag to page_call and waits for the answer. The tests cover which commands
 * reach the handler, which are refused for which window, how arguments are checked, and what the
 * window, app, opener, autostart and OAuth commands answer.
 */
#include "shell/page_router.h"

#include <chrono>

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "shell/headless/headless_builder.h"

namespace wisplet::shell::headless {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Pages calling the shell through the router, as the bridge hands their calls over.
class PageRouterTest : public testing::Test {
 protected:
  void SetUp() override {
    HeadlessBuilder builder;
    builder.plugin(OAuthListenerSpec{}).plugin(UrlOpenerSpec{}).plugin(AutostartSpec{});
    // Returning false for any other command leaves it to the router, which then answers "Command
    // ... not found", as the load_notez case shows.
    builder.invoke_handler([this](App&, Invocation& invocation) {
      if (invocation.command != "load_notes") return false;
      // Records the label the router bound to the call, so the tests can check which window a
      // command came from.
      seen_labels_.push_back(invocation.window_label);
      invocation.respond.resolve(json::array());
      return true;
    });
    auto built = builder.build(config::build_context({}));
    ASSERT_TRUE(built.ok());
    application_ = std::move(built.value());
    // application_ owns what build produced, and app_ is the HeadlessApp handle the tests use to
    // drive and inspect it.
    app_ = builder.built_app();
    app_->start_ui_thread();
    WindowOptions options;
    options.label = "note-a";
    // At scale 2 this logical 140x18 becomes the 280x36 that inner_size reports later on.
    options.inner_size = LogicalSize{140, 18};
    options.position = LogicalPosition{10, 20};
    ASSERT_TRUE(app_->build_window(options).ok());
    // The options are reused, so main gets the same size and position under its own label.
    options.label = "main";
    ASSERT_TRUE(app_->build_window(options).ok());
  }

  // local=false stands for a page from another origin, and every command from such a page is
  // refused.
  PageAnswer call(const std::string& label, const std::string& command, json args = json::object(),
                  bool local = true) {
    auto answer = app_->page_call(label, command, std::move(args), local);
    // If no answer arrives within ten seconds, the call records a failure and returns an empty
    // PageAnswer, so the test goes on instead of blocking on get().
    if (answer.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << command << " got no answer";
      return {};
    }
    return answer.get();
  }

  std::vector<std::string> seen_labels_;  // written on the UI thread, read after answers
  std::unique_ptr<Application> application_;
  std::shared_ptr<HeadlessApp> app_;
};

TEST_F(PageRouterTest, ApplicationCommandsGoToTheInvokeHandlerWithTheBoundLabel) {
  EXPECT_TRUE(call("note-a", "load_notes").ok);
  // main may not run window commands such as set_position, but application commands still reach
  // the handler.
  EXPECT_TRUE(call("main", "load_notes").ok);  // not gated by the capability
  EXPECT_EQ(seen_labels_, (std::vector<std::string>{"note-a", "main"}));
  PageAnswer unknown = call("note-a", "load_notez");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "Command load_notez not found");
}

TEST_F(PageRouterTest, PagesFromAnotherOriginGetNoCommandAtAll) {
  // From another origin even an application command is refused before the handler runs, so
  // seen_labels_ stays empty.
  PageAnswer answer = call("note-a", "load_notes", json::object(), false);
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(seen_labels_.empty());
  EXPECT_FALSE(call("note-a", "plugin:window|show", json::object(), false).ok);
}

TEST_F(PageRouterTest, RefusedShellCommandsRunNothing) {
  app_->window("note-a")->state();
  struct Case {
    const char* label;
    const char* command;
  };
  // Each command here is refused for its window with the same message pattern. Afterwards note-a
  // is still visible and not on top, which shows that none of them ran.
  for (const Case& c : {Case{"note-a", "plugin:window|hide"}, Case{"note-a", "plugin:window|set_always_on_top"},
                        Case{"main", "plugin:window|show"}, Case{"note-a", "plugin:window|destroy"}}) {
    PageAnswer answer = call(c.label, c.command, {{"value", true}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, std::string(c.command) + " not allowed on window " + c.label);
  }
  EXPECT_TRUE(app_->window("note-a")->state().visible);
  EXPECT_FALSE(app_->window("note-a")->state().always_on_top);
}

TEST_F(PageRouterTest, GrantedCommandsWithoutMeaningHereSaySoNotNotFound) {
  // These commands are granted but have no implementation here, so their answer differs from both
  // "not allowed" and "not found".
  for (const char* command : {"plugin:tray|new", "plugin:image|from_bytes", "plugin:path|join",
                              "plugin:webview|webview_size", "plugin:window|is_maximized",
                              "plugin:app|register_listener"}) {
    PageAnswer answer = call("note-a", command);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, std::string(command) + " is granted but not supported by this program");
  }
  // A name the capability does not grant is still refused as such.
  EXPECT_EQ(call("note-a", "plugin:tray|nonsense").value,
            "plugin:tray|nonsense not allowed on window note-a");
}

TEST_F(PageRouterTest, WindowAndAppQueriesAnswerFromTheShell) {
  // The monitors are "left" at x -1280 (1280 wide, scale 1) and "main" at the origin (1920x1080,
  // scale 2). Each entry lists name, position, size, work area and scale, and index 1 makes "main"
  // the primary.
  app_->set_monitors({{"left", {-1280, 0}, {1280, 1024}, {{-1280, 0}, {1280, 1000}}, 1.0},
                      {"main", {0, 0}, {1920, 1080}, {{0, 0}, {1920, 1040}}, 2.0}},
                     1);
  // note-a is focused so that is_focused answers true.
  ASSERT_TRUE(app_->window("note-a")->set_focus().ok());
  struct Case {
    const char* command;
    json args;
    json answer;
  } cases[] = {
      {"plugin:window|inner_size", json::object(), {{"width", 280}, {"height", 36}}},
      {"plugin:window|is_always_on_top", json::object(), false},
      {"plugin:window|is_focused", json::object(), true},
      {"plugin:window|get_all_windows", json::object(), {"note-a", "main"}},
      {"plugin:window|theme", json::object(), "light"},
      {"plugin:app|version", json::object(), "0.10.0"},
      {"plugin:app|shell_version", json::object(), "0.10.0"},
      {"plugin:app|bundle_type", json::object(), nullptr},
      {"plugin:app|supports_multiple_windows", json::object(), true},
      {"plugin:window|monitor_from_point", {{"x", 1919}, {"y", 1079}}, "main"},
      {"plugin:window|monitor_from_point", {{"x", -1}, {"y", 10}}, "left"},
      {"plugin:window|monitor_from_point", {{"x", 1920}, {"y", 10}}, nullptr},
      {"plugin:window|monitor_from_point", {{"x", -1281}, {"y", 10}}, nullptr},
  };
  // monitor_from_point uses half-open ranges: x 1919 falls in main (0 to 1919) and x -1 in left
  // (-1280 to -1), while x 1920 and x -1281 fall outside both and get null.
  for (const Case& c : cases) {
    PageAnswer answer = call("note-a", c.command, c.args);
    ASSERT_TRUE(answer.ok) << c.command << ": " << answer.value;
    json got = answer.value;
    // A found monitor comes back as an object and is compared by its name, while a null answer is
    // compared as it is.
    if (std::string_view(c.command) == "plugin:window|monitor_from_point" && got.is_object()) got = got["name"];
    EXPECT_EQ(got, c.answer) << c.command << " " << c.args;
  }
  // The title is not set here, so the answer is checked against whatever the window's options
  // hold.
  EXPECT_EQ(call("note-a", "plugin:window|title").value, app_->window("note-a")->state().options.title);
  EXPECT_EQ(call("note-a", "plugin:window|available_monitors").value.size(), 2u);
  EXPECT_EQ(call("note-a", "plugin:window|cursor_position").value.size(), 2u);
  // A string where a number is expected is refused with a message naming the argument and the
  // command.
  EXPECT_EQ(call("note-a", "plugin:window|monitor_from_point", {{"x", "1"}}).value,
            "invalid args `x` for command `monitor_from_point`: expected a number");
}

TEST_F(PageRouterTest, WindowCommandsActOnTheCallersOwnWindow) {
  // A single monitor at scale 2 becomes primary, so logical sizes now double.
  app_->set_monitors({{"m", {0, 0}, {1920, 1080}, {{0, 0}, {1920, 1040}}, 2.0}}, 0);
  // note-a was built at logical (10, 20) on a scale-1 primary: physical (10, 20).
  EXPECT_EQ(call("note-a", "plugin:window|scale_factor").value, 2.0);
  // The position kept from building stays physical (10, 20) even though the scale is now 2.
  EXPECT_EQ(call("note-a", "plugin:window|outer_position").value, json({{"x", 10}, {"y", 20}}));
  // set_size is logical by default: 180x24 at scale 2 gives an outer size of 360x48.
  EXPECT_TRUE(call("note-a", "plugin:window|set_size", {{"width", 180}, {"height", 24}}).ok);
  EXPECT_EQ(call("note-a", "plugin:window|outer_size").value, json({{"width", 360}, {"height", 48}}));
  // With unit physical, 100x50 at scale 2 is stored as logical 50x25.
  EXPECT_TRUE(call("note-a", "plugin:window|set_size", {{"width", 100}, {"height", 50}, {"unit", "physical"}}).ok);
  EXPECT_EQ(app_->window("note-a")->state().inner_size, (LogicalSize{50, 25}));
  // set_position is physical by default, so (300, -5) is kept as it is, whereas logical (30, 40)
  // is doubled to (60, 80), as moves() shows.
  EXPECT_TRUE(call("note-a", "plugin:window|set_position", {{"x", 300}, {"y", -5}}).ok);
  EXPECT_TRUE(call("note-a", "plugin:window|set_position", {{"x", 30}, {"y", 40}, {"unit", "logical"}}).ok);
  EXPECT_EQ(app_->moves(), (std::vector<WindowMove>{{"note-a", {300, -5}}, {"note-a", {60, 80}}}));
  EXPECT_TRUE(call("note-a", "plugin:window|set_min_size", {{"width", 20}, {"height", 10}}).ok);
  EXPECT_EQ(app_->window("note-a")->state().min_size, (LogicalSize{20, 10}));
  // Null width and height clear the minimum size rather than set it.
  EXPECT_TRUE(call("note-a", "plugin:window|set_min_size", {{"width", nullptr}, {"height", nullptr}}).ok);
  EXPECT_EQ(app_->window("note-a")->state().min_size, std::nullopt);
  EXPECT_TRUE(call("note-a", "plugin:window|start_resize_dragging", {{"direction", "SouthEast"}}).ok);
  EXPECT_EQ(app_->window("note-a")->state().resize_drags, std::vector<ResizeDirection>{ResizeDirection::SouthEast});
  // current_monitor answers with camelCase keys, such as workArea and scaleFactor.
  json monitor = call("note-a", "plugin:window|current_monitor").value;
  EXPECT_EQ(monitor["workArea"], json({{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1040}}}}));
  EXPECT_EQ(monitor["scaleFactor"], 2.0);
  // The main window's label matches no pattern, so it cannot move itself.
  EXPECT_FALSE(call("main", "plugin:window|set_position", {{"x", 1}, {"y", 1}}).ok);
}

TEST_F(PageRouterTest, WindowCommandArgumentsAreChecked) {
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  const Case cases[] = {
      {"plugin:window|set_size", {{"width", "1"}, {"height", 2}},
       "invalid args `width` for command `set_size`: expected a number"},
      {"plugin:window|set_size", {{"width", 1}, {"height", 2}, {"unit", "inch"}},
       "invalid args `unit` for command `set_size`: expected \"physical\" or \"logical\""},
      {"plugin:window|set_position", {{"x", 1}}, "invalid args `y` for command `set_position`: expected a number"},
      {"plugin:window|set_resizable", {{"value", "yes"}},
       "invalid args `value` for command `set_resizable`: expected a boolean"},
      {"plugin:window|start_resize_dragging", {{"direction", "Up"}},
       "invalid args `direction` for command `start_resize_dragging`: unknown direction Up"},
  };
  // Each malformed call is refused with a message naming the first bad argument; for set_position
  // with only x, that is y.
  for (const Case& c : cases) {
    PageAnswer answer = call("note-a", c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.value, c.error);
  }
  // No refused set_position produced a move.
  EXPECT_TRUE(app_->moves().empty());
}

TEST_F(PageRouterTest, CloseIsARequestThatListenersSee) {
  EXPECT_TRUE(call("note-a", "plugin:window|close").ok);
  // close is only a request, and flush runs the queued handling. With no listener refusing, note-a
  // is gone afterwards.
  app_->flush();
  EXPECT_EQ(app_->get_window("note-a"), nullptr);  // no listener refuses here
}

TEST_F(PageRouterTest, OpenerOpensOnlyAddressesInItsScope) {
  // https, mailto and tel addresses pass the scope, while a file URL, a missing url and a "with"
  // program are refused. A null "with" is accepted.
  EXPECT_TRUE(call("note-a", "plugin:opener|open_url", {{"url", "https://example.com"}}).ok);
  EXPECT_TRUE(call("note-a", "plugin:opener|open_url", {{"url", "mailto:a@b.c"}}).ok);
  PageAnswer file = call("note-a", "plugin:opener|open_url", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(file.ok);
  EXPECT_EQ(file.value, "url not allowed by the opener's scope: file:///etc/passwd");
  EXPECT_FALSE(call("note-a", "plugin:opener|open_url", json::object()).ok);
  EXPECT_TRUE(call("note-a", "plugin:opener|open_url", {{"url", "tel:123"}, {"with", nullptr}}).ok);
  PageAnswer with_program =
      call("note-a", "plugin:opener|open_url", {{"url", "https://example.com/x"}, {"with", "/bin/sh"}});
  EXPECT_FALSE(with_program.ok);
  EXPECT_EQ(with_program.value, "open_url opens addresses with the default handler only");
  // opened() lists only the three accepted addresses, in the order they were asked for.
  EXPECT_EQ(app_->headless_opener()->opened(),
            (std::vector<std::string>{"https://example.com", "mailto:a@b.c", "tel:123"}));
}

TEST_F(PageRouterTest, StartAtLoginCommands) {
  // No window labelled settings was built, yet the autostart commands still answer, and is_enabled
  // follows enable and disable.
  EXPECT_EQ(call("settings", "plugin:autostart|is_enabled").value, false);
  EXPECT_TRUE(call("settings", "plugin:autostart|enable").ok);
  EXPECT_EQ(call("settings", "plugin:autostart|is_enabled").value, true);
  EXPECT_TRUE(call("settings", "plugin:autostart|disable").ok);
  EXPECT_EQ(call("settings", "plugin:autostart|is_enabled").value, false);
}

TEST_F(PageRouterTest, OAuthListenerTakesTheFirstFreePortAndAnnouncesTheRedirect) {
  // Occupying 47321 makes start skip to the next listed port, 47322, and answer with it.
  app_->headless_oauth()->occupy(47321);
  PageAnswer started = call("sync", "plugin:oauth|start",
                            {{"config", {{"ports", {47321, 47322, 47323}}, {"response", "ok"}}}});
  ASSERT_TRUE(started.ok) << started.value;
  EXPECT_EQ(started.value, 47322);
  app_->headless_oauth()->redirect(47322, "/?code=abc");
  EXPECT_EQ(app_->emitted().back(),
            (EmittedEvent{std::nullopt, "oauth://url", "http://127.0.0.1:47322/?code=abc"}));
  EXPECT_TRUE(call("sync", "plugin:oauth|cancel", {{"port", 47322}}).ok);
  EXPECT_TRUE(app_->headless_oauth()->listening().empty());
  // Cancelling port 70000, which lies above 65535 and has no listener, is refused, and so is
  // starting with port -1.
  EXPECT_FALSE(call("sync", "plugin:oauth|cancel", {{"port", 70000}}).ok);
  EXPECT_FALSE(call("sync", "plugin:oauth|start", {{"config", {{"ports", {-1}}}}}).ok);
}

}  // namespace
}  // namespace wisplet::shell::headless
