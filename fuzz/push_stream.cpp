// The push stream as it comes off the socket: the HTTP answer's head and
// its chunked (or plain) body undone by the response decoder, the body cut
// into JSON texts by the stream framer, and each text read as the messaging
// client reads it, every message of an array decoded. The first byte seeds
// the sizes of the pieces the bytes arrive in; the rest is the stream.
//
// Beyond "no crash": the pieces give the same head, body and outcome as the
// whole stream in one piece, and the framer cuts the same JSON texts
// whatever pieces the body comes in.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/push/KLPushStreamFramer.h"
#include "platform/foundation/JSON.h"
#include "platform/net/HTTPMessage.h"

namespace {

using lumidor::KLPushStreamFramer;
using platform::net::HTTPResponseDecoder;

struct Decoded {
  bool accepted = true;  // no feed refused the bytes
  bool finished = false;
  std::string body;
};

Decoded decode(const std::vector<std::string_view>& pieces, HTTPResponseDecoder& decoder) {
  Decoded out;
  for (std::string_view piece : pieces) {
    if (!decoder.feed(piece, out.body)) {
      out.accepted = false;
      break;
    }
  }
  out.finished = decoder.finish();
  return out;
}

std::vector<std::string> jsonTexts(const std::vector<std::string_view>& pieces) {
  KLPushStreamFramer framer;
  std::vector<KLPushStreamFramer::Piece> out;
  for (std::string_view piece : pieces) framer.append(piece, out);
  std::vector<std::string> texts;
  for (auto& piece : out) {
    if (piece.json) texts.push_back(std::move(piece.text));
  }
  return texts;
}

// What the messaging client does with one text.
void readMessages(const std::string& text) {
  const auto parsed = platform::foundation::JSONSerialization::parse(text);
  if (!parsed || !parsed->getArray()) return;
  for (const auto& element : *parsed->getArray()) {
    platform::base::ErrorPtr error;
    if (auto message = lumidor::KLBSMessage::initWithDictionary(element, &error)) {
      message->description();
      message->getTypeString();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumidor::fuzz::setUpOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumidor::fuzz::Input input(data, size);
  const std::uint8_t seed = input.byte();
  const std::string_view stream = input.rest();

  HTTPResponseDecoder whole;
  HTTPResponseDecoder split;
  const Decoded one = decode({stream}, whole);
  const Decoded many = decode(lumidor::fuzz::pieces(stream, seed), split);
  const std::string detail = "stream: " + std::string(stream);
  LUMIDOR_FUZZ_CHECK(one.accepted == many.accepted, detail);
  LUMIDOR_FUZZ_CHECK(one.finished == many.finished, detail);
  LUMIDOR_FUZZ_CHECK(one.body == many.body, detail);
  LUMIDOR_FUZZ_CHECK(whole.headReceived() == split.headReceived(), detail);
  LUMIDOR_FUZZ_CHECK(whole.statusCode() == split.statusCode(), detail);
  LUMIDOR_FUZZ_CHECK(whole.isComplete() == split.isComplete(), detail);
  LUMIDOR_FUZZ_CHECK(whole.isChunked() == split.isChunked(), detail);

  // The client frames only what a 2xx answer carries, but the framer must
  // hold up on any bytes: a stream without a head frames as its own body.
  const std::string& body = whole.headReceived() ? one.body : std::string(stream);
  const auto texts = jsonTexts({body});
  LUMIDOR_FUZZ_CHECK(texts == jsonTexts(lumidor::fuzz::pieces(body, static_cast<std::uint8_t>(seed + 1))),
                     "body: " + body);
  for (const auto& text : texts) readMessages(text);
  return 0;
}
