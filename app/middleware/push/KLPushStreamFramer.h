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
// junk. Only an unfinished text is held, and never more than kMaxText of
// it. One framer serves one connection, under its owner's lock.
class KLPushStreamFramer {
 public:
  // The most bytes of one text the framer holds. Messages are a few hundred
  // bytes; a text that grows past this without ending fails the stream.
  static constexpr std::size_t kMaxText = std::size_t{1} << 20;

  struct Piece {
    bool json = false;
    std::string text;
  };

  // Adds body bytes; the texts and junk they complete are appended to `out`.
  // False once a text has grown past kMaxText: the held bytes are dropped
  // and every later call answers false.
  bool append(std::string_view bytes, std::vector<Piece>& out);

 private:
  bool overflow();

  bool overflowed_ = false;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::size_t start_ = std::string::npos;
  int depth_ = 0;
  bool inString_ = false;
  bool escape_ = false;
};

}  // namespace lumidor
