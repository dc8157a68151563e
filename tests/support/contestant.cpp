// Players run with a contestant's rights: copies of their files, folders of their own, and the
// command that runs them as nobody.
#include "contestant.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// A plain array, as process.cpp's: the clean-up at exit must not outlive what it removes. Root's,
// and open to every user to pass through, not to list or write: the copies and the players' folders
// lie in it.
char player_area[] = "/tmp/barsplit-players-XXXXXX";

void remove_player_area()
{
    std::error_code ignored;
    fs::remove_all(player_area, ignored);
}

std::string area_path(const std::string &name)
{
    static bool made = [] {
        if (mkdtemp(player_area) == nullptr)
            throw std::runtime_error("cannot create a folder for the players' files");
        fs::permissions(player_area, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        std::atexit(remove_player_area);
        return true;
    }();
    (void)made;
    return std::string(player_area) + "/" + name;
}

// Every user may read the copy, and run what its owner may run; only root may change it.
void open_to_read(const fs::path &path)
{
    fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    if (fs::is_directory(path) || (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none)
        perms |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(path, perms);
}

// FROM copied to TO, a folder without what CMake keeps of its build.
void copy_readable(const fs::path &from, const fs::path &to)
{
    if (!fs::is_directory(from)) {
        fs::copy_file(from, to);
        open_to_read(to);
        return;
    }
    fs::create_directory(to);
    open_to_read(to);
    for (const auto &entry : fs::directory_iterator(from)) {
        std::string name = entry.path().filename().string();
        if (name != "CMakeFiles" && name != "CMakeCache.txt")
            copy_readable(entry.path(), to / name);
    }
}

// A fresh folder for one player run as nobody, nobody's own.
std::string nobody_folder()
{
    static int made;
    std::string folder = area_path("player-" + std::to_string(++made));
    fs::create_directory(folder);
    if (chown(folder.c_str(), nobody_id, nobody_id) != 0 || chmod(folder.c_str(), 0700) != 0)
        throw std::runtime_error("cannot give " + folder + " to nobody");
    return folder;
}

}  // namespace

std::string reachable(const std::string &path)
{
    if (!as_root())
        return path;
    static std::map<std::string, std::string> copies;
    auto found = copies.find(path);
    if (found != copies.end())
        return found->second;
    std::string folder = area_path("copy-" + std::to_string(copies.size()));
    fs::create_directory(folder);
    open_to_read(folder);
    std::string copy = folder + "/" + fs::path(path).filename().string();
    copy_readable(path, copy);
    return copies[path] = copy;
}

std::vector<std::string> as_nobody(const std::vector<std::string> &argv, const std::string &folder,
                                   const std::string &tmp)
{
    // The command line is the script's, which the CMake tests run players through too.
    std::vector<std::string> command = {"/bin/sh", source_dir + "/tests/support/as-nobody", folder, tmp};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

std::vector<std::string> as_player(const std::vector<std::string> &argv)
{
    if (!as_root())
        return argv;
    std::string folder = nobody_folder();
    return as_nobody(argv, folder, folder);
}

ProcessResult run_player(const std::vector<std::string> &argv, const std::string &input, unsigned timeout_seconds)
{
    return run_process(as_player(argv), input, timeout_seconds);
}

std::string shell_words(const std::vector<std::string> &argv)
{
    std::string line;
    for (const std::string &word : argv) {
        line += line.empty() ? "'" : " '";
        for (char c : word)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return line;
}
