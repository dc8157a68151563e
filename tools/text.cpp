// Text made safe to show; see text.h.
#include "text.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at TEXT[AT] (no overlong form, no surrogate, nothing past
// U+10FFFF), or 0 when the byte there does not start one.
size_t utf8_length(const std::string &text, size_t at)
{
    unsigned char lead = (unsigned char)text[at];
    if (lead < 0x80)
        return 1;
    size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    unsigned code = lead & (0x7f >> length);
    for (size_t i = 1; i < length; i++) {
        unsigned char next = (unsigned char)text[at + i];
        if ((next & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3f);
    }
    const unsigned lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return 0;
    return length;
}

std::string escape(const char *pattern, unsigned char byte)
{
    char text[8];
    snprintf(text, sizeof text, pattern, byte);
    return text;
}

}  // namespace

std::string shown(const std::string &text, bool keep_lines)
{
    std::string safe;
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = (unsigned char)text[at];
        size_t length = utf8_length(text, at);
        bool kept_control = keep_lines && (byte == '\n' || byte == '\t');
        // U+0080 to U+009F, which some terminals take as controls too.
        bool c1 = length == 2 && byte == 0xc2 && (unsigned char)text[at + 1] < 0xa0;
        if (length == 0 || c1 || ((byte < 0x20 || byte == 0x7f) && !kept_control)) {
            for (size_t i = 0; i < (length == 0 ? 1 : length); i++)
                safe += escape("\\x%02x", (unsigned char)text[at + i]);
            at += length == 0 ? 1 : length;
        } else {
            safe.append(text, at, length);
            at += length;
        }
    }
    return safe;
}

std::string json_string(const std::string &text)
{
    std::string quoted = "\"";
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = (unsigned char)text[at];
        size_t length = utf8_length(text, at);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += char(byte);
        } else if (length == 0 || byte < 0x20 || byte == 0x7f) {
            quoted += escape("\\u%04x", byte);
        } else {
            quoted.append(text, at, length);
            at += length;
            continue;
        }
        at++;
    }
    return quoted + "\"";
}
