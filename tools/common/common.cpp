// What the kit's command-line tools share; see common.h.
#include "common/common.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/text.h"

namespace fs = std::filesystem;

const char *command_name()
{
    const char *given = getenv("BARSPLIT_TOOL_NAME");
    return given != nullptr && *given != '\0' ? given : tool_name;
}

[[noreturn]] void fail(const std::string &message)
{
    fprintf(stderr, "%s: %s\n", command_name(), message.c_str());
    exit(2);
}

std::string usage_message(const std::string &message)
{
    return message + "\nRun " + command_name() + " --help for the options.";
}

[[noreturn]] void usage_error(const std::string &message)
{
    fail(usage_message(message));
}

int create_new_file(const std::string &path, unsigned mode)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool write_all(int fd, const char *bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

std::string format(const char *pattern, double value)
{
    char text[64];
    snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string plain(double number)
{
    return format("%.15g", number);
}

double number_argument(const std::string &option, const char *text, double low, double high, bool whole)
{
    char *end = nullptr;
    errno = 0;
    double value = strtod(text, &end);
    bool number = end != text && *end == '\0' && errno == 0;
    if (!number || !(value >= low && value <= high) || (whole && value != double(long(value))))
        usage_error(option + " takes " + (whole ? "a whole number" : "a number") + " from " + plain(low) + " to " +
                    plain(high) + ", not '" + text + "'");
    return value;
}

fs::path kit_root()
{
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        fail(std::string("cannot find where ") + tool_name + " is installed: " + error.message());
    return self.parent_path().parent_path();
}

bool read_whole_file(const fs::path &path, std::string &content)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    content = bytes.str();
    return bool(in);
}

std::string missing_kit_file(const fs::path &path)
{
    return fs::is_regular_file(path)
               ? ""
               : "the kit is incomplete: " + path.string() + " is missing; build and install the kit again";
}

void require_file(const fs::path &path)
{
    std::string missing = missing_kit_file(path);
    if (!missing.empty())
        fail(missing);
}

namespace {

// The test in the file at PATH, named NAME: its starting x and y, two integers and nothing else.
// False, with what the file holds or why it cannot be read in PROBLEM, otherwise.
bool read_test(const fs::path &path, const std::string &name, Test &test, std::string &problem)
{
    std::string content;
    if (!read_whole_file(path, content)) {
        problem = "cannot be read: " + std::string(strerror(errno));
        return false;
    }
    long long x = 0, y = 0;
    char extra = 0;
    std::istringstream numbers(content);
    bool fits = numbers >> x >> y && !(numbers >> extra) && x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN &&
                y <= INT32_MAX;
    if (!fits) {
        // Enough to see what is wrong; every byte shown as itself or escaped, the file's own newlines too.
        const size_t shown_bytes = 60;
        problem = "found '" + shown(content.substr(0, shown_bytes)) + "'" +
                  (content.size() > shown_bytes ? " and " + std::to_string(content.size() - shown_bytes) + " more bytes"
                                                : "");
        return false;
    }
    test = Test{name, path.string(), int(x), int(y)};
    return true;
}

// Whether the file NAME has an extension that names a kind of file (.md, .txt, .json): after its
// last dot, a short word of letters and digits, not a number, so that "10.5" or "a.b=c" has none.
bool has_extension(const std::string &name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot - 1 > 8)
        return false;
    std::string word = name.substr(dot + 1);
    auto ascii_alnum = [](char c) { return isascii((unsigned char)c) && isalnum((unsigned char)c); };
    return std::all_of(word.begin(), word.end(), ascii_alnum) &&
           std::any_of(word.begin(), word.end(), [](char c) { return isalpha((unsigned char)c); });
}

// Whether a file or folder named NAME, in a folder of tests, holds tests: notes, version control's
// files and files of other kinds lie beside them.
bool holds_tests(const std::string &name, bool folder)
{
    if (name.front() == '.')
        return false;
    return folder || !has_extension(name) || fs::path(name).extension() == test_extension;
}

// The paths, from FOLDER, of the test files in FOLDER and its subfolders. A link to a folder is not
// followed, so that no link can make the walk go round.
void find_test_files(const fs::path &folder, const fs::path &under, std::vector<fs::path> &found)
{
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder / under, error)) {
        fs::path name = entry.path().filename();
        bool subfolder = entry.is_directory(error) && !entry.is_symlink(error);
        if (!holds_tests(name.string(), subfolder))
            continue;
        if (subfolder)
            find_test_files(folder, under / name, found);
        else if (entry.is_regular_file(error))
            found.push_back(under / name);
    }
}

}  // namespace

std::string judge_input(const Test &test)
{
    return std::to_string(BARSPLIT_JUDGE_TOKEN) + " " + std::to_string(test.x) + " " + std::to_string(test.y) + "\n";
}

std::vector<Test> load_tests(const std::vector<std::string> &arguments, const fs::path &kit)
{
    std::vector<std::string> named = arguments;
    if (named.empty())
        named.push_back((kit / "share" / "barsplit" / "tests").string());
    std::vector<Test> tests;
    std::string bad;
    auto add = [&](const fs::path &path, const std::string &name) {
        Test test;
        std::string problem;
        if (read_test(path, name, test, problem))
            tests.push_back(test);
        else
            bad += "\n  " + shown(path.string()) + ": " + problem;
    };
    for (const std::string &argument : named) {
        std::error_code error;
        if (fs::is_directory(argument, error)) {
            std::vector<fs::path> files;
            find_test_files(argument, "", files);
            std::sort(files.begin(), files.end());
            for (const fs::path &file : files)
                add(fs::path(argument) / file, file.string());
        } else if (fs::is_regular_file(argument, error)) {
            add(argument, fs::path(argument).filename().string());
        } else {
            usage_error("TEST '" + argument + "' is neither a test file nor a folder of them");
        }
    }
    if (!bad.empty())
        fail("expected the starting x and y, two 32-bit integers, in each test file; these hold something else:" +
             bad + "\nCorrect them, or move the files that are not tests out of the folder");
    if (tests.empty())
        usage_error("no tests found in " + named.front());
    std::vector<std::string> names;
    for (const Test &test : tests)
        names.push_back(test.name);
    std::sort(names.begin(), names.end());
    auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end())
        usage_error("two tests are named '" + *twice + "': rename one, since results are kept by name");
    return tests;
}

// Whether the player to move can force a win from x by y. By the Sprague-Grundy theorem (see
// examples/optimal_player.cpp), exactly when g(x) != g(y), where g(2n) = n and g(2n + 1) = g(n).
bool first_player_wins(int x, int y)
{
    auto grundy = [](long long d) {
        while (d % 2 == 1)
            d /= 2;
        return d / 2;
    };
    return x >= 1 && y >= 1 && grundy(x) != grundy(y);
}


std::string unwinnable_tests(const std::vector<Test> &tests)
{
    std::string lines;
    for (const Test &test : tests)
        if (!first_player_wins(test.x, test.y))
            lines += "  " + shown_distinctly(test.name) + " (" + std::to_string(test.x) + " by " + std::to_string(test.y) +
                     (test.x < 1 || test.y < 1 ? ", not a start: a side is below 1" : "") + ")\n";
    return lines;
}
