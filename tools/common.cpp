// What the kit's command-line tools share; see common.h.
#include "common.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string &message)
{
    fprintf(stderr, "%s: %s\n", tool_name, message.c_str());
    exit(2);
}

[[noreturn]] void usage_error(const std::string &message)
{
    fail(message + "\nRun " + tool_name + " --help for the options.");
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

void require_file(const fs::path &path)
{
    if (!fs::is_regular_file(path))
        fail("the kit is incomplete: " + path.string() + " is missing; build and install the kit again");
}

namespace {

// A test file's starting x and y: two integers and nothing else.
Test read_test(const fs::path &path)
{
    std::string content;
    bool read = read_whole_file(path, content);
    Test test{path.filename().string(), path.string()};
    long long x = 0, y = 0;
    char extra = 0;
    std::istringstream numbers(content);
    bool fits = numbers >> x >> y && !(numbers >> extra) && x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN &&
                y <= INT32_MAX;
    if (!read || !fits) {
        std::string shown = content.substr(0, 40);
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        fail(path.string() + ": expected the starting x and y, two 32-bit integers, found '" + shown + "'");
    }
    test.x = int(x);
    test.y = int(y);
    return test;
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
    for (const std::string &argument : named) {
        std::error_code error;
        if (fs::is_directory(argument, error)) {
            std::vector<fs::path> files;
            for (const auto &entry : fs::directory_iterator(argument, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const fs::path &file : files)
                tests.push_back(read_test(file));
        } else if (fs::is_regular_file(argument, error)) {
            tests.push_back(read_test(argument));
        } else {
            usage_error("TEST '" + argument + "' is neither a test file nor a folder of them");
        }
    }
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
