// The archive written by minizip into memory, through a file of its own kind that grows a string.
// Every time stamp is the format's earliest (1980-01-01), so that the same files make the same
// archive.
#include "common/zip.h"

#include "common/common.h"

#include <minizip/zip.h>

#include <cstring>

namespace {

const uLong dos_date = 0x21 << 16;            // 1980-01-01 at midnight: the date above the time
const uLong unix_made = 3 << 8 | 20;          // made on Unix, format version 2.0
const uLong regular_file = 0100000;

// The archive as minizip writes it: it goes back to each local header to fill in the file's size
// and CRC, so the string is written at a position, not only appended to.
struct MemoryFile {
    std::string bytes;
    size_t position = 0;
};

voidpf ZCALLBACK open_memory(voidpf opaque, const char *, int)
{
    return opaque;
}

uLong ZCALLBACK read_memory(voidpf, voidpf stream, void *buffer, uLong size)
{
    MemoryFile &file = *static_cast<MemoryFile *>(stream);
    uLong length = file.position < file.bytes.size() ? std::min<uLong>(size, file.bytes.size() - file.position) : 0;
    memcpy(buffer, file.bytes.data() + file.position, length);
    file.position += length;
    return length;
}

uLong ZCALLBACK write_memory(voidpf, voidpf stream, const void *buffer, uLong size)
{
    MemoryFile &file = *static_cast<MemoryFile *>(stream);
    if (file.bytes.size() < file.position + size)
        file.bytes.resize(file.position + size);
    memcpy(&file.bytes[file.position], buffer, size);
    file.position += size;
    return size;
}

long ZCALLBACK tell_memory(voidpf, voidpf stream)
{
    return long(static_cast<MemoryFile *>(stream)->position);
}

long ZCALLBACK seek_memory(voidpf, voidpf stream, uLong offset, int origin)
{
    MemoryFile &file = *static_cast<MemoryFile *>(stream);
    size_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? file.position : file.bytes.size();
    file.position = base + offset;
    return 0;
}

int ZCALLBACK close_memory(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK memory_error(voidpf, voidpf)
{
    return 0;
}

void check(int status, const std::string &what)
{
    if (status != ZIP_OK)
        fail("cannot write the zip archive: minizip failed to " + what + " (error " + std::to_string(status) + ")");
}

void add_entry(zipFile archive, const ZipEntry &entry)
{
    zip_fileinfo info{};
    info.dosDate = dos_date;
    info.external_fa = (regular_file | entry.mode) << 16;
    check(zipOpenNewFileInZip4(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
                               -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, unix_made, 0),
          "start " + entry.name);
    check(zipWriteInFileInZip(archive, entry.content.data(), unsigned(entry.content.size())), "write " + entry.name);
    check(zipCloseFileInZip(archive), "end " + entry.name);
}

}  // namespace

std::string zip_archive(const std::vector<ZipEntry> &entries)
{
    MemoryFile file;
    zlib_filefunc_def functions{open_memory, read_memory, write_memory, tell_memory,
                                seek_memory, close_memory, memory_error, &file};
    zipFile archive = zipOpen2(nullptr, APPEND_STATUS_CREATE, nullptr, &functions);
    if (!archive)
        fail("cannot write the zip archive: minizip could not start it");
    for (const ZipEntry &entry : entries)
        add_entry(archive, entry);
    check(zipClose(archive, nullptr), "end the archive");
    return file.bytes;
}
