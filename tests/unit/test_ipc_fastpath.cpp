// The app-scheme way into the commands: who is let in, the scripts that carry large
// answers, and arguments that a task reads itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "bridge/ipc_gate.h"
#include "bridge/answer_script.h"
#include "util/utf8.h"
#include "support/test_app.h"

using namespace tolvek;
using namespace std::chrono_literals;
using tolvek::testing::Outcome;
using tolvek::testing::TestApp;

namespace {

// The launch key the requests below carry. The refused cases change only its last character or
// append a space, so admission needs an exact match of the whole key and not just a prefix.
constexpr std::string_view kKey = "rP)x1=Ew<Ms9{a.Hq#Tz";

// Builds a request that passes every check of ipc::admit: a POST to a bridge path, an app-scheme
// referrer and view URI, the key, and the main view. Origin is left unset. Each refused case
// starts from a fresh copy and changes one field, so a failure points at that field alone.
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

// Reads the file in binary mode so that the bytes compare exactly with what was written, with no
// line-ending translation.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A Responder that turns resolve or reject into the promised Outcome, with resolved true or false
// and the text. A second answer to the same call would make set_value throw std::future_error.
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
  // The Call is shared so that the task posted to the main thread keeps it alive even if this
  // function has already returned after the timeout.
  auto call = std::make_shared<Call>();
  call->name = name;
  call->read_args = std::move(reader);
  call->responder = std::make_unique<Answered>(std::move(p));
  // The dispatcher runs on the main thread. When invoke returns false because no command has that
  // name, the call is rejected with not_found_text, so unknown names still produce an answer.
  app.shell.post_main([&app, call] {
    if (!app.dispatcher.invoke(*call)) call->responder->reject(not_found_text(call->name));
  });
  // A call that never answers fails its test with "<no answer>" after 30 seconds instead of
  // blocking the whole run.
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
  // The command name is the part of the path after "/ipc/".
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
  // Each case gets its own fresh request, so the changes never add up from one case to the next.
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

// The name after "/ipc/" is percent-decoded. A decoded %00 stays in the name as a NUL byte, which
// is why that expected name is built with a length of 17. A further slash stays part of the name.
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
  // is_bridge_path accepts "/ipc" itself, even though admit refuses that bare prefix because it
  // has no command name. It rejects "/ipcx" and paths where "ipc" appears deeper.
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
  // Each answer script calls window.__tolvekAnswer only if the page has defined it. It passes the
  // quoted id and the resolved flag before the text literal.
  const std::string head =
      "window.__tolvekAnswer&&window.__tolvekAnswer(\"" + id + "\"," + (resolved ? "true," : "false,");
  EXPECT_EQ(s.substr(0, head.size()), head) << s.substr(0, 80);
  // The final argument says whether this is the last piece. ",true)" is 6 characters and ",false)"
  // is 7; the literal lies between the head and that tail.
  const bool last = s.ends_with(",true)");
  EXPECT_TRUE(last || s.ends_with(",false)"));
  const std::string literal = s.substr(head.size(), s.size() - head.size() - (last ? 6 : 7));
  // No raw newline or control character that would end the literal.
  for (unsigned char ch : literal) EXPECT_GE(ch, 0x20);
  // The literal is a JSON string, so nlohmann's parser decodes it back to the piece's text.
  return {json::parse(literal).get<std::string>(), last};
}
}  // namespace

TEST(AnswerScripts, TheTextComesBackExactlyFromItsPieces) {
  // Each round appends characters of one, two, three and four UTF-8 bytes, a pipe, a quote, a
  // backslash, a newline and U+2028. Small piece sizes must then split between characters of every
  // width.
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
      // The text is split into pieces of about c.piece bytes, each wrapped in its own script. The
      // last case expects each invalid byte to come back as U+FFFD (EF BF BD).
      const auto scripts = ipc::answer_scripts("42", resolved, c.text, c.piece);
      // Even an empty text yields at least one script, so the page always receives a last piece.
      ASSERT_FALSE(scripts.empty());
      std::string joined;
      for (std::size_t i = 0; i < scripts.size(); i++) {
        const Piece p = read_script(scripts[i], "42", resolved);
        EXPECT_EQ(p.last, i + 1 == scripts.size()) << c.piece;
        // Whole characters only: each piece is valid UTF-8 on its own, and not much longer than asked.
        EXPECT_TRUE(p.text.empty() || (static_cast<unsigned char>(p.text[0]) & 0xc0) != 0x80);
        // With a piece size of 1, a four-byte character still goes whole, so a piece may reach 4
        // bytes. Hence the bound is the larger of the piece size and 4.
        EXPECT_LE(p.text.size(), std::max<std::size_t>(c.piece, 4));
        joined += p.text;
      }
      EXPECT_EQ(joined, c.expected) << c.piece;
    }
  }
  // One million ASCII bytes without a piece size give 4 scripts. With 256 KiB pieces, as used
  // above, that would be three full pieces of 262,144 bytes and a rest of 213,568.
  EXPECT_EQ(ipc::answer_scripts("1", true, std::string(1000000, 'x')).size(), 4u);
}

// The outcome of a call whose task reads its arguments must match call_raw on the same text, in
// both resolution and text. The cases cover repeated keys, wrong types, trailing text, an empty
// text, an array, an unknown name and a name that differs only in case.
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
  // A task posted to the main thread reports its own thread id, so the reader's thread can be
  // compared with it.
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

  // The directory name includes the process id, so concurrent runs of the test do not share files.
  const auto dir = std::filesystem::temp_directory_path() / ("tolvek-body-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "never.txt";
  // The reader throws before any arguments exist. The call is rejected with the exception's
  // message as its text.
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
  // Comparing the file's bytes with the content shows that no character was split or re-encoded on
  // the way.
  EXPECT_EQ(read_file(big), content);
  std::filesystem::remove_all(dir);
}

namespace {
// Reads a single-quoted script literal back, as a script engine would.
std::string read_literal(std::string_view lit) {
  // The literal must be at least two bytes long and start and end with a single quote. The loop
  // reads only what lies between the quotes.
  EXPECT_TRUE(lit.size() >= 2 && lit.front() == '\'' && lit.back() == '\'') << lit.substr(0, 40);
  std::string out;
  for (std::size_t i = 1; i + 1 < lit.size(); i++) {
    const auto c = static_cast<unsigned char>(lit[i]);
    // Nothing that ends a literal or a line: quotes and controls stay escaped, and the script is
    // ASCII (U+2028 and U+2029 among the escaped).
    EXPECT_NE(c, '\'');
    EXPECT_GE(c, 0x20);
    EXPECT_LT(c, 0x80);
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // After a backslash the next byte picks the escape. \x takes exactly two hex digits, and i
    // moves past them.
    const char e = lit[++i];
    if (e == 'n') out.push_back('\n');
    else if (e == 'r') out.push_back('\r');
    else if (e == '\\' || e == '\'') out.push_back(e);
    else if (e == 'x') out.push_back(static_cast<char>(std::stoi(std::string(lit.substr(i + 1, 2)), nullptr, 16))), i += 2;
    else if (e == 'u') {
      // A JSON reader decodes the same escape (a surrogate pair as two).
      const bool pair = lit[i + 1] == 'd' && lit.substr(i + 5, 2) == "\\u";
      out += json::parse("\"\\" + std::string(lit.substr(i, pair ? 11 : 5)) + "\"").get<std::string>();
      i += pair ? 10 : 4;
    }
    else ADD_FAILURE() << "unexpected escape " << e;
  }
  return out;
}

// Puts each lifted string back at its place, as the page does.
json restore(json doc, const std::vector<LiftedString>& lifted) {
  for (const auto& l : lifted) {
    json* at = &doc;
    // Each path is a JSON array of object keys and array indices, walked from the root. The slot
    // found must hold the null that write_json left in place of the string.
    for (const auto& step : json::parse(l.path)) at = step.is_string() ? &(*at)[step.get<std::string>()] : &(*at)[step.get<std::size_t>()];
    EXPECT_TRUE(at->is_null()) << l.path;
    *at = l.text;
  }
  return doc;
}
}  // namespace

TEST(LiftedStrings, TheDocumentAndItsStringsGiveBackTheValue) {
  // Both strings exceed the 32-byte threshold: big is 70 bytes, and multi is 30 + 3 + 4 + 4 = 41
  // bytes.
  const std::string big(70, 'b');
  const std::string multi = std::string(30, 'x') + "\xe2\x82\xac\xf0\x9f\x98\x80\"\\'\n";
  struct Case {
    const char* name;
    json value;
    std::size_t lifted;
  } cases[] = {
      {"nothing long", json{{"a", "short"}, {"b", {1, 2, 3}}}, 0},
      {"the root itself", json(big), 1},
      {"in an answer object", json{{"body", big}, {"status", 200}}, 1},
      {"in arrays and objects, in document order",
       json{{"a", {big, "s", {{"k", multi}}}}, {"z", big}, {"\"odd\\ key\xe2\x80\xa8", big}}, 4},
      // User data that looks like the document's own marks stays data: a string "null", a short
      // text that spells a path, and a real null beside a lifted string.
      {"strings that look like marks", json{{"n", "null"}, {"p", "[\"body\"]"}, {"q", nullptr}, {"body", big}}, 1},
      {"a long key is not lifted", json{{big, 1}}, 0},
      {"invalid UTF-8 replaced", json{{"x", std::string(40, 'y') + "\xff"}}, 1},
  };
  for (const auto& c : cases) {
    std::vector<LiftedString> lifted;
    // Strings longer than 32 bytes leave the document as LiftedStrings with their paths, and a
    // null takes each one's place. When nothing is lifted, the document is the same as a plain
    // write_json.
    const std::string doc = write_json(c.value, 32, lifted);
    EXPECT_EQ(lifted.size(), c.lifted) << c.name;
    if (c.lifted == 0) {
      EXPECT_EQ(doc, write_json(c.value)) << c.name;
    }
    for (const auto& l : lifted) EXPECT_GT(l.text.size(), 32u) << c.name;
    // Putting the strings back must give the same value, compared through write_json on both
    // sides.
    EXPECT_EQ(write_json(restore(json::parse(doc), lifted)), write_json(c.value)) << c.name;
  }
  // In document order: the page takes the strings as they come.
  std::vector<LiftedString> lifted;
  // Paths come in document order, with array elements numbered from 0.
  write_json(json{{"a", {big + "1", big + "2"}}, {"b", big + "3"}}, 32, lifted);
  ASSERT_EQ(lifted.size(), 3u);
  EXPECT_EQ(lifted[0].path, R"(["a",0])");
  EXPECT_EQ(lifted[1].path, R"(["a",1])");
  EXPECT_EQ(lifted[2].path, R"(["b"])");
}

TEST(LiftedStrings, ScriptLiteralsHoldEveryText) {
  std::string all;
  // Every ASCII byte, then é, €, an emoji, U+2028, U+2029 and two other three-byte characters.
  // read_literal checks that all of it comes out escaped to ASCII.
  for (int c = 0; c < 0x80; c++) all.push_back(static_cast<char>(c));
  all += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xa7\xe2\x81\xa8";
  // The texts are: empty, every character once, a run of 1000 double quotes, and the full set
  // twice with plain letters between.
  for (const std::string& text : {std::string(), all, std::string(1000, '"'), all + std::string(9, 'a') + all}) {
    std::string lit;
    ipc::append_script_literal(lit, text);
    EXPECT_EQ(read_literal(lit), text);
  }
  // The double quotes of a JSON body go unescaped.
  std::string lit;
  ipc::append_script_literal(lit, R"({"a":"b"})");
  // The literal is single-quoted, so the double quotes of a JSON body need no escape.
  EXPECT_EQ(lit, R"('{"a":"b"}')");
}

TEST(LiftedStrings, PartsComeFirstInWholeCharactersThenTheDocumentWithThePlaces) {
  std::string mixed;
  while (mixed.size() < 3000) mixed += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80|'\\\r\n\xe2\x80\xa8";
  // At a threshold of 1000 bytes, only body and headers.x-long are lifted; status stays in the
  // document.
  const json value{{"body", mixed}, {"headers", {{"x-long", mixed + "!"}}}, {"status", 200}};
  std::vector<LiftedString> lifted;
  const std::string doc = write_json(value, 1000, lifted);
  ASSERT_EQ(lifted.size(), 2u);
  for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(64), std::size_t(256 * 1024)}) {
    // The part scripts for the lifted strings come first, then the answer scripts for the
    // document.
    const auto scripts = ipc::answer_scripts("9", doc, lifted, piece);
    const std::string head = "window.__tolvekPart&&window.__tolvekPart(\"9\",";
    // The list starts with one empty string. Each part that ends with true closes the current
    // string and opens a new one, so the trailing empty entry is dropped after the loop.
    std::vector<std::string> strings(1);
    std::size_t i = 0;
    for (; i < scripts.size() && scripts[i].starts_with(head); i++) {
      const std::string& s = scripts[i];
      const bool end = s.ends_with(",true)");
      ASSERT_TRUE(end || s.ends_with(",false)"));
      const std::string text = read_literal(std::string_view(s).substr(head.size(), s.size() - head.size() - (end ? 6 : 7)));
      // Every part is whole characters and valid UTF-8 on its own, at every piece size.
      EXPECT_TRUE(text.empty() || (static_cast<unsigned char>(text[0]) & 0xc0) != 0x80) << piece;
      EXPECT_TRUE(is_valid_utf8(text)) << piece;
      strings.back() += text;
      if (end) strings.emplace_back();
    }
    strings.pop_back();
    ASSERT_EQ(strings.size(), 2u) << piece;
    EXPECT_EQ(strings[0], mixed);
    EXPECT_EQ(strings[1], mixed + "!");
    // The rest is the document, its last script naming the places.
    ASSERT_LT(i, scripts.size());
    std::string joined;
    for (std::size_t j = i; j < scripts.size(); j++) {
      std::string s = scripts[j];
      // Only the last document script adds the places after ",true". Cutting them off leaves an
      // ordinary answer script that read_script can read.
      if (j + 1 == scripts.size()) {
        const std::string places = R"(,[["body"],["headers","x-long"]]))";
        ASSERT_TRUE(s.ends_with(",true" + places)) << s.substr(s.size() - 60);
        s = s.substr(0, s.size() - places.size()) + ")";
      }
      joined += read_script(s, "9", true).text;
    }
    // The document read back still holds nulls where the strings were, exactly as write_json
    // returned it.
    EXPECT_EQ(joined, doc);
  }
}

TEST(LiftedStrings, PlainAsciiStringsGoInTheReplyOnceEach) {
  auto lift = [](const json& v) {
    std::vector<LiftedString> lifted;
    write_json(v, 32, lifted);
    return lifted;
  };
  const std::string b64(100, 'Q');
  // A slice answer: `body` and `data` carry one text, sent once.
  const auto slice = lift(json{{"body", b64}, {"data", b64}, {"done", false}, {"length", 75}});
  ASSERT_EQ(slice.size(), 2u);
  EXPECT_TRUE(ipc::strings_fit_reply(slice));
  EXPECT_EQ(ipc::places_json(slice), R"([["body"],["data"]])");
  // repeated_strings gives -1 for a new string and, for one equal to the string just before it,
  // the index of the first string of that run. Equal strings that are not adjacent all get -1.
  EXPECT_EQ(ipc::repeated_strings(slice), (std::vector<long>{-1, 0}));

  struct Case {
    const char* name;
    json value;
    bool fits;
    std::vector<long> same;
  } cases[] = {
      {"three alike, then another", json{{"a", {b64, b64, b64, b64 + "x"}}}, true, {-1, 0, 0, -1}},
      {"alike but apart", json{{"a", {b64, b64 + "x", b64}}}, true, {-1, -1, -1}},
      {"every control character is ASCII", json(std::string(40, '\x01') + "\t\n\r\"\\'"), true, {-1}},
      {"one non-ASCII character", json{{"a", b64}, {"b", b64 + "\xc3\xa9"}}, false, {-1, -1}},
      {"invalid UTF-8 (replaced, so not ASCII)", json(std::string(40, 'y') + "\xff"), false, {-1}},
  };
  for (const auto& c : cases) {
    const auto lifted = lift(c.value);
    EXPECT_EQ(ipc::strings_fit_reply(lifted), c.fits) << c.name;
    EXPECT_EQ(ipc::repeated_strings(lifted), c.same) << c.name;
  }
  // Past the limit the strings go as scripts; a repeated neighbour counts once.
  EXPECT_TRUE(ipc::strings_fit_reply(slice, 100));
  EXPECT_FALSE(ipc::strings_fit_reply(slice, 99));
  const auto two = lift(json{{"a", b64}, {"b", b64 + "x"}});
  // Different neighbours both count: 100 + 101 = 201 bytes fits a limit of 201 but not 200.
  EXPECT_TRUE(ipc::strings_fit_reply(two, 201));
  EXPECT_FALSE(ipc::strings_fit_reply(two, 200));
  // A slice of 2 MiB, as base64, fits; a body of 10 MiB does not.
  EXPECT_TRUE(ipc::strings_fit_reply(lift(json{{"body", std::string(2796204, 'Q')}, {"data", std::string(2796204, 'Q')}})));
  EXPECT_FALSE(ipc::strings_fit_reply(lift(json{{"body", std::string(10 << 20, 'Q')}})));
  // With no lifted strings, the places list is an empty JSON array.
  EXPECT_EQ(ipc::places_json({}), "[]");
}
