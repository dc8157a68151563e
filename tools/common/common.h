// What the kit's command-line tools share: their error messages, where the kit is installed, and the
// tests they take (files of a starting x and y).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The running tool's name, for its messages: each tool defines it.
extern const char tool_name[];

// The name that the tool's messages give it: $BARSPLIT_TOOL_NAME, which a script that runs the tool
// for the user sets to its own name (./grade), or else tool_name.
const char *command_name();

// Ends the tool with MESSAGE and exit status 2.
[[noreturn]] void fail(const std::string &message);

// As fail, pointing to the tool's --help.
[[noreturn]] void usage_error(const std::string &message);

// MESSAGE as usage_error says it.
std::string usage_message(const std::string &message);

// Creates the file PATH with MODE (less the umask) and opens it for writing: a file that did not
// exist, never one that a link points to. A descriptor, closed on exec; -1 with errno otherwise.
int create_new_file(const std::string &path, unsigned mode);

// Writes SIZE bytes from BYTES to FD, through short writes and interruptions; false on an error.
bool write_all(int fd, const char *bytes, size_t size);

// VALUE formatted by the printf PATTERN, which takes one double.
std::string format(const char *pattern, double value);

// A number as a user writes it: 1048576, not 1.04858e+06.
std::string plain(double number);

// The default and the bounds of the limits that the tools take: CPU seconds and MiB.
inline constexpr double default_time_limit = 1;
inline constexpr double lowest_time_limit = 0.01;
inline constexpr double highest_time_limit = 3600;
inline constexpr double default_memory_limit = 256;
// The wall limit of a run with TIME_LIMIT seconds of CPU, as CMS sets its own.
inline constexpr double default_wall_limit(double time_limit)
{
    return 2 * time_limit + 1;
}
inline constexpr double highest_memory_limit = 1 << 20;

// TEXT, the value of OPTION, as a number from LOW to HIGH (WHOLE: a whole one); a usage error
// naming the option and the bounds otherwise.
double number_argument(const std::string &option, const char *text, double low, double high, bool whole);

// The kit is the prefix the tool is installed under: bin/TOOL beside lib/, libexec/ and share/.
std::filesystem::path kit_root();

// The whole of the file at PATH, byte for byte, into CONTENT; false when it cannot be read.
bool read_whole_file(const std::filesystem::path &path, std::string &content);

// Fails with a message naming PATH unless it is a regular file of the kit.
void require_file(const std::filesystem::path &path);

// The message of require_file when PATH is no regular file, else empty.
std::string missing_kit_file(const std::filesystem::path &path);

struct Test {
    std::string name;  // the test file's name; in a folder, its path from the folder
    std::string path;
    int x = 0;
    int y = 0;
};

// The judge input of TEST, as the judge reads it: the judge token that the tool was built with, then
// the starting x and y, on one line.
std::string judge_input(const Test &test);

// The tests that ARGUMENTS name: files, and folders of them, in order; with none, the kit's bundled
// tests. A folder's tests are its files and its subfolders' files, sorted by their path from it,
// each named by that path; names that start with '.' and files with an extension (a short word of
// letters and digits after the last dot) other than test_extension are not tests there. Fails,
// naming every one, on files that do not hold two 32-bit integers, and on two tests of one name.
std::vector<Test> load_tests(const std::vector<std::string> &arguments, const std::filesystem::path &kit);

// The one extension that a test file in a folder may have besides none (a macro, for help texts).
#define TEST_EXTENSION ".in"
inline constexpr char test_extension[] = TEST_EXTENSION;

// Whether the player to move can force a win from X by Y: never where a side is below 1.
bool first_player_wins(int x, int y);

// The TESTS that no player can win, one line each, "  NAME (X by Y)", with a note where a side is
// below 1; empty when every test can be won.
std::string unwinnable_tests(const std::vector<Test> &tests);
