#pragma once
// The page's calls on their way from the shell to the dispatcher and their answers on the way back:
// the launch key and the scheme gate decide what gets in, the grants decide which of the shell's
// own operations the page may run, and each answer takes the shape its way back carries best.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "core/dispatcher.h"
#include "platform/page.h"
#include "util/json.h"

namespace tolvek::bridge {

class PageCalls : public platform::CallSink {
 public:
  PageCalls(Dispatcher& dispatcher, platform::PageHost& host, const config::AppContext& config, std::string key);

  bool admits(std::string_view key) override;
  void on_message(std::string name, std::string args, std::unique_ptr<platform::MessageReply> reply) override;
  bool owns(std::string_view path) override;
  void on_request(platform::SchemeCall call, std::unique_ptr<platform::SchemeReply> reply) override;

  // Any thread. Sends a large answer into the page as scripts of string literals, built on the
  // calling thread; returns the id by which the page matches it to its call.
  std::string deliver(bool resolved, std::string text);
  // A resolved answer whose long strings were lifted out of its document; its delivery id.
  std::string deliver(std::string document, std::vector<LiftedString> lifted);

 private:
  // Main thread. The shell's own operations, under the page's grants.
  void run_plugin(const std::string& name, Responder& responder);
  void dispatch(Call call);

  Dispatcher& dispatcher_;
  platform::PageHost& host_;
  const config::AppContext& config_;
  const std::string key_;
  std::atomic<unsigned long long> next_delivery_{1};
};

}  // namespace tolvek::bridge
