// Filling texts from outside the program: only object directives are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/ObjectFormat.h"

namespace {

using platform::base::formatObjectsOnly;

TEST(ObjectFormatTest, OnlyObjectDirectivesAreFilled) {
  const std::vector<std::string> abc{"a", "b", "c"};
  const struct {
    const char* format;
    std::vector<std::string> texts;
    const char* expected;
  } cases[] = {
      {"Watching %@ on %@ with %@", abc, "Watching a on b with c"},
      {"%3$@ %1$@ %2$@ %1$@", abc, "c a b a"},
      {"100%% %@", abc, "100% a"},
      // Other directives consume nothing and stay as written.
      {"%d %s %n %x %f %p %1$d %*d %.5s %@", abc, "%d %s %n %x %f %p %1$d %*d %.5s a"},
      // Substituted texts are not read again.
      {"%@|%@", {"%@ %n", "%%"}, "%@ %n|%%"},
      // Directives without a text stay as written.
      {"%@ %@ %5$@ %0$@", {"a"}, "a %@ %5$@ %0$@"},
      {"end %", abc, "end %"},
      {"", abc, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatObjectsOnly(c.format, c.texts), c.expected) << c.format;
  }
}

}  // namespace
