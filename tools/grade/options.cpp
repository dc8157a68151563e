// The options of barsplit-grade; see options.h.
#include "grade/options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

#include "common/common.h"
#include "common/text.h"
#include "grade/languages.h"

namespace fs = std::filesystem;

namespace {

const char usage_head[] =
    "Usage: barsplit-grade [options] PLAYER [TEST...]\n"
    "       barsplit-grade [options] FOLDER_OF_PLAYERS [TEST...]\n"
    "       barsplit-grade [options] -- PLAYER PLAYER... -- [TEST...]\n"
    "       barsplit-grade --html FILE --replay DIR/TEST\n"
    "\n"
    "Compiles PLAYER, a player program's source, links it with the kit and grades it on each TEST:\n"
    "runs it in a sandbox, under limits, beside the manager, which holds the game in a process of\n"
    "its own, reads the judge input and writes the call log and the verdict line; then has the\n"
    "checker judge that output. Prints a table, one row per test, and a summary line.\n"
    "\n";

// After the help of PLAYER (player_help(), languages.h).
const char usage_operands[] =
    "TEST     a file holding the starting x and y, or a folder of such files; with none, the\n"
    "         kit's bundled tests. In a folder and its subfolders, a test file has no extension\n"
    "         or " TEST_EXTENSION "; names starting with '.' and files with other extensions (.md, .txt,\n"
    "         .ans...) are skipped. A test in a subfolder is named by its path from the folder.\n"
    "\n"
    "Many players (two or more before --, or the sources in a folder) are each compiled and graded\n"
    "on every TEST, --jobs spread over all of their runs, with one summary table: each player's\n"
    "count of each verdict and its CPU time. A player that does not compile, or that cannot be\n"
    "graded as given (no such file, no player's extension), is marked so and the others graded;\n"
    "either makes the exit status 1. --keep, --html and --show take each player in turn.\n"
    "\n"
    "Options come first: the first PLAYER or TEST, or a --, ends them, and every argument after it\n"
    "is a PLAYER or a TEST, whatever its name; a -- among those ends the players when two or more\n"
    "came before it. To grade a folder of submissions, name the folder: its sources are the players,\n"
    "and no name in it can be read as an option. A shell's * in their place must come after --\n"
    "(barsplit-grade [options] -- * -- [TEST...]): before it, a file named like an option is refused.\n"
    "\n"
    "Options:\n";

// After the table of options.
const char usage_foot[] =
    "\n"
    "The compile runs in a sandbox of its own that holds a copy of PLAYER, the kit's header and the\n"
    "object it links with, and nothing else of the caller's; its limits are the --compile- ones.\n"
    "\n"
    "Exit status: 0 when every test is OK, 1 when any is not, 2 for a usage, compile or kit error;\n"
    "after Ctrl-C or SIGTERM the report of what finished, then the tool ends by that signal.\n";

// The column at which the help of each option starts.
const size_t help_column = 25;

constexpr OptionRow number_row(const char *name, const char *value, double fallback, const char *fallback_text,
                               double low, double high, bool whole, const char *help)
{
    return {name, 0, value, required_argument, help, nullptr, fallback, fallback_text, low, high, whole};
}

constexpr OptionRow option_row(const char *name, const char *value, int argument, const char *help,
                               ReadOption read, char letter = 0)
{
    return {name, letter, value, argument, help, read, 0, nullptr, 0, 0, false};
}

// An option whose value is the setting FIELD.
template <std::string Options::*field>
void read_text(Options &options, const char *value)
{
    options.*field = value;
}

// An option that turns FIELD on.
template <bool Options::*field>
void read_flag(Options &options, const char *)
{
    options.*field = true;
}

void read_show(Options &options, const char *value)
{
    if (value != nullptr && strcmp(value, "all") != 0)
        usage_error(std::string("--show takes nothing or all, not '") + value + "'");
    options.show = value != nullptr ? Show::all : Show::not_ok;
}

void read_channel(Options &options, const char *value)
{
    if (strcmp(value, "pipe") != 0 && strcmp(value, "shared") != 0)
        usage_error(std::string("--channel takes pipe or shared, not '") + value + "'");
    options.channel = strcmp(value, "pipe") == 0 ? Channel::pipe : Channel::shared;
    options.channel_given = true;
}

void show_help(Options &, const char *)
{
    fputs(usage_text().c_str(), stdout);
    exit(0);
}

void show_version(Options &, const char *)
{
    printf("barsplit-grade %s\n", BARSPLIT_VERSION);
    exit(0);
}

// Every option, in the help's order: the number settings first, in Setting's order.
constexpr OptionRow option_table[] = {
    number_row("time-limit", "SECONDS", default_time_limit, nullptr, lowest_time_limit, highest_time_limit, false,
               "CPU time a run may use"),
    number_row("wall-limit", "SECONDS", 0, "twice the time limit plus one second", lowest_time_limit,
               2 * highest_time_limit + 1, false,
               "wall time a run may take, from the player's start, less the time it waited for a CPU"),
    number_row("memory-limit", "MIB", default_memory_limit, nullptr, 1, highest_memory_limit, false,
               "peak resident memory of a run, in MiB"),
    number_row("output-limit", "MIB", 64, nullptr, 1, 1 << 20, false, "size of each file a run writes, in MiB"),
    number_row("processes", "N", 1, nullptr, 1, 4096, true,
               "processes and threads a player may have at once, in its sandbox"),
    number_row("compile-time-limit", "SECONDS", 10, nullptr, 0.1, highest_time_limit, false,
               "CPU time of the player's compile"),
    number_row("compile-wall-limit", "SECONDS", 20, nullptr, 0.1, highest_time_limit, false,
               "wall time of the player's compile"),
    number_row("compile-memory-limit", "MIB", 512, nullptr, 16, highest_memory_limit, false,
               "memory of the player's compile, all its processes together, in MiB"),
    number_row("compile-output-limit", "MIB", 64, nullptr, 1, 1 << 20, false,
               "size of the program and of each file the compile writes, in MiB"),
    number_row("jobs", "N", 0, "the number of cores", 1, max_jobs, true,
               "cores that the runs keep busy at once: a run counts as one, and in separate mode a test whose "
               "start allows a long game as two, the player's and the manager's"),
    option_row("json", "FILE", required_argument,
               "also write the results as JSON to FILE; with -, to standard output,\n"
               "the table going to standard error instead",
               read_text<&Options::json>),
    option_row("html", "FILE", required_argument,
               "also write the report as one HTML page to FILE: the table, and each\n"
               "test's game, a picture at every step, to step through in a browser;\n"
               "of many players, the summary table, then each player's table and games",
               read_text<&Options::html>),
    option_row("replay", "DIR/TEST", required_argument,
               "with --html, draw the page of one run that --keep kept, from its\n"
               "folder (one that DIR's list of kept runs names, never a box/ in\n"
               "it), and run nothing; takes no PLAYER",
               read_text<&Options::replay>),
    option_row("keep", "DIR", required_argument,
               "keep each run's files in DIR/TEST_NAME/: input, output (the call log\n"
               "and the verdict line), error (the player's own output), manager-error,\n"
               "game (the manager's record of the game) and verdict; the files the\n"
               "player left in its folder under DIR/TEST_NAME/box/; DIR is a new\n"
               "folder (in one that exists) or an empty one. Of many players, in\n"
               "DIR/PLAYER/TEST_NAME/, PLAYER the name of the player's file",
               read_text<&Options::keep>),
    option_row("force", nullptr, no_argument,
               "with --keep, replace the runs that an earlier barsplit-grade kept in\n"
               "DIR, and nothing else of it",
               read_flag<&Options::force>),
    option_row("in-process", nullptr, no_argument,
               "link with the judge library (barsplit_c.o, barsplit_cpp.o) instead and\n"
               "run the player alone, its output judged: faster, but a player can\n"
               "forge its verdict",
               [](Options &options, const char *) { options.mode = Mode::in_process; }),
    option_row("channel", "pipe|shared", required_argument,
               "how the stub and the manager talk in separate mode: a shared\n"
               "mapping (the default, the faster) or two pipes",
               read_channel),
    option_row("no-sandbox", nullptr, no_argument,
               "compile and run players without the sandbox: in the caller's folder,\n"
               "as the caller's user, with the caller's environment",
               [](Options &options, const char *) { options.sandbox = false; }),
    option_row("cgroup", "DIR", required_argument,
               "make each run's cgroup below DIR, a cgroup folder this user may\n"
               "write: of cgroup v2, or of one cgroup v1 hierarchy (the option once\n"
               "for each of memory, cpuacct and pids). Without it the sandbox makes\n"
               "one below its own cgroup where it may, or the tool runs itself in a\n"
               "scope that the user's systemd delegates to it; else the sandbox\n"
               "counts by sampling and bounds by rlimits, which allow one process\n"
               "alone (docs/sandbox.md)",
               [](Options &options, const char *value) { options.cgroups.push_back(value); }),
    option_row("c-linkage", nullptr, no_argument,
               "link a C++ player with the C linkage object, compiled with\n"
               "BARSPLIT_C_LINKAGE",
               read_flag<&Options::c_linkage>),
    option_row("cflags", "FLAGS", required_argument, "compile PLAYER with FLAGS in place of the default ones above",
               [](Options &options, const char *value) {
                   options.cflags = value;
                   options.cflags_given = true;
               }),
    option_row("python", "PROGRAM", required_argument,
               "the Python 3 that checks and runs a .py player, such as pypy3\n"
               "(default: python3 on PATH; in the sandbox, the first that lies in\n"
               "the system's folders)",
               read_text<&Options::python>),
    option_row("java", "PROGRAM", required_argument, "the JVM that runs a .java player (default: java, found likewise)",
               read_text<&Options::java>),
    option_row("javac", "PROGRAM", required_argument,
               "the compiler of a .java player (default: javac, found likewise)",
               read_text<&Options::javac>),
    option_row("show", nullptr, optional_argument,
               "after the table, print the game of each test that is not OK move by\n"
               "move, as the manager recorded it; --show all: of every test. Of many\n"
               "players, after the summary, under a line \"== PLAYER ==\" each",
               read_show),
    option_row("practice", nullptr, no_argument, "link with the practice library instead and play at this terminal",
               read_flag<&Options::practice>),
    option_row("help", nullptr, no_argument, "show this text", show_help, 'h'),
    option_row("version", nullptr, no_argument, "show the kit's version", show_version),
};

constexpr size_t option_count = sizeof option_table / sizeof option_table[0];

// Whether the number settings lead the table, in Setting's order, and only they: the rows with a
// bound, which number_row alone gives. (Not by their null reader: a sanitizer build does not take
// a function's address as a constant.)
constexpr bool numbers_lead_the_table()
{
    for (size_t i = 0; i < option_count; i++)
        if ((option_table[i].high > 0) != (i < size_t(setting_count)))
            return false;
    return true;
}
static_assert(numbers_lead_the_table(), "the number settings must lead the table of options, in Setting's order");

// How the help writes ROW's option: "--keep DIR", "-h, --help".
std::string option_words(const OptionRow &row)
{
    std::string words = row.letter != 0 ? std::string("-") + row.letter + ", " : "";
    words += std::string("--") + row.name;
    return row.value != nullptr ? words + " " + row.value : words;
}

// ROW's help, line by line; a number setting's ends with its default and bounds.
std::vector<std::string> help_lines(const OptionRow &row)
{
    std::vector<std::string> lines;
    std::istringstream text(row.help);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    if (row.read == nullptr) {
        std::string fallback = row.fallback == 0 ? row.fallback_text : plain(row.fallback);
        lines.push_back("(default: " + fallback + "; from " + plain(row.low) + " to " + plain(row.high) + ")");
    }
    return lines;
}

// A '|' in a cell of a Markdown table ends the cell unless escaped.
std::string markdown_cell(const std::string &text)
{
    std::string cell;
    for (char c : text)
        cell += c == '|' ? std::string("\\|") : std::string(1, c);
    return cell;
}

double number_option(const OptionRow &setting, const char *text)
{
    return number_argument(std::string("--") + setting.name, text, setting.low, setting.high, setting.whole);
}

// The arguments are read in POSIX order: the options come first, and "--" or the first PLAYER or
// TEST ends them, so that no file's name, given as a player or by a shell's glob, is taken as an
// option. A word read as an option that is also the name of a file here is refused: a glob such as
// "barsplit-grade *" put it there, and its name would choose the flags of every player's build.
void refuse_file_named_as_option(const char *word)
{
    struct stat file;
    if (word[0] == '-' && strcmp(word, "--") != 0 && lstat(word, &file) == 0)
        usage_error("'" + shown(word) + "' is an option and also the name of a file here: a file's name in the "
                    "place of the options (such as the shell's * put there) is never read as an option; put -- "
                    "before the players (barsplit-grade [options] -- PLAYER... -- [TEST...]) or name their folder "
                    "(barsplit-grade [options] FOLDER_OF_PLAYERS [TEST...])");
}

// An OPERAND, a PLAYER or a TEST, that is no file and looks like an option is one given after the
// first PLAYER or TEST, where every argument is a PLAYER or a TEST.
void refuse_late_option(const std::string &operand)
{
    struct stat file;
    if (operand.size() > 1 && operand[0] == '-' && operand != "--" && lstat(operand.c_str(), &file) != 0)
        usage_error("'" + shown(operand) + "' comes after the first PLAYER or TEST, where every argument is a PLAYER "
                    "or a TEST, and there is no such file: put the options first (barsplit-grade [options] PLAYER "
                    "[TEST...])");
}

// The row in the table of what getopt_long found: a long option's index in it, or a one-letter form.
int row_of(int found)
{
    for (size_t i = 0; i < option_count && found >= int(option_count); i++)
        if (option_table[i].letter == found)
            return int(i);
    return found;
}

// The options of ARGV as getopt finds them, each with its value (for an error, the word that holds
// it): an index in the table, or ':' for one without its value and '?' for an unknown one. Read
// before any takes effect, --help too, so that a file's name read as one is refused first.
std::vector<std::pair<int, char *>> given_options(int argc, char **argv)
{
    std::vector<option> long_options;
    // '+': POSIX order, the first PLAYER or TEST ends the options; ':' so that an option without its
    // value is told apart from an unknown one.
    std::string letters = "+:";
    for (size_t i = 0; i < option_count; i++) {
        long_options.push_back({option_table[i].name, option_table[i].argument, nullptr, int(i)});
        if (option_table[i].letter != 0)
            letters += option_table[i].letter;
    }
    long_options.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;
    std::vector<std::pair<int, char *>> given;
    for (int option; (option = getopt_long(argc, argv, letters.c_str(), long_options.data(), nullptr)) != -1;) {
        bool unread = option == ':' || option == '?';
        if (!unread)
            option = row_of(option);
        // getopt takes an optional value only as "--show=all"; "--show all" is read here.
        if (!unread && option_table[option].argument == optional_argument && optarg == nullptr && optind < argc &&
            strcmp(argv[optind], "all") == 0)
            optarg = argv[optind++];
        given.push_back({option, unread ? argv[optind - 1] : optarg});
    }
    for (int i = 1; i < optind; i++)
        refuse_file_named_as_option(argv[i]);
    return given;
}

void read_options(Options &options, const std::vector<std::pair<int, char *>> &given)
{
    for (auto [option, value] : given) {
        if (option == ':')
            usage_error(std::string(value) + " needs a value");
        if (option == '?')
            usage_error(std::string("unknown option '") + value + "'");
        const OptionRow &row = option_table[option];
        if (row.read == nullptr)
            options.numbers[option] = number_option(row, value);
        else
            row.read(options, value);
    }
}

// The operands after the options, ARGV's from FIRST: the players and the tests. The first "--"
// among them ends the players when there are two or more.
void read_operands(Options &options, int first, int argc, char **argv)
{
    char **operands = argv + first, **end = argv + argc;
    char **split = std::find_if(operands, end, [](const char *a) { return strcmp(a, "--") == 0; });
    std::vector<std::string> before(operands, split), after(split == end ? end : split + 1, end);
    for (const std::vector<std::string> *list : {&before, &after})
        for (const std::string &operand : *list)
            refuse_late_option(operand);
    if (split != end && before.size() >= 2) {
        options.players = before;
        options.tests = after;
    } else {
        before.insert(before.end(), after.begin(), after.end());
        if (before.empty())
            usage_error("no PLAYER given: name a player program's source file");
        options.player = before[0];
        options.tests.assign(before.begin() + 1, before.end());
        std::error_code error;
        if (fs::is_directory(options.player, error))
            options.player_folder = options.player;
    }
}

// The options that do not go together, or that need another.
void check_together(Options &options)
{
    if (!options.players.empty() || !options.player_folder.empty()) {
        if (options.practice)
            usage_error("--practice plays one PLAYER at the terminal: name one");
        if (!options.players.empty())
            options.player = options.players[0];
    }
    if (options.force && options.keep.empty())
        usage_error("--force replaces the runs that an earlier --keep DIR kept: give it with --keep DIR");
    if (options.practice && !options.tests.empty())
        usage_error("--practice plays at the terminal and takes no TEST");
    if (options.practice && !options.html.empty())
        usage_error("--practice plays at the terminal and writes no report: leave out --html");
    if (options.channel_given && (options.mode == Mode::in_process || options.practice))
        usage_error("--channel is for separate mode, where the stub talks to the manager: in-process and in "
                    "practice there is no manager");
    if (options.show != Show::none && (options.mode == Mode::in_process || options.practice))
        usage_error("--show prints the games that the manager recorded, in separate mode only: in-process the "
                    "judge runs inside the player and keeps no record");
}

}  // namespace

const OptionRow *const number_settings = option_table;

std::string usage_text()
{
    std::string text = usage_head + player_help() + usage_operands;
    for (const OptionRow &row : option_table) {
        std::string words = "  " + option_words(row);
        // An option too long for its column has its help on the next line.
        text += words.size() < help_column ? words + std::string(help_column - words.size(), ' ')
                                           : words + "\n" + std::string(help_column, ' ');
        std::vector<std::string> lines = help_lines(row);
        for (size_t i = 0; i < lines.size(); i++)
            text += (i == 0 ? "" : std::string(help_column, ' ')) + lines[i] + "\n";
    }
    return text + usage_foot;
}

std::string option_table_markdown()
{
    std::string table = "| Option | What it does |\n| --- | --- |\n";
    for (const OptionRow &row : option_table) {
        std::string help;
        for (const std::string &line : help_lines(row))
            help += (help.empty() ? "" : " ") + line;
        table += "| `" + markdown_cell(option_words(row)) + "` | " + markdown_cell(help) + " |\n";
    }
    return table;
}

Options parse_options(int argc, char **argv)
{
    Options options;
    read_options(options, given_options(argc, argv));
    if (!options.replay.empty()) {
        if (options.html.empty())
            usage_error("--replay draws a kept run as an HTML page: give the page's file with --html FILE");
        if (optind < argc)
            usage_error("--replay runs nothing and takes no PLAYER or TEST, not '" + std::string(argv[optind]) + "'");
        return options;
    }
    read_operands(options, optind, argc, argv);
    check_together(options);
    return options;
}

PlayerBuild player_build(const Options &options, const fs::path &kit, const fs::path &work)
{
    PlayerBuild build;
    build.player = options.player;
    build.kit = kit;
    build.work = work;
    build.library = options.practice ? "test_barsplit" : options.mode == Mode::in_process ? "barsplit" : "barsplit_stub";
    build.in_process = options.mode == Mode::in_process;
    build.cflags = options.cflags;
    build.cflags_given = options.cflags_given;
    build.c_linkage = options.c_linkage;
    build.python = options.python;
    build.java = options.java;
    build.javac = options.javac;
    build.memory_bytes = options.limits().memory_bytes;
    build.box = options.sandbox ? (kit / "bin" / "barsplit-box").string() : "";
    build.limits = options.compile_limits();
    build.limit_words = [&options](CompileEnd end) {
        // Each limit of a compile, with the setting that holds it and its words.
        static const struct {
            CompileEnd end;
            Setting setting;
            const char *limit;
            const char *unit;
        } limits[] = {{CompileEnd::time, compile_time_limit, "CPU time limit", "s"},
                      {CompileEnd::wall_time, compile_wall_limit, "wall time limit", "s"},
                      {CompileEnd::memory, compile_memory_limit, "memory limit", "MiB"},
                      {CompileEnd::output, compile_output_limit, "output limit", "MiB"}};
        for (const auto &limit : limits)
            if (end == limit.end)
                return std::string(limit.limit) + " of " + plain(options.numbers[limit.setting]) + " " + limit.unit +
                       " of a compile (--" + number_settings[limit.setting].name + " sets it)";
        return std::string();
    };
    return build;
}

Limits run_limits(const Options &options)
{
    return language_limits(player_language(options.player), options.limits());
}
