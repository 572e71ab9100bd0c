// The remote-log sink checks the upload token; the operator's notification
// list is served without signature at the address the configuration names.
#include "tests/sim/SimTestSupport.h"

#include "sim/Notices.h"

namespace lumidor::sim::testing {
namespace {

class NoticeRoutesTest : public SimFixture {};

TEST_F(NoticeRoutesTest, RemoteLogSinkChecksTheToken) {
  // The token is the MD5 of the param value followed by the salt, so it fits only that param. The
  // second case keeps the token and changes the last digit, 59682F00 to 59682F01, and gets 403;
  // the third has a matching token but no log field and gets 400.
  const std::string good = md5Hex(std::string("59682F00") + kRemoteLogSalt);
  struct Case {
    std::string form;
    int status;
  } cases[] = {
      {"device=Simulator_X&token=" + good + "&param=59682F00&log=%0Aline&c=tv.lumidor.app", 200},
      {"device=Simulator_X&token=" + good + "&param=59682F01&log=%0Aline&c=tv.lumidor.app", 403},
      {"device=Simulator_X&token=" + good + "&param=59682F00&c=tv.lumidor.app", 400},
  };
  for (const auto& c : cases) {
    auto result = client_->Post(kRemoteLogPath, c.form, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << c.form;
  }
  // Refused posts are recorded as well, so three cases leave three requests. The first one's %0A
  // must come out decoded as a newline.
  const auto seen = sim_.requestsTo(kRemoteLogPath);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].formParams().find("log")->second, "\nline");
  // The tokens above are built with md5Hex itself, so this well-known digest of the empty message
  // checks the helper independently.
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(NoticeRoutesTest, OperatorNotificationsAreServedUnsigned) {
  auto result = client_->Get(kOperatorNotificationsPath);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  const auto list = nlohmann::json::parse(result->body);
  EXPECT_EQ(list, operatorNotifications());
  ASSERT_TRUE(list.is_array());
  for (const auto& n : list) {
    for (const char* key : {"start", "end", "oneTime", "blocking", "content", "versionIosStart", "versionIosEnd"}) {
      EXPECT_TRUE(n.contains(key)) << key;
    }
  }
}

}  // namespace
}  // namespace lumidor::sim::testing
