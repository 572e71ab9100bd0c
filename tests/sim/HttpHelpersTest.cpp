// Helpers that route handlers and app tests share: paging and the OAuth header reader.
#include "sim/Http.h"
#include "sim/OAuth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumidor::sim {
namespace {

// Calls three helpers directly, with no server running: masking form fields for the log, cutting a
// JSON array into linked pages, and reading an OAuth header into ordered names and values. Inputs
// and expected results are written out in full beside each other.
TEST(MaskedForLog, HidesSecretsAndAPersonsDataOnly) {
  struct Case {
    const char* fields;
    const char* logged;
  };
  const Case cases[] = {
      {"auth_pin=482915&oauth_token=abc", "auth_pin=****&oauth_token=****"},
      {"pin=1234&pin_type=system", "pin=****&pin_type=****"},
      {"email=ana%40example.si&phone=041123456&birth_date=1990-01-02&language=sl",
       "email=****&phone=****&birth_date=****&language=sl"},
      {"Nick%4Eame=x&page=2", "Nick%4Eame=****&page=2"},  // a name is matched decoded, in any case
      {"device_uid=d1&username=x&pin", "device_uid=d1&username=x&pin"},  // no value to hide; "username" is no field of a person
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(maskedForLog(c.fields), c.logged) << c.fields;
}

TEST(PageOf, LinksToTheNextPageWhileItemsRemain) {
  const nlohmann::json items = {1, 2, 3, 4, 5};
  struct Case {
    int page;
    nlohmann::json list;
    std::string link;
  };
  // Five items at two to a page: page 2 ends at item 4, so a link follows, while page 3 holds only
  // item 5 and ends the chain. The end is marked by the string "null", not a JSON null. Page 4,
  // past the end, gives an empty array.
  const Case cases[] = {
      {1, {1, 2}, "/list?page=2&page_size=2"},
      {2, {3, 4}, "/list?page=3&page_size=2"},
      {3, {5}, "null"},
      {4, nlohmann::json::array(), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const auto page = pageOf(items, c.page, 2, "/list");
    EXPECT_EQ(page["list"], c.list);
    EXPECT_EQ(page["nextPageLink"], c.link);
  }
  // The last page is exactly full here, so a full page alone must not produce a link.
  EXPECT_EQ(pageOf(nlohmann::json::array({1, 2}), 1, 2, "/list")["nextPageLink"], "null");
}

TEST(ParseOAuthHeader, KeepsOrderAndRealmAndDecodesValues) {
  const auto params = parseOAuthHeader(
      R"(OAuth realm="tv.example", oauth_consumer_key="key%20one", oauth_token="t",)"
      R"( oauth_signature_method="HMAC-SHA1", oauth_signature="ab%2Bc%3D")");
  ASSERT_TRUE(params);
  // The realm stays in the list as an ordinary entry, and values are percent-decoded: %2B becomes
  // + and %3D becomes =.
  const OAuthParams expected = {{"realm", "tv.example"},
                                {"oauth_consumer_key", "key one"},
                                {"oauth_token", "t"},
                                {"oauth_signature_method", "HMAC-SHA1"},
                                {"oauth_signature", "ab+c="}};
  EXPECT_EQ(*params, expected);

  // Another scheme, a quote that never closes and a missing comma between parameters each give no
  // result, not a partial list.
  for (const char* bad : {"Basic dXNlcjpwYXNz", "OAuth realm=\"unclosed", "OAuth oauth_token=\"a\" oauth_nonce=\"b\""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseOAuthHeader(bad));
  }
}

}  // namespace
}  // namespace lumidor::sim
