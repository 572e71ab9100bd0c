// The REST manager's request paths against answers cut short (the whole
// body announced, half of it sent) and answers past the body limit: each
// ends in one clear failure with the error, never a success, and nothing of
// the answer is cached.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLCacheManager.h"
#include "core/KOLCoreDataStack.h"
#include "core/NSUserDefaults+Additions.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/rest/CachedURLResponse.h"
#include "core/String+MD5.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "sim/Fault.h"
#include "support/BodyFaults.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using testing::TestRequest;
namespace net = platform::net;

using testing::BodyFault;

class RestCutAndOversizedAnswersTest : public testing::MiddlewareTest,
                                       public ::testing::WithParamInterface<BodyFault> {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    // An answer the caching protocol would otherwise store for a minute.
    sim_.setMaxAge("/test/echo", 60);
  }

  // One signed read of /test/echo, as a data manager makes it.
  Any fetch(long* status, platform::base::ErrorPtr* error = nullptr) {
    TestRequest request;
    request.token(accessToken_);
    return KLRestAPIManager::performRequest(request, status, error);
  }

  std::size_t storedAnswers() {
    KOLCoreDataStack stack;
    auto records = CachedURLResponse::fetch(CachedURLResponse::urlHashPredicate(md5(baseUrl() + "/test/echo")),
                                            std::nullopt, *stack.context());
    return records ? records->size() : 0;
  }
};

TEST_P(RestCutAndOversizedAnswersTest, ASignedRequestAnswersNothingWithTheError) {
  sim_.addFault("GET", "/test/echo", GetParam().fault);
  platform::testing::LogCapture log;
  long status = -1;
  platform::base::ErrorPtr error;
  const Any answer = fetch(&status, &error);
  EXPECT_TRUE(answer.isNull());
  // A head came before the failure, but no answer did.
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), platform::base::kURLErrorDomain);
  EXPECT_EQ(error->code(), GetParam().errorCode);
  EXPECT_TRUE(log.contains("Server request (/test/echo) failed with error (0): " +
                           net::urlErrorDescription(GetParam().errorCode)));
  EXPECT_EQ(storedAnswers(), 0u);

  // The next request reaches the middleware and succeeds.
  const Any next = fetch(&status);
  EXPECT_TRUE(next.isDictionary());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(sim_.requestsTo("/test/echo").size(), 2u);
}

TEST_P(RestCutAndOversizedAnswersTest, TheStaleCacheRuleCachesNothingAndReportsTheFailure) {
  auto& cache = KLCacheManager::sharedInstance();
  sim_.addFault("GET", "/test/echo", GetParam().fault);
  platform::base::ErrorPtr error;
  long status = -1;
  const Any result = KLRestAPIManager::fetchWithStaleCacheRule(
      cache, "limits", KLCacheType::DEVICE_LIST, [this](long* s) { return fetch(s); }, &error,
      KLRestAPIManager::kStaleCacheFailureText, nullptr, &status);
  EXPECT_TRUE(result.isNull());
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
  EXPECT_TRUE(cache.objectForKey("limits", KLCacheType::DEVICE_LIST).isNull());
}

TEST_P(RestCutAndOversizedAnswersTest, TheThemeDownloadFailsOnceAndKeepsNoStamp) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.THEME_URL", baseUrl() + "/restapi/themes/{regionId}/theme@{scale}x.zip"}},
      true);
  sim_.addFault("GET", "THEME_URL", GetParam().fault);
  int successes = 0, failures = 0;
  platform::base::ErrorPtr error;
  KLRestAPIManager::sharedInstance().requestThemePackageWithSuccess(
      [&](const std::optional<Any::Data>&, const Any&) { ++successes; },
      [&](platform::base::ErrorPtr e) {
        ++failures;
        error = e;
      });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return successes + failures > 0; }, 30));
  platform::dispatch::drainMain();
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(failures, 1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10009);
  EXPECT_EQ(error->localizedDescription(), "Failed to fetch Theme package.");
  // No Last-Modified was kept: the next download asks for the whole package.
  EXPECT_FALSE(NSUserDefaultsAdditions::themeLastModified(platform::foundation::UserDefaults::standard()));
}

TEST_P(RestCutAndOversizedAnswersTest, TheMessagingModesAreNone) {
  sim_.addFault("GET", "MESSAGING_OPTIONS_URL", GetParam().fault);
  EXPECT_FALSE(KLRestAPIManager::sharedInstance().requestMessagingClientModes());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RestCutAndOversizedAnswersTest,
    testing::bodyFaults(), testing::bodyFaultName);

}  // namespace
}  // namespace lumidor
