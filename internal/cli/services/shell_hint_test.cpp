/*
 * Checks that plain ids and paths come back untouched, while empty text, spaces, substitutions, a
 * tilde, separators and non-ASCII bytes come back single-quoted. An embedded single quote is
 * closed, double-quoted and reopened.
 */
#include "internal/cli/services/shell_hint.h"

#include <gtest/gtest.h>

#include <utility>

namespace orvanta::cli {
namespace {

TEST(ShellWordTest, PlainWordsStayAndEverythingElseIsQuoted) {
  const std::pair<const char*, const char*> cases[] = {
      {"dsvc_123", "dsvc_123"},
      {"agent:agent_123", "agent:agent_123"},
      {"site.shop-example/a@b%2F+=,", "site.shop-example/a@b%2F+=,"},
      {"", "''"},
      {"a b", "'a b'"},
      {"$(rm -rf ~)", "'$(rm -rf ~)'"},
      {"`id`", "'`id`'"},
      {"it's", "'it'\"'\"'s'"},
      {"~user", "'~user'"},
      {"a;b|c&d", "'a;b|c&d'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
  };
  for (const auto& [text, word] : cases) EXPECT_EQ(shellWord(text), word) << text;
}

}  // namespace
}  // namespace orvanta::cli
