// The receiver's side of the cast protocol's framing: a 4-byte big-endian
// length and a protobuf CastMessage, read and written field by field from
// the field numbers of the protocol (the app's layer uses a generated class:
// each side would catch the other's mistake).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumidor::sim {

struct CastWireMessage {
  int protocolVersion = 0;
  std::string sourceId;
  std::string destinationId;
  std::string nameSpace;
  int payloadType = 0;  // 0 text, 1 binary
  std::string payloadUtf8;
  std::string payloadBinary;
};

std::string encodeCastFrame(const CastWireMessage& message);

// Takes bytes as they come and gives whole messages. A frame over 64 KiB,
// one that does not decode or lacks a required field stops the reader: the
// connection must be dropped.
class CastWireReader {
 public:
  void append(std::string_view bytes) { buffer_.append(bytes.data(), bytes.size()); }
  std::optional<CastWireMessage> next();
  bool broken() const { return broken_; }

 private:
  std::string buffer_;
  bool broken_ = false;
};

}  // namespace lumidor::sim
