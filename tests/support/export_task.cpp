// The exporter run by a grader with a contestant's rights, the tasks it exports, and the files of
// an export as the tests read them.
#include "export_task.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "contestant.h"

namespace fs = std::filesystem;

const Grader &exporting()
{
    static const OnTheHost host;
    return host.by();
}

std::string fresh_dir(const std::string &name)
{
    static int made;
    return exporting().path(name + "-" + std::to_string(++made));
}

ProcessResult export_task(const std::vector<std::string> &arguments, const std::string &cwd)
{
    const Grader &by = exporting();
    std::string tool = (fs::path(by.grade).parent_path() / "barsplit-export").string();
    std::vector<std::string> argv{tool};
    if (by.is_nobody)
        argv = as_nobody(argv, cwd.empty() ? by.folder : cwd, by.folder);
    else if (!cwd.empty())
        argv = {"/usr/bin/env", "-C", cwd, tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv, "");
}

const std::string &exported(const std::string &format)
{
    static std::map<std::string, std::string> dirs;
    if (dirs.count(format) == 0) {
        std::string dir = fresh_dir("export-" + format) + "/barsplit";
        ProcessResult result = export_task({"--format", format, "--zip", dir});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        dirs[format] = dir;
    }
    return dirs[format];
}

ProcessResult shell(const std::string &command)
{
    return run_process({"/bin/sh", "-c", command}, "", 120);
}

std::string compile(const std::string &dir, const std::string &command)
{
    ProcessResult result = shell("cd '" + dir + "' && " + command);
    EXPECT_EQ(result.exit_status, 0) << command << "\n" << result.out << result.err;
    return dir + "/program";
}

std::string folder_with(const std::string &name, const std::vector<std::string> &files, const std::string &player,
                        const std::string &player_name)
{
    std::string dir = fresh_dir(name);
    fs::create_directories(dir);
    for (const std::string &file : files)
        fs::copy_file(file, dir + "/" + fs::path(file).filename().string());
    fs::copy_file(player, dir + "/" + player_name);
    return dir;
}

std::vector<std::string> files_under(const std::string &dir)
{
    std::vector<std::string> files;
    if (!fs::is_directory(dir))
        return files;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), dir).string());
    std::sort(files.begin(), files.end());
    return files;
}

bool executable(const std::string &path)
{
    return access(path.c_str(), X_OK) == 0;
}

std::string with_uuid_masked(const std::string &path, std::string &uuid)
{
    std::string yaml = read_file(path);
    size_t at = yaml.find("\nuuid: ");
    if (at == std::string::npos)
        return yaml;
    uuid = yaml.substr(at + 7, yaml.find('\n', at + 1) - at - 7);
    bool version_4 = uuid.size() == 36 && uuid[14] == '4' && std::string("89ab").find(uuid[19]) != std::string::npos;
    for (size_t i = 0; i < uuid.size(); i++)
        version_4 = version_4 && (i == 8 || i == 13 || i == 18 || i == 23 ? uuid[i] == '-'
                                                                          : isxdigit((unsigned char)uuid[i]) != 0);
    EXPECT_TRUE(version_4) << uuid;
    return yaml.replace(at + 7, uuid.size(), "UUID");
}

std::string one_line(const std::string &text)
{
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

std::string pdf_unchecked()
{
    if (!TEST_STATEMENT_PDF)
        return "this kit was built with BARSPLIT_STATEMENT_PDF off: it writes no statement PDF";
    if (shell("command -v pdftotext && command -v pdfinfo && command -v pdftoppm && command -v pdffonts").exit_status != 0)
        return "poppler-utils (pdftotext, pdfinfo, pdftoppm, pdffonts) is not installed: the PDF is not checked";
    return "";
}

std::string pdf_info(const std::string &pdf, const std::string &field)
{
    for (const std::string &line : command_lines("pdfinfo '" + pdf + "'"))
        if (line.rfind(field + ":", 0) == 0)
            return one_line(line.substr(field.size() + 1));
    return "";
}
