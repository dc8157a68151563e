// The exporter's options: the task's names and metadata where each format keeps them, the zip
// beside the folder however the folder is written, --force over an earlier export, the help's
// defaults, and what it refuses, with the message for each.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "contestant.h"
#include "export_task.h"
#include "kit.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

// The short name names the task and the Kattis package's zip; the title, author, source and
// licence go where each format keeps them.
TEST(Export, NamesTheTaskAsAsked)
{
    const std::string title = "Cutting \"Bars\" & Co";
    const std::vector<std::string> about = {"--name", "cutting", "--title", title, "--author", "Ada Lovelace",
                                            "--source", "Winter Cup 2026", "--license", "cc by-sa", "--zip"};
    std::string parent = fresh_dir("named");
    std::string package = parent + "/package";
    std::vector<std::string> kattis{"--format", "kattis"};
    kattis.insert(kattis.end(), about.begin(), about.end());
    kattis.push_back(package);
    ProcessResult written = export_task(kattis);
    ASSERT_EQ(written.exit_status, 0) << written.err;
    std::string uuid;
    EXPECT_TRUE(same_bytes(with_uuid_masked(package + "/problem.yaml", uuid),
                           "name: \"Cutting \\\"Bars\\\" & Co\"\nauthor: \"Ada Lovelace\"\nsource: \"Winter Cup 2026\"\n"
                           "license: cc by-sa\nuuid: UUID\nvalidation: custom interactive\nlimits:\n  memory: 256\n"));
    // Kattis's tools take the title from the comment when \problemname holds an escape.
    EXPECT_EQ(read_file(package + "/problem_statement/problem.en.tex")
                  .rfind("%% plainproblemname: " + title + "\n\\problemname{Cutting \"Bars\" \\& Co}\n", 0),
              0u);
    EXPECT_EQ(read_file(package + "/attachments/README.md").rfind("# " + title + ": the files for contestants\n", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(parent + "/cutting.zip"));
    EXPECT_FALSE(fs::exists(parent + "/package.zip"));
    EXPECT_NE(written.out.find("Wrote " + parent + "/cutting.zip for DOMjudge.\n"), std::string::npos) << written.out;
    EXPECT_NE(written.out.find("take the short name from the folder's name: name it cutting)"), std::string::npos)
        << written.out;
    EXPECT_NE(read_file(package + "/README.md").find("short name `cutting`"), std::string::npos);

    std::string task = fresh_dir("named-cms");
    ProcessResult cms = export_task({"--format", "cms", "--name", "Cut_1", "--title", title, task});
    ASSERT_EQ(cms.exit_status, 0) << cms.err;
    std::string yaml = read_file(task + "/task.yaml");
    EXPECT_EQ(yaml.rfind("name: \"Cut_1\"\ntitle: \"Cutting \\\"Bars\\\" & Co\"\n", 0), 0u) << yaml;
    std::string markdown = read_file(task + "/att/statement.md");
    EXPECT_EQ(markdown.rfind("# " + title + "\n", 0), 0u) << markdown.substr(0, 60);
    EXPECT_NE(markdown.find("Submit one file, `Cut_1.c` or `Cut_1.cpp`"), std::string::npos);
    EXPECT_EQ(read_file(task + "/README.md").rfind("# " + title + " for CMS\n", 0), 0u);
    if (pdf_unchecked().empty()) {
        EXPECT_EQ(pdf_info(task + "/statement/statement.pdf", "Title"), title);
        EXPECT_EQ(one_line(shell("pdftotext -l 1 '" + task + "/statement/statement.pdf' -").out).rfind(title + " ", 0), 0u);
    }
}

TEST(Export, ZipHoldsThePackageAtItsRoot)
{
    const std::string &package = exported("kattis");
    if (shell("command -v unzip").exit_status != 0)
        GTEST_SKIP() << "unzip is not installed: the zip's contents are not checked";
    // Named after the task's short name, beside the folder.
    std::string zip = fs::path(package).parent_path().string() + "/barsplit.zip";
    std::vector<std::string> listed = command_lines("unzip -Z1 '" + zip + "'");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, files_under(package));
    EXPECT_EQ(shell("unzip -tq '" + zip + "'").exit_status, 0);
    // Each file stored whole, with its Unix permissions and the format's earliest time stamp, so that
    // the same files make the same archive.
    size_t entries = 0;
    for (const std::string &line : command_lines("unzip -Z '" + zip + "'")) {
        // An entry's line: its mode, the format's version, the system, its size, its kind, how it is
        // stored, its date and time, its name.
        std::istringstream fields(line);
        std::string mode, version, system, size, kind, method, date, time, name;
        if (!(fields >> mode >> version >> system >> size >> kind >> method >> date >> time) || mode.size() != 10 ||
            system != "unx")
            continue;
        std::getline(fields >> std::ws, name);
        entries++;
        EXPECT_EQ(version + " " + kind + " " + method + " " + date + " " + time, "2.0 b- stor 80-Jan-01 00:00") << line;
        EXPECT_EQ(mode, executable(package + "/" + name) ? "-rwxr-xr-x" : "-rw-r--r--") << line;
    }
    EXPECT_EQ(entries, listed.size());
    std::string unpacked = fresh_dir("unzipped");
    ASSERT_EQ(shell("unzip -q '" + zip + "' -d '" + unpacked + "'").exit_status, 0);
    for (const std::string &file : files_under(package)) {
        EXPECT_EQ(read_file(unpacked + "/" + file), read_file(package + "/" + file)) << file;
        EXPECT_EQ(executable(unpacked + "/" + file), executable(package + "/" + file)) << file;
    }
}

// OUT_DIR given as "." or with a trailing slash still has the zip beside it, named after the task.
TEST(Export, ZipGoesBesideTheFolderHoweverItIsWritten)
{
    struct Case {
        const char *cwd;     // where the tool runs, under a new folder
        const char *out;     // OUT_DIR as given
        const char *folder;  // the folder it names, under the new folder
    };
    for (const Case &c : {Case{"here", ".", "here"}, Case{"here", "./", "here"}, Case{".", "pkg/", "pkg"},
                          Case{".", "pkg/../pkg", "pkg"}}) {
        SCOPED_TRACE(c.out);
        std::string parent = fresh_dir("zip-beside");
        fs::create_directories(parent + "/" + c.cwd);
        for (const std::string &folder : {parent, parent + "/" + c.cwd}) {
            if (exporting().is_nobody) {
                ASSERT_EQ(chown(folder.c_str(), nobody_id, nobody_id), 0) << folder;
            }
        }
        ProcessResult result = export_task({"--format", "kattis", "--zip", "--name", "task", c.out}, parent + "/" + c.cwd);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_TRUE(fs::is_regular_file(parent + "/task.zip"));
        EXPECT_TRUE(fs::is_regular_file(parent + "/" + c.folder + "/problem.yaml"));
    }
}

// The metadata files read back, by a YAML parser, as the values given: quotes, a '&' and a name of
// digits stay text, and the scores are whole numbers.
TEST(Export, MetadataReadsBackAsYaml)
{
    if (shell("python3 -c 'import yaml'").exit_status != 0)
        GTEST_SKIP() << "python3 with PyYAML (Debian: python3-yaml) is not installed: the metadata is not parsed";
    auto parsed = [](const std::string &file) {
        ProcessResult json = run_process({"python3", "-c",
                                          "import sys, yaml, json\n"
                                          "print(json.dumps(yaml.safe_load(open(sys.argv[1])), sort_keys=True))",
                                          file},
                                         "");
        EXPECT_EQ(json.exit_status, 0) << json.err;
        return json.out;
    };
    std::string package = fresh_dir("yaml-kattis");
    ASSERT_EQ(export_task({"--format", "kattis", "--title", "Say \"yes\" & 'no': \\o/", "--author", "123",
                           "--source", "yes", "--license", "cc0", package})
                  .exit_status,
              0);
    std::string uuid;
    with_uuid_masked(package + "/problem.yaml", uuid);
    EXPECT_EQ(parsed(package + "/problem.yaml"),
              "{\"author\": \"123\", \"license\": \"cc0\", \"limits\": {\"memory\": 256}, \"name\": \"Say \\\"yes\\\" & "
              "'no': \\\\o/\", \"source\": \"yes\", \"uuid\": \"" +
                  uuid + "\", \"validation\": \"custom interactive\"}\n");
    std::string task = fresh_dir("yaml-cms");
    std::string tests = fresh_dir("yaml-tests");
    fs::create_directories(tests);
    for (const char *name : {"a", "b", "c"})
        write_file(tests + "/" + name, "10 7\n");
    ASSERT_EQ(export_task({"--format", "cms", "--name", "0123", "--title", "no", task, tests}).exit_status, 0);
    EXPECT_EQ(parsed(task + "/task.yaml"),
              "{\"infile\": \"\", \"memory_limit\": 256, \"n_input\": 3, \"name\": \"0123\", \"num_processes\": 1, "
              "\"outfile\": \"\", \"primary_language\": \"en\", \"public_testcases\": \"all\", \"score_type\": "
              "\"GroupMin\", \"score_type_parameters\": [[34, 1], [33, 1], [33, 1]], \"time_limit\": 1, \"title\": "
              "\"no\", \"token_mode\": \"disabled\", \"user_io\": \"std_io\"}\n");
}

TEST(Export, HelpStatesEachDefault)
{
    ProcessResult help = export_task({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    std::string text = one_line(help.out);
    for (const char *stated : {"--name NAME the task's short name (default: barsplit)", "(default: Bar Split)",
                               "--language CODE the language CMS files the statement under (default: en)",
                               "(default: public domain): one of unknown, public domain, cc0, cc by, cc by-sa, "
                               "educational, permission;",
                               "--paper PAPER the statement PDF's paper: a4 or letter (default: a4)",
                               "(default: 1; from 0.01 to 3600)", "(default: 256; from 1 to 1048576)"})
        EXPECT_NE(text.find(stated), std::string::npos) << stated;
    for (const std::string &line : command_lines(exporter + " --help"))
        EXPECT_LE(line.size(), 100u) << line;
}

TEST(Export, RefusesWhatItCannotDo)
{
    std::string full = fresh_dir("full");
    fs::create_directories(full);
    write_file(full + "/mine.txt", "not an export\n");
    std::string lost = fresh_dir("lost-start");
    write_file(lost, "2 2\n");
    std::string odd_name = fresh_dir("odd") + "/a test";
    fs::create_directories(fs::path(odd_name).parent_path());
    write_file(odd_name, "10 7\n");
    struct Case {
        std::vector<std::string> arguments;
        const char *message;
    };
    for (const Case &c : std::vector<Case>{
             {{fresh_dir("a")}, "no --format given"},
             {{"--format", "icpc", fresh_dir("a")}, "--format is cms, kattis or cms-batch, not 'icpc'"},
             {{"--format", "cms"}, "no OUT_DIR given"},
             {{"--format", "kattis", "--name", "Bar-Split", fresh_dir("a")}, "--name 'Bar-Split' does not fit"},
             {{"--format", "cms", "--memory-limit", "0", fresh_dir("a")}, "--memory-limit takes a whole number from 1"},
             {{"--format", "cms", "--time-limit", fresh_dir("a")}, "--time-limit takes a number from 0.01 to 3600"},
             {{"--format", "cms", full}, "is not empty: give a new or empty folder, or --force"},
             {{"--format", "cms", fresh_dir("a"), lost}, "none of the tests can be won"},
             {{"--format", "kattis", fresh_dir("a"), odd_name}, "cannot name a Kattis test"},
             {{"--format", "kattis", "--license", "gpl", fresh_dir("a")},
              "--license is one of unknown, public domain, cc0, cc by, cc by-sa, educational, permission, not 'gpl'"},
             {{"--format", "kattis", "--license", "cc by", fresh_dir("a")},
              "--license 'cc by' needs --author or --source too"},
             {{"--format", "cms", "--language", "English", fresh_dir("a")},
              "--language takes a language code of two or three lower-case letters"},
             {{"--format", "cms", "--title", "two\nlines", fresh_dir("a")}, "--title takes a line of text"},
             {{"--format", "kattis", "--author", "", fresh_dir("a")}, "--author takes a line of text"},
             {{"--format", "cms", "--paper", "a5", fresh_dir("a")}, "--paper is a4 or letter, not 'a5'"},
             {{"--format", "kattis", "--accepted", "no-such-player.cpp", fresh_dir("a")},
              "--accepted 'no-such-player.cpp': no such file"},
             {{"--format", "kattis", "--accepted", exporting().source(graded_player("does_not_compile")), fresh_dir("a")},
              "does_not_compile.c does not compile"},
             {{"--format", "kattis", "--accepted", exporting().source(graded_player("does_not_compile")), fresh_dir("a")},
              "does_not_compile.c: barsplit-grade failed (its message is above)"},
             {{"--format", "cms", "--name", std::string(65, 'a'), fresh_dir("a")}, "at most 64"},
         }) {
        ProcessResult result = export_task(c.arguments);
        EXPECT_EQ(result.exit_status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(read_file(full + "/mine.txt"), "not an export\n");
}

// An export again with --force replaces what the earlier one wrote and keeps the problem's uuid;
// another export has a uuid of its own.
TEST(Export, ForceReplacesAnEarlierExportAndKeepsOtherFiles)
{
    std::string dir = fresh_dir("again");
    std::string tests = fresh_dir("two-tests");
    fs::create_directories(tests);
    write_file(tests + "/t1", "10 7\n");
    write_file(tests + "/t2", "2 1\n");
    ASSERT_EQ(export_task({"--format", "kattis", dir, tests}).exit_status, 0);
    std::string first_uuid, kept_uuid, other_uuid;
    with_uuid_masked(dir + "/problem.yaml", first_uuid);
    write_file(dir + "/notes.txt", "the grader's own\n");
    fs::remove(tests + "/t2");
    ProcessResult again = export_task({"--format", "kattis", "--force", "--time-limit", "2.5", dir, tests});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(files_under(dir + "/data"),
              (std::vector<std::string>{"sample/example.interaction", "secret/t1.ans", "secret/t1.in"}));
    EXPECT_EQ(read_file(dir + "/.timelimit"), "2.5\n");
    EXPECT_EQ(read_file(dir + "/notes.txt"), "the grader's own\n");
    with_uuid_masked(dir + "/problem.yaml", kept_uuid);
    EXPECT_EQ(kept_uuid, first_uuid);
    std::string other = fresh_dir("another");
    ASSERT_EQ(export_task({"--format", "kattis", other, tests}).exit_status, 0);
    with_uuid_masked(other + "/problem.yaml", other_uuid);
    EXPECT_NE(other_uuid, first_uuid);
    EXPECT_NE(again.out.find("verifyproblem " + dir), std::string::npos) << again.out;
}

}  // namespace
