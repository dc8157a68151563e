// The --keep folder and the report's files; see keep.h.
#include "grade/keep.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The report's files, checked before any test runs, so that no run is lost to a path that cannot
// be written: --json's folder must take a new file, --keep must be a folder or one that can be made.
void check_report_file(const char *option, const std::string &path, const char *what)
{
    std::error_code error;
    fs::path file = path;
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (fs::is_directory(file, error))
        usage_error(std::string(option) + " '" + path + "' is a folder: name a file to write the " + what + " in");
    if (!fs::is_directory(folder, error) || access(folder.c_str(), W_OK) != 0)
        usage_error(std::string(option) + " '" + path + "': cannot write a file in '" + folder.string() +
                    "': give a path in a folder that exists and that you can write");
}

// --keep DIR: a folder that exists and is empty, or a new one in a folder that exists (the tool
// makes only DIR itself), or, with --force, one where an earlier run kept its runs.
void check_keep_folder(const Options &options)
{
    std::error_code error;
    const std::string &dir = options.keep;
    fs::path parent = fs::path(dir).parent_path().empty() ? fs::path(".") : fs::path(dir).parent_path();
    fs::file_status status = fs::symlink_status(dir, error);
    if (!fs::exists(status)) {
        if (!fs::is_directory(parent, error))
            usage_error("--keep '" + dir + "': the folder '" + parent.string() +
                        "' does not exist; --keep makes only the last folder of its path: make the others first");
        if (!fs::create_directory(dir, error))
            usage_error("--keep '" + dir + "': cannot make the folder: " + error.message());
        return;
    }
    if (!fs::is_directory(status) || access(dir.c_str(), W_OK) != 0)
        usage_error("--keep '" + dir + "' is not a folder that can be written: give a new folder or an empty one");
    if (fs::is_empty(dir, error))
        return;
    std::vector<std::string> earlier;
    if (!options.force)
        usage_error("--keep '" + dir + "' is not empty: give a new or empty folder, or add --force to replace "
                    "the runs an earlier barsplit-grade kept there");
    if (!kept_runs(dir, earlier))
        usage_error("--keep '" + dir + "' --force: the folder holds files that no barsplit-grade run kept (it has "
                    "no " + kept_list + "): give a new or empty folder");
}

}  // namespace

bool kept_runs(const fs::path &dir, std::vector<std::string> &names)
{
    std::string content;
    if (!fs::is_regular_file(fs::symlink_status(dir / kept_list)) || !read_whole_file(dir / kept_list, content))
        return false;
    std::istringstream list(content);
    for (std::string name; std::getline(list, name, '\0');)
        names.push_back(name);
    return true;
}

void prepare_keep_folder(const Options &options, const std::vector<std::string> &runs)
{
    std::error_code error;
    const fs::path dir = options.keep;
    std::vector<std::string> earlier;
    if (options.force && kept_runs(dir, earlier)) {
        for (const std::string &name : earlier) {
            fs::path run = fs::path(name).lexically_normal();
            // A list that names anything outside DIR is not one this tool wrote.
            if (run.empty() || run.is_absolute() || *run.begin() == "..")
                continue;
            fs::remove_all(dir / run, error);
            for (fs::path up = run.parent_path(); !up.empty(); up = up.parent_path())
                fs::remove(dir / up, error);  // removes only an empty folder
        }
        fs::remove(dir / kept_list, error);
    }
    std::string list;
    for (const std::string &run : runs)
        list += run + '\0';
    int fd = create_new_file((dir / kept_list).string(), 0644);
    bool written = fd >= 0 && write_all(fd, list.data(), list.size());
    if (fd >= 0)
        close(fd);
    if (!written)
        fail("cannot write the list of kept runs, " + (dir / kept_list).string() + ": " + strerror(errno));
}

void check_output_paths(const Options &options)
{
    std::error_code error;
    if (!options.json.empty() && options.json != "-")
        check_report_file("--json", options.json, "JSON report");
    if (!options.html.empty())
        check_report_file("--html", options.html, "HTML report");
    if (!options.keep.empty())
        check_keep_folder(options);
}

std::vector<std::string> kept_run_paths(const std::vector<Test> &tests, const std::string &player)
{
    std::vector<std::string> paths;
    for (const Test &test : tests)
        paths.push_back(player.empty() ? test.name : player + "/" + test.name);
    return paths;
}

std::vector<std::string> kept_player_folders(const std::vector<std::string> &players)
{
    std::vector<std::string> names;
    for (const std::string &player : players) {
        std::string name = fs::path(player).filename().string();
        auto same = std::find(names.begin(), names.end(), name);
        if (same != names.end())
            usage_error("--keep keeps each player's runs in DIR/PLAYER/, named by the player's file, and '" +
                        players[size_t(same - names.begin())] + "' and '" + player + "' have the same name '" + name +
                        "': rename one, or grade them apart");
        names.push_back(name);
    }
    return names;
}

fs::path kept_runs_of(const Options &options, const std::string &folder)
{
    return options.keep.empty() ? fs::path() : fs::path(options.keep) / folder;
}
