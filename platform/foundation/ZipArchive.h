#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Error.h"

namespace platform::foundation {

// A zip archive read from memory (the role of the zip-archive reader the
// app's downloads were unpacked with), over libzip.
//
// Entries are walked in their stored order by index. Names come as the
// archive stores them: a name may hold folder parts, "..", or start with
// "/", and callers that write entries to disk must judge them.
//
// Errors are in kZipArchiveErrorDomain with libzip's error code and its text
// as the description. One archive is used by one thread at a time.
inline constexpr const char* kZipArchiveErrorDomain = "ZipArchiveErrorDomain";
// The code (outside libzip's own) of an entry that unpacks to more bytes
// than the reader allowed.
inline constexpr int kZipArchiveEntryTooLarge = -1;

class ZipArchive {
 public:
  // nullptr (with the error) when the bytes are not a readable archive.
  static std::unique_ptr<ZipArchive> openData(std::string data, base::ErrorPtr* error = nullptr);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  std::uint64_t entryCount() const;
  // The stored name of entry `index`; "" when out of range.
  std::string entryName(std::uint64_t index) const;
  // True for an entry whose name ends in "/" (a folder record).
  bool entryIsDirectory(std::uint64_t index) const;
  // The uncompressed size the archive declares for the entry; nullopt when
  // out of range or not recorded. Only a claim: the data may unpack to more.
  std::optional<std::uint64_t> entryDeclaredSize(std::uint64_t index) const;
  // The entry's uncompressed bytes; nullopt (with the error) when it cannot
  // be extracted: out of range, encrypted, corrupt or a wrong checksum, or
  // (kZipArchiveEntryTooLarge) when it unpacks to more than `maxSize` bytes,
  // which is found without holding more than `maxSize` of them.
  std::optional<std::string> entryData(std::uint64_t index, base::ErrorPtr* error = nullptr,
                                       std::uint64_t maxSize = UINT64_MAX) const;

 private:
  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::foundation
