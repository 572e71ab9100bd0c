/*
 * Checks the text form of UUIDs: new ones are distinct, version 4 and in upper case, and parsing
 * accepts well-formed text only.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "platform/base/UUID.h"

namespace platform::base {
namespace {

TEST(UUIDTest, RandomVersion4InUpperCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string s = makeUUIDString();
    ASSERT_EQ(s.size(), 36u) << s;
    for (std::size_t j = 0; j < s.size(); ++j) {
      if (j == 8 || j == 13 || j == 18 || j == 23) {
        ASSERT_EQ(s[j], '-') << s;
      } else {
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(s[j])) || (s[j] >= 'A' && s[j] <= 'F')) << s;
      }
    }
    // The digit at 14 is the version. The one at 19 starts with the variant bits 10, which leaves
    // 8, 9, A or B.
    EXPECT_EQ(s[14], '4') << s;
    EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(UUIDTest, TextRoundTrip) {
  UUID id;
  auto back = UUID::fromString(id.UUIDString());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, id);
  // Lower case is accepted, but the text is written back in upper case.
  auto lower = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->UUIDString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // Empty, without hyphens, one digit short, a letter beyond F, and a wrong separator.
  for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                          "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F8+C36C-495A-93FC-0C247A3E6E5F"}) {
    EXPECT_FALSE(UUID::fromString(bad)) << bad;
  }
}

}  // namespace
}  // namespace platform::base
