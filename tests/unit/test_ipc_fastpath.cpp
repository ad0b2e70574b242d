// The app-scheme way into the commands: who is let in, the scripts that carry large
// answers, and arguments that a task reads itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "lib/ipc_gate.h"
#include "lib/answer_script.h"
#include "support/test_app.h"

using namespace tolvek;
using namespace std::chrono_literals;
using tolvek::testing::Outcome;
using tolvek::testing::TestApp;

namespace {

constexpr std::string_view kKey = "rP)x1=Ew<Ms9{a.Hq#Tz";

ipc::SchemeRequest good(std::string_view path = "/ipc/get_system_theme") {
  ipc::SchemeRequest r;
  r.method = "POST";
  r.path = path;
  r.referer = "tolvek://localhost/index.html";
  r.key = kKey;
  r.from_main_view = true;
  r.view_uri = "tolvek://localhost/index.html";
  return r;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Answered : Responder {
  explicit Answered(std::promise<Outcome> p) : p_(std::move(p)) {}
  void resolve(std::string t) override { p_.set_value({true, std::move(t)}); }
  void reject(std::string t) override { p_.set_value({false, std::move(t)}); }
  std::promise<Outcome> p_;
};

// A call whose arguments the task reads itself, as a request body is read.
Outcome call_with_reader(TestApp& app, const std::string& name, std::function<std::string()> reader) {
  std::promise<Outcome> p;
  auto f = p.get_future();
  auto call = std::make_shared<Call>();
  call->name = name;
  call->read_args = std::move(reader);
  call->responder = std::make_unique<Answered>(std::move(p));
  app.shell.post_main([&app, call] {
    if (!app.dispatcher.invoke(*call)) call->responder->reject(not_found_text(call->name));
  });
  if (f.wait_for(30s) != std::future_status::ready) return {false, "<no answer>"};
  return f.get();
}

}  // namespace

TEST(SchemeGate, AdmitsOnlyKeyedPostsOfTheAppOriginFromTheMainView) {
  auto t = ipc::admit(good(), kKey);
  ASSERT_TRUE(t);
  {
    // Same-origin requests carry no Origin; one that states ours is as good.
    auto stated = good();
    stated.origin = "tolvek://localhost";
    EXPECT_TRUE(ipc::admit(stated, kKey));
  }
  EXPECT_EQ(t->name, "get_system_theme");

  struct Case {
    const char* what;
    std::function<void(ipc::SchemeRequest&)> change;
  } refused[] = {
      {"no key", [](auto& r) { r.key.reset(); }},
      {"empty key", [](auto& r) { r.key = ""; }},
      {"other key", [](auto& r) { r.key = "AAAAAAAAAAAAAAAAAAAA"; }},
      {"key with one letter changed", [](auto& r) { r.key = "rP)x1=Ew<Ms9{a.Hq#Ty"; }},
      {"key with a suffix", [](auto& r) { r.key = "rP)x1=Ew<Ms9{a.Hq#Tz "; }},
      {"opaque origin", [](auto& r) { r.origin = "null"; }},
      {"loopback origin", [](auto& r) { r.origin = "http://127.0.0.1:8080"; }},
      {"origin with a path", [](auto& r) { r.origin = "tolvek://localhost/"; }},
      {"look-alike origin", [](auto& r) { r.origin = "tolvek://localhost.evil"; }},
      {"no referrer", [](auto& r) { r.referer.reset(); }},
      {"empty referrer", [](auto& r) { r.referer = ""; }},
      {"referrer of another origin", [](auto& r) { r.referer = "http://127.0.0.1:8080/page"; }},
      {"referrer of a blob worker", [](auto& r) { r.referer = "blob:tolvek://localhost/8c1d"; }},
      {"referrer of a data page", [](auto& r) { r.referer = "data:text/html,x"; }},
      {"referrer of a look-alike host", [](auto& r) { r.referer = "tolvek://localhost.evil/x"; }},
      {"another view", [](auto& r) { r.from_main_view = false; }},
      {"view navigated away", [](auto& r) { r.view_uri = "about:blank"; }},
      {"view on a data page", [](auto& r) { r.view_uri = "data:text/html,x"; }},
      {"view on a look-alike host", [](auto& r) { r.view_uri = "tolvek://localhostx/index.html"; }},
      {"GET", [](auto& r) { r.method = "GET"; }},
      {"OPTIONS (a preflight)", [](auto& r) { r.method = "OPTIONS"; }},
      {"lower-case post", [](auto& r) { r.method = "post"; }},
      {"no command name", [](auto& r) { r.path = "/ipc/"; }},
      {"bare prefix", [](auto& r) { r.path = "/ipc"; }},
      {"malformed escape", [](auto& r) { r.path = "/ipc/get%2"; }},
      {"asset path", [](auto& r) { r.path = "/index.html"; }},
  };
  for (const auto& c : refused) {
    auto r = good();
    c.change(r);
    EXPECT_FALSE(ipc::admit(r, kKey)) << c.what;
  }
  // A launch without a key admits nothing, not even an empty key.
  auto r = good();
  r.key = "";
  EXPECT_FALSE(ipc::admit(r, ""));
}

TEST(SchemeGate, NamesArePercentDecoded) {
  struct Case {
    const char* path;
    std::string name;
  } cases[] = {
      {"/ipc/plugin%3Awindow%7Cstart_dragging", "plugin:window|start_dragging"},
      {"/ipc/%20get_system_theme", " get_system_theme"},
      {"/ipc/get_system_theme%00", std::string("get_system_theme\0", 17)},
      {"/ipc/a/b", "a/b"},
  };
  for (const auto& c : cases) {
    auto t = ipc::admit(good(c.path), kKey);
    ASSERT_TRUE(t) << c.path;
    EXPECT_EQ(t->name, c.name) << c.path;
  }
  for (const char* p : {"/ipc/x", "/ipc"}) EXPECT_TRUE(ipc::is_bridge_path(p)) << p;
  for (const char* p : {"/index.html", "/ipcx", "/assets/ipc/x.js", "/"}) EXPECT_FALSE(ipc::is_bridge_path(p)) << p;
}

namespace {
struct Piece {
  std::string text;
  bool last;
};
// Reads one script back: its head, the piece's literal and the last flag.
Piece read_script(const std::string& s, const std::string& id, bool resolved) {
  const std::string head =
      "window.__tolvekAnswer&&window.__tolvekAnswer(\"" + id + "\"," + (resolved ? "true," : "false,");
  EXPECT_EQ(s.substr(0, head.size()), head) << s.substr(0, 80);
  const bool last = s.ends_with(",true)");
  EXPECT_TRUE(last || s.ends_with(",false)"));
  const std::string literal = s.substr(head.size(), s.size() - head.size() - (last ? 6 : 7));
  // No raw newline or control character that would end the literal.
  for (unsigned char ch : literal) EXPECT_GE(ch, 0x20);
  return {json::parse(literal).get<std::string>(), last};
}
}  // namespace

TEST(AnswerScripts, TheTextComesBackExactlyFromItsPieces) {
  std::string mixed;
  while (mixed.size() < 1000) mixed += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80|\"\\\n\xe2\x80\xa8";
  struct Case {
    std::string text, expected;
    std::size_t piece;
  } cases[] = {
      {R"({"data":"x","ok":true})", R"({"data":"x","ok":true})", 256 * 1024},
      {"", "", 256 * 1024},
      {std::string("nul \0 and \x01 \x1f", 13), std::string("nul \0 and \x01 \x1f", 13), 4},
      {"</script><!--", "</script><!--", 3},
      {mixed, mixed, 7},
      {mixed, mixed, 1},
      {mixed, mixed, 64},
      {"bad \xff\xfe utf-8", "bad \xef\xbf\xbd\xef\xbf\xbd utf-8", 5},
  };
  for (const auto& c : cases) {
    for (bool resolved : {true, false}) {
      const auto scripts = ipc::answer_scripts("42", resolved, c.text, c.piece);
      ASSERT_FALSE(scripts.empty());
      std::string joined;
      for (std::size_t i = 0; i < scripts.size(); i++) {
        const Piece p = read_script(scripts[i], "42", resolved);
        EXPECT_EQ(p.last, i + 1 == scripts.size()) << c.piece;
        // Whole characters only: each piece is valid UTF-8 on its own, and not much longer than asked.
        EXPECT_TRUE(p.text.empty() || (static_cast<unsigned char>(p.text[0]) & 0xc0) != 0x80);
        EXPECT_LE(p.text.size(), std::max<std::size_t>(c.piece, 4));
        joined += p.text;
      }
      EXPECT_EQ(joined, c.expected) << c.piece;
    }
  }
  EXPECT_EQ(ipc::answer_scripts("1", true, std::string(1000000, 'x')).size(), 4u);
}

TEST(BodyReadByTheTask, SameOutcomesAsArgumentText) {
  TestApp app;
  struct Case {
    std::string command, args;
  } cases[] = {
      {"get_system_theme", "{}"},
      {"popup_menu", R"({"menuLabel":"m","x":1,"y":2.5})"},
      {"popup_menu", R"({"menuLabel":"m","x":1})"},
      {"popup_menu", R"({"menuLabel":"m","x":"1","y":2})"},
      {"save_file", R"({"options":{"content":"a","content":"b"}})"},
      {"save_file", R"({"options":["x"]})"},
      {"artifact_read_slice", R"({"opts":["../../x",0,4,null]})"},
      {"artifact_read_slice", R"({"opts":{"artifactId":"/etc/passwd","start":0,"end":4}})"},
      {"set_titlebar_theme", R"({"theme":"dark"} trailing)"},
      {"set_titlebar_theme", ""},
      {"set_titlebar_theme", "[1,2]"},
      {"no_such_command", "{}"},
      {"get_system_themE", "{}"},
  };
  for (const auto& c : cases) {
    const Outcome text = app.call_raw(c.command, c.args);
    const Outcome read = call_with_reader(app, c.command, [a = c.args] { return a; });
    EXPECT_EQ(read.resolved, text.resolved) << c.command << " " << c.args;
    EXPECT_EQ(read.text, text.text) << c.command << " " << c.args;
  }
}

TEST(BodyReadByTheTask, ReadOffTheMainThreadAndAFailedReadRunsNothing) {
  TestApp app;
  std::promise<std::thread::id> main_id;
  app.shell.post_main([&] { main_id.set_value(std::this_thread::get_id()); });
  const auto main_thread = main_id.get_future().get();
  std::thread::id reader_thread;
  const Outcome ok = call_with_reader(app, "get_system_theme", [&] {
    reader_thread = std::this_thread::get_id();
    return std::string("{}");
  });
  ASSERT_TRUE(ok.resolved) << ok.text;
  EXPECT_NE(reader_thread, main_thread);

  const auto dir = std::filesystem::temp_directory_path() / ("tolvek-body-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "never.txt";
  const Outcome failed = call_with_reader(app, "git_write_file", []() -> std::string {
    throw std::runtime_error("the request body could not be read");
  });
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.text, "the request body could not be read");
  EXPECT_FALSE(std::filesystem::exists(file));

  // A large body with multi-byte characters arrives byte for byte.
  std::string content;
  while (content.size() < 10u << 20) content += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80|";
  const auto big = dir / "big.txt";
  const Outcome wrote = call_with_reader(app, "git_write_file", [&] {
    return json{{"filePath", big.string()}, {"content", content}}.dump();
  });
  EXPECT_TRUE(wrote.resolved) << wrote.text;
  EXPECT_EQ(read_file(big), content);
  std::filesystem::remove_all(dir);
}
