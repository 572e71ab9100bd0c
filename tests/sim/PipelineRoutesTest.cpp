/*
 * Sends signed requests through the simulated middleware and checks cache validators, hit counts,
 * purchases and the effect of injected faults. Each test signs in profile 1001 first and signs its
 * store requests with the resulting credentials. Answers are compared with what the simulator
 * itself holds, through its hit counters and its store catalogue. Changes made by one request are
 * seen by the next, so the order of the steps inside a test matters.
 */
#include "SimTestSupport.h"

#include "sim/HttpCaching.h"
#include "sim/StoreCatalogue.h"

#include <algorithm>

namespace lumidor::sim::testing {
namespace {

class PipelineRoutesTest : public SimFixture {
 protected:
  // GoogleTest calls only the most derived SetUp, so the base one has to be called by hand, and
  // before signIn uses the simulator.
  void SetUp() override {
    SimFixture::SetUp();
    user_ = as(sim_.signIn(1001));
  }
  Credentials user_;
};

TEST_F(PipelineRoutesTest, CachedReadsCarryValidatorsAndAnswerConditionals) {
  const std::string promotions = path("PROMOTIONS_LIST_URL", 1, 1001);
  auto first = get(promotions, user_);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  EXPECT_EQ(first->get_header_value("Cache-Control"), "max-age=300");
  // The tag is kept exactly as received, quotes included, because it goes back verbatim in
  // If-None-Match.
  const std::string eTag = first->get_header_value("ETag");
  const std::string lastModified = first->get_header_value("Last-Modified");
  ASSERT_FALSE(eTag.empty());
  EXPECT_GE(HttpCaching::parseHttpDate(lastModified), 0);

  struct Case {
    std::string header, value;
    int status;
  };
  // Each case sends one conditional header alone, since HTTP gives If-None-Match precedence over
  // If-Modified-Since and a pair would hide the second. The date in 2000 is older than the list's
  // stamp, so the full answer is due.
  const std::vector<Case> cases = {
      {"If-None-Match", eTag, 304},
      {"If-None-Match", "\"other\"", 200},
      {"If-Modified-Since", lastModified, 304},
      {"If-Modified-Since", "Sat, 01 Jan 2000 00:00:00 GMT", 200},
  };
  for (const auto& c : cases) {
    // The headers are put together by hand to make room for the conditional one. The signature is
    // computed over the method and full URL and does not take that header in.
    httplib::Headers headers{{"Authorization", authorization("GET", url(promotions), "", user_)},
                             {"Accept", sim_.mediaType()},
                             {c.header, c.value}};
    auto answer = client_->Get(promotions.c_str(), headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status) << c.header << ": " << c.value;
    if (c.status == 304) {
      EXPECT_TRUE(answer->body.empty());
    }
  }
  // One plain read and four conditional ones make five: a 304 counts as a hit too. The counter is
  // found both by the bare route key and with the method in front.
  EXPECT_EQ(sim_.hitCount("PROMOTIONS_LIST_URL"), 5u);
  EXPECT_EQ(sim_.hitCount("GET PROMOTIONS_LIST_URL"), 5u);
}

TEST_F(PipelineRoutesTest, CachingCanBeSwitchedOnForAnyRouteAndFollowsTheBody) {
  int version = 1;
  // The handler holds version by reference, so assigning it between two requests changes the body
  // without touching the route. Auth::None lets the plain client calls below through unsigned.
  sim_.addRoute("GET", "/test/list", [&version](const Request&) { return Response::json({{"v", version}}); },
                RouteOptions{Auth::None, false});
  EXPECT_TRUE(client_->Get("/test/list")->get_header_value("Cache-Control").empty());
  sim_.setMaxAge("/test/list", 30);
  auto first = client_->Get("/test/list");
  EXPECT_EQ(first->get_header_value("Cache-Control"), "max-age=30");
  version = 2;
  // The tag sent belongs to the body with version 1. The body is now version 2, so the condition
  // fails and the new content must come with 200.
  auto second = client_->Get("/test/list", httplib::Headers{{"If-None-Match", first->get_header_value("ETag")}});
  EXPECT_EQ(second->status, 200);
  EXPECT_NE(second->get_header_value("ETag"), first->get_header_value("ETag"));
  // Both reads can fall within the same second, which is the resolution of an HTTP date. The
  // comparison is strict, so the stamp has to move on with the body and not merely repeat the
  // clock.
  EXPECT_GT(HttpCaching::parseHttpDate(second->get_header_value("Last-Modified")),
            HttpCaching::parseHttpDate(first->get_header_value("Last-Modified")));
  EXPECT_EQ(sim_.hitCount("/test/list"), 3u);
  sim_.resetHits();
  EXPECT_EQ(sim_.hitCount("/test/list"), 0u);
}

TEST_F(PipelineRoutesTest, WritesOfTheOperationRoad) {
  // A subscription bought shows as an activation; cancelling it ends it.
  auto purchase = send("POST", path("PURCHASE_SUBSCRIPTION_URL", 1, 1001) + "?language=en", user_, sim_.mediaType(),
                       "device_uid=d1&offer_version=3&subscription_id=sub-sport");
  ASSERT_TRUE(purchase);
  EXPECT_EQ(purchase->status, 200);
  // The activation's id is built from the profile and the subscription: 1001 and sub-sport give
  // as-1001-sub-sport. The status change below addresses it by this id.
  EXPECT_EQ(body(purchase)["list"][0]["id"], "as-1001-sub-sport");
  EXPECT_EQ(body(purchase)["list"][0]["subscriptionId"], "sub-sport");

  std::string target = path("SUBSCRIPTION_STATUS_URL", 1, 1001);
  // path leaves this placeholder unfilled. Its 22 characters include both braces; were it absent,
  // find would give npos and replace would throw.
  target.replace(target.find("{activeSubscriptionId}"), 22, "as-1001-sub-sport");
  auto put = send("PUT", target + "?status=canceled&device_uid=d1", user_, sim_.mediaType());
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200);
  EXPECT_EQ(body(put)["list"][0]["status"], "canceled");
  std::string unknown = path("SUBSCRIPTION_STATUS_URL", 1, 1001);
  unknown.replace(unknown.find("{activeSubscriptionId}"), 22, "a2");
  EXPECT_EQ(send("PUT", unknown + "?status=canceled&device_uid=d1", user_, sim_.mediaType())->status, 404);

  auto missing = send("POST", path("PURCHASE_SUBSCRIPTION_URL", 1, 1001), user_, sim_.mediaType(), "device_uid=d1");
  EXPECT_EQ(missing->status, 400);

  // A product purchase carries everything in its query.
  const std::string products = path("PURCHASED_PRODUCTS_URL", 1, 1001);
  auto bought = send("PUT",
                     products + "?device_uid=d1&language=en&offer_version=1&price_item_id=price-pack-classics"
                                "&purchase_group_id=pg-pack-classics&subscription_id=sub-film",
                     user_, sim_.mediaType());
  ASSERT_TRUE(bought);
  EXPECT_EQ(bought->status, 200);
  // The entry is listed under the purchase group's id, not the price item's or the subscription's.
  EXPECT_EQ(body(bought)["list"][0]["id"], "pg-pack-classics");
  EXPECT_EQ(send("PUT", products + "?purchase_group_id=pg-pack-classics", user_, sim_.mediaType())->status, 400);
}

TEST_F(PipelineRoutesTest, AFaultAfterCarryingOutBuysOnceAndLosesOnlyTheAnswer) {
  const std::string products = path("PURCHASED_PRODUCTS_URL", 1, 1001);
  const std::string query = "?device_uid=d1&language=en&offer_version=1&price_item_id=price-pack-classics"
                            "&purchase_group_id=pg-pack-classics&subscription_id=sub-film";
  struct Case {
    const char* name;
    Fault fault;
    int status;  // 0: no answer at all
  };
  // afterCarryingOut lets the route do its work before the answer is spoilt. A closed connection
  // and a cut body both leave the client without a result, hence status 0 for each.
  const Case cases[] = {
      {"a server error", Fault::withStatus(500).afterCarryingOut(), 500},
      {"a lost connection", Fault::closedConnection().afterCarryingOut(), 0},
      {"a cut answer", Fault::truncatedBody().afterCarryingOut(), 0},
  };
  std::size_t bought = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault is bound to PUT, so the GET that reads the purchases further down is answered
    // normally.
    sim_.addFault("PUT", "PURCHASED_PRODUCTS_URL", c.fault);
    const auto answer = send("PUT", products + query, user_, sim_.mediaType());
    EXPECT_EQ(answer ? answer->status : 0, c.status);
    // The expected count goes 1, 2, 3 over the rounds. A purchase lost with its answer, or carried
    // out twice, would break the equality in that very round.
    EXPECT_EQ(storeCatalogue(sim_).purchaseCount(1001, "pg-pack-classics"), ++bought);
    const auto purchased = body(get(products, user_))["list"];
    EXPECT_TRUE(std::any_of(purchased.begin(), purchased.end(),
                            [](const auto& p) { return p.value("id", "") == "pg-pack-classics"; }));
  }
}

}  // namespace
}  // namespace lumidor::sim::testing
