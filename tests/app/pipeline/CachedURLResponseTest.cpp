/*
 * Exercises the stored HTTP responses from header text to store. A max-age is read out of
 * Cache-Control values, one record is filled several times while time moves, and records are then
 * looked up by the digest of their address and passed through a store that keeps one expiry for
 * the entity. The fixture replaces the current clock with a manual one, so expiry times can be
 * compared exactly. Records live in the fixture's context and are saved before a lookup or fetch
 * is expected to find them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KOLCoreDataStack.h"
#include "middleware/rest/CachedDataStore.h"
#include "middleware/rest/CachedURLResponse.h"
#include "core/String+MD5.h"
#include "platform/base/Clock.h"
#include "platform/records/ManagedObjectContext.h"

namespace lumidor {
namespace {

namespace net = platform::net;
using platform::base::ManualClock;

// The key is matched in lower case only, and "s-maxage" does not contain it. An occurrence with no
// digit after it is passed over, so "max-age=x, max-age=5" gives 5. A number too large for 64 bits
// gives no value, not a clamped one.
TEST(CachedURLResponseMaxAge, FirstDigitsAfterTheExactKey) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"max-age=3600", 3600},
      {"no-cache, max-age=60", 60},
      {"max-age=60, s-maxage=30", 60},
      {"s-maxage=30", std::nullopt},
      {"Max-Age=60", std::nullopt},
      {"max-age=x, max-age=5", 5},
      {"max-age=0", 0},
      {"max-age=99999999999999999999", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(CachedURLResponse::parseMaxAge(value), expected) << value;
}

class CachedRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    platform::base::Clock::setCurrent(clock_);
    context_ = stack_.context();
  }
  // The current clock is global, so without this the manual one would stay in place for later
  // tests.
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  std::shared_ptr<CachedURLResponse> newRecord() {
    CachedURLResponse::registerEntityClass();
    return context_->insertNewObject<CachedURLResponse>(CachedURLResponse::kEntityName);
  }
  static net::HTTPURLResponse answer(net::HTTPHeaderFields fields) {
    return net::HTTPURLResponse(*net::URL::parse("http://mw/x?b=2&a=1"), 200, "HTTP/1.1", std::move(fields));
  }
  double now() const { return clock_->now().timeIntervalSince1970(); }

  std::shared_ptr<ManualClock> clock_;
  KOLCoreDataStack stack_;
  std::shared_ptr<platform::records::ManagedObjectContext> context_;
};

TEST_F(CachedRecordsTest, FillRefillExpiryAndConditionalHeaders) {
  net::URLRequest request(*net::URL::parse("http://mw/x?b=2&a=1"));
  auto record = newRecord();
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->isExpired());
  EXPECT_FALSE(record->conditionalHeaders());

  // The header name is found whatever its case, and the content type is split into a MIME type and
  // a charset.
  record->update(request,
                 answer({{"CACHE-CONTROL", "max-age=100"}, {"ETag", "\"e1\""},
                         {"Content-Type", "application/json; charset=utf-8"}}),
                 net::Data{'{', '}'});
  EXPECT_EQ(record->url(), "http://mw/x?b=2&a=1");
  EXPECT_EQ(record->urlHash(), md5("http://mw/x?b=2&a=1"));
  EXPECT_EQ(record->mimeType(), "application/json");
  EXPECT_EQ(record->encoding(), "utf-8");
  EXPECT_EQ(record->expires(), now() + 100);
  EXPECT_EQ(record->conditionalHeaders(), (std::map<std::string, std::string>{{"If-None-Match", "\"e1\""}}));
  clock_->advance(100);
  EXPECT_FALSE(record->isExpired());  // equal to now is still fresh
  clock_->advance(1);
  EXPECT_TRUE(record->isExpired());

  // A refill without max-age or etag keeps both; last-modified wins the conditional.
  record->update(request, answer({{"Cache-Control", "no-cache"}, {"Last-Modified", "Sat, 01 Jan 2000 00:00:00 GMT"}}),
                 net::Data{'[', ']'});
  // The clock now stands 101 seconds after the first fill and the kept expiry at 100.
  EXPECT_TRUE(record->isExpired());
  EXPECT_EQ(record->eTag(), "\"e1\"");
  EXPECT_EQ(record->conditionalHeaders(),
            (std::map<std::string, std::string>{{"If-Modified-Since", "Sat, 01 Jan 2000 00:00:00 GMT"}}));

  // Renewal reads the stored cache-control: no max-age, no change.
  record->refreshExpiry();
  EXPECT_TRUE(record->isExpired());
  // max-age=0 puts the expiry at the present second, which still counts as fresh, so the record
  // expires only once the clock moves.
  record->update(request, answer({{"Cache-Control", "max-age=0"}}), net::Data{});
  EXPECT_FALSE(record->isExpired());
  record->refreshExpiry();
  EXPECT_EQ(record->expires(), now());

  // Lookups by digest.
  ASSERT_TRUE(context_->save());
  EXPECT_EQ(CachedURLResponse::find(CachedURLResponse::urlHashPredicate(md5("http://mw/x?b=2&a=1")), *context_), record);
  // The digest covers the address as written: the same query in another order is another record.
  EXPECT_FALSE(CachedURLResponse::find(CachedURLResponse::urlHashPredicate(md5("http://mw/x?a=1&b=2")), *context_));
  auto fresh = CachedURLResponse::findOrCreate(CachedURLResponse::urlHashPredicate("none"), *context_);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->isInserted());
}

TEST_F(CachedRecordsTest, StoreFetchExpiryAndClear) {
  CachedDataStore<CachedURLResponse> store(context_);
  auto [empty, expiry] = store.fetch();
  EXPECT_FALSE(empty);
  EXPECT_EQ(expiry, 0);
  // The fetch left one unsaved expiry record for the entity.
  EXPECT_EQ(context_->insertedObjects().size(), 1u);

  // Setting the expiry saves the context itself, including the expiry record that the fetch left
  // unsaved.
  store.setExpiration(now() + 500);
  EXPECT_FALSE(context_->hasChanges());
  auto record = newRecord();
  record->update(net::URLRequest(*net::URL::parse("http://mw/a")), answer({}), net::Data{'1'});
  ASSERT_TRUE(context_->save());
  auto [list, expiresAt] = store.fetch();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 1u);
  EXPECT_EQ(expiresAt, now() + 500);

  // Clearing also saves, and the next fetch gives no list at all, not an empty one.
  store.clear();
  auto [cleared, stillExpires] = store.fetch();
  EXPECT_FALSE(cleared);
  EXPECT_EQ(stillExpires, now() + 500);  // the expiry record stays
  store.clear();                          // nothing to clear: no save, no failure
  EXPECT_FALSE(context_->hasChanges());
}

}  // namespace
}  // namespace lumidor
