// Values filled into the middleware's URL templates stay values: never a
// segment, a step within the path or a query field of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "middleware/rest/KLRequestURL.h"
#include "platform/net/URL.h"

namespace lumidor {
namespace {

using platform::base::Any;

TEST(RequestURL, AValueIsOnePathSegmentAndOneQueryValue) {
  struct Case {
    Any value;
    const char* path;   // the filled template's path
    const char* query;  // its query value
  };
  const Case cases[] = {
      {Any(1001), "/users/1001/pin", "1001"},
      {Any(std::string("a b/c")), "/users/a%20b%2Fc/pin", "a%20b%2Fc"},
      {Any(std::string("x?y#z&w=1")), "/users/x%3Fy%23z&w=1/pin", "x%3Fy%23z%26w%3D1"},
      // Dot segments would be steps within the path ("/users/../pin" is "/pin").
      {Any(std::string("..")), "/users/%2E%2E/pin", ".."},
      {Any(std::string(".")), "/users/%2E/pin", "."},
      {Any(std::string("...")), "/users/.../pin", "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.stringValue());
    const std::string url = KLRequestURL::fill("http://mw/users/{userId}/pin", {{"{userId}", c.value}});
    const auto parsed = platform::net::URL::parse(url);
    ASSERT_TRUE(parsed) << url;
    EXPECT_EQ(parsed->percentEncodedPath(), c.path);
    EXPECT_EQ(KLRequestURL::pathSegment(c.value), std::string(c.path).substr(7, std::string(c.path).size() - 11));
    EXPECT_EQ(KLRequestURL::queryValue(c.value), c.query);
  }
}

}  // namespace
}  // namespace lumidor
