// Process start-up: the per-launch key, shared state, dispatcher, configuration,
// the window shell and its event loop.
#include "app/run.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "bridge/assets.h"
#include "bridge/page_calls.h"
#include "bridge/page_script.h"
#include "config/app_config.h"
#include "core/dispatcher.h"
#include "core/runtime.h"
#include "app/setup.h"
#include "platform/app_shell.h"
#include "platform/paths.h"
#include "state/app_state.h"
#include "util/os_error.h"
#include "util/process.h"
#include "util/random.h"
#include "util/z85.h"

namespace tolvek {
namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

// The configuration is built on a thread of its own with an 8 MiB stack.
config::AppContext build_app_context() {
  struct Job {
    config::AppContext result;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  if (pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u) != 0 ||
      pthread_create(
          &thread, &attr,
          [](void* p) -> void* {
            static_cast<Job*>(p)->result = config::app_context();
            return nullptr;
          },
          &job) != 0)
    fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

// A folder below the private data or cache folder; a folder that cannot be made stops the start.
std::string private_folder(std::string (*make)(std::string_view), const char* below) {
  try {
    return make(below);
  } catch (const std::system_error& e) {
    throw std::runtime_error(os_error_text(e.code().value()));
  }
}

struct Switches {
  bool automation = false;
  std::string data_dir;
};

Switches read_switches(int argc, char** argv) {
  Switches s;
  if (const char* a = std::getenv("TOLVEK_AUTOMATION"); a && std::strcmp(a, "1") == 0) s.automation = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--automation") s.automation = true;
    else if (arg.rfind("--data-dir=", 0) == 0) s.data_dir = arg.substr(11);
  }
  return s;
}

}  // namespace

void run(int argc, char** argv) {
  // Bodies cross the bridge in megabyte pieces: keep such buffers in the heap
  // instead of mapping and unmapping pages for every call.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  platform::ShellOptions options;
  std::string ipc_key;
  try {
    ipc_key = *z85::encode(random_bytes(16));
  } catch (const std::exception& e) {
    fatal(e.what());
  }
  options.page_script = bridge::page_script(ipc_key);
  const Switches sw = read_switches(argc, argv);
  options.automation = sw.automation;

  static AppState state;
  static Runtime runtime;
  static config::AppContext context = build_app_context();

  try {
    // The web view's storage (IndexedDB, local storage) sits in the private data folder, its caches in
    // the cache folder; a folder given for tests holds both.
    if (sw.data_dir.empty()) {
      options.data_dir = private_folder(platform::private_data_dir, "webview");
      options.cache_dir = private_folder(platform::private_cache_dir, "webview");
    } else {
      options.data_dir = sw.data_dir;
    }
    auto shell = platform::create_app_shell(context, std::move(options), argc, argv);
    static Dispatcher dispatcher(state, *shell, runtime, Dispatcher::all_commands());
    static bridge::PageCalls calls(dispatcher, *shell, context, std::move(ipc_key));
    static assets::EmbeddedAssets assets;
    shell->set_page(&calls, &assets);
    shell->set_link_opener([](const std::string& url) {
      try {
        process::spawn_detached(runtime.executor(), process::Launch{"xdg-open", {url}, std::nullopt, false});
      } catch (const process::SpawnError&) {
      }
    });
    shell->create_main_window();
    setup(*shell, runtime, state);
    static auto owned = std::move(shell);
    owned->run_event_loop();
  } catch (const std::exception& e) {
    fatal(std::string("error while running Tolvek: ") + e.what());
  }
}

}  // namespace tolvek
