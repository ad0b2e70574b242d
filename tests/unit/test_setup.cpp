/*
 * Tests the menu bar's layout, the way menu choices turn into page events or window actions, and
 * how setup colours the main window and then watches the system's light or dark appearance. Each
 * test drives a TestApp. Its shell records the events it emits, the main window's state and the
 * calls that set the window chrome. Work that must run on the main thread goes through
 * on_headless_main, which posts a closure and blocks until it has run. Appearance changes are made
 * by flipping the shell's dark flag, and the tests then wait for the events the watcher emits.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/menu.h"
#include "app/setup.h"
#include "support/test_app.h"

using namespace tolvek;
using tolvek::testing::TestApp;

namespace {
// Runs `fn` on the headless main thread and waits.
template <class F>
void on_headless_main(TestApp& app, F fn) {
  // The closure captures by reference. That holds only because this function waits on the future
  // before its locals and fn go out of scope.
  std::promise<void> done;
  app.shell.post_main([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

// Flattens a submenu into comparable strings. A separator becomes "-", any other standard item
// becomes "<standard>" without its text being looked at, and a custom item becomes
// "text|id|accelerator", so an item with no shortcut ends in "|".
std::vector<std::string> labels(const Submenu& m) {
  std::vector<std::string> out;
  for (const auto& i : m.items) {
    if (i.standard == StandardItem::Separator)
      out.push_back("-");
    else if (i.standard != StandardItem::None)
      out.push_back("<standard>");
    else
      out.push_back(i.text + "|" + i.id + "|" + i.accelerator);
  }
  return out;
}
}  // namespace

TEST(MenuBar, ItemsOrderTextsAndAccelerators) {
  const auto bar = menu_bar();
  ASSERT_EQ(bar.size(), 5u);
  EXPECT_EQ(bar[0].title, "Tolvek");
  EXPECT_EQ(labels(bar[0]), (std::vector<std::string>{"About Tolvek|about|", "Check for Updates\xE2\x80\xA6|check-for-updates|",
                                                       "-", "Settings|settings|CmdOrCtrl+,"}));
  EXPECT_EQ(bar[1].title, "File");
  EXPECT_EQ(labels(bar[1]),
            (std::vector<std::string>{"New Request|new-request|CmdOrCtrl+T",
                                      "New Collection|new-collection|CmdOrCtrl+Shift+N", "-",
                                      "Import\xE2\x80\xA6|import|CmdOrCtrl+O", "-",
                                      "Close Window|close-window|CmdOrCtrl+Shift+W", "Close Tab|close-tab|CmdOrCtrl+W"}));
  EXPECT_EQ(bar[2].title, "Edit");
  EXPECT_EQ(labels(bar[2]), (std::vector<std::string>{"<standard>", "<standard>", "-", "<standard>", "<standard>",
                                                       "<standard>", "-", "<standard>"}));
  EXPECT_EQ(bar[3].title, "View");
  EXPECT_EQ(labels(bar[3]),
            (std::vector<std::string>{"Toggle Full Screen|toggle-fullscreen|Ctrl+CmdOrCtrl+F", "Zoom In|zoom-in|CmdOrCtrl+=",
                                      "Reset Zoom|reset-zoom|CmdOrCtrl+0", "Zoom Out|zoom-out|CmdOrCtrl+-", "-",
                                      "Toggle Left Sidebar|toggle-sidebar|CmdOrCtrl+B",
                                      "Toggle Console|toggle-console|CmdOrCtrl+Shift+C"}));
  EXPECT_EQ(bar[4].title, "Help");
  EXPECT_EQ(labels(bar[4]), (std::vector<std::string>{"Documentation|docs|", "Release Notes|release-notes|"}));
}

TEST(MenuBar, ChoicesEmitTheirEventsOrActNatively) {
  TestApp app;
  const std::pair<const char*, const char*> emits[] = {
      {"about", "menu:about"},           {"check-for-updates", "menu:check-for-updates"},
      {"settings", "menu:open-settings"}, {"new-request", "menu:new-request"},
      {"new-collection", "menu:new-collection"}, {"import", "menu:import"},
      {"close-tab", "menu:close-tab"},   {"zoom-in", "menu:zoom-in"},
      {"reset-zoom", "menu:reset-zoom"}, {"zoom-out", "menu:zoom-out"},
      {"toggle-sidebar", "menu:toggle-sidebar"}, {"toggle-console", "menu:toggle-console"},
      {"docs", "menu:docs"},             {"release-notes", "menu:release-notes"},
  };
  on_headless_main(app, [&] {
    // Each id in the table emits exactly its paired event, in table order, with a null payload.
    // The three calls after it add nothing: "Settings" differs from an id only in case,
    // "open-settings" is an event name rather than an id, and "toggle-fullscreen" acts on the
    // window instead of emitting.
    for (auto [id, _] : emits) on_menu_event(app.shell, id);
    on_menu_event(app.shell, "Settings");      // ids compare exactly
    on_menu_event(app.shell, "open-settings");
    on_menu_event(app.shell, "toggle-fullscreen");
  });
  auto ev = app.shell.events();
  ASSERT_EQ(ev.size(), std::size(emits));
  for (std::size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i].name, emits[i].second);
    EXPECT_TRUE(ev[i].payload.is_null());
  }
  // The single toggle-fullscreen call in the batch turned fullscreen on; the next call turns it
  // off again.
  EXPECT_TRUE(app.shell.main_window.fullscreen);
  on_headless_main(app, [&] { on_menu_event(app.shell, "toggle-fullscreen"); });
  EXPECT_FALSE(app.shell.main_window.fullscreen);
  EXPECT_FALSE(app.shell.main_window.closed);
  on_headless_main(app, [&] { on_menu_event(app.shell, "close-window"); });
  EXPECT_TRUE(app.shell.main_window.closed);
  // With no main window, close-window and toggle-fullscreen have nothing to act on. The unchanged
  // event count shows that they emit nothing in its place.
  app.shell.has_window = false;
  on_headless_main(app, [&] {
    on_menu_event(app.shell, "close-window");
    on_menu_event(app.shell, "toggle-fullscreen");
  });
  EXPECT_EQ(app.shell.events().size(), std::size(emits));
}

TEST(Setup, ColoursBeforeShowingAndWatchesAppearanceChanges) {
  // Runs the whole check once for each starting appearance, with a fresh TestApp each time, so
  // events from the light round are never counted in the dark round.
  for (bool dark : {false, true}) {
    TestApp app;
    app.shell.dark = dark;
    on_headless_main(app, [&] { setup(app.shell, app.runtime, app.state); });
    EXPECT_EQ(app.shell.menus.size(), 5u);
    EXPECT_TRUE(app.shell.main_window.shown);
    const auto want = dark ? platform::kDarkBackground : platform::kLightBackground;
    EXPECT_EQ(app.shell.main_window.background.r, want.r);
    EXPECT_EQ(app.shell.main_window.background.g, want.g);
    EXPECT_EQ(app.shell.main_window.background.b, want.b);
    ASSERT_FALSE(app.shell.chrome_calls.empty());
    // The first chrome call must carry the starting dark flag and an empty optional string.
    EXPECT_EQ(app.shell.chrome_calls[0], std::make_pair(dark, std::optional<std::string>()));
    // No event while the appearance stays; one per change.
    EXPECT_FALSE(app.shell.wait_for_event("system-appearance-changed", 1, std::chrono::milliseconds(1200)));
    app.shell.dark = !dark;
    // The count given to wait_for_event is a running total. After flipping back, the test waits
    // for a second event in all rather than another first one.
    ASSERT_TRUE(app.shell.wait_for_event("system-appearance-changed", 1, std::chrono::seconds(5)));
    app.shell.dark = dark;
    ASSERT_TRUE(app.shell.wait_for_event("system-appearance-changed", 2, std::chrono::seconds(5)));
    std::vector<json> seen;
    for (const auto& e : app.shell.events())
      if (e.name == "system-appearance-changed") seen.push_back(e.payload);
    // Each payload names the new appearance. Starting light, the expected sequence is "dark" then
    // "light".
    EXPECT_EQ(seen, (std::vector<json>{dark ? "light" : "dark", dark ? "dark" : "light"}));
  }
}

// The desktop turns dark and back between two of the watcher's looks, and the page asked in between:
// it was told "dark", so the watcher must tell it "light" although it never saw the change itself.
TEST(Setup, AnAnswerOutdatedBetweenTwoLooksIsPutRight) {
  TestApp app;
  on_headless_main(app, [&] { setup(app.shell, app.runtime, app.state); });
  const auto appearance_events = [&] {
    std::vector<json> seen;
    for (const auto& e : app.shell.events())
      if (e.name == "system-appearance-changed") seen.push_back(e.payload);
    return seen;
  };
  // Each round asks for the theme while it is dark and flips to light at once, so the watcher may
  // or may not observe the dark moment. It waits until at least `round` appearance events exist in
  // total.
  for (std::size_t round = 1; round <= 3; ++round) {
    app.shell.dark = true;
    EXPECT_EQ(app.call("get_system_theme").text, "\"dark\"");
    app.shell.dark = false;
    // When the watcher did see the dark moment it says "dark" first; either way "light" comes last.
    ASSERT_TRUE(app.shell.wait_for_event("system-appearance-changed", round, std::chrono::seconds(5)));
    // The extra pause lets any trailing event arrive before the last one is read, so "light" must
    // still be last after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto seen = appearance_events();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "light") << "round " << round;
  }
  // An answer that still holds brings no event.
  const auto before = appearance_events().size();
  // The answer already matches the current appearance. After the same pause, the event count must
  // be the one taken before the call.
  EXPECT_EQ(app.call("get_system_theme").text, "\"light\"");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(appearance_events().size(), before);
}

TEST(Setup, FailsWithoutTheMainWindow) {
  TestApp app;
  app.shell.has_window = false;
  std::string error;
  // The exception is caught inside the posted closure. If it escaped, fn would never reach
  // done.set_value, and on_headless_main would wait for ever.
  on_headless_main(app, [&] {
    try {
      setup(app.shell, app.runtime, app.state);
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  EXPECT_FALSE(error.empty());
}
