// Kattis's and DOMjudge's judging of an exported package.
#include "kattis_emulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "contestant.h"
#include "export_task.h"
#include "process.h"
#include "spawn.h"

namespace fs = std::filesystem;

Outcome run_kattis(const std::string &validator, const std::string &input, const std::vector<std::string> &program)
{
    std::string feedback = fresh_dir("feedback") + "/";
    fs::create_directories(feedback);
    int to_validator[2], to_submission[2];
    EXPECT_EQ(pipe(to_validator), 0);
    EXPECT_EQ(pipe(to_submission), 0);
    // Each side keeps only the ends that are its standard streams.
    std::vector<int> ends = {to_validator[0], to_validator[1], to_submission[0], to_submission[1]};
    std::string answer = input.substr(0, input.size() - 3) + ".ans";
    Streams validator_streams, submission_streams;
    validator_streams.in_fd = to_validator[0];
    validator_streams.out_fd = to_submission[1];
    submission_streams.in_fd = to_submission[0];
    submission_streams.out_fd = to_validator[1];
    pid_t judge = start_process({validator, input, answer, feedback}, validator_streams, ends, timeout_seconds);
    pid_t submission = start_process(as_player(program), submission_streams, ends, timeout_seconds);
    for (int fd : ends)
        close(fd);
    int player_exit = finish(submission);
    int judge_exit = finish(judge);
    std::string team = fs::exists(feedback + "teammessage.txt") ? read_file(feedback + "teammessage.txt") : "";
    std::string judge_text = fs::exists(feedback + "judgemessage.txt") ? read_file(feedback + "judgemessage.txt") : "";
    return {judge_exit, player_exit, "", team, judge_text, ""};
}

std::string built(const std::string &package, const std::string &program_dir)
{
    std::string dir = fresh_dir("built-" + fs::path(program_dir).filename().string());
    fs::copy(package + "/" + program_dir, dir, fs::copy_options::recursive);
    ProcessResult build = shell("cd '" + dir + "' && ./build");
    EXPECT_EQ(build.exit_status, 0) << build.out << build.err;
    EXPECT_TRUE(executable(dir + "/run"));
    return dir + "/run";
}

std::string kattis_program(const std::string &package, const std::string &player, bool c)
{
    std::string include = package + (c ? "/include/c/" : "/include/cpp/");
    std::string dir = folder_with("kattis-compile", {include + "barsplit.h", include + (c ? "stub.c" : "stub.cpp")},
                                  player, fs::path(player).filename().string());
    return compile(dir, c ? kattis_c : kattis_cpp);
}

Judged kattis_judged(const std::string &validator, const std::string &package, int test,
                     const std::vector<std::string> &program)
{
    Outcome run = run_kattis(validator, package + "/data/secret/" + winnable_tests[test] + ".in", program);
    EXPECT_TRUE(run.judge_exit == 42 || run.judge_exit == 43) << run.judge_exit;
    EXPECT_EQ(run.message, (run.judge_exit == 42 ? "OK" : first_line(run.message)) + "\n");
    EXPECT_EQ(first_line(run.judge_message), first_line(run.message));
    return Judged{run.judge_exit == 42, first_line(run.message), run.player_exit};
}

namespace {

std::string substituted(std::string text, const std::map<std::string, std::string> &values)
{
    for (const auto &[name, value] : values)
        for (size_t at; (at = text.find("{" + name + "}")) != std::string::npos;)
            text.replace(at, name.size() + 2, value);
    return text;
}

// The Java language level problemtools asks for, or the installed JDK's own when it is older: the
// players use nothing newer.
std::string java_source_level()
{
    if (shell("javac -source 21 -version").exit_status == 0)
        return "21";
    std::string version = shell("javac -version 2>&1").out;  // "javac 17.0.15"
    return version.substr(6, version.find('.') - 6);
}

// The source files of LANGUAGE in DIR, sorted as problemtools sorts them.
std::vector<std::string> kattis_sources(const KattisLanguage &language, const std::string &dir)
{
    std::vector<std::string> files;
    for (const std::string &file : files_under(dir))
        for (const char *end : language.sources)
            if (file.size() > strlen(end) && file.compare(file.size() - strlen(end), strlen(end), end) == 0)
                files.push_back(dir + "/" + file);
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::vector<std::string> kattis_built(const KattisLanguage &language, const std::string &dir, std::string mainfile)
{
    std::vector<std::string> sources = kattis_sources(language, dir);
    EXPECT_FALSE(sources.empty()) << dir;
    if (mainfile.empty())
        mainfile = sources.empty() ? "" : fs::path(sources.front()).filename().string();
    std::string files;
    for (const std::string &file : sources)
        files += (files.empty() ? "" : " ") + file;
    std::map<std::string, std::string> values = {{"path", dir},
                                                 {"files", files},
                                                 {"mainfile", dir + "/" + mainfile},
                                                 {"mainclass", fs::path(mainfile).stem().string()},
                                                 {"memlim", "256"}};
    std::string compile = substituted(language.compile, values);
    if (std::string level = java_source_level(); level != "21" && language.key == std::string("java"))
        compile.replace(compile.find("-source 21"), 10, "-source " + level);
    ProcessResult built = shell("cd '" + dir + "' && " + compile);
    EXPECT_EQ(built.exit_status, 0) << compile << "\n" << built.out << built.err;
    return {"/bin/sh", "-c", "exec " + substituted(language.run, values)};
}

std::string missing_kattis_runtime(const KattisLanguage &language)
{
    if (shell(std::string("command -v ") + language.runtime).exit_status == 0)
        return "";
    return std::string(language.runtime) + " is not installed, which problemtools runs " + language.key + " with";
}
