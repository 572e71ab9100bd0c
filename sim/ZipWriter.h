// Zip archives built in memory, for the theme package the simulated
// middleware serves and for tests that need packages of their own (an entry
// named "../x.png", a corrupt entry). Entries are stored uncompressed, which
// every zip reader accepts; names are written exactly as given.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumidor::sim {

struct ZipEntry {
  std::string name;
  std::string data;
};

// The archive's bytes, entries in the order given.
std::string zipArchive(const std::vector<ZipEntry>& entries);

// The same archive with the stored checksum of entry `index` spoiled, so a
// reader fails to extract that entry but can still open the archive.
std::string zipArchiveWithBadChecksum(const std::vector<ZipEntry>& entries, std::size_t index);

// The files of a folder (not its subfolders) as entries, sorted by name,
// keeping those for which `keep` answers true.
std::vector<ZipEntry> zipEntriesOfFolder(const std::string& folder, bool (*keep)(const std::string& name));

}  // namespace lumidor::sim
