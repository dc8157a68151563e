// What contestants get from an export, in every format: no token anywhere they can reach, files
// that build and play at home, and a README that names exactly the files beside it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "contestant.h"
#include "export_task.h"
#include "kit.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

// Every file that a contestant sees or that is compiled into a submission, in every format.
TEST(Export, LeavesNoTokenWhereContestantsReachIt)
{
    std::vector<std::string> reached;
    for (const char *format : {"cms", "cms-batch"}) {
        const std::string &task = exported(format);
        for (const char *dir : {"/att", "/statement"})
            for (const std::string &file : files_under(task + dir))
                reached.push_back(task + dir + "/" + file);
    }
    for (const char *file : {"/sol/stub.c", "/sol/stub.cpp", "/sol/stub.py", "/sol/stub.java", "/sol/barsplit.h"})
        reached.push_back(exported("cms") + file);
    const std::string &package = exported("kattis");
    for (const char *dir : {"/attachments", "/include", "/problem_statement", "/submissions"})
        for (const std::string &file : files_under(package + dir))
            reached.push_back(package + dir + "/" + file);
    for (const std::string &file : reached)
        EXPECT_TRUE(holds_no_token(file, {judge_token, verdict_token})) << file;
}

// What contestants get is enough to build and play at home, in both languages.
TEST(Export, AttachmentsBuildAndPlayAtHome)
{
    struct Case {
        const char *folder;
        const char *command;
    };
    for (const std::string &folder : {exported("cms") + "/att", exported("kattis") + "/attachments"}) {
        for (const Case &c : {Case{"c", "cc -O2 halving_player.c test_barsplit.c -o program"},
                              Case{"cpp", "c++ -O2 optimal_player.cpp test_barsplit.cpp -o program"}}) {
            SCOPED_TRACE(folder + " " + c.folder);
            std::string dir = fresh_dir("home");
            fs::copy(folder, dir, fs::copy_options::recursive);
            fs::copy_file(example("optimal_player.cpp"), dir + "/optimal_player.cpp");
            ProcessResult played = run_player({compile(dir, c.command)}, "2\n1\n");
            EXPECT_EQ(played.exit_status, 0);
            EXPECT_EQ(played.out, "Enter x dimension:\nEnter y dimension:\ndimension_x() = 2\ndimension_y() = 1\n"
                                  "cut(vertical, 1)\nYou have won!\n");
        }
    }
}

// The README beside the files for contestants names exactly the files that are there.
TEST(Export, ContestantReadmeListsWhatIsThere)
{
    for (const std::string &folder :
         {exported("cms") + "/att", exported("cms-batch") + "/att", exported("kattis") + "/attachments"}) {
        SCOPED_TRACE(folder);
        std::vector<std::string> listed{"README.md"};
        for (const std::string &line : command_lines("cat '" + folder + "/README.md'")) {
            if (line.rfind("| `", 0) != 0)
                continue;
            std::string first_column = line.substr(0, line.find(" |", 2));
            for (size_t at = first_column.find('`'); at != std::string::npos;
                 at = first_column.find('`', first_column.find('`', at + 1) + 1))
                listed.push_back(first_column.substr(at + 1, first_column.find('`', at + 1) - at - 1));
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, files_under(folder));
    }
}

}  // namespace
