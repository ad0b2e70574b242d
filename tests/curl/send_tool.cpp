// The real send_request for the cURL comparison suite: reads one request payload (JSON) per line on
// stdin and writes one line per payload, {"resolved":true,"value":…} or {"resolved":false,"error":…}.
#include <iostream>
#include <string>

#include "support/test_app.h"
#include "util/json.h"

int main() {
  tolvek::testing::TestApp app;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    const auto outcome = app.call_raw("send_request", "{\"payload\":" + line + "}");
    if (outcome.resolved)
      std::cout << "{\"resolved\":true,\"value\":" << outcome.text << "}\n";
    else
      std::cout << tolvek::write_json({{"resolved", false}, {"error", outcome.text}}) << "\n";
    std::cout.flush();
  }
  return 0;
}
