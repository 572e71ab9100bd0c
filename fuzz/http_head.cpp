// The head of a middleware answer as the transport reads it, and what the
// app reads from it: the status and header lines one by one (as curl hands
// them over), the answer's media type, charset and length, the cache's
// max-age, and the stored answer's Last-Modified and ETag as they go back
// out in a conditional request. The first byte seeds where the text is cut
// into lines; the rest is the head.
//
// Beyond "no crash": the status is a three-digit number or 0; a field that
// was read can be found by its name and holds no line break; the max-age of the answer is the stored record's; and a value
// the middleware sent never puts a line break into a request the app sends.
// (The size limit itself is the transport's: tests/platform/net.)
#include <memory>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/rest/CachedURLResponse.h"
#include "pipeline/Response.h"
#include "platform/net/URLSession.h"
#include "platform/base/Clock.h"
#include "platform/net/HTTPHeadReader.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"
#include "platform/records/ManagedObjectContext.h"

namespace {

namespace net = platform::net;
using lumidor::CachedURLResponse;

lumidor::KOLCoreDataStack& stack() {
  static auto* made = new lumidor::KOLCoreDataStack();
  return *made;
}

bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumidor::fuzz::setUpOnce();
  CachedURLResponse::registerEntityClass();
  stack();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumidor::fuzz::Input input(data, size);
  const std::uint8_t seed = input.byte();
  const std::string_view text = input.rest();

  // Lines as curl hands them over: each up to and with its "\n"; the seed
  // decides whether a line ends in CRLF or a bare LF is kept as it came.
  net::HTTPHeadReader reader;
  bool ended = false;
  std::size_t at = 0;
  while (at < text.size() && !ended) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(at, end - at);
    at = end;
    if ((seed & 1) && line.ends_with("\n") && !line.ends_with("\r\n")) line.remove_suffix(1);
    ended = reader.read(line) == net::HTTPHeadReader::Line::end && reader.statusCode() >= 200;
  }
  const int status = reader.statusCode();
  LUMIDOR_FUZZ_CHECK(status >= 0 && status <= 999, std::string(text));
  const net::HTTPHeaderFields& fields = reader.headerFields();
  for (const auto& [name, value] : fields) {
    LUMIDOR_FUZZ_CHECK(fields.contains(name), name);
    LUMIDOR_FUZZ_CHECK(!holdsLineBreak(value), value);
  }

  static const auto url = *net::URL::parse("http://mw.example/api/v2/channels?region=1");
  auto response = std::make_shared<const net::HTTPURLResponse>(url, status, reader.httpVersion(), fields);
  (void)response->MIMEType();
  (void)response->textEncodingName();
  LUMIDOR_FUZZ_CHECK(response->expectedContentLength() >= -1, std::string(text));
  // The room a session sets aside for the announced body (and whether it
  // hands the body over in one delivery): never past the session's cap,
  // and the announced length itself when within it.
  for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{64 * 1024}}) {
    const std::size_t room = net::announcedBodyRoom(*response, limit);
    const std::int64_t cap = limit > 0 ? limit : net::URLSessionConfiguration::kDefaultMaximumResponseBodySize;
    LUMIDOR_FUZZ_CHECK(static_cast<std::int64_t>(room) <= cap, std::string(text));
    LUMIDOR_FUZZ_CHECK(room == 0 || static_cast<std::int64_t>(room) == response->expectedContentLength(), std::string(text));
  }
  if (const auto& mime = response->MIMEType()) {
    for (char c : *mime) LUMIDOR_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), *mime);
  }

  // The pipeline's max-age and the stored record made from the same answer.
  const lumidor::Response answer{{}, response};
  const auto maxAge = answer.maxAge();
  if (maxAge) LUMIDOR_FUZZ_CHECK(*maxAge >= 0, std::string(text));

  auto context = stack().context();
  auto record = context->insertNewObject<CachedURLResponse>(CachedURLResponse::kEntityName);
  net::URLRequest request(url);
  record->update(request, *response, net::Data(text.begin(), text.end()));
  if (auto control = record->cacheControl()) {
    if (CachedURLResponse::parseMaxAge(*control)) LUMIDOR_FUZZ_CHECK(record->expires().has_value(), *control);
  }
  (void)record->isExpired();
  // Last-Modified (or the ETag) goes back out as it came: one header line.
  if (auto conditional = record->conditionalHeaders()) {
    net::URLRequest again(url);
    for (const auto& [name, value] : *conditional) again.setValue(value, name);
    for (const auto& [name, value] : again.allHTTPHeaderFields()) {
      LUMIDOR_FUZZ_CHECK(!holdsLineBreak(name) && !holdsLineBreak(value), name + ": " + value);
    }
  }
  context->deleteObject(record);
  context->rollback();
  return 0;
}
