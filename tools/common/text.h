// Text that a player or a compiler wrote, made safe to show: on a terminal, no byte of it can move
// the cursor, clear the screen or draw anything but itself; in JSON, it is always valid UTF-8.
#pragma once

#include <string>
#include <vector>

// TEXT with every control byte, every byte that is not part of valid UTF-8 and every C1 control
// character as \xNN (byte by byte); newlines and tabs kept as they are when KEEP_LINES.
std::string shown(const std::string &text, bool keep_lines = false);

// TEXT as shown() shows it, and each backslash as \\ besides, so that no two texts show alike: a
// name that holds the four characters \xff shows as \\xff, and one that holds the byte 0xff as
// \xff. For names, and every cell of a table, which holds them.
std::string shown_distinctly(const std::string &text);

// Whether TEXT is valid UTF-8 throughout.
bool valid_utf8(const std::string &text);

// TEXT as a JSON string, quotes included: control bytes as \u00XX, and every byte that is not part
// of valid UTF-8 as \udcXX, a lone surrogate, which no valid text holds (Python's json and
// os.fsencode give the byte back: its "surrogateescape"), so that the result is valid UTF-8 whatever
// TEXT holds and two texts never give one string.
std::string json_string(const std::string &text);

// How many characters TEXT, valid UTF-8 as shown() makes it, takes on a terminal: one a character.
size_t display_width(const std::string &text);

// TEXT cut at its blanks into lines of at most WIDTH characters; a word longer than WIDTH is cut
// into pieces that fit, after a '-', '_', '/' or '.' where it has one.
std::vector<std::string> wrapped(const std::string &text, size_t width);

// TEXT's bytes in hex, two digits a byte.
std::string bytes_in_hex(const std::string &text);
