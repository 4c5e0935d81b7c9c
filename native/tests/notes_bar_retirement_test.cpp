// A bar that the window set removes while its page still holds unsaved text: the page is asked to
// store it first, and the bar goes only once the page has answered (or the bound has passed), or
// stays when the page's own save brings the note back.

#include <chrono>
#include <future>
#include <thread>

#include "config/app_config.h"
#include "notes/bar_retirement.h"
#include "notes/note_windows.h"
#include "notes_fixture.h"

namespace wisplet::notes {
namespace {

using namespace testing_support;

class BarRetirementTest : public NoteWindowsTest {
 protected:
  // The program's own access rules, so the pages may listen and answer.
  shell::Context context() override { return config::build_context({}); }
  // A bar whose page follows "flush", as the note page does while it holds the note.
  void open_listening_bar(const std::string& id) {
    ASSERT_TRUE(sync_changed_note_windows(*app_, {note(id)}, {}, std::nullopt, NotePlacement::unplaced()));
    page("note-" + id, "plugin:event|listen", {{"event", "flush"}});
  }
  void page(const std::string& label, const std::string& command, json args) {
    auto answer = app_->page_call(label, command, std::move(args));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_TRUE(answer.get().ok);
    app_->flush();
  }
  void answer_flushed(const std::string& label) {
    page(label, "plugin:event|emit", {{"event", "flushed"}, {"payload", nullptr}});
  }
  int flushes_sent_to(const std::string& label) {
    int sent = 0;
    for (const auto& event : app_->emitted())
      if (event.event == "flush" && event.target == label) ++sent;
    return sent;
  }
  // Waits (bounded) for the retirement's own thread; never a fixed sleep.
  template <class Probe>
  static bool eventually(Probe probe) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!probe()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool destroyed(const std::string& label) {
    app_->flush();
    for (const auto& gone : app_->destroyed())
      if (gone == label) return true;
    return false;
  }
};

TEST_F(BarRetirementTest, ARemovedBarStaysUntilItsPageHasStoredWhatItHeld) {
  open_listening_bar("a");
  ASSERT_TRUE(sync_note_windows(*app_, {note("a", {{"deleted", true}})}, std::nullopt,
                                NotePlacement::unplaced()));
  app_->flush();
  EXPECT_EQ(flushes_sent_to("note-a"), 1);
  EXPECT_FALSE(destroyed("note-a"));  // the page is still storing its text
  EXPECT_TRUE(is_retiring(*app_, "note-a"));

  // A second run while the page works asks nothing twice.
  ASSERT_TRUE(sync_changed_note_windows(*app_, {note("a", {{"deleted", true}})}, {}, std::nullopt,
                                        NotePlacement::unplaced()));
  app_->flush();
  EXPECT_EQ(flushes_sent_to("note-a"), 1);

  answer_flushed("note-a");
  EXPECT_TRUE(eventually([&] { return destroyed("note-a"); }));
  EXPECT_FALSE(is_retiring(*app_, "note-a"));
}

// The page's save was newer than the trash and won the merge: the run that follows it finds the
// note visible and the bar stays where it is, neither destroyed nor built anew.
TEST_F(BarRetirementTest, ABarWhoseNoteComesBackStays) {
  for (bool changed_only : {false, true}) {
    SCOPED_TRACE(changed_only ? "run over what changed" : "run over every note");
    const std::string id = changed_only ? "b" : "a";
    open_listening_bar(id);
    ASSERT_TRUE(sync_changed_note_windows(*app_, {}, {id}, std::nullopt, NotePlacement::unplaced()));
    ASSERT_TRUE(is_retiring(*app_, "note-" + id));
    const auto builds = app_->built_windows().size();
    if (changed_only)
      ASSERT_TRUE(sync_changed_note_windows(*app_, {note(id)}, {}, std::nullopt, NotePlacement::unplaced()));
    else
      ASSERT_TRUE(sync_note_windows(*app_, {note(id)}, std::nullopt, NotePlacement::unplaced()));
    EXPECT_FALSE(is_retiring(*app_, "note-" + id));
    answer_flushed("note-" + id);
    EXPECT_FALSE(destroyed("note-" + id));
    EXPECT_EQ(app_->built_windows().size(), builds);
    EXPECT_NE(app_->get_window("note-" + id), nullptr);
  }
}

TEST_F(BarRetirementTest, APageThatNeverAnswersHoldsItsBarOnlyUntilTheBound) {
  open_listening_bar("a");
  retire_bar(*app_, app_->get_window("note-a"), std::chrono::milliseconds(50));
  EXPECT_TRUE(eventually([&] { return destroyed("note-a"); }));
  EXPECT_FALSE(is_retiring(*app_, "note-a"));
}

TEST_F(BarRetirementTest, ABarWhosePageDoesNotListenGoesAtOnce) {
  ASSERT_TRUE(sync_note_windows(*app_, {note("a")}, std::nullopt, NotePlacement::unplaced()));
  ASSERT_TRUE(sync_note_windows(*app_, {}, std::nullopt, NotePlacement::unplaced()));
  EXPECT_TRUE(destroyed("note-a"));
  EXPECT_EQ(flushes_sent_to("note-a"), 0);
}

}  // namespace
}  // namespace wisplet::notes
