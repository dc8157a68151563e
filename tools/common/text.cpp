// Text made safe to show; see text.h.
#include "common/text.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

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

namespace {

// TEXT with its control bytes, C1 characters and bytes that are not UTF-8 as \xNN, newlines and
// tabs kept when KEEP_LINES, and each backslash as \\ when BACKSLASHES.
std::string escaped_text(const std::string &text, bool keep_lines, bool backslashes)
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
            if (backslashes && byte == '\\')
                safe += '\\';
            safe.append(text, at, length);
            at += length;
        }
    }
    return safe;
}

}  // namespace

std::string shown(const std::string &text, bool keep_lines)
{
    return escaped_text(text, keep_lines, false);
}

std::string shown_distinctly(const std::string &text)
{
    return escaped_text(text, false, true);
}

bool valid_utf8(const std::string &text)
{
    for (size_t at = 0, length; at < text.size(); at += length)
        if ((length = utf8_length(text, at)) == 0)
            return false;
    return true;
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
        } else if (length == 0 && byte >= 0x80) {
            quoted += escape("\\udc%02x", byte);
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

std::string bytes_in_hex(const std::string &text)
{
    std::string hex;
    for (unsigned char byte : text)
        hex += escape("%02x", byte);
    return hex;
}

size_t display_width(const std::string &text)
{
    size_t width = 0;
    for (char c : text)
        width += (c & 0xC0) != 0x80;
    return width;
}

namespace {

// The byte at which the character after the first COUNT characters of TEXT begins.
size_t byte_of_character(const std::string &text, size_t count)
{
    size_t at = 0;
    for (; at < text.size(); at++)
        if ((text[at] & 0xC0) != 0x80 && count-- == 0)
            break;
    return at;
}

// Where the longest piece of WORD that fits in WIDTH characters ends: after the last '-', '_',
// '/' or '.' in it, so that a name cut in two is cut between its parts; else at WIDTH characters.
size_t piece_end(const std::string &word, size_t width)
{
    size_t end = byte_of_character(word, width);
    // Never inside the \xNN that shows a byte.
    size_t escape = word.rfind("\\x", end - 1);
    if (escape != std::string::npos && escape > 0 && escape + 4 > end)
        end = escape;
    size_t after_mark = word.find_last_of("-_/.", end - 1);
    return after_mark != std::string::npos && after_mark > 0 ? after_mark + 1 : end;
}

}  // namespace

std::vector<std::string> wrapped(const std::string &text, size_t width)
{
    width = std::max<size_t>(width, 1);
    std::vector<std::string> lines(1);
    size_t used = 0;  // the characters on the last line
    auto add = [&](const std::string &piece) {
        size_t piece_width = display_width(piece);
        if (used > 0 && used + 1 + piece_width > width) {
            lines.emplace_back();
            used = 0;
        }
        lines.back() += (used > 0 ? " " : "") + piece;
        used += (used > 0 ? 1 : 0) + piece_width;
    };
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        while (display_width(word) > width) {
            size_t end = piece_end(word, width);
            add(word.substr(0, end));
            word.erase(0, end);
        }
        add(word);
    }
    return lines;
}
