// barsplit-export: writes the task, from the installed kit, in the format of a contest system: a CMS
// task (Communication, with the manager; or Batch, with the judge library compiled in) or a Kattis
// problem package, which DOMjudge imports too. This file holds the options, what the formats share
// and the order of the work; each format is in export_cms.cpp or export_kattis.cpp.
// Usage: barsplit-export --format cms|kattis|cms-batch [options] OUT_DIR [TEST...]; see usage_text.
#include "export/export.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "export/statement.h"

const char tool_name[] = "barsplit-export";

namespace fs = std::filesystem;

namespace {

const char usage_text[] =
    "Usage: barsplit-export --format cms|kattis|cms-batch [options] OUT_DIR [TEST...]\n"
    "\n"
    "Writes the task in OUT_DIR, ready to import into a contest system:\n"
    "%s"
    "TEST is a file holding the starting x and y, or a folder of such files; with none, the kit's\n"
    "bundled tests. Starts that no player can win are left out, with a warning, and so are those\n"
    "that the accepted player does not win within half the time limit.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT        cms, kattis or cms-batch (required)\n"
    "  --time-limit SECONDS   CPU time of a submission on a test (default: %s; from %s to %s)\n"
    "  --memory-limit MIB     memory of a submission, in MiB (default: %s; from 1 to %s)\n"
    "  --accepted PLAYER      the C or C++ source of a player that must win every test, graded as\n"
    "                         barsplit-grade grades it, beside the manager over pipes (default: the\n"
    "                         kit's optimal example)\n"
    "  --name NAME            the task's short name (default: %s): CMS's task name, the Kattis\n"
    "                         package's folder and zip name; for CMS %s,\n"
    "                         for Kattis %s; at most %zu\n"
    "  --title TEXT           the title, in the statement and every format's metadata\n"
    "                         (default: %s)\n"
    "  --language CODE        the language CMS files the statement under (default: %s)\n"
    "  --author TEXT          the author, in Kattis's problem.yaml (default: none)\n"
    "  --source TEXT          the source, such as the contest, in Kattis's problem.yaml (default: none)\n"
    "  --license LICENSE      the licence in Kattis's problem.yaml (default: %s): one of\n"
    "                         %s;\n"
    "                         all but unknown and public domain need --author or --source\n"
    "  --paper PAPER          the statement PDF's paper: a4 or letter (default: %s)\n"
    "  --zip                  also write NAME.zip beside OUT_DIR, the task's files at the zip's\n"
    "                         root, as DOMjudge's importer wants them\n"
    "  --force                write into a folder that is not empty, replacing what an earlier\n"
    "                         export of this format wrote there\n"
    "  --help                 show this text\n"
    "\n"
    "Exit status: 0 when the task is written, 2 for a usage or kit error.\n";

// The defaults and bounds of the options, for the parser and --help.
const char default_name[] = "barsplit";
const size_t longest_name = 64;
const char default_title[] = "Bar Split";
const char default_language[] = "en";
const char default_license[] = "public domain";
const char default_paper[] = "a4";
const size_t longest_text = 200;
// The licences problemtools takes in problem.yaml.
const std::vector<std::string> licenses = {"unknown", "public domain", "cc0", "cc by", "cc by-sa", "educational",
                                           "permission"};

const std::vector<const Exporter *> exporters = {&cms_exporter, &kattis_exporter, &cms_batch_exporter};

std::string joined(const std::vector<std::string> &words, const std::string &between)
{
    std::string out;
    for (const std::string &word : words)
        out += (out.empty() ? "" : between) + word;
    return out;
}

[[noreturn]] void print_usage()
{
    std::string formats;
    for (const Exporter *exporter : exporters)
        formats += exporter->what;
    printf(usage_text, formats.c_str(), plain(default_time_limit).c_str(), plain(lowest_time_limit).c_str(),
           plain(highest_time_limit).c_str(), plain(default_memory_limit).c_str(), plain(highest_memory_limit).c_str(),
           default_name, cms_exporter.name_rule, kattis_exporter.name_rule, longest_name, default_title,
           default_language, default_license, joined(licenses, ", ").c_str(), default_paper);
    exit(0);
}

const Exporter *exporter_for(const std::string &format)
{
    for (const Exporter *exporter : exporters)
        if (format == exporter->format)
            return exporter;
    return nullptr;
}

// A text option's value: one line of printable characters, not empty, not too long.
std::string text_argument(const char *option, const char *text)
{
    std::string value = text;
    bool printable = !value.empty() && value.size() <= longest_text;
    for (unsigned char c : value)
        printable = printable && c >= 0x20 && c != 0x7f;
    if (!printable)
        usage_error(std::string(option) + " takes a line of text, 1 to " + std::to_string(longest_text) +
                    " characters without control characters, not '" + value + "'");
    return value;
}

bool language_fits(const std::string &code)
{
    // A language code as CMS and ISO 639 write one: two or three lower-case letters.
    return (code.size() == 2 || code.size() == 3) &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

Options parse_options(int argc, char **argv)
{
    enum {
        format_option = 1000, time_option, memory_option, accepted_option, name_option, title_option, language_option,
        author_option, source_option, license_option, paper_option, zip_option, force_option, help_option
    };
    const option options[] = {
        {"format", required_argument, nullptr, format_option},
        {"time-limit", required_argument, nullptr, time_option},
        {"memory-limit", required_argument, nullptr, memory_option},
        {"accepted", required_argument, nullptr, accepted_option},
        {"name", required_argument, nullptr, name_option},
        {"title", required_argument, nullptr, title_option},
        {"language", required_argument, nullptr, language_option},
        {"author", required_argument, nullptr, author_option},
        {"source", required_argument, nullptr, source_option},
        {"license", required_argument, nullptr, license_option},
        {"paper", required_argument, nullptr, paper_option},
        {"zip", no_argument, nullptr, zip_option},
        {"force", no_argument, nullptr, force_option},
        {"help", no_argument, nullptr, help_option},
        {nullptr, 0, nullptr, 0},
    };
    Options result;
    result.name = default_name;
    result.title = default_title;
    result.language = default_language;
    result.license = default_license;
    result.paper = default_paper;
    opterr = 0;
    for (int option; (option = getopt_long(argc, argv, ":", options, nullptr)) != -1;) {
        switch (option) {
        case format_option:
            if (exporter_for(optarg) == nullptr)
                usage_error(std::string("--format is cms, kattis or cms-batch, not '") + optarg + "'");
            result.format = optarg;
            break;
        case time_option:
            result.time_limit = number_argument("--time-limit", optarg, lowest_time_limit, highest_time_limit, false);
            break;
        case memory_option:
            result.memory_limit = long(number_argument("--memory-limit", optarg, 1, highest_memory_limit, true));
            break;
        case accepted_option: result.accepted = optarg; break;
        case name_option: result.name = optarg; break;
        case title_option: result.title = text_argument("--title", optarg); break;
        case language_option:
            if (!language_fits(optarg))
                usage_error(std::string("--language takes a language code of two or three lower-case letters, "
                                        "such as en or it, not '") + optarg + "'");
            result.language = optarg;
            break;
        case author_option: result.author = text_argument("--author", optarg); break;
        case source_option: result.source = text_argument("--source", optarg); break;
        case license_option:
            if (std::find(licenses.begin(), licenses.end(), optarg) == licenses.end())
                usage_error(std::string("--license is one of ") + joined(licenses, ", ") + ", not '" + optarg + "'");
            result.license = optarg;
            break;
        case paper_option:
            if (strcmp(optarg, "a4") != 0 && strcmp(optarg, "letter") != 0)
                usage_error(std::string("--paper is a4 or letter, not '") + optarg + "'");
            result.paper = optarg;
            break;
        case zip_option: result.zip = true; break;
        case force_option: result.force = true; break;
        case help_option: print_usage();
        case ':': usage_error(std::string(argv[optind - 1]) + " needs a value");
        default: usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (result.format.empty())
        usage_error("no --format given: cms, kattis or cms-batch");
    if (optind >= argc)
        usage_error("no OUT_DIR given: name the folder to write the task in");
    const Exporter &exporter = *exporter_for(result.format);
    if (result.name.size() > longest_name || !exporter.name_fits(result.name))
        usage_error("--name '" + result.name + "' does not fit the format: " + exporter.name_rule + ", at most " +
                    std::to_string(longest_name));
    bool needs_owner = result.license != "unknown" && result.license != "public domain";
    if (needs_owner && result.author.empty() && result.source.empty())
        usage_error("--license '" + result.license + "' needs --author or --source too: Kattis's tools ask who "
                    "holds the rights to a licensed problem");
    result.out = argv[optind];
    result.tests.assign(argv + optind + 1, argv + argc);
    return result;
}

// The tests a contest can use: those that a player can win. The others are named on standard error.
std::vector<Test> winnable(const std::vector<Test> &tests)
{
    std::vector<Test> kept;
    for (const Test &test : tests)
        if (first_player_wins(test.x, test.y))
            kept.push_back(test);
    std::string left_out = unwinnable_tests(tests);
    if (!left_out.empty())
        fprintf(stderr, "%s: warning: left out the tests that no player can win, which would fail every "
                        "submission:\n%s", command_name(), left_out.c_str());
    if (kept.empty())
        fail("none of the tests can be won by a player: give tests whose start the first player can force a "
             "win from");
    return kept;
}

// Fails unless OUT_DIR and the zip can be written: before the tests are checked, which takes a while.
void check_out_dir(const Options &options)
{
    std::error_code error;
    fs::path out = options.out;
    if (fs::exists(fs::symlink_status(out, error)) && !fs::is_directory(out, error))
        usage_error("OUT_DIR '" + options.out + "' is not a folder");
    if (fs::is_directory(out, error) && !fs::is_empty(out, error) && !options.force)
        usage_error("OUT_DIR '" + options.out + "' is not empty: give a new or empty folder, or --force to "
                    "replace what an earlier export wrote there");
    std::string zip = zip_path(options);
    if (options.zip && fs::exists(fs::symlink_status(zip, error)) && !options.force)
        usage_error("'" + zip + "' exists already: remove it, or give --force to replace it");
}

}  // namespace

void random_bytes(void *bytes, size_t size, const std::string &what)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open /dev/urandom for " + what + ": " + strerror(errno));
    if (read(fd, bytes, size) != ssize_t(size))
        fail("cannot read /dev/urandom for " + what + ": " + strerror(errno));
    close(fd);
}

namespace {

// OUT_DIR made ready: new, empty, or (with --force) rid of what this format writes.
void prepare_out_dir(const Options &options, const Exporter &exporter)
{
    std::error_code error;
    fs::path out = options.out;
    if (fs::is_directory(out, error) && !fs::is_empty(out, error))
        for (const std::string &entry : exporter.top_entries)
            fs::remove_all(out / entry, error);
    fs::create_directories(out, error);
    if (!fs::is_directory(out, error))
        fail("cannot create OUT_DIR '" + options.out + "'");
}

void write_zip(const Options &options, const Writer &writer)
{
    if (writer.entries().size() > zip_most_entries)
        fail("the task has " + std::to_string(writer.entries().size()) + " files, more than a zip holds (" +
             std::to_string(zip_most_entries) + "): export fewer tests, or import the folder");
    std::string path = zip_path(options);
    std::error_code error;
    fs::remove(path, error);
    create_file(path, zip_archive(writer.entries()), 0644);
}

// TEXT less the line end it closes with: a template of one paragraph, as a value for another.
std::string without_final_newline(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

fs::path out_folder(const Options &options)
{
    // Absolute first, so that OUT_DIR "." or "dir/.." has a name and a parent too.
    fs::path out = fs::absolute(options.out).lexically_normal();
    return out.filename().empty() ? out.parent_path() : out;
}

std::string zip_path(const Options &options)
{
    return (out_folder(options).parent_path() / (options.name + ".zip")).string();
}

// TEXT as a double-quoted YAML string.
std::string yaml_quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Kit::text(const std::string &path) const
{
    require_file(root / path);
    std::string content;
    if (!read_whole_file(root / path, content))
        fail("cannot read " + (root / path).string() + "; build and install the kit again");
    return content;
}

std::string Kit::filled(const std::string &name, const Values &values) const
{
    std::string path = "share/barsplit/templates/" + name;
    std::string text = this->text(path);
    std::string out;
    for (size_t at = 0;;) {
        size_t open = text.find("{{", at);
        if (open == std::string::npos)
            return out + text.substr(at);
        size_t close = text.find("}}", open);
        if (close == std::string::npos)
            fail("the template " + (root / path).string() + " has a {{ that is not closed; build and install the "
                 "kit again");
        std::string key = text.substr(open + 2, close - open - 2);
        auto value = values.find(key);
        if (value == values.end())
            fail("the template " + (root / path).string() + " asks for {{" + key + "}}, which the export does not "
                 "fill in; build and install the kit again");
        out += text.substr(at, open - at) + value->second;
        at = close + 2;
    }
}

std::vector<std::pair<std::string, std::string>> Kit::source_set(const std::string &name) const
{
    std::string folder = "share/barsplit/" + name + "/";
    std::vector<std::pair<std::string, std::string>> files;
    std::istringstream listing(text(folder + "sources"));
    for (std::string file; std::getline(listing, file);)
        if (!file.empty())
            files.emplace_back(file, text(folder + file));
    if (files.empty())
        fail("the kit's list " + (root / folder).string() + "sources is empty; build and install the kit again");
    return files;
}

void create_file(const fs::path &path, const std::string &content, unsigned mode)
{
    int fd = create_new_file(path, mode);
    if (fd < 0)
        fail("cannot write " + path.string() + ": " + strerror(errno));
    bool written = write_all(fd, content.data(), content.size());
    if (!written || fchmod(fd, mode) != 0 || close(fd) != 0)
        fail("cannot write " + path.string() + ": " + strerror(errno));
}

void Writer::file(const std::string &path, const std::string &content, unsigned mode)
{
    fs::path target = root_ / path;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    create_file(target, content, mode);
    entries_.push_back({path, content, mode});
}

std::string with_header_inlined(const std::string &source, const std::string &header, const std::string &text)
{
    std::string line = "#include \"" + header + "\"\n";
    size_t at = source.find(line);
    if (at == std::string::npos)
        fail("the kit's sources do not include " + header + " where expected; build and install the kit again");
    return source.substr(0, at) + text + source.substr(at + line.size());
}

Sources::Sources(const Kit &kit)
    : header(kit.text("include/barsplit.h")),
      stub(with_header_inlined(kit.text("share/barsplit/stub/stub.c"), "protocol.h",
                               kit.text("share/barsplit/stub/protocol.h"))),
      practice(with_header_inlined(kit.text("share/barsplit/practice/test_barsplit.cpp"), "rules.h",
                                   kit.text("share/barsplit/practice/rules.h"))),
      halving(kit.text("share/barsplit/examples/halving_player.c")),
      python(kit.text("share/barsplit/stub/python/barsplit.py")),
      java(kit.text("share/barsplit/stub/java/Barsplit.java"))
{
}

std::vector<std::pair<std::string, std::string>> token_values(unsigned verdict_token_masked)
{
    return {
        {"BARSPLIT_JUDGE_TOKEN", std::to_string(BARSPLIT_JUDGE_TOKEN)},
        {"BARSPLIT_VERDICT_TOKEN_MASKED", std::to_string(verdict_token_masked) + "u"},
        {"BARSPLIT_TOKEN_MASK", std::to_string(BARSPLIT_TOKEN_MASK) + "u"},
    };
}

std::vector<std::pair<std::string, std::string>> kit_token_values()
{
    return token_values(BARSPLIT_VERDICT_TOKEN_MASKED);
}

std::string compiler_definitions(const std::vector<std::pair<std::string, std::string>> &values)
{
    std::string options;
    for (const auto &[name, value] : values)
        options += (options.empty() ? "-D" : " -D") + name + "=" + value;
    return options;
}

std::string statement_source(const Kit &kit, const Options &options, const std::vector<Test> &tests,
                             const std::string &submitting)
{
    long largest = 1;
    long long bound = 0;
    for (const Test &test : tests) {
        largest = std::max<long>(largest, std::max(test.x, test.y));
        bound = std::max(bound, (long long)test.x + test.y - 2);
    }
    // The accepted player's longest game where its runs counted it, else the bound that holds for any.
    std::string longest_game = options.longest_game >= 0
                                   ? "the longest game of the model solution takes " +
                                         std::to_string(options.longest_game) + " cuts"
                                   : "a game has at most " + std::to_string(bound) + " cuts";
    return kit.filled("statement.md", {
                                          {"title", options.title},
                                          {"largest_dimension", std::to_string(largest)},
                                          {"longest_game", longest_game},
                                          {"call_log_cap", "100,000"},
                                          {"time_limit", plain(options.time_limit) +
                                                             (options.time_limit == 1 ? " second" : " seconds")},
                                          {"memory_limit", std::to_string(options.memory_limit)},
                                          {"submitting", without_final_newline(submitting)},
                                      });
}

void write_contestant_files(Writer &writer, const Kit &kit, const Options &options, const std::string &folder,
                            const Sources &sources, bool with_stub, const std::string &submitting,
                            const std::string &statement)
{
    writer.file(folder + "/barsplit.h", sources.header);
    writer.file(folder + "/test_barsplit.c", sources.practice);
    writer.file(folder + "/test_barsplit.cpp", sources.practice);
    if (with_stub) {
        writer.file(folder + "/stub.c", sources.stub);
        writer.file(folder + "/stub.cpp", sources.stub);
        writer.file(folder + "/barsplit.py", sources.python);
        writer.file(folder + "/Barsplit.java", sources.java);
    }
    writer.file(folder + "/halving_player.c", sources.halving);
    if (!statement.empty())
        writer.file(folder + "/statement.md", statement_markdown(statement));
    writer.file(folder + "/README.md",
                kit.filled("contestant_readme.md",
                           {{"title", options.title},
                            {"stub_row", with_stub ? kit.filled("contestant_stub_row.md", {}) : ""},
                            {"statement_row", statement.empty() ? "" : kit.filled("contestant_statement_row.md", {})},
                            {"submitting", without_final_newline(submitting)}}));
}

void write_statement_pdf(Writer &writer, const std::string &path, const Options &options, const std::string &statement)
{
    std::string why;
    std::string pdf = statement_pdf(statement, options.paper == "letter", why);
    if (pdf.empty()) {
        fprintf(stderr, "%s: warning: %s is not written: %s. Put a PDF of the statement there before importing "
                        "the task.\n", command_name(), path.c_str(), why.c_str());
        return;
    }
    writer.file(path, pdf);
}

int main(int argc, char **argv)
{
    Options options = parse_options(argc, argv);
    const Exporter &exporter = *exporter_for(options.format);
    Kit kit{kit_root()};
    std::vector<Test> tests = winnable(load_tests(options.tests, kit.root));
    exporter.check(options, tests);
    check_out_dir(options);
    tests = finished_in_time(options, kit, exporter.in_process, tests);
    prepare_out_dir(options, exporter);
    Writer writer(options.out);
    exporter.write(writer, options, kit, tests);
    if (options.zip)
        write_zip(options, writer);
    exporter.summary(options, tests.size());
    return 0;
}
