// What barsplit-export's formats share: the options, the installed kit's files and templates, the
// writer of the output folder, and the interface each format (export_cms.cpp, export_kattis.cpp)
// fills in: check what it cannot take, write the task, say what was written.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/common.h"
#include "common/zip.h"

struct Options {
    std::string format;
    double time_limit = default_time_limit;
    long memory_limit = long(default_memory_limit);
    std::string name;      // the short name: CMS's task name, Kattis's package and zip name
    std::string title;     // the title in every format
    std::string language;  // the language code CMS files the statement under
    std::string author;
    std::string source;
    std::string license;
    std::string paper;     // the statement PDF's paper: a4 or letter
    std::string accepted;  // the accepted player's source, that every kept test is checked with
    long long longest_game = -1;  // the cuts of the longest game it took on the kept tests; -1 when not counted
    bool zip = false;
    bool force = false;
    std::string out;
    std::vector<std::string> tests;
};

// Values for a template's {{placeholders}}.
using Values = std::map<std::string, std::string>;

// The kit's files, under the prefix it is installed in.
struct Kit {
    std::filesystem::path root;

    // The whole of the file at PATH under the kit; fails when it is missing or unreadable.
    std::string text(const std::string &path) const;
    // The template NAME of share/barsplit/templates/ with each {{key}} replaced by its value; fails
    // on a key that VALUES lacks.
    std::string filled(const std::string &name, const Values &values) const;
    // The files of the source set NAME (share/barsplit/NAME/), in the order of its list: name and text.
    std::vector<std::pair<std::string, std::string>> source_set(const std::string &name) const;
};

// Writes files under the output folder, each created anew, and keeps them for the zip.
class Writer {
public:
    explicit Writer(const std::filesystem::path &root) : root_(root) {}
    void file(const std::string &path, const std::string &content, unsigned mode = 0644);
    const std::vector<ZipEntry> &entries() const { return entries_; }

private:
    std::filesystem::path root_;
    std::vector<ZipEntry> entries_;
};

// Creates PATH anew (never through a link) with CONTENT and MODE, whatever the umask.
void create_file(const std::filesystem::path &path, const std::string &content, unsigned mode);

// The sources that contestants and submissions see: none holds a token.
struct Sources {
    std::string header;    // barsplit.h
    std::string stub;      // stub.c and stub.cpp: one file that compiles as C and as C++
    std::string practice;  // test_barsplit.c and .cpp
    std::string halving;   // the example player
    std::string python;    // barsplit.py, the stub of Python players
    std::string java;      // Barsplit.java, the stub of Java players

    explicit Sources(const Kit &kit);
};

// SOURCE with its line #include "HEADER" replaced by TEXT, so that it compiles where only that one
// file is copied.
std::string with_header_inlined(const std::string &source, const std::string &header, const std::string &text);

// The token definitions that the judge's sources are compiled with, name and value, for a verdict
// token given masked.
std::vector<std::pair<std::string, std::string>> token_values(unsigned verdict_token_masked);
// The kit's own tokens.
std::vector<std::pair<std::string, std::string>> kit_token_values();
// Definitions as a compiler's options.
std::string compiler_definitions(const std::vector<std::pair<std::string, std::string>> &values);

// The statement in the kit's Markdown, filled in for these options and tests, with SUBMITTING, how
// the contest system takes a submission (one paragraph).
std::string statement_source(const Kit &kit, const Options &options, const std::vector<Test> &tests,
                             const std::string &submitting);

// The folder of the files for contestants: the header, the practice library, the example player,
// the stub when WITH_STUB, the statement in Markdown when STATEMENT (its source) is not empty, and a
// README that lists them and says how to submit.
void write_contestant_files(Writer &writer, const Kit &kit, const Options &options, const std::string &folder,
                            const Sources &sources, bool with_stub, const std::string &submitting,
                            const std::string &statement);

// TEXT as a double-quoted YAML string: a name such as 123 or yes stays a string.
std::string yaml_quoted(const std::string &text);

// OUT_DIR as an absolute path with no trailing separator: the folder and its own name.
std::filesystem::path out_folder(const Options &options);

// Where --zip writes the zip: NAME.zip beside OUT_DIR.
std::string zip_path(const Options &options);

// Writes the statement's PDF at PATH, or says on standard error why this kit writes none.
void write_statement_pdf(Writer &writer, const std::string &path, const Options &options, const std::string &statement);

// SIZE bytes drawn from /dev/urandom into BYTES; fails, saying they were for WHAT, when it cannot.
void random_bytes(void *bytes, size_t size, const std::string &what);

// A new folder under /tmp for the export's own work, only the user's; fails, saying it was to WHAT for.
std::string temporary_folder(const std::string &what);

// Runs ARGV in DIR and waits for it, its standard output sent to nothing when QUIET; its exit
// status, or -1 when it could not start or was killed. Of one that could not start, why, in
// NOT_STARTED when it is given.
int run_in(const std::string &dir, const std::vector<std::string> &argv, bool quiet = false,
           std::string *not_started = nullptr);

// The tests that the accepted player (OPTIONS.accepted, or the kit's optimal example) wins within half
// the time limit, graded in separate mode in the sandbox, where no verdict can be forged: over the
// shared mapping for a format whose judge runs IN_PROCESS, over pipes for the others. The others are
// named on standard error with what happened and the time. Sets OPTIONS.longest_game, the cuts of
// the longest game on the kept tests. Fails when none is left, or when the player cannot be graded.
std::vector<Test> finished_in_time(Options &options, const Kit &kit, bool in_process, const std::vector<Test> &tests);

// One format of the export.
struct Exporter {
    const char *format;                     // the value of --format
    const char *what;                       // a line of --help
    const char *name_rule;                  // what --name may hold, in words
    bool (*name_fits)(const std::string &);
    std::vector<std::string> top_entries;   // what the format writes at the top of OUT_DIR: all that --force replaces
    void (*check)(const Options &, const std::vector<Test> &);  // fails on what the format cannot take
    void (*write)(Writer &, const Options &, const Kit &, const std::vector<Test> &);
    void (*summary)(const Options &, size_t tests);
    bool in_process = false;                // whether its judge runs in the submission's own process
};

extern const Exporter cms_exporter;
extern const Exporter cms_batch_exporter;
extern const Exporter kattis_exporter;
