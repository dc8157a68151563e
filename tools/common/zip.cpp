// The zip format's three records, little-endian: a local header before each file's bytes, a central
// directory entry for each file, and an end record. Every time stamp is the format's earliest
// (1980-01-01), so that the same files make the same archive.
#include "common/zip.h"

#include <cstdint>

namespace {

uint32_t crc32(const std::string &bytes)
{
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

void put16(std::string &out, uint32_t value)
{
    out += char(value & 0xff);
    out += char(value >> 8 & 0xff);
}

void put32(std::string &out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

const uint32_t dos_date = 0x21;  // 1980-01-01
const uint32_t unix_made = 3 << 8 | 20;  // made on Unix, format version 2.0
const uint32_t regular_file = 0100000;

// The fields that a file's local header and its central directory entry both have, in the same
// order: from the version needed to extract to the length of the extra field.
void put_file_fields(std::string &out, uint32_t crc, uint32_t size, const std::string &name)
{
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put16(out, 0);   // time
    put16(out, dos_date);
    put32(out, crc);
    put32(out, size);  // compressed
    put32(out, size);
    put16(out, uint32_t(name.size()));
    put16(out, 0);  // extra field
}

}  // namespace

std::string zip_archive(const std::vector<ZipEntry> &entries)
{
    std::string archive;
    std::string directory;
    for (const ZipEntry &entry : entries) {
        uint32_t crc = crc32(entry.content);
        uint32_t size = uint32_t(entry.content.size());
        uint32_t offset = uint32_t(archive.size());

        put32(archive, 0x04034b50);
        put_file_fields(archive, crc, size, entry.name);
        archive += entry.name + entry.content;

        put32(directory, 0x02014b50);
        put16(directory, unix_made);
        put_file_fields(directory, crc, size, entry.name);
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, (regular_file | entry.mode) << 16);
        put32(directory, offset);
        directory += entry.name;
    }
    uint32_t directory_offset = uint32_t(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, uint32_t(entries.size()));
    put16(archive, uint32_t(entries.size()));
    put32(archive, uint32_t(directory.size()));
    put32(archive, directory_offset);
    put16(archive, 0);  // comment
    return archive;
}
