/*
 * Scans the stream with bracket depth and string state held in members, so a text cut at any byte
 * resumes where the last call stopped. Finished texts and junk leave through the output list, and
 * the unfinished tail stays buffered. Passing the size limit is final for the object.
 */
#include "middleware/push/KLPushStreamFramer.h"

#include <cctype>

namespace lumidor {

bool KLPushStreamFramer::append(std::string_view bytes, std::vector<Piece>& out) {
  if (overflowed_) return false;
  buffer_.append(bytes);
  while (pos_ < buffer_.size()) {
    const char c = buffer_[pos_];
    if (start_ == std::string::npos) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
        continue;
      }
      if (c == '[' || c == '{') {
        start_ = pos_++;
        depth_ = 1;
        inString_ = escape_ = false;
        continue;
      }
      const std::size_t next = buffer_.find_first_of("[{", pos_);
      const std::size_t end = next == std::string::npos ? buffer_.size() : next;
      out.push_back({false, buffer_.substr(pos_, end - pos_)});
      pos_ = end;
      continue;
    }
    // Brackets inside a string must not change the depth, and an escaped quote must not end the
    // string.
    if (inString_) {
      if (escape_) {
        escape_ = false;
      } else if (c == '\\') {
        escape_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
    } else if (c == '"') {
      inString_ = true;
    } else if (c == '[' || c == '{') {
      ++depth_;
    } else if ((c == ']' || c == '}') && --depth_ == 0) {
      if (pos_ + 1 - start_ > kMaxText) return overflow();
      out.push_back({true, buffer_.substr(start_, pos_ + 1 - start_)});
      start_ = std::string::npos;
    }
    ++pos_;
  }
  // For the input x[1]{"a the pieces x and [1] go out, consumed is 4, and three bytes remain with
  // pos_ at 3, so none is scanned twice.
  const std::size_t consumed = start_ == std::string::npos ? pos_ : start_;
  buffer_.erase(0, consumed);
  pos_ -= consumed;
  if (start_ != std::string::npos) {
    start_ = 0;
    if (buffer_.size() > kMaxText) return overflow();
  }
  return true;
}

bool KLPushStreamFramer::overflow() {
  overflowed_ = true;
  // Swapping with an empty string releases the memory, where clear() may keep the capacity.
  std::string().swap(buffer_);
  pos_ = 0;
  start_ = std::string::npos;
  return false;
}

}  // namespace lumidor
