// barsplit-export: writes the task, from the installed kit, in the format of a contest system: a CMS
// task (Communication, with the manager; or Batch, with the judge library compiled in) or a Kattis
// problem package, which DOMjudge imports too.
// Usage: barsplit-export --format cms|kattis|cms-batch [options] OUT_DIR [TEST...]; see usage_text.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common.h"
#include "statement.h"
#include "zip.h"

const char tool_name[] = "barsplit-export";

namespace fs = std::filesystem;

namespace {

const char usage_text[] =
    "Usage: barsplit-export --format cms|kattis|cms-batch [options] OUT_DIR [TEST...]\n"
    "\n"
    "Writes the task in OUT_DIR, ready to import into a contest system:\n"
    "  cms        a CMS task (italy_yaml) of type Communication: the manager judges in a sandbox of\n"
    "             its own, and submissions are compiled with the stub\n"
    "  kattis     a Kattis problem package with an interactive validator (the manager), which\n"
    "             DOMjudge imports too\n"
    "  cms-batch  a CMS task of type Batch: the judge library is compiled with the submission and a\n"
    "             comparator judges its output. Faster, but a submission can forge its verdict\n"
    "TEST is a file holding the starting x and y, or a folder of such files; with none, the kit's\n"
    "bundled tests. Starts that no player can win are left out, with a warning.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT        cms, kattis or cms-batch (required)\n"
    "  --time-limit SECONDS   CPU time of a submission on a test (default: %s; from %s to %s)\n"
    "  --memory-limit MIB     memory of a submission, in MiB (default: %s; from 1 to %s)\n"
    "  --name NAME            the task's short name (default: barsplit): letters, digits, '-' and\n"
    "                         '_' for CMS; lower-case letters and digits for Kattis\n"
    "  --zip                  also write OUT_DIR.zip, the folder's files at its root, as DOMjudge's\n"
    "                         importer wants them\n"
    "  --force                write into a folder that is not empty, replacing what an earlier\n"
    "                         export of this format wrote there\n"
    "  --help                 show this text\n"
    "\n"
    "Exit status: 0 when the task is written, 2 for a usage or kit error.\n";

const char title[] = "Bar Split";

enum class Format { cms, kattis, cms_batch };

struct Options {
    Format format = Format::cms;
    bool format_given = false;
    double time_limit = default_time_limit;
    long memory_limit = long(default_memory_limit);
    std::string name = "barsplit";
    bool zip = false;
    bool force = false;
    std::string out;
    std::vector<std::string> tests;
};

// What each format writes at the top of OUT_DIR: all that --force replaces.
std::vector<std::string> top_entries(Format format)
{
    if (format == Format::kattis)
        return {"problem.yaml",     ".timelimit", "data",       "output_validators", "input_validators",
                "include",          "submissions", "problem_statement", "attachments", "README.md"};
    return {"task.yaml", "input", "output", "check", "sol", "att", "statement", "README.md"};
}

bool name_fits(const std::string &name, Format format)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name) {
        bool lower_or_digit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        bool also_cms = (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        if (!lower_or_digit && (format == Format::kattis || !also_cms))
            return false;
    }
    return true;
}

Options parse_options(int argc, char **argv)
{
    enum { format_option = 1000, time_option, memory_option, name_option, zip_option, force_option, help_option };
    const option options[] = {
        {"format", required_argument, nullptr, format_option},
        {"time-limit", required_argument, nullptr, time_option},
        {"memory-limit", required_argument, nullptr, memory_option},
        {"name", required_argument, nullptr, name_option},
        {"zip", no_argument, nullptr, zip_option},
        {"force", no_argument, nullptr, force_option},
        {"help", no_argument, nullptr, help_option},
        {nullptr, 0, nullptr, 0},
    };
    Options result;
    opterr = 0;
    for (int option; (option = getopt_long(argc, argv, ":", options, nullptr)) != -1;) {
        switch (option) {
        case format_option:
            result.format_given = true;
            if (strcmp(optarg, "cms") == 0)
                result.format = Format::cms;
            else if (strcmp(optarg, "kattis") == 0)
                result.format = Format::kattis;
            else if (strcmp(optarg, "cms-batch") == 0)
                result.format = Format::cms_batch;
            else
                usage_error(std::string("--format is cms, kattis or cms-batch, not '") + optarg + "'");
            break;
        case time_option:
            result.time_limit = number_argument("--time-limit", optarg, lowest_time_limit, highest_time_limit, false);
            break;
        case memory_option:
            result.memory_limit = long(number_argument("--memory-limit", optarg, 1, highest_memory_limit, true));
            break;
        case name_option:
            result.name = optarg;
            break;
        case zip_option:
            result.zip = true;
            break;
        case force_option:
            result.force = true;
            break;
        case help_option:
            printf(usage_text, plain(default_time_limit).c_str(), plain(lowest_time_limit).c_str(),
                   plain(highest_time_limit).c_str(), plain(default_memory_limit).c_str(),
                   plain(highest_memory_limit).c_str());
            exit(0);
        case ':':
            usage_error(std::string(argv[optind - 1]) + " needs a value");
        default:
            usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (!result.format_given)
        usage_error("no --format given: cms, kattis or cms-batch");
    if (optind >= argc)
        usage_error("no OUT_DIR given: name the folder to write the task in");
    if (!name_fits(result.name, result.format))
        usage_error("--name '" + result.name + "' does not fit the format: " +
                    (result.format == Format::kattis ? "lower-case letters and digits"
                                                     : "letters, digits, '-' and '_'") +
                    ", at most 64");
    result.out = argv[optind];
    result.tests.assign(argv + optind + 1, argv + argc);
    return result;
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

// The tests a contest can use: those that a player can win. The others are named on standard error.
std::vector<Test> winnable(const std::vector<Test> &tests)
{
    std::vector<Test> kept;
    std::string left_out;
    for (const Test &test : tests) {
        if (first_player_wins(test.x, test.y))
            kept.push_back(test);
        else
            left_out += "\n  " + test.name + " (" + std::to_string(test.x) + " by " + std::to_string(test.y) + ")";
    }
    if (!left_out.empty())
        fprintf(stderr, "%s: warning: left out the tests that no player can win, which would fail every "
                        "submission:%s\n", tool_name, left_out.c_str());
    if (kept.empty())
        fail("none of the tests can be won by a player: give tests whose start the first player can force a "
             "win from");
    return kept;
}

// The kit's files, under the prefix it is installed in.
struct Kit {
    fs::path root;

    std::string text(const std::string &path) const
    {
        require_file(root / path);
        std::string content;
        if (!read_whole_file(root / path, content))
            fail("cannot read " + (root / path).string() + "; build and install the kit again");
        return content;
    }
};

// SOURCE with its line #include "HEADER" replaced by the header's text, so that it compiles where
// only that one file is copied.
std::string with_header_inlined(const std::string &source, const std::string &header, const std::string &text)
{
    // The whole line must match, line end included, so other spacing or a trailing comment in the
    // source ends the export. Only the first match is replaced, and the header's text must bring
    // its own closing line end, as the one found here is dropped.
    std::string line = "#include \"" + header + "\"\n";
    size_t at = source.find(line);
    if (at == std::string::npos)
        fail("the kit's sources do not include " + header + " where expected; build and install the kit again");
    return source.substr(0, at) + text + source.substr(at + line.size());
}

// The definitions that the judge's sources are compiled with: the tokens of the kit that exports.
const std::vector<std::pair<std::string, std::string>> token_values = {
    {"BARSPLIT_JUDGE_TOKEN", std::to_string(BARSPLIT_JUDGE_TOKEN)},
    {"BARSPLIT_VERDICT_TOKEN_MASKED", std::to_string(BARSPLIT_VERDICT_TOKEN_MASKED) + "u"},
    {"BARSPLIT_TOKEN_MASK", std::to_string(BARSPLIT_TOKEN_MASK) + "u"},
};

// The definitions as a compiler's options.
std::string token_definitions()
{
    std::string options;
    for (const auto &[name, value] : token_values)
        options += (options.empty() ? "-D" : " -D") + name + "=" + value;
    return options;
}

// The sources that contestants and submissions see: none holds a token.
struct Sources {
    std::string header;    // barsplit.h
    std::string stub;      // stub.c and stub.cpp: one file that compiles as C and as C++
    std::string practice;  // test_barsplit.c and .cpp
    std::string halving;   // the example player

    explicit Sources(const Kit &kit)
        : header(kit.text("include/barsplit.h")),
          stub(with_header_inlined(kit.text("share/barsplit/stub/stub.c"), "protocol.h",
                                   kit.text("share/barsplit/stub/protocol.h"))),
          practice(with_header_inlined(kit.text("share/barsplit/practice/test_barsplit.cpp"), "rules.h",
                                       kit.text("share/barsplit/practice/rules.h"))),
          halving(kit.text("share/barsplit/examples/halving_player.c"))
    {
    }
};

// The judge library as one source file with the kit's tokens, for a Batch task's grader.
std::string grader_source(const Kit &kit)
{
    std::string tokens = "/* The tokens of the kit that exported this task. */\n";
    for (const auto &[name, value] : token_values)
        tokens += "#define " + name + " " + value + "\n";
    std::string game = with_header_inlined(kit.text("share/barsplit/judge/game.h"), "rules.h",
                                           kit.text("share/barsplit/judge/rules.h"));
    return tokens + with_header_inlined(kit.text("share/barsplit/judge/barsplit.cpp"), "game.h", game);
}

// Creates PATH anew (never through a link) with CONTENT and MODE, whatever the umask.
void create_file(const fs::path &path, const std::string &content, unsigned mode)
{
    int fd = create_new_file(path, mode);
    if (fd < 0)
        fail("cannot write " + path.string() + ": " + strerror(errno));
    bool written = write_all(fd, content.data(), content.size());
    // The umask can take bits from the mode given when a file is created, so fchmod sets it
    // exactly. close is checked because some write errors show only there. The tests stop at the
    // first failure, which keeps its errno for the message.
    if (!written || fchmod(fd, mode) != 0 || close(fd) != 0)
        fail("cannot write " + path.string() + ": " + strerror(errno));
}

// Writes files under the output folder, each created anew, and keeps them for the zip.
class Writer {
public:
    explicit Writer(const fs::path &root) : root_(root) {}

    void file(const std::string &path, const std::string &content, unsigned mode = 0644)
    {
        fs::path target = root_ / path;
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        create_file(target, content, mode);
        entries_.push_back({path, content, mode});
    }

    const std::vector<ZipEntry> &entries() const { return entries_; }

private:
    fs::path root_;
    std::vector<ZipEntry> entries_;
};

std::string contestant_readme(const std::string &submitting)
{
    return "# Bar Split: the files for contestants\n"
           "\n"
           "| File | What it is |\n"
           "|---|---|\n"
           "| `barsplit.h` | the header your program includes |\n"
           "| `test_barsplit.c`, `test_barsplit.cpp` | the practice library, for C and for C++: its opponent "
           "cuts at random, and the first call asks for the dimensions at the terminal |\n"
           "| `stub.c`, `stub.cpp` | what the judging system compiles with your program in place of the "
           "practice library: it carries your calls to the judge, and cannot be played at home |\n"
           "| `halving_player.c` | an example player, which does not always win |\n"
           "\n"
           "Build and play at a terminal:\n"
           "\n"
           "```sh\n"
           "cc -O2 halving_player.c test_barsplit.c -o player      # C\n"
           "c++ -O2 player.cpp test_barsplit.cpp -o player         # C++\n"
           "./player\n"
           "```\n"
           "\n" +
           submitting + "\n";
}

// The folder of the files for contestants, and the statement in Markdown beside them for CMS.
void write_contestant_files(Writer &writer, const std::string &folder, const Sources &sources, bool with_stub,
                            const std::string &submitting)
{
    writer.file(folder + "/barsplit.h", sources.header);
    writer.file(folder + "/test_barsplit.c", sources.practice);
    writer.file(folder + "/test_barsplit.cpp", sources.practice);
    if (with_stub) {
        writer.file(folder + "/stub.c", sources.stub);
        writer.file(folder + "/stub.cpp", sources.stub);
    }
    writer.file(folder + "/halving_player.c", sources.halving);
    writer.file(folder + "/README.md", contestant_readme(submitting));
}

StatementFacts statement_facts(const Options &options, const std::vector<Test> &tests, const std::string &submitting)
{
    StatementFacts facts{title, options.time_limit, options.memory_limit, 1, submitting};
    for (const Test &test : tests)
        facts.largest_dimension = std::max<long>(facts.largest_dimension, std::max(test.x, test.y));
    return facts;
}

std::string cms_submitting(const Options &options)
{
    std::string files = "`" + options.name + ".c` or `" + options.name + ".cpp`";
    if (options.format == Format::cms_batch)
        return "Submit one file, " + files + ", holding your `main`. It is compiled with the judge's own "
               "source in place of the practice library.";
    return "Submit one file, " + files + ", holding your `main`. It is compiled with `stub.c` or `stub.cpp`, "
           "which carries your calls to the judge, in place of the practice library.";
}

const char kattis_submitting[] =
    "Submit your source file, holding your `main`. On Kattis, `stub.c` or `stub.cpp` and `barsplit.h` "
    "are added to it for you. On DOMjudge, submit them with it: your file, `stub.c` (C) or `stub.cpp` "
    "(C++), and `barsplit.h`, all from the attachments.";

std::string task_yaml(const Options &options, size_t tests)
{
    // Quoted, so that a name such as 123 or yes stays a string.
    std::string yaml = "name: \"" + options.name + "\"\ntitle: \"" + title + "\"\ntime_limit: " +
                       plain(options.time_limit) + "\nmemory_limit: " + std::to_string(options.memory_limit) +
                       "\nn_input: " + std::to_string(tests) +
                       "\npublic_testcases: all\ninfile: \"\"\noutfile: \"\"\ntoken_mode: disabled\n";
    if (options.format == Format::cms)
        yaml += "num_processes: 1\nuser_io: std_io\n";
    return yaml;
}

std::string cms_readme(const Options &options)
{
    bool batch = options.format == Format::cms_batch;
    std::string text =
        "# " + std::string(title) + " for CMS\n"
        "\n"
        "Written by barsplit-export. Import it with:\n"
        "\n"
        "    cmsImportTask -L italy_yaml " + options.out + "\n"
        "\n";
    if (batch)
        text += "**This task can be forged.** It is of type Batch: `sol/grader.c` and `sol/grader.cpp` are the "
                "judge library, compiled into the submission's own program, and `check/checker` judges the "
                "verdict line that program writes. A submission runs in the same process as the judge, so it "
                "can read the tokens out of its own memory and print a winning verdict line without playing. "
                "Use it only where every submission is trusted; the `cms` format (Communication) cannot be "
                "forged.\n\n";
    else
        text += "The task is of type Communication. `check/manager` is the judge: CMS runs it in a sandbox of "
                "its own with the test's input on its standard input, and the submission, compiled with "
                "`sol/stub.c` or `sol/stub.cpp`, talks to it over FIFOs on its standard input and output. The "
                "submission never sees the input, and nothing it writes reaches the outcome.\n\n";
    text += "Verdicts: a won game is outcome 1.0 with CMS's success message; any other end is 0.0 with the "
            "checker's reason (\"Illegal move\", \"Program has lost the game\", \"Program violated the "
            "rules\"). Each test is worth the same share of 100 points.\n"
            "\n"
            "Contestants get `att/` (the header, the practice library's source, the stub's source, an example "
            "player, a README and the statement in Markdown) and `statement/statement.pdf`. The inputs in "
            "`input/` hold the kit's judge token" +
            std::string(batch ? " and `sol/grader.*` both tokens" : "") +
            ": they are seen only by the judging side.\n"
            "\n"
            "Limits: CMS's stock C and C++ languages compile for the machine's own word size, with no flag "
            "for a 32-bit build.\n";
    return text;
}

void write_cms(Writer &writer, const Options &options, const Kit &kit, const std::vector<Test> &tests)
{
    bool batch = options.format == Format::cms_batch;
    Sources sources(kit);
    std::string submitting = cms_submitting(options);
    writer.file("task.yaml", task_yaml(options, tests.size()));
    for (size_t i = 0; i < tests.size(); i++) {
        writer.file("input/input" + std::to_string(i) + ".txt", judge_input(tests[i]));
        writer.file("output/output" + std::to_string(i) + ".txt", "");
    }
    writer.file("sol/barsplit.h", sources.header);
    if (batch) {
        std::string grader = grader_source(kit);
        writer.file("sol/grader.c", grader);
        writer.file("sol/grader.cpp", grader);
        writer.file("check/checker", kit.text("libexec/barsplit/cms-checker"), 0755);
    } else {
        writer.file("sol/stub.c", sources.stub);
        writer.file("sol/stub.cpp", sources.stub);
        writer.file("check/manager", kit.text("libexec/barsplit/cms-manager"), 0755);
    }
    StatementFacts facts = statement_facts(options, tests, submitting);
    write_contestant_files(writer, "att", sources, !batch, submitting);
    writer.file("att/statement.md", statement_markdown(facts));
    writer.file("statement/statement.pdf", statement_pdf(facts));
    writer.file("README.md", cms_readme(options));
}

// The names in SOURCES that a compiler takes, headers left out, each after a blank.
std::string source_files(const std::vector<std::pair<std::string, std::string>> &sources)
{
    std::string names;
    for (const auto &source : sources)
        if (source.first.size() > 4 && source.first.compare(source.first.size() - 4, 4, ".cpp") == 0)
            names += " " + source.first;
    return names;
}

// A program of the package built from SOURCES by a build script that runs COMPILE.
void write_built_program(Writer &writer, const std::string &folder, const std::string &purpose,
                         const std::vector<std::pair<std::string, std::string>> &sources, const std::string &compile)
{
    for (const auto &[name, text] : sources)
        writer.file(folder + "/" + name, text);
    writer.file(folder + "/build",
                "#!/bin/sh\n"
                "# Builds " + purpose + " as ./run from the sources beside this script.\n"
                "# The definitions are the tokens of the kit that exported this package: keep the\n"
                "# package as private as the kit's build.\n"
                "set -e\n"
                "cd \"$(dirname \"$0\")\"\n"
                "exec ${CXX:-g++} " + compile + " " + token_definitions() + " -o run" + source_files(sources) + "\n",
                0755);
}

void write_validators(Writer &writer, const Kit &kit)
{
    std::vector<std::pair<std::string, std::string>> manager;
    for (const char *name : {"manager.cpp", "form.cpp", "kattis_form.cpp", "form.h", "game.h", "rules.h",
                             "requests.h", "statuses.h", "record.h", "protocol.h", "verdicts.h"})
        manager.emplace_back(name, kit.text(std::string("share/barsplit/validator/") + name));
    write_built_program(writer, "output_validators/barsplit_validator", "the interactive validator (the manager)",
                        manager, "-O2 -std=gnu++17 -fno-exceptions -fno-rtti");
    write_built_program(writer, "input_validators/barsplit_input", "the input validator",
                        {{"input_validator.cpp", kit.text("share/barsplit/validator/input_validator.cpp")}}, "-O2");
}

// An example submission as a folder that builds without the package's include/: the player, the
// stub and the header, as DOMjudge needs them (Kattis copies its own over them).
void write_submission(Writer &writer, const std::string &folder, const std::string &player, const std::string &text,
                      const Sources &sources)
{
    bool c = player.size() > 2 && player.compare(player.size() - 2, 2, ".c") == 0;
    writer.file(folder + "/" + player, text);
    writer.file(folder + (c ? "/stub.c" : "/stub.cpp"), sources.stub);
    writer.file(folder + "/barsplit.h", sources.header);
}

std::string kattis_readme(const Options &options)
{
    return "# " + std::string(title) + " for Kattis and DOMjudge\n"
           "\n"
           "Written by barsplit-export: a Kattis problem package (legacy format) whose output validator is "
           "the manager, built by `output_validators/barsplit_validator/build`. It runs as the systems run "
           "an interactive validator, `run INPUT ANSWER FEEDBACK_DIR`, its standard input the submission's "
           "output and its standard output the submission's input; the submission never sees the judge "
           "input, and nothing it writes reaches the verdict.\n"
           "\n"
           "- Check it with Kattis's tools: `verifyproblem " + options.out + "`.\n"
           "- Import it into DOMjudge: export with `--zip` and upload `" + options.out + ".zip` under Problems, "
           "Import problem (or POST it as `zip` to `/api/v4/contests/CID/problems`). DOMjudge names the "
           "problem after the zip's base name.\n"
           "\n"
           "Verdicts: a won game is accepted (exit 42); any other end is wrong answer (exit 43) with the "
           "checker's reason (\"Illegal move\", \"Program has lost the game\", \"Program violated the rules\") "
           "in `judgemessage.txt` and `teammessage.txt`.\n"
           "\n"
           "Contestants get `attachments/` (the header, the practice library's source, the stub's source, an "
           "example player and a README) and the statement. The judge inputs in `data/secret/` hold the "
           "kit's judge token and the validators' build scripts both tokens: they are seen only by the "
           "judging side. There are no sample tests, since a sample's input is shown to teams.\n"
           "\n"
           "Limits:\n"
           "\n"
           "- Kattis copies `include/c/` or `include/cpp/` (the stub and the header) next to each "
           "submission; DOMjudge does not, so there contestants submit `stub.c` or `stub.cpp` and "
           "`barsplit.h` with their file, as the statement says.\n"
           "- DOMjudge takes the time limit, " + plain(options.time_limit) + " s, from `.timelimit`; "
           "Kattis's tools set their own from the accepted submission's running time.\n"
           "- `submissions/wrong_answer/halving` must lose at least one test, as it does on the bundled "
           "tests; with tests of your own that it wins, remove it.\n";
}

void write_kattis(Writer &writer, const Options &options, const Kit &kit, const std::vector<Test> &tests)
{
    Sources sources(kit);
    writer.file("problem.yaml", "name: \"" + std::string(title) +
                                    "\"\nvalidation: custom interactive\nlimits:\n  memory: " +
                                    std::to_string(options.memory_limit) + "\n");
    writer.file(".timelimit", plain(options.time_limit) + "\n");
    for (const Test &test : tests) {
        writer.file("data/secret/" + test.name + ".in", judge_input(test));
        writer.file("data/secret/" + test.name + ".ans", "");
    }
    write_validators(writer, kit);
    writer.file("include/c/stub.c", sources.stub);
    writer.file("include/c/barsplit.h", sources.header);
    writer.file("include/cpp/stub.cpp", sources.stub);
    writer.file("include/cpp/barsplit.h", sources.header);
    write_submission(writer, "submissions/accepted/optimal", "optimal_player.cpp",
                     kit.text("share/barsplit/examples/optimal_player.cpp"), sources);
    write_submission(writer, "submissions/wrong_answer/halving", "halving_player.c", sources.halving, sources);
    writer.file("problem_statement/problem.en.tex",
                statement_latex(statement_facts(options, tests, kattis_submitting)));
    write_contestant_files(writer, "attachments", sources, true, kattis_submitting);
    writer.file("README.md", kattis_readme(options));
}

// Kattis names tests by file name, which may hold only these characters.
void require_kattis_names(const std::vector<Test> &tests)
{
    for (const Test &test : tests) {
        bool fits = test.name.size() >= 2 && isalnum((unsigned char)test.name.front()) &&
                    isalnum((unsigned char)test.name.back());
        for (char c : test.name)
            fits = fits && (isalnum((unsigned char)c) || c == '.' || c == '-' || c == '_');
        if (!fits)
            usage_error("the test file '" + test.path + "' cannot name a Kattis test: rename it to letters, "
                        "digits, '.', '-' and '_', starting and ending with a letter or digit");
    }
}

// OUT_DIR made ready: new, empty, or (with --force) rid of what this format writes.
void prepare_out_dir(const Options &options)
{
    std::error_code error;
    fs::path out = options.out;
    if (fs::exists(fs::symlink_status(out, error)) && !fs::is_directory(out, error))
        usage_error("OUT_DIR '" + options.out + "' is not a folder");
    if (fs::is_directory(out, error) && !fs::is_empty(out, error)) {
        if (!options.force)
            usage_error("OUT_DIR '" + options.out + "' is not empty: give a new or empty folder, or --force to "
                        "replace what an earlier export wrote there");
        for (const std::string &entry : top_entries(options.format))
            fs::remove_all(out / entry, error);
    }
    fs::create_directories(out, error);
    if (!fs::is_directory(out, error))
        fail("cannot create OUT_DIR '" + options.out + "'");
    if (options.zip && fs::exists(fs::symlink_status(options.out + ".zip", error)) && !options.force)
        usage_error("'" + options.out + ".zip' exists already: remove it, or give --force to replace it");
}

void write_zip(const Options &options, const Writer &writer)
{
    if (writer.entries().size() > zip_most_entries)
        fail("the task has " + std::to_string(writer.entries().size()) + " files, more than a zip holds (" +
             std::to_string(zip_most_entries) + "): export fewer tests, or import the folder");
    std::string path = options.out + ".zip";
    std::error_code error;
    fs::remove(path, error);
    create_file(path, zip_archive(writer.entries()), 0644);
}

void print_summary(const Options &options, size_t tests)
{
    const std::string &out = options.out;
    std::string count = std::to_string(tests) + (tests == 1 ? " test" : " tests");
    if (options.format == Format::kattis) {
        printf("Wrote a Kattis problem package to %s: %s, the manager as its interactive validator, "
               "attachments and statement for contestants.\n",
               out.c_str(), count.c_str());
        if (options.zip)
            printf("Wrote %s.zip for DOMjudge.\n", out.c_str());
        printf("Check it:   verifyproblem %s\n", out.c_str());
        printf("DOMjudge:   upload %s.zip under Problems, Import problem%s\n", out.c_str(),
               options.zip ? "" : " (export again with --zip to write it)");
        return;
    }
    printf("Wrote a CMS task (%s) to %s: %s, attachments and statement for contestants.\n",
           options.format == Format::cms ? "Communication, judged by the manager"
                                         : "Batch, with the judge library compiled in: it can be forged",
           out.c_str(), count.c_str());
    if (options.zip)
        printf("Wrote %s.zip.\n", out.c_str());
    printf("Import it:  cmsImportTask -L italy_yaml %s\n", out.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    Options options = parse_options(argc, argv);
    Kit kit{kit_root()};
    std::vector<Test> tests = winnable(load_tests(options.tests, kit.root));
    if (options.format == Format::kattis)
        require_kattis_names(tests);
    prepare_out_dir(options);
    Writer writer(options.out);
    if (options.format == Format::kattis)
        write_kattis(writer, options, kit, tests);
    else
        write_cms(writer, options, kit, tests);
    if (options.zip)
        write_zip(options, writer);
    print_summary(options, tests.size());
    return 0;
}
