/*
 * Drives the command dispatcher through TestApp and checks the exact texts that come back.
 * TestApp's fake shell records dialogs, events, chrome changes and window state. A call either
 * resolves with JSON text or rejects with an error string. call takes a JSON value, while call_raw
 * passes the argument text as written, so duplicate keys and wrong types reach the argument
 * reader. Some tests use ArgReader over ParsedArgs directly, and file tests set dialog_answer and
 * then read dialogs.back() to see what the command asked the dialog for.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "support/test_app.h"
#include "util/args.h"

using namespace tolvek;
using tolvek::testing::TestApp;

namespace {
// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so a
// missing file and an empty one compare equal.
std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

// Names must match exactly. A changed case, surrounding spaces, a plural, an unregistered name,
// the empty name and a trailing NUL byte (kept by the explicit length 17) all fail.
TEST(Dispatcher, NamesMatchByteForByte) {
  TestApp app;
  for (const std::string& name : std::initializer_list<std::string>{
           "Get_system_theme", "get_system_theme ", " get_system_theme", "get_system_themes", "toggle_fullscreen",
           "send_requests", "", "x", std::string("get_system_theme\0", 17)}) {
    auto r = app.call(name);
    EXPECT_FALSE(r.resolved) << name;
    // The name is echoed verbatim in the error, including an embedded NUL.
    EXPECT_EQ(r.text, "Command " + name + " not found");
  }
  auto ok = app.call("get_system_theme");
  ASSERT_TRUE(ok.resolved) << ok.text;
  // With the shell as constructed, the answer is the JSON string light.
  EXPECT_EQ(ok.text, "\"light\"");
}

// Each rejection names the key, then the command, then the reader's detail. Numbers are not read
// from strings, and a struct sent as an array must carry its full field count.
TEST(Dispatcher, ArgumentErrorTexts) {
  TestApp app;
  struct Case {
    std::string command, args, error;
  } cases[] = {
      {"popup_menu", R"({"menuLabel":"m","x":1})",
       "invalid args `y` for command `popup_menu`: command popup_menu missing required key y"},
      {"popup_menu", R"({"menuLabel":"m","x":"1","y":2})",
       "invalid args `x` for command `popup_menu`: invalid type: string \"1\", expected f64"},
      {"popup_menu", R"({"menuLabel":5,"x":1,"y":2})",
       "invalid args `menuLabel` for command `popup_menu`: invalid type: integer `5`, expected a string"},
      {"set_titlebar_theme", R"({"theme":null})",
       "invalid args `theme` for command `set_titlebar_theme`: invalid type: null, expected a string"},
      {"open_external", R"({})",
       "invalid args `url` for command `open_external`: command open_external missing required key url"},
      {"save_file", R"({"options":{"filters":[{"name":"JSON"}]}})",
       "invalid args `options` for command `save_file`: missing field `extensions`"},
      {"save_file", R"({"options":{"content":"a","content":"b"}})",
       "invalid args `options` for command `save_file`: duplicate field `content`"},
      {"save_file", R"({"options":{"binary":"yes"}})",
       "invalid args `options` for command `save_file`: invalid type: string \"yes\", expected a boolean"},
      {"save_file", R"({"options":7.5})",
       "invalid args `options` for command `save_file`: invalid type: floating point `7.5`, expected struct "
       "SaveFileOptions"},
      {"save_file", R"({"options":["x"]})",
       "invalid args `options` for command `save_file`: invalid length 1, expected struct SaveFileOptions with 5 "
       "elements"},
      {"select_file", R"({"options":{"filters":[["JSON"]]}})",
       "invalid args `options` for command `select_file`: invalid length 1, expected struct FileFilter with 2 "
       "elements"},
      {"select_folder", R"({"title":true})",
       "invalid args `title` for command `select_folder`: invalid type: boolean `true`, expected a string"},
      {"save_file", R"({"options":{"filters":{}}})",
       "invalid args `options` for command `save_file`: invalid type: map, expected a sequence"},
  };
  // Because call_raw sends the text unparsed, the duplicate content field reaches the reader
  // without being merged.
  for (const auto& c : cases) {
    auto r = app.call_raw(c.command, c.args);
    EXPECT_FALSE(r.resolved) << c.command << " " << c.args;
    EXPECT_EQ(r.text, c.error) << c.args;
  }
}

TEST(Dispatcher, ResultsHaveKeysInByteOrder) {
  TestApp app;
  // An integer x and a fractional y are both accepted as f64.
  auto r = app.call_raw("popup_menu", R"({"menuLabel":"File","x":10,"y":2.5})");
  ASSERT_TRUE(r.resolved);
  EXPECT_EQ(r.text, R"({"ok":true,"reason":"native-menu"})");
  // Keys sort bytewise, so "Alpha" (first byte 65) precedes "zeta" (122), and objects inside
  // arrays are sorted too.
  json nested = {{"zeta", {{"b", 1}, {"a", {{"y", 1}, {"x", 2}}}}}, {"Alpha", json::array({{{"k2", 1}, {"k1", 2}}})}};
  EXPECT_EQ(write_json(nested), R"({"Alpha":[{"k1":2,"k2":1}],"zeta":{"a":{"x":2,"y":1},"b":1}})");
}

TEST(Dispatcher, UnknownFieldsIgnoredAndNullMeansAbsent) {
  TestApp app;
  // A nullopt answer stands for the user cancelling the dialog.
  app.shell.dialog_answer = [](const platform::DialogSpec&) { return std::nullopt; };
  // A null for an optional key behaves like an absent key, and unknown keys such as "other" are
  // ignored.
  for (const char* args : {R"({})", R"({"title":null,"defaultPath":null})", R"({"title":null,"other":[1,2]})"}) {
    auto r = app.call_raw("select_folder", args);
    ASSERT_TRUE(r.resolved) << r.text;
    EXPECT_EQ(r.text, R"({"canceled":true,"folderPath":null})");
  }
  auto r = app.call_raw("select_file", R"({"options":{"title":"Import Environment","filters":[{"name":"JSON","extensions":["json"],"extra":1}]}})");
  ASSERT_TRUE(r.resolved) << r.text;
  // The three select_folder calls and the one select_file call each recorded a dialog, so four in
  // all.
  ASSERT_EQ(app.shell.dialogs.size(), 4u);
  const auto& desc = app.shell.dialogs.back();
  EXPECT_EQ(desc.title, "Import Environment");
  ASSERT_EQ(desc.filters.size(), 1u);
  EXPECT_EQ(desc.filters[0].name, "JSON");
  EXPECT_EQ(desc.filters[0].extensions, std::vector<std::string>{"json"});
}

TEST(Dispatcher, RecordAsArrayAndDuplicateAtTopLevel) {
  TestApp app;
  app.shell.dialog_answer = [](const platform::DialogSpec&) { return std::nullopt; };
  // A struct may arrive as an array of its fields in order. The filter list here is itself an
  // array of name and extensions pairs.
  auto r = app.call_raw("select_file", R"({"options":["Pick",null,[["JSON",["json"]]]]})");
  ASSERT_TRUE(r.resolved) << r.text;
  EXPECT_EQ(app.shell.dialogs.back().title, "Pick");
  EXPECT_EQ(app.shell.dialogs.back().filters.at(0).name, "JSON");
  // A repeated top-level key keeps its last value.
  auto t = app.call_raw("set_titlebar_theme", R"({"theme":"dark","theme":"light"})");
  ASSERT_TRUE(t.resolved) << t.text;
  ASSERT_TRUE(app.shell.wait_for_event("titlebar-theme-change", 1, std::chrono::seconds(2)));
  EXPECT_EQ(app.shell.events().back().payload, "light");
}

TEST(Dispatcher, BytesPayloadIsRejectedPerKey) {
  ParsedArgs p;
  // With a bytes payload there is no key map, so every keyed read rejects and names its key.
  p.bytes_payload = true;
  ArgReader r("open_external", p);
  try {
    r.required<std::string>("url");
    // Reached only if required returns instead of throwing.
    FAIL();
  } catch (const Rejection& e) {
    EXPECT_EQ(e.text(),
              "invalid args `url` for command `open_external`: command open_external expected a value for key url but "
              "the IPC call used a bytes payload");
  }
}

TEST(Dispatcher, IntegerLimits) {
  ParsedArgs p = parse_args(R"({"a":-1,"b":1.5,"c":70000,"d":18446744073709551615})");
  ArgReader r("git_execute", p);
  // Runs fn and returns the rejection's text, or "no error" if nothing is thrown. The same reader
  // serves every check.
  auto err = [&](auto fn) {
    try {
      fn();
    } catch (const Rejection& e) {
      return e.text();
    }
    return std::string("no error");
  };
  // A negative integer is an invalid value for u64, whereas a float is the wrong type, so the two
  // get different wording.
  EXPECT_EQ(err([&] { r.required<std::uint64_t>("a"); }),
            "invalid args `a` for command `git_execute`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(err([&] { r.required<std::uint64_t>("b"); }),
            "invalid args `b` for command `git_execute`: invalid type: floating point `1.5`, expected u64");
  // 70000 exceeds the u16 maximum of 65535.
  EXPECT_EQ(err([&] { r.required<std::uint16_t>("c"); }),
            "invalid args `c` for command `git_execute`: invalid value: integer `70000`, expected u16");
  // The u64 maximum is read without loss, which a double could not hold exactly.
  EXPECT_EQ(r.required<std::uint64_t>("d"), 18446744073709551615ull);
}

TEST(WindowCommands, MaximizeMinimizeCloseAndAbsentWindow) {
  TestApp app;
  // Window commands resolve with JSON null and flip the fake window's flags.
  ASSERT_EQ(app.call("toggle_maximize").text, "null");
  EXPECT_TRUE(app.shell.main_window.maximized);
  app.call("toggle_maximize");
  EXPECT_FALSE(app.shell.main_window.maximized);
  app.call("minimize_window");
  EXPECT_TRUE(app.shell.main_window.minimized);
  app.call("close_window");
  EXPECT_TRUE(app.shell.main_window.closed);
  // With no window, each command still resolves null instead of rejecting.
  app.shell.has_window = false;
  for (auto c : {"toggle_maximize", "minimize_window", "close_window"}) {
    auto r = app.call(c);
    EXPECT_TRUE(r.resolved);
    EXPECT_EQ(r.text, "null");
  }
  auto t = app.call("set_titlebar_theme", {{"theme", "dark"}});
  EXPECT_EQ(t.text, "null");
  // Without a window, no theme event is emitted.
  EXPECT_TRUE(app.shell.events().empty());
}

TEST(WindowCommands, OpenExternalAcceptsOnlyHttps) {
  TestApp app;
  for (const char* url : {"http://example.com", "mailto:a@b.c", "file:///etc/passwd", "", "not a url",
                          "javascript:alert(1)", "httpsx://a"}) {
    auto r = app.call("open_external", {{"url", url}});
    ASSERT_TRUE(r.resolved);
    // A refusal resolves with an ok:false object rather than rejecting.
    EXPECT_EQ(r.text, R"({"error":"Only https:// URLs are allowed","ok":false})") << url;
  }
}

TEST(WindowCommands, TitlebarThemeEventsAndChrome) {
  TestApp app;
  app.shell.dark = true;
  EXPECT_EQ(app.call("get_system_theme").text, "\"dark\"");
  // Each answer comes after its event and its chrome change, so calls made one after another's answer
  // take effect in that order.
  std::size_t n = 0;
  // The event carries the theme exactly as given, even "Dark" and the empty string.
  for (const char* theme : {"Dark", "", "system", "dark"}) {
    app.call("set_titlebar_theme", {{"theme", theme}});
    ++n;
    ASSERT_TRUE(app.shell.wait_for_event("titlebar-theme-change", n, std::chrono::seconds(2)));
    EXPECT_EQ(app.shell.events().back().payload, theme);
    ASSERT_EQ(app.shell.chrome_calls.size(), n) << theme;
  }
  auto ev = app.shell.events();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].payload, "Dark");
  EXPECT_EQ(ev[1].payload, "");
  // Each chrome call records a flag and an optional appearance name. "Dark" and "" both give the
  // Aqua pair, "system" gives true with no name while the shell is dark, and "dark" gives
  // DarkAqua.
  EXPECT_EQ(app.shell.chrome_calls[0], std::make_pair(false, std::optional<std::string>("NSAppearanceNameAqua")));
  EXPECT_EQ(app.shell.chrome_calls[1], std::make_pair(false, std::optional<std::string>("NSAppearanceNameAqua")));
  EXPECT_EQ(app.shell.chrome_calls[2], std::make_pair(true, std::optional<std::string>()));
  EXPECT_EQ(app.shell.chrome_calls[3], std::make_pair(true, std::optional<std::string>("NSAppearanceNameDarkAqua")));
  EXPECT_EQ(app.shell.main_window.background.r, 43);
}

TEST(FileCommands, SaveFileWritesDecodedBytesOrText) {
  TestApp app;
  // Naming the directory by process id keeps separate test processes from sharing the target file.
  const auto dir = std::filesystem::temp_directory_path() / ("tolvek-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string target = (dir / "out.bin").string();
  app.shell.dialog_answer = [&](const platform::DialogSpec&) { return std::optional<std::string>(target); };
  struct Case {
    json options;
    std::string bytes;
  } cases[] = {
      {{{"content", "aGVsbG8h"}, {"isBase64", true}}, "hello!"},
      {{{"content", "aGVsbG8h"}, {"binary", true}, {"isBase64", false}}, "hello!"},
      {{{"content", "hello!"}, {"isBase64", true}}, "hello!"},
      {{{"content", "abcd"}, {"isBase64", true}}, std::string("i\xb7\x1d", 3)},
      {{{"content", "abcd"}}, "abcd"},
      {json::object(), ""},
  };
  // "hello!" is not valid Base64 because '!' is no symbol, so it is written as text. "abcd"
  // becomes three bytes only with isBase64 set. Options without content write an empty file.
  for (const auto& c : cases) {
    auto r = app.call("save_file", {{"options", c.options}});
    ASSERT_TRUE(r.resolved) << r.text;
    EXPECT_EQ(r.value(), (json{{"filePath", target}, {"success", true}}));
    EXPECT_EQ(read_file(target), c.bytes) << c.options.dump();
  }
  // The save dialog receives defaultPath as its proposed file name.
  auto proposed = app.call("save_file", {{"options", {{"defaultPath", "report.pdf"}}}});
  EXPECT_EQ(app.shell.dialogs.back().file_name, "report.pdf");

  // The missing parent directory makes the write fail with the OS error 2 text, and the result
  // still carries the chosen path.
  const std::string bad = (dir / "missing" / "x.txt").string();
  app.shell.dialog_answer = [&](const platform::DialogSpec&) { return std::optional<std::string>(bad); };
  auto r = app.call("save_file", {{"options", {{"content", "x"}}}});
  EXPECT_EQ(r.value(),
            (json{{"error", "No such file or directory (os error 2)"}, {"filePath", bad}, {"success", false}}));

  app.shell.dialog_answer = [](const platform::DialogSpec&) { return std::nullopt; };
  // A cancelled save resolves with a null path and success false.
  EXPECT_EQ(app.call("save_file", {{"options", {{"content", "x"}}}}).text, R"({"filePath":null,"success":false})");
  std::filesystem::remove_all(dir);
}

// A default path is passed on only if it is shorter than PATH_MAX and holds no NUL byte. Otherwise
// the dialog opens without one rather than the call failing.
TEST(FileCommands, DefaultPathsNoFileSystemCanHoldAreLeftOut) {
  TestApp app;
  app.shell.dialog_answer = [](const platform::DialogSpec&) { return std::nullopt; };
  const std::string longest = "/" + std::string(PATH_MAX - 2, 'a');  // 4,095 bytes: still a path
  struct Case {
    std::string given;
    std::optional<std::string> used;
  } cases[] = {
      {"/tmp/x", "/tmp/x"},
      {longest, longest},
      {longest + "a", std::nullopt},
      {"/tmp/" + std::string(10 << 20, 'a'), std::nullopt},
      {std::string("/tmp\0/etc", 9), std::nullopt},
  };
  for (const auto& c : cases) {
    // The label keeps 16 bytes plus the size, so a 10 MiB path does not flood the failure message.
    const auto label = c.given.substr(0, 16) + "… (" + std::to_string(c.given.size()) + " bytes)";
    auto r = app.call("select_folder", {{"title", "x"}, {"defaultPath", c.given}});
    EXPECT_EQ(r.text, R"({"canceled":true,"folderPath":null})") << label;
    EXPECT_EQ(app.shell.dialogs.back().directory, c.used) << label;
    r = app.call("select_file", {{"options", {{"defaultPath", c.given}}}});
    EXPECT_EQ(r.text, R"({"canceled":true,"filePath":null})") << label;
    EXPECT_EQ(app.shell.dialogs.back().directory, c.used) << label;
    r = app.call("save_file", {{"options", {{"defaultPath", c.given}}}});
    EXPECT_EQ(r.text, R"({"filePath":null,"success":false})") << label;
    // save_file puts the path in file_name, while both pickers put it in directory.
    EXPECT_EQ(app.shell.dialogs.back().file_name, c.used) << label;
  }
}

// A filter list may hold at most 256 filters, 4,096 extensions across all filters and 4,096 bytes
// per name. Exceeding any limit drops the entire list instead of trimming it.
TEST(FileCommands, FiltersNoDialogCanOfferAreLeftOutWhole) {
  TestApp app;
  app.shell.dialog_answer = [](const platform::DialogSpec&) { return std::nullopt; };
  const auto filters = [](std::size_t count, std::size_t extensions, std::size_t name) {
    json list = json::array();
    for (std::size_t i = 0; i < count; ++i) {
      json e = json::array();
      for (std::size_t k = 0; k < extensions; ++k) e.push_back("e" + std::to_string(k));
      list.push_back({{"name", std::string(name, 'n')}, {"extensions", e}});
    }
    return list;
  };
  struct Case {
    const char* label;
    json given;
    std::size_t kept;
  } cases[] = {
      {"256 filters", filters(256, 16, 8), 256},
      {"257 filters", filters(257, 1, 8), 0},
      {"4,096 extensions in all", filters(2, 2048, 8), 2},
      {"4,097 extensions in all", filters(1, 4097, 8), 0},
      {"a 4,096-byte name", filters(1, 1, 4096), 1},
      {"a 4,097-byte name", filters(3, 1, 4097), 0},
  };
  for (const auto& c : cases) {
    for (const char* command : {"select_file", "save_file"}) {
      auto r = app.call(command, {{"options", {{"filters", c.given}}}});
      ASSERT_TRUE(r.resolved) << r.text;
      const auto& shown = app.shell.dialogs.back();
      ASSERT_EQ(shown.filters.size(), c.kept) << command << ": " << c.label;
      if (c.kept) {
        // A kept list keeps every extension of its last filter.
        EXPECT_EQ(shown.filters.back().extensions.size(), c.given.back()["extensions"].size()) << c.label;
      }
    }
  }
}

TEST(FileCommands, ChannelClosedWhenTheMainThreadIsGone) {
  TestApp app;
  // Once the main thread stops, work posted to it never runs.
  app.shell.stop_main();
  // Dispatch directly: the headless main thread no longer runs.
  struct Capture : Responder {
    // A non-owning pointer to the test's promise, which outlives the responder.
    std::promise<std::string>* p;
    void resolve(std::string t) override { p->set_value("resolved " + t); }
    void reject(std::string t) override { p->set_value("rejected " + t); }
  };
  std::promise<std::string> p;
  Call c;
  c.name = "select_folder";
  c.args_text = "{}";
  auto cap = std::make_unique<Capture>();
  cap->p = &p;
  c.responder = std::move(cap);
  // invoke accepts the call even though the main thread is gone, and the responder then rejects.
  ASSERT_TRUE(app.dispatcher.invoke(c));
  // get blocks until the responder answers, so a call that never answers hangs the test instead of
  // failing it.
  EXPECT_EQ(p.get_future().get(), "rejected channel closed");
}
