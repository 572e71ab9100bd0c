#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumidor {

// Cuts the body of the push stream into whole JSON texts (top-level arrays
// or objects), whatever pieces the body arrives in: a text split over
// several chunks waits for its end, several texts in one chunk come out one
// by one. Anything between texts that is not white space is handed out as
// junk. One framer serves one connection, under its owner's lock.
class KLPushStreamFramer {
 public:
  // A text that grows beyond this without ending is given up as junk.
  static constexpr std::size_t kMaxText = 1024 * 1024;

  struct Piece {
    bool json = false;
    std::string text;
  };

  // Adds body bytes; the texts and junk they complete are appended to `out`.
  void append(std::string_view bytes, std::vector<Piece>& out);

 private:
  std::string buffer_;
  std::size_t pos_ = 0;
  std::size_t start_ = std::string::npos;
  int depth_ = 0;
  bool inString_ = false;
  bool escape_ = false;
};

}  // namespace lumidor
