// A zip archive of files kept whole (stored, not compressed), each with its Unix permissions, for
// the contest systems that import a task as one file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name;      // the path inside the archive, with '/' between folders
    std::string content;
    unsigned mode = 0644;  // Unix permission bits
};

// The most entries an archive holds: the format counts them in 16 bits.
const size_t zip_most_entries = 65535;

// The archive's bytes.
std::string zip_archive(const std::vector<ZipEntry> &entries);
