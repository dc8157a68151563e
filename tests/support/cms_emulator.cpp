// CMS's judging of an exported task.
#include "cms_emulator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "contestant.h"
#include "export_task.h"
#include "kit.h"
#include "process.h"
#include "spawn.h"

namespace fs = std::filesystem;

Outcome run_cms_on(const std::string &task, const std::string &input, const std::vector<std::string> &program)
{
    std::string box = fresh_dir("cms-manager-box");
    fs::create_directories(box);
    fs::copy_file(task + "/check/manager", box + "/manager");
    write_file(box + "/input.txt", input);
    write_file(box + "/output.txt", "");
    std::string fifos = fresh_dir("cms-fifo0");
    fs::create_directories(fifos);
    std::string u_to_m = fifos + "/u0_to_m", m_to_u = fifos + "/m_to_u0";
    EXPECT_EQ(mkfifo(u_to_m.c_str(), 0666), 0);
    EXPECT_EQ(mkfifo(m_to_u.c_str(), 0666), 0);
    pid_t manager = start_process({"/bin/sh", "-c", "cd \"$0\" && exec ./manager \"$1\" \"$2\"", box, u_to_m, m_to_u},
                                  {box + "/input.txt", box + "/stdout", box + "/stderr"}, {}, timeout_seconds);
    pid_t user = start_process(as_player(program), {m_to_u, u_to_m, box + "/user-stderr"}, {}, timeout_seconds);
    int player_exit = finish(user);
    int judge_exit = finish(manager);
    return {judge_exit, player_exit, read_file(box + "/stdout"), read_file(box + "/stderr"), "",
            read_file(box + "/output.txt")};
}

Outcome run_cms(const std::string &task, int test, const std::vector<std::string> &program)
{
    return run_cms_on(task, read_file(task + "/input/input" + std::to_string(test) + ".txt"), program);
}

std::string cms_program(const std::string &task, const std::string &player, bool c)
{
    std::string dir = folder_with("cms-compile", {task + "/sol/barsplit.h", task + (c ? "/sol/stub.c" : "/sol/stub.cpp")},
                                  player, c ? "barsplit.c" : "barsplit.cpp");
    return compile(dir, c ? cms_c : cms_cpp);
}

Judged cms_judged(const std::string &task, int test, const std::vector<std::string> &program)
{
    Outcome run = run_cms(task, test, program);
    EXPECT_EQ(run.judge_exit, 0);
    EXPECT_TRUE(run.out == "1.0\n" || run.out == "0.0\n") << run.out;
    // A judge input shows the contestant nothing.
    EXPECT_EQ(run.shown, "");
    if (run.out == "1.0\n") {
        EXPECT_EQ(run.message, "translate:success\n");
    }
    return Judged{run.out == "1.0\n", first_line(run.message), run.player_exit};
}

std::vector<std::string> cms_submission(const std::string &task, const CmsLanguage &language, const std::string &player)
{
    std::string dir = fresh_dir("cms-compile");
    fs::create_directories(dir);
    fs::copy_file(task + "/sol/" + language.stub, dir + "/" + language.stub);
    std::string text = read_file(example(player));
    std::string class_name = fs::path(player).stem().string();
    if (fs::path(player).extension() == ".java")
        for (size_t at; (at = text.find(class_name)) != std::string::npos;)
            text.replace(at, class_name.size(), "barsplit");
    write_file(dir + "/" + language.submission, text);
    ProcessResult built = shell("cd '" + dir + "' && " + language.compile);
    EXPECT_EQ(built.exit_status, 0) << language.compile << "\n" << built.out << built.err;
    std::vector<std::string> run;
    for (const std::string &word : language.run)
        run.push_back(word.rfind("./", 0) == 0 ? dir + word.substr(1) : word);
    return run;
}
