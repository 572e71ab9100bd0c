// The request descriptor's common answer check, the failure record, the
// page flag rule and the helpers request classes share.
#include <gtest/gtest.h>

#include "app/middleware/MiddlewareTestSupport.h"
#include "middleware/rest/KLHttpError.h"
#include "middleware/rest/KLNetworking.h"
#include "platform/foundation/JSON.h"
#include "platform/ui/Image.h"
#include "support/JsonText.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;
using testing::TestRequest;

// The length comes from the view, so no terminating zero ends up in the data.
Any::Data bytes(std::string_view text) { return Any::Data(text.begin(), text.end()); }

// Each row feeds one answer to a new request and reads back three things: the two pass flags and
// the recorded error. Dictionaries, arrays, data and images pass; a time-out error object, a null
// or a bare string is refused with 10003.
TEST(KLServerResponse, CommonCheckByKindOfAnswer) {
  struct Case {
    const char* name;
    Any answer;
    bool valid;
    long errorCode;  // 0: no error
    const char* errorText;
  };
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                               0,    0,   0,   4,   0,    0,    0,    3};
  // In a dictionary the "errors" member decides. Null counts as absent, a readable entry gives its
  // own code and its exceptionMessage, and anything else falls back to 10003. A code may be a
  // number or digits in a string: "8" is recorded as 8.
  const Case cases[] = {
      {"the executor's time-out error", Any::object<const platform::base::Error>(platform::base::Error::make("Networking", 522, "t")),
       false, 10003, "Incorrect type returned!"},
      {"nothing", Any(), false, 10003, "Incorrect type returned!"},
      {"a bare string", Any("text"), false, 10003, "Incorrect type returned!"},
      {"a dictionary", anyFromJson(R"({"a":1})"), true, 0, nullptr},
      {"an array", anyFromJson("[1,2]"), true, 0, nullptr},
      {"the empty-body placeholder", Any(bytes("/")), true, 0, nullptr},
      {"an image", Any::object(platform::ui::Image::imageWithData(Any::Data(std::begin(png), std::end(png)))), true, 0,
       nullptr},
      {"errors is null", anyFromJson(R"({"errors":null,"a":1})"), true, 0, nullptr},
      {"two error entries take the first", anyFromJson(R"({"errors":[{"errorCode":12,"errorMessage":"m1","exceptionMessage":"e1"},
                                                            {"errorCode":13,"errorMessage":"m2","exceptionMessage":"e2"}]})"),
       false, 12, "e1"},
      {"a code in digits", anyFromJson(R"({"errors":[{"errorCode":"8","exceptionMessage":"Invalid PIN"}]})"), false, 8,
       "Invalid PIN"},
      // An errors member we cannot read is still a failure, never a success.
      {"errors is an empty array", anyFromJson(R"({"errors":[]})"), false, 10003, "Incorrect type returned!"},
      {"errors is not an array", anyFromJson(R"({"errors":"broken"})"), false, 10003, "Incorrect type returned!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The request must be new for each row, because a recorded error outlives later valid answers.
    TestRequest r;
    r.didReceiveResponse(c.answer);
    EXPECT_EQ(r.isValidResponse(), c.valid);
    EXPECT_EQ(r.lastResponsePassed(), c.valid);
    // errorText is null in the rows without an error, so the text may be compared in the other
    // branch only.
    if (c.errorCode == 0) {
      EXPECT_FALSE(r.error());
    } else {
      ASSERT_TRUE(r.error());
      EXPECT_EQ(r.error()->code(), c.errorCode);
      EXPECT_EQ(r.error()->localizedDescription(), c.errorText);
    }
  }
}

// didFailWithError takes the given error and an optional body. One readable entry replaces the
// given error, any other body leaves no record at all, and only a missing body keeps the given
// error. Callers therefore can't take an empty error() as success.
TEST(KLServerResponse, FailureRecordKeepsOnlyOneEntryBodiesOrBareErrors) {
  platform::testing::LogCapture log;
  const auto given = KLError::errorWithDescription("Invalid response code!", 500);
  {
    SCOPED_TRACE("one entry: its errorMessage and code");
    TestRequest r("/one");
    r.didFailWithError(given, bytes(R"({"errors":[{"errorCode":"77","errorMessage":"Broken","exceptionMessage":"x"}]})"));
    ASSERT_TRUE(r.error());
    // The body's code wins over the 500 of the given error. The description is errorMessage here,
    // while didReceiveResponse uses exceptionMessage; the latter shows up only at the end of the
    // log line.
    EXPECT_EQ(r.error()->code(), 77);
    EXPECT_EQ(r.error()->localizedDescription(), "Broken");
    EXPECT_TRUE(log.contains("Server request (/one) failed with error (77): Broken! - x"));
  }
  {
    SCOPED_TRACE("two entries: nothing kept, the status and given text logged");
    TestRequest r("/two");
    // 503 differs from the given error's 500 on purpose: it proves that the logged number is the
    // request's HTTP status, while the logged text is the given error's.
    r.setHttpStatusCode(503);
    r.didFailWithError(given, bytes(R"({"errors":[{"errorCode":1},{"errorCode":2}]})"));
    EXPECT_FALSE(r.error());
    EXPECT_TRUE(log.contains("Server request (/two) failed with error (503): Invalid response code!"));
  }
  {
    SCOPED_TRACE("a page that is not JSON: nothing kept");
    TestRequest r("/html");
    r.didFailWithError(given, bytes("<html>oops</html>"));
    EXPECT_FALSE(r.error());
  }
  {
    SCOPED_TRACE("no body: the given error is kept");
    TestRequest r("/none");
    r.didFailWithError(given, std::nullopt);
    EXPECT_EQ(r.error(), given);
  }
}

// One request can receive several pages. The error and isValidResponse stick once set, and
// lastResponsePassed alone follows the newest page, so code that asks about the current page has
// to read that one.
TEST(KLServerResponse, AFailedPageStaysRecordedAfterALaterValidPage) {
  TestRequest r;
  r.didReceiveResponse(anyFromJson(R"({"errors":[{"errorCode":5,"exceptionMessage":"bad page"}]})"));
  EXPECT_FALSE(r.isValidResponse());
  r.didReceiveResponse(anyFromJson(R"({"list":[]})"));
  EXPECT_TRUE(r.isValidResponse());
  EXPECT_TRUE(r.lastResponsePassed());
  ASSERT_TRUE(r.error());
  EXPECT_EQ(r.error()->code(), 5);
  // ... and a failed page after a valid one leaves isValidResponse set.
  r.didReceiveResponse(Any("wrong"));
  EXPECT_TRUE(r.isValidResponse());
  EXPECT_FALSE(r.lastResponsePassed());
}

// More pages follow only if nextPageLink is a string that is neither empty nor the word "null". A
// number such as 2, a missing member or an answer that is an array gives false.
TEST(KLServerResponse, PageFlagRule) {
  struct Case {
    const char* answer;
    bool more;
  };
  const Case cases[] = {
      {R"({"nextPageLink":"/x?page=2"})", true}, {R"({"nextPageLink":"null"})", false},
      {R"({"nextPageLink":null})", false},       {R"({"nextPageLink":""})", false},
      {R"({"list":[]})", false},                 {R"({"nextPageLink":2})", false},
      {"[1]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(KLServerResponse::nextPageFlag(anyFromJson(c.answer)), c.more);
  }
  // A page that fails the check leaves the flag as it was.
  TestRequest r;
  // Starting from true makes an untouched flag distinguishable from one that was written as false.
  bool flag = true;
  // A failed check is reported by a null result; the valid page below returns its data and does
  // overwrite the flag.
  EXPECT_TRUE(r.processResponse(Any("wrong"), &flag).isNull());
  EXPECT_TRUE(flag);
  EXPECT_FALSE(r.processResponse(anyFromJson(R"({"nextPageLink":"null"})"), &flag).isNull());
  EXPECT_FALSE(flag);
}

// The id must be the same on every call, since the server would otherwise see a new device each
// time. appendDeviceUidParam is given a path that already has a query and joins with "&";
// addDeviceUidParam gets a bare path and joins with "?".
TEST(KLServerResponse, DeviceUidHelpersUseTheStoredDeviceId) {
  const std::string uid = KLServerResponse::deviceUid();
  EXPECT_EQ(uid.size(), 36u);
  EXPECT_EQ(KLServerResponse::deviceUid(), uid);
  EXPECT_EQ(KLServerResponse::appendDeviceUidParam("/a?x=1"), "/a?x=1&device_uid=" + uid);
  EXPECT_EQ(KLServerResponse::addDeviceUidParam("/a"), "/a?device_uid=" + uid);
}

// Masking replaces a value by four asterisks and keeps its name, the other parameters and their
// order, so the line stays useful. It also works on a bare query without a "?", and a path without
// parameters comes back unchanged.
TEST(KLNetworking, RedactsSecretsForLogLines) {
  EXPECT_EQ(KLNetworking::redactedForLog("/oauth/authorize?oauth_token=abc&consumer_key=k&auth_pin=4829"),
            "/oauth/authorize?oauth_token=****&consumer_key=k&auth_pin=****");
  EXPECT_EQ(KLNetworking::redactedForLog("pin=1234"), "pin=****");
  EXPECT_EQ(KLNetworking::redactedForLog("genre=drama"), "genre=drama");
  EXPECT_EQ(KLNetworking::redactedForLog("/users/12/channels"), "/users/12/channels");
  // A name that carries a secret only in one place is masked where named.
  EXPECT_EQ(KLNetworking::redactedForLog("http://h/sub?type=nginxstream&takeover=true&channel=3fa9&x=1", {"channel"}),
            "http://h/sub?type=nginxstream&takeover=true&channel=****&x=1");
  // Extra names match regardless of case, and the name is logged as it was written.
  EXPECT_EQ(KLNetworking::redactedForLog("http://h/sub?Channel=3fa9", {"channel"}), "http://h/sub?Channel=****");
  // Without the extra name the channel stays readable, so whoever logs such an address has to pass
  // it.
  EXPECT_EQ(KLNetworking::redactedForLog("http://h/sub?channel=3fa9"), "http://h/sub?channel=3fa9");
}

TEST(KLNetworking, RedactsAPersonsDataForLogLines) {
  // A profile's update names the person in its query: none of it is logged.
  const std::string update =
      "/profiles/1001?name=Marko&nickname=marko&birth_date=1984-03-17&gender=M&age_rating=0"
      "&email=marko.novak%40example.si&phone_num=%2B386%2041%20555%20120&p_message=hi"
      "&address=Trubarjeva%20cesta%2012&language=sl";
  EXPECT_EQ(KLNetworking::redactedForLog(update),
            "/profiles/1001?name=****&nickname=****&birth_date=****&gender=M&age_rating=0"
            "&email=****&phone_num=****&p_message=****&address=****&language=sl");
  // The built-in names ignore case too, and the first parameter is covered even with no "?" before
  // it.
  EXPECT_EQ(KLNetworking::redactedForLog("Email=a%40b.c&surname=Novak"), "Email=****&surname=****");
  // Names that merely contain such a word are not a person's data.
  EXPECT_EQ(KLNetworking::redactedForLog("/c?channel_name=News&hostname=h"), "/c?channel_name=News&hostname=h");
}

// A single digit stands for a whole class of codes, so 5 gives the 5XX text. A code without a text
// of its own is named by its number, as 421 and 0 show.
TEST(KLHttpError, DescriptionsOfStatusCodes) {
  EXPECT_EQ(KLHttpError::descriptionForCode(1), "Undefined 1XX status code");
  EXPECT_EQ(KLHttpError::descriptionForCode(5), "Undefined 5XX status code");
  EXPECT_EQ(KLHttpError::descriptionForCode(522), "The server connection timed out.");
  EXPECT_EQ(KLHttpError::descriptionForCode(404), "Not Found");
  EXPECT_FALSE(KLHttpError::descriptionForCode(4510).empty());
  EXPECT_EQ(KLHttpError::descriptionForCode(421), "Unknown status code: 421");
  EXPECT_EQ(KLHttpError::descriptionForCode(0), "Unknown status code: 0");
}

}  // namespace
}  // namespace lumidor
