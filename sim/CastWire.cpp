/*
 * Converts between CastWireMessage and length-prefixed protobuf frames with protobuf's low-level
 * wire functions. Encoding is one stateless function, while decoding is a reader that keeps bytes
 * until a frame is whole. A caller appends what arrived, calls next() until it answers nothing,
 * then asks broken() to tell a wait for more bytes from a stream that cannot go on.
 */
#include "sim/CastWire.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

namespace lumidor::sim {

namespace {
using google::protobuf::internal::WireFormatLite;
constexpr std::size_t kMaxCastMessage = 64 * 1024;
}  // namespace

// Fields 1 to 5 are written even when zero or empty, because next() wants them present;
// payloadType then picks field 6 or 7.
std::string encodeCastFrame(const CastWireMessage& message) {
  std::string body;
  {
    // The inner scope must close before body is measured: the coded stream gives back its unused
    // buffer space on destruction, so body.size() is right only afterwards.
    google::protobuf::io::StringOutputStream stream(&body);
    google::protobuf::io::CodedOutputStream out(&stream);
    WireFormatLite::WriteEnum(1, message.protocolVersion, &out);
    WireFormatLite::WriteString(2, message.sourceId, &out);
    WireFormatLite::WriteString(3, message.destinationId, &out);
    WireFormatLite::WriteString(4, message.nameSpace, &out);
    WireFormatLite::WriteEnum(5, message.payloadType, &out);
    if (message.payloadType == 0) WireFormatLite::WriteString(6, message.payloadUtf8, &out);
    else WireFormatLite::WriteBytes(7, message.payloadBinary, &out);
  }
  std::string frame(4, '\0');
  // The prefix counts the body alone: 300 bytes (0x12C) give 00 00 01 2C.
  auto n = static_cast<std::uint32_t>(body.size());
  frame[0] = static_cast<char>(n >> 24);
  frame[1] = static_cast<char>(n >> 16);
  frame[2] = static_cast<char>(n >> 8);
  frame[3] = static_cast<char>(n);
  return frame + body;
}

std::optional<CastWireMessage> CastWireReader::next() {
  if (broken_ || buffer_.size() < 4) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data());
  std::uint32_t n = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
  // Checked before waiting for the body, so an oversized claim stops the reader at four bytes;
  // exactly 65536 still passes.
  if (n > kMaxCastMessage) {
    broken_ = true;
    return std::nullopt;
  }
  if (buffer_.size() < 4 + n) return std::nullopt;
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const std::uint8_t*>(buffer_.data() + 4), static_cast<int>(n));
  CastWireMessage message;
  unsigned seen = 0;
  bool ok = true;
  while (ok) {
    std::uint32_t tag = in.ReadTag();
    // Zero means the end of the input or a bad tag; ConsumedEntireMessage() below tells the two
    // apart.
    if (tag == 0) break;
    int field = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
    auto wire = WireFormatLite::GetTagWireType(tag);
    std::uint32_t value = 0;
    if (field >= 2 && field <= 7 && field != 5 && wire == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      std::string* target = field == 2 ? &message.sourceId : field == 3 ? &message.destinationId
                           : field == 4 ? &message.nameSpace : field == 6 ? &message.payloadUtf8 : &message.payloadBinary;
      ok = WireFormatLite::ReadBytes(&in, target);
    } else if ((field == 1 || field == 5) && wire == WireFormatLite::WIRETYPE_VARINT) {
      ok = in.ReadVarint32(&value);
      (field == 1 ? message.protocolVersion : message.payloadType) = static_cast<int>(value);
    } else {
      ok = WireFormatLite::SkipField(&in, tag);
    }
    if (field >= 1 && field <= 7) seen |= 1u << field;
  }
  buffer_.erase(0, 4 + n);
  constexpr unsigned kRequired = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
  if (!ok || !in.ConsumedEntireMessage() || (seen & kRequired) != kRequired) {
    broken_ = true;
    return std::nullopt;
  }
  return message;
}

}  // namespace lumidor::sim
