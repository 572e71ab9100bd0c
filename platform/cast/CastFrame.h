#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cast {

// Well-known ids and namespaces of the protocol.
inline constexpr const char* kDefaultSenderId = "sender-0";
inline constexpr const char* kReceiverId = "receiver-0";
inline constexpr const char* kNamespaceConnection = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr const char* kNamespaceHeartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr const char* kNamespaceReceiver = "urn:x-cast:com.google.cast.receiver";
inline constexpr const char* kNamespaceMedia = "urn:x-cast:com.google.cast.media";
inline constexpr int kDefaultPort = 8009;
// Receivers refuse larger messages; so do we.
inline constexpr std::size_t kMaxMessageSize = 64 * 1024;

// One message of the wire, without the protobuf types in the header.
struct CastEnvelope {
  std::string sourceId;
  std::string destinationId;
  std::string nameSpace;
  bool binary = false;
  std::string payload;  // payload_utf8, or payload_binary when `binary`
};

// The frame of an envelope: length prefix and the encoded CastMessage.
std::string encodeFrame(const CastEnvelope& envelope);

// Cuts a byte stream into envelopes. Bytes may come in any pieces; a length
// over kMaxMessageSize or a message that does not decode (or lacks a
// required field) makes the reader fail for good: the stream is out of step.
class FrameReader {
 public:
  void append(std::string_view bytes);
  // The next whole envelope, if one has arrived.
  std::optional<CastEnvelope> next();
  bool failed() const { return failed_; }
  const std::string& failure() const { return failure_; }

 private:
  std::string buffer_;
  std::size_t offset_ = 0;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace platform::cast
