// The Kattis format of barsplit-export: a problem package (legacy format) whose interactive output
// validator is the manager, which DOMjudge imports too.
#include <cctype>
#include <cstdio>

#include "common/common.h"
#include "export/export.h"
#include "export/statement.h"

namespace {

bool kattis_name_fits(const std::string &name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The uuid that an earlier export wrote in OUT_DIR's problem.yaml, read before --force replaces
// it, or empty.
std::string earlier_uuid;

// Whether TEXT is a uuid as problem.yaml holds one: 8-4-4-4-12 hexadecimal digits.
bool is_uuid(const std::string &text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); i++)
        if (i == 8 || i == 13 || i == 18 || i == 23 ? text[i] != '-' : !isxdigit((unsigned char)text[i]))
            return false;
    return true;
}

// The uuid in the problem.yaml of an earlier export in OUT_DIR, or empty.
std::string uuid_in_out_dir(const Options &options)
{
    std::string yaml;
    if (!read_whole_file(out_folder(options) / "problem.yaml", yaml))
        return "";
    size_t at = yaml.find("\nuuid: ");
    std::string uuid = at == std::string::npos ? "" : yaml.substr(at + 7, 36);
    return is_uuid(uuid) ? uuid : "";
}

// The problem's uuid, by which Kattis's tools tell problems apart: the one an earlier export of
// this problem wrote in OUT_DIR, so that exporting it again keeps it; else a fresh one (version 4).
std::string problem_uuid()
{
    if (!earlier_uuid.empty())
        return earlier_uuid;
    unsigned char bytes[16];
    random_bytes(bytes, sizeof bytes, "the problem's uuid");
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    std::string uuid;
    for (size_t i = 0; i < sizeof bytes; i++) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02x", bytes[i]);
        uuid += std::string(i == 4 || i == 6 || i == 8 || i == 10 ? "-" : "") + digits;
    }
    return uuid;
}

// Kattis names tests by file name, which may hold only these characters. The earlier uuid is read
// here, before OUT_DIR is cleared.
void check_kattis(const Options &options, const std::vector<Test> &tests)
{
    earlier_uuid = uuid_in_out_dir(options);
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

std::string problem_yaml(const Options &options)
{
    std::string yaml = "name: " + yaml_quoted(options.title) + "\n";
    if (!options.author.empty())
        yaml += "author: " + yaml_quoted(options.author) + "\n";
    if (!options.source.empty())
        yaml += "source: " + yaml_quoted(options.source) + "\n";
    return yaml + "license: " + options.license + "\nuuid: " + problem_uuid() +
           "\nvalidation: custom interactive\nlimits:\n  memory: " +
           std::to_string(options.memory_limit) + "\n";
}

// The names in SOURCES that a compiler takes, headers left out, each after a blank.
std::string compiled_files(const std::vector<std::pair<std::string, std::string>> &sources)
{
    std::string names;
    for (const auto &source : sources)
        if (source.first.size() > 4 && source.first.compare(source.first.size() - 4, 4, ".cpp") == 0)
            names += " " + source.first;
    return names;
}

// A program of the package built from the source set SET by a build script that runs COMPILE.
void write_built_program(Writer &writer, const Kit &kit, const std::string &folder, const std::string &purpose,
                         const std::string &set, const std::string &compile)
{
    auto sources = kit.source_set(set);
    for (const auto &[name, text] : sources)
        writer.file(folder + "/" + name, text);
    writer.file(folder + "/build",
                "#!/bin/sh\n"
                "# Builds " + purpose + " as ./run from the sources beside this script.\n"
                "# The definitions are the tokens of the kit that exported this package: keep the\n"
                "# package as private as the kit's build.\n"
                "set -e\n"
                "cd \"$(dirname \"$0\")\"\n"
                "exec ${CXX:-g++} " + compile + " " + compiler_definitions(kit_token_values()) + " -o run" +
                    compiled_files(sources) + "\n",
                0755);
}

// An example submission as a folder that builds without the package's include/: the player and
// STUBS, the files of its language's include/, as DOMjudge needs them (Kattis copies its own over them).
void write_submission(Writer &writer, const std::string &folder, const std::string &player, const std::string &text,
                      const std::vector<std::pair<std::string, std::string>> &stubs)
{
    writer.file(folder + "/" + player, text);
    for (const auto &[name, stub] : stubs)
        writer.file(folder + "/" + name, stub);
}

// The files of include/LANGUAGE, by problemtools' language keys: the stub and the header for C and
// C++, the stub alone for Python 3 and Java. Either of a Python or Java submission's files may be
// the one the system starts: the stub, started, runs the player beside it.
std::vector<std::pair<std::string, std::string>> includes(const Sources &sources, const std::string &language)
{
    if (language == "c")
        return {{"stub.c", sources.stub}, {"barsplit.h", sources.header}};
    if (language == "cpp")
        return {{"stub.cpp", sources.stub}, {"barsplit.h", sources.header}};
    if (language == "python3")
        return {{"barsplit.py", sources.python}};
    return {{"Barsplit.java", sources.java}};
}

void write_kattis(Writer &writer, const Options &options, const Kit &kit, const std::vector<Test> &tests)
{
    Sources sources(kit);
    writer.file("problem.yaml", problem_yaml(options));
    writer.file(".timelimit", plain(options.time_limit) + "\n");
    for (const Test &test : tests) {
        writer.file("data/secret/" + test.name + ".in", judge_input(test));
        writer.file("data/secret/" + test.name + ".ans", "");
    }
    // An interaction alone, which the statement shows and no run uses: a sample test's input would
    // be shown to teams, and every judge input holds the judge token.
    writer.file("data/sample/example.interaction", kit.text("share/barsplit/templates/kattis_example.interaction"));
    write_built_program(writer, kit, "output_validators/barsplit_validator", "the interactive validator (the manager)",
                        "validator", "-O2 -std=gnu++17 -fno-exceptions -fno-rtti");
    write_built_program(writer, kit, "input_validators/barsplit_input", "the input validator", "input-validator", "-O2");
    for (const char *language : {"c", "cpp", "python3", "java"})
        for (const auto &[name, text] : includes(sources, language))
            writer.file(std::string("include/") + language + "/" + name, text);
    struct Example {
        const char *folder, *player, *language;
    };
    for (const Example &example : {Example{"accepted/optimal", "optimal_player.cpp", "cpp"},
                                   Example{"accepted/optimal_python", "optimal_player.py", "python3"},
                                   Example{"accepted/optimal_java", "OptimalPlayer.java", "java"},
                                   Example{"wrong_answer/halving", "halving_player.c", "c"},
                                   Example{"wrong_answer/halving_python", "halving_player.py", "python3"},
                                   Example{"wrong_answer/halving_java", "HalvingPlayer.java", "java"}})
        write_submission(writer, std::string("submissions/") + example.folder, example.player,
                         kit.text(std::string("share/barsplit/examples/") + example.player),
                         includes(sources, example.language));
    std::string submitting = kit.filled("kattis_submitting.md", {});
    writer.file("problem_statement/problem.en.tex",
                statement_latex(statement_source(kit, options, tests, submitting)));
    write_contestant_files(writer, kit, options, "attachments", sources, true, submitting, "");
    writer.file("README.md", kit.filled("kattis_readme.md", {{"title", options.title},
                                                             {"name", options.name},
                                                             {"out", options.out},
                                                             {"zip", options.name + ".zip"},
                                                             {"time_limit", plain(options.time_limit)}}));
}

void kattis_summary(const Options &options, size_t tests)
{
    const std::string &out = options.out;
    std::string count = std::to_string(tests) + (tests == 1 ? " test" : " tests");
    printf("Wrote a Kattis problem package to %s: %s, the manager as its interactive validator, attachments and "
           "statement for contestants.\n",
           out.c_str(), count.c_str());
    if (options.zip)
        printf("Wrote %s for DOMjudge.\n", zip_path(options).c_str());
    printf("Check it:   verifyproblem %s\n", out.c_str());
    if (out_folder(options).filename() != options.name)
        printf("            (Kattis's tools take the short name from the folder's name: name it %s)\n",
               options.name.c_str());
    printf("DOMjudge:   upload %s under Problems, Import problem%s\n", zip_path(options).c_str(),
           options.zip ? "" : " (export again with --zip to write it)");
}

}  // namespace

const Exporter kattis_exporter = {
    "kattis",
    "  kattis     a Kattis problem package with an interactive validator (the manager), which\n"
    "             DOMjudge imports too\n",
    "lower-case letters and digits",
    kattis_name_fits,
    {"problem.yaml", ".timelimit", "data", "output_validators", "input_validators", "include", "submissions",
     "problem_statement", "attachments", "README.md"},
    check_kattis,
    write_kattis,
    kattis_summary,
};
