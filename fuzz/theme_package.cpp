// The operator's theme package: a zip of theme.json and PNG images that
// the theme manager unpacks into its storage folder and merges over the
// current theme. The first byte picks how the rest becomes a package:
//   0  the rest is the package's bytes as they arrive;
//   1  the rest is theme.json, packed with a small image;
//   2  the rest is entries, NUL-separated name and contents pairs, packed.
// (Modes 1 and 2 pack the entries stored, so the fuzzer works on the names
// and the theme's text rather than on the zip format.)
//
// Beyond "no crash": nothing is written outside the storage folder, and a
// theme.plist that the merge wrote reads back as a JSON object.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "core/KLThemeManager.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/JSON.h"

namespace {

using lumidor::KLThemeManager;

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// A zip of stored entries: local headers, then the central directory.
std::string zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out, directory;
  for (const auto& [name, contents] : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(contents);
    const auto size = static_cast<std::uint32_t>(contents.size());
    put32(out, 0x04034b50);
    put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0x21);
    put32(out, crc), put32(out, size), put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size())), put16(out, 0);
    out += name;
    out += contents;
    put32(directory, 0x02014b50);
    put16(directory, 20), put16(directory, 20), put16(directory, 0), put16(directory, 0);
    put16(directory, 0), put16(directory, 0x21);
    put32(directory, crc), put32(directory, size), put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(name.size()));
    put16(directory, 0), put16(directory, 0), put16(directory, 0), put16(directory, 0);
    put32(directory, 0), put32(directory, offset);
    directory += name;
  }
  const auto start = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size())), put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size())), put32(out, start);
  put16(out, 0);
  return out;
}

// The PNG signature stands for an image: unpacking never decodes it.
const std::string& smallImage() {
  static const std::string image("\x89PNG\r\n\x1a\n", 8);
  return image;
}

std::string package(std::uint8_t mode, std::string_view rest) {
  switch (mode % 3) {
    case 0:
      return std::string(rest);
    case 1:
      return zip({{"theme.json", std::string(rest)}, {"logo.png", smallImage()}});
    default: {
      std::vector<std::pair<std::string, std::string>> entries;
      std::vector<std::string> fields;
      std::size_t start = 0;
      while (start <= rest.size() && fields.size() < 64) {
        const std::size_t end = rest.find('\0', start);
        fields.emplace_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
      }
      for (std::size_t i = 0; i + 1 < fields.size(); i += 2) entries.emplace_back(fields[i], fields[i + 1]);
      return zip(entries);
    }
  }
}

// Every file beneath the home but outside the theme's storage folder.
std::set<std::string> filesOutsideStorage() {
  namespace fs = std::filesystem;
  const fs::path storage = KLThemeManager::p_localThemeStoragePath();
  std::set<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(platform::base::Paths::home(), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path() == storage) {
      it.disable_recursion_pending();
      continue;
    }
    files.insert(it->path().string());
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumidor::fuzz::setUpOnce();
  KLThemeManager::sharedInstance();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumidor::fuzz::Input input(data, size);
  const std::uint8_t mode = input.byte();
  const std::string bytes = package(mode, input.rest());

  KLThemeManager& theme = KLThemeManager::sharedInstance();
  const auto before = filesOutsideStorage();
  if (theme.p_updateThemeWithData(bytes)) theme.p_updateTheme();
  LUMIDOR_FUZZ_CHECK(filesOutsideStorage() == before, "a package entry was written outside the storage folder");

  if (KLThemeManager::p_localThemeFileExists()) {
    const auto text = platform::base::FileUtil::readFile(KLThemeManager::p_localThemeFilePath());
    LUMIDOR_FUZZ_CHECK(text.has_value(), "theme.plist cannot be read");
    const auto value = platform::foundation::JSONSerialization::parse(*text);
    LUMIDOR_FUZZ_CHECK(value && value->isDictionary(), "theme.plist: " + *text);
  }
  // Each input starts from the shipped theme's files.
  KLThemeManager::p_removeLocalThemeStorage(nullptr);
  return 0;
}
