/*
 * Builds zip archives as byte strings and reads a folder's files into entries for them. One pass
 * over the entries fills two buffers side by side: the local headers with their data, and the
 * central directory, which points back at each local header by its offset. The directory and its
 * end record are then put after the data. Both archive functions share that pass and differ only
 * in which entry, if any, gets a wrong checksum.
 */
#include "sim/ZipWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumidor::sim {
namespace {

std::uint32_t crc32(const std::string& data) {
  // Built once, on the first call. With the starting value and the final inversion below this is
  // the usual zip CRC-32: "123456789" gives 0xCBF43926.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : data) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Low byte first, as zip wants: 0x04034b50 through put32 comes out as 50 4B 03 04, which begins
// with "PK".
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

// 2025-12-01 10:00:00 in MS-DOS form, the same for every entry.
constexpr std::uint16_t kDosTime = (10 << 11);
// Years since 1980 from bit 9, the month from bit 5, the day below: 45 * 512 + 12 * 32 + 1 =
// 23425. Fixed values keep the archive the same from run to run.
constexpr std::uint16_t kDosDate = ((2025 - 1980) << 9) | (12 << 5) | 1;

std::string build(const std::vector<ZipEntry>& entries, std::size_t badIndex) {
  std::string out, central;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    // The sizes go into 32-bit fields and the name's length into a 16-bit one.
    if (e.data.size() > 0xFFFFFFFEu || e.name.size() > 0xFFFF) throw std::runtime_error("zip entry too large");
    std::uint32_t crc = crc32(e.data);
    // The changed value goes into both headers, so they agree with each other and only the data
    // disagrees with them.
    if (i == badIndex) crc ^= 0xA5A5A5A5u;
    // Taken before the header is written, so it points at the header's signature; 0 for the first
    // entry.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto size = static_cast<std::uint32_t>(e.data.size());
    const auto nameLength = static_cast<std::uint16_t>(e.name.size());

    put32(out, 0x04034b50);  // local file header
    put16(out, 10);          // version needed: 1.0, stored
    put16(out, 0);           // flags
    put16(out, 0);           // method: stored
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, nameLength);
    put16(out, 0);
    out += e.name;
    out += e.data;

    put32(central, 0x02014b50);  // central directory entry
    put16(central, 0x031E);      // made by: Unix, 3.0
    put16(central, 10);
    put16(central, 0);
    put16(central, 0);
    put16(central, kDosTime);
    put16(central, kDosDate);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, nameLength);
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // The upper half holds the Unix mode, a regular file with rw-r--r--, which readers look for
    // because "made by" says Unix.
    put32(central, 0100644u << 16);
    put32(central, offset);
    central += e.name;
  }
  // Has to be read before the directory is appended, as it marks where that starts.
  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);  // end of central directory
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

}  // namespace

// An index one past the last entry matches none, so no checksum is changed.
std::string zipArchive(const std::vector<ZipEntry>& entries) { return build(entries, entries.size()); }

std::string zipArchiveWithBadChecksum(const std::vector<ZipEntry>& entries, std::size_t index) {
  return build(entries, index);
}

std::vector<ZipEntry> zipEntriesOfFolder(const std::string& folder, bool (*keep)(const std::string& name)) {
  std::vector<ZipEntry> entries;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    const std::string name = item.path().filename().string();
    if (keep && !keep(name)) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    entries.push_back({name, bytes.str()});
  }
  // A directory is listed in no promised order; sorting makes the archive repeatable.
  std::sort(entries.begin(), entries.end(), [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace lumidor::sim
