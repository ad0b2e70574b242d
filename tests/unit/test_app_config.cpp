/*
 * Checks the operation grants returned by app_context. Every entry has the form
 * plugin:<family>|<operation>, the number of operations in each family is fixed, and the app
 * family holds exactly the seven named facts.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/app_config.h"

using tolvek::config::app_context;

// The page's grants: 99 shell operations in 12 families, each named in this program's own words.
TEST(AppConfig, GrantsNinetyNineOperationsByFamily) {
  const auto c = app_context();
  std::map<std::string, int> per_family;
  for (const auto& op : c.granted_operations) {
    // rfind with position 0 only matches at the start, so this asserts the prefix.
    ASSERT_EQ(op.rfind("plugin:", 0), 0u) << op;
    const auto bar = op.find('|');
    ASSERT_NE(bar, std::string::npos) << op;
    // The family is what lies between the 7-character prefix and the bar; for plugin:tray|x it is
    // tray.
    ++per_family[op.substr(7, bar - 7)];
  }
  EXPECT_EQ(c.granted_operations.size(), 99u);
  // These counts sum to 99, matching the total checked above: 7+4+22+8+1+11+34+2+5+1+1+3.
  const std::map<std::string, int> want{{"app", 7},       {"event", 4}, {"menu", 22},   {"path", 8},
                                        {"resources", 1}, {"tray", 11}, {"window", 34}, {"dialog", 2},
                                        {"http", 5},      {"os", 1},    {"opener", 1},  {"updater", 3}};
  EXPECT_EQ(per_family, want);
}

TEST(AppConfig, ApplicationFactsGrantTheFrameworkVersionByThatName) {
  const auto c = app_context();
  const std::vector<std::string> facts{
      "name", "version", "identifier", "bundle_type", "framework_version", "register_listener", "remove_listener"};
  for (const auto& f : facts) EXPECT_TRUE(c.granted("plugin:app|" + f)) << f;
  std::vector<std::string> app_ops;
  for (const auto& op : c.granted_operations)
    if (op.rfind("plugin:app|", 0) == 0) app_ops.push_back(op.substr(11));
  EXPECT_EQ(app_ops.size(), facts.size());
  EXPECT_FALSE(c.granted("plugin:window|set_size"));
}
