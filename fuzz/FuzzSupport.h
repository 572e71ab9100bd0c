#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What every fuzz target shares: a process set up once, the input read as
// choices plus bytes, and checks whose failure is a crash the fuzzer keeps.
namespace lumidor::fuzz {

// Once per process: a fresh, empty app home in a temporary folder (in
// /dev/shm when TMPDIR names none; removed at exit), and the system log and console silenced, so each run costs the
// parsing and not the terminal. LUMIDOR_FUZZ_VERBOSE=1 keeps the lines.
void setUpOnce();

// Reports a broken property with the input's detail and aborts: the fuzzer
// keeps the input as a crash, the replay fails its test.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});

// The input as a source of choices: bytes taken from the front decide how
// the rest is used, so the fuzzer learns the choices as it learns the bytes.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // One byte from the front; 0 once the input is used up.
  std::uint8_t byte();
  // The bytes not taken yet, as text.
  std::string_view rest() const;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Cuts `text` into the pieces a stream may arrive in: sizes of 1 to 64
// bytes drawn from `seed` (the last piece is what remains).
std::vector<std::string_view> pieces(std::string_view text, std::uint8_t seed);

}  // namespace lumidor::fuzz

#define LUMIDOR_FUZZ_CHECK(condition, detail) \
  ((condition) ? void(0) : ::lumidor::fuzz::fail("check failed: " #condition, (detail)))
