/*
 * Converts between envelopes and the length-prefixed protobuf frames of the wire. Outgoing
 * envelopes are encoded in one step. Incoming bytes collect in a FrameReader through append, and
 * next is then called until it yields nothing, which means either that more bytes are needed or
 * that the reader has failed.
 */
#include "platform/cast/CastFrame.h"

#include "cast/CastMessage.pb.h"

namespace platform::cast {

std::string encodeFrame(const CastEnvelope& envelope) {
  lumidor::castwire::CastMessage message;
  message.set_protocol_version(lumidor::castwire::CastMessage::CASTV2_1_0);
  message.set_source_id(envelope.sourceId);
  message.set_destination_id(envelope.destinationId);
  message.set_namespace_(envelope.nameSpace);
  if (envelope.binary) {
    message.set_payload_type(lumidor::castwire::CastMessage::BINARY);
    message.set_payload_binary(envelope.payload);
  } else {
    message.set_payload_type(lumidor::castwire::CastMessage::STRING);
    message.set_payload_utf8(envelope.payload);
  }
  std::string body = message.SerializeAsString();
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  std::string frame;
  frame.reserve(4 + body.size());
  // The length goes out highest byte first and does not count its own four bytes: a body of 300
  // bytes starts with 00 00 01 2C.
  frame.push_back(static_cast<char>((n >> 24) & 0xff));
  frame.push_back(static_cast<char>((n >> 16) & 0xff));
  frame.push_back(static_cast<char>((n >> 8) & 0xff));
  frame.push_back(static_cast<char>(n & 0xff));
  frame += body;
  return frame;
}

void FrameReader::append(std::string_view bytes) {
  if (failed_) return;
  // With all bytes consumed, the buffer can restart at zero without moving anything.
  if (offset_ > 0 && offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  buffer_.append(bytes.data(), bytes.size());
}

std::optional<CastEnvelope> FrameReader::next() {
  if (failed_) return std::nullopt;
  if (buffer_.size() - offset_ < 4) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + offset_);
  std::uint32_t n = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
  // Checked before waiting for the body, so an oversized length fails at once instead of making
  // the buffer grow towards it.
  if (n > kMaxMessageSize) {
    failed_ = true;
    failure_ = "a message of " + std::to_string(n) + " bytes";
    return std::nullopt;
  }
  // The offset has not moved yet, so the next call reads the same length again once more bytes are
  // in.
  if (buffer_.size() - offset_ - 4 < n) return std::nullopt;
  lumidor::castwire::CastMessage message;
  bool ok = message.ParseFromArray(buffer_.data() + offset_ + 4, static_cast<int>(n));
  offset_ += 4 + n;
  if (offset_ > 64 * 1024) {  // keep the buffer from growing with the stream
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  if (!ok) {
    failed_ = true;
    failure_ = "a message that does not decode";
    return std::nullopt;
  }
  CastEnvelope envelope;
  envelope.sourceId = message.source_id();
  envelope.destinationId = message.destination_id();
  envelope.nameSpace = message.namespace_();
  envelope.binary = message.payload_type() == lumidor::castwire::CastMessage::BINARY;
  envelope.payload = envelope.binary ? message.payload_binary() : message.payload_utf8();
  return envelope;
}

}  // namespace platform::cast
