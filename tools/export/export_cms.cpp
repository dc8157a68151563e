// The CMS formats of barsplit-export: an italy_yaml task of type Communication, judged by the
// manager, or of type Batch, the judge library compiled with the submission and a comparator built
// with a verdict token of the export's own.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "export/export.h"
#include "export/statement.h"

namespace fs = std::filesystem;

namespace {

// The points of the whole task, which CMS shows as its maximum.
const int total_points = 100;

bool cms_name_fits(const std::string &name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!fits)
            return false;
    }
    return true;
}

struct Group {
    int points;
    size_t tests;
};

// The tests in groups whose whole points sum to exactly 100: one test a group, as many groups as
// there are tests up to 100, the points and the tests shared as evenly as whole numbers allow.
std::vector<Group> score_groups(size_t tests)
{
    size_t count = std::min<size_t>(tests, total_points);
    std::vector<Group> groups;
    for (size_t i = 0; i < count; i++)
        groups.push_back({int(total_points / count + (i < total_points % count)),
                          tests / count + (i < tests % count)});
    return groups;
}

std::string task_yaml(const Options &options, size_t tests, bool communication)
{
    std::string parameters;
    for (const Group &group : score_groups(tests))
        parameters += std::string(parameters.empty() ? "" : ", ") + "[" + std::to_string(group.points) + ", " +
                      std::to_string(group.tests) + "]";
    std::string yaml = "name: " + yaml_quoted(options.name) + "\ntitle: " + yaml_quoted(options.title) +
                       "\ntime_limit: " + plain(options.time_limit) +
                       "\nmemory_limit: " + std::to_string(options.memory_limit) + "\nn_input: " + std::to_string(tests) +
                       "\npublic_testcases: all\ninfile: \"\"\noutfile: \"\"\ntoken_mode: disabled\nprimary_language: " +
                       options.language + "\nscore_type: GroupMin\nscore_type_parameters: [" + parameters + "]\n";
    if (communication)
        yaml += "num_processes: 1\nuser_io: std_io\n";
    return yaml;
}

std::string scores_in_words(size_t tests)
{
    std::string words;
    for (const Group &group : score_groups(tests))
        words += (words.empty() ? "" : ", ") + std::to_string(group.points);
    return words;
}

Values readme_values(const Options &options, size_t tests)
{
    return {{"title", options.title}, {"out", options.out}, {"scores", scores_in_words(tests)},
            {"language", options.language}};
}

// What both CMS formats write alike around their judge.
void write_common(Writer &writer, const Options &options, const Kit &kit, const std::vector<Test> &tests,
                  const Sources &sources, bool communication)
{
    writer.file("task.yaml", task_yaml(options, tests.size(), communication));
    for (size_t i = 0; i < tests.size(); i++) {
        writer.file("input/input" + std::to_string(i) + ".txt", judge_input(tests[i]));
        writer.file("output/output" + std::to_string(i) + ".txt", "");
    }
    writer.file("sol/barsplit.h", sources.header);
    std::string submitting =
        kit.filled(communication ? "cms_submitting.md" : "cms_batch_submitting.md", {{"name", options.name}});
    std::string statement = statement_source(kit, options, tests, submitting);
    write_contestant_files(writer, kit, options, "att", sources, communication, submitting, statement);
    write_statement_pdf(writer, "statement/statement.pdf", options, statement);
    writer.file("README.md", kit.filled(communication ? "cms_readme.md" : "cms_batch_readme.md",
                                        readme_values(options, tests.size())));
}

void check_nothing(const Options &, const std::vector<Test> &) {}

// TEXT with its one occurrence of FROM replaced by TO: the kit's stubs, made into CMS's.
std::string with_replaced(const std::string &text, const std::string &from, const std::string &to,
                          const std::string &stub)
{
    size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos)
        fail("the kit's " + stub + " is not the one this export was built with: build and install the kit again");
    return text.substr(0, at) + to + text.substr(at + from.size());
}

// CMS compiles the Python stub as the main file beside the submission, NAME.py, and the Java stub
// with NAME.java, started as the class stub: the kit's stubs, started on the submission by name.
std::string cms_python_stub(const Sources &sources, const std::string &name)
{
    return with_replaced(sources.python, "\nif __name__ == \"__main__\":\n    _run_player()\n",
                         "\nif __name__ == \"__main__\":\n    _run_submission(\"" + name + "\")\n", "barsplit.py");
}

std::string cms_java_stub(const Kit &kit, const Sources &sources, const std::string &name)
{
    return with_replaced(sources.java, "\npublic final class Barsplit ", "\nfinal class Barsplit ", "Barsplit.java") +
           kit.filled("cms_stub_java.java", {{"name", name}});
}

// Whether NAME, a CMS task name, can name a Java class: no '-' and no leading digit.
bool java_class_name(const std::string &name)
{
    return name.find('-') == std::string::npos && !(name[0] >= '0' && name[0] <= '9');
}

void write_communication(Writer &writer, const Options &options, const Kit &kit, const std::vector<Test> &tests)
{
    Sources sources(kit);
    writer.file("sol/stub.c", sources.stub);
    writer.file("sol/stub.cpp", sources.stub);
    writer.file("sol/stub.py", cms_python_stub(sources, options.name));
    writer.file("sol/stub.java", cms_java_stub(kit, sources, options.name));
    if (!java_class_name(options.name))
        fprintf(stderr, "%s: warning: CMS takes a Java submission as the class %s, which Java cannot name: "
                        "Java submissions will not compile. Name the task with letters, digits and '_', not "
                        "starting with a digit, to take them.\n", tool_name, options.name.c_str());
    writer.file("check/manager", kit.text("libexec/barsplit/cms-manager"), 0755);
    write_common(writer, options, kit, tests, sources, true);
}

// The kit's verdict token, compared masked: volatile keeps the compiler from folding the mask into
// it, so that the tool never holds the token in the clear.
const volatile unsigned kit_verdict_masked = BARSPLIT_VERDICT_TOKEN_MASKED;

// A verdict token of this export's own: ten digits within the signed 32-bit range, drawn from
// /dev/urandom, and neither of the kit's tokens.
unsigned fresh_verdict_token()
{
    unsigned token = 0;
    const unsigned lowest = 1000000000u, highest = 2147483647u;
    while (token < lowest || token == unsigned(BARSPLIT_JUDGE_TOKEN) || (token ^ BARSPLIT_TOKEN_MASK) == kit_verdict_masked) {
        unsigned drawn = 0;
        random_bytes(&drawn, sizeof drawn, "the Batch task's verdict token");
        token = drawn & highest;  // uniform over 0 to 2^31 - 1; below ten digits is drawn again
    }
    return token;
}

// The judge library as one source file with the export's tokens, for a Batch task's grader.
std::string grader_source(const Kit &kit, const std::vector<std::pair<std::string, std::string>> &tokens)
{
    std::string defines = "/* The tokens of this exported task. */\n";
    for (const auto &[name, value] : tokens)
        defines += "#define " + name + " " + value + "\n";
    std::string game = with_header_inlined(kit.text("share/barsplit/judge/game.h"), "rules.h",
                                           kit.text("share/barsplit/judge/rules.h"));
    return defines + with_header_inlined(kit.text("share/barsplit/judge/barsplit.cpp"), "game.h", game);
}

std::vector<std::string> words_of(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The CMS comparator, built from the kit's sources with the kit's compiler and TOKENS.
std::string built_comparator(const Kit &kit, const std::vector<std::pair<std::string, std::string>> &tokens)
{
    std::string dir = temporary_folder("build the Batch comparator in");
    auto sources = kit.source_set("comparator");
    for (const auto &[name, text] : sources)
        create_file(dir + "/" + name, text, 0600);
    std::vector<std::string> argv{BARSPLIT_CXX_COMPILER};
    for (const std::string &flag : words_of(BARSPLIT_CXX_FLAGS))
        argv.push_back(flag);
    for (const char *flag : {"-O2", "-std=gnu++17", "-fno-exceptions", "-fno-rtti", "-DBARSPLIT_CMS_COMPARATOR"})
        argv.push_back(flag);
    for (const std::string &definition : words_of(compiler_definitions(tokens)))
        argv.push_back(definition);
    if (BARSPLIT_STATIC_PROGRAMS)
        argv.push_back("-static");
    for (const std::string &word : {std::string("-o"), std::string("checker"), sources.front().first})
        argv.push_back(word);
    int status = run_in(dir, argv);
    std::string program;
    bool read = status == 0 && read_whole_file(dir + "/checker", program);
    std::error_code error;
    fs::remove_all(dir, error);
    if (!read)
        fail("cannot build the Batch task's comparator with " + argv.front() + " (" +
             (status < 0 ? std::string("it did not run to its end") : "exit status " + std::to_string(status)) +
             "): the export builds it with the compiler that built the kit, which must still be installed");
    return program;
}

void write_batch(Writer &writer, const Options &options, const Kit &kit, const std::vector<Test> &tests)
{
    auto tokens = token_values(fresh_verdict_token() ^ BARSPLIT_TOKEN_MASK);
    Sources sources(kit);
    std::string grader = grader_source(kit, tokens);
    writer.file("sol/grader.c", grader);
    writer.file("sol/grader.cpp", grader);
    writer.file("check/checker", built_comparator(kit, tokens), 0755);
    write_common(writer, options, kit, tests, sources, false);
}

void print_summary(const Options &options, size_t tests, bool communication)
{
    std::string count = std::to_string(tests) + (tests == 1 ? " test" : " tests");
    printf("Wrote a CMS task (%s) to %s: %s, attachments and statement for contestants.\n",
           communication ? "Communication, judged by the manager"
                         : "Batch, with the judge library compiled in: it can be forged",
           options.out.c_str(), count.c_str());
    if (options.zip)
        printf("Wrote %s.\n", zip_path(options).c_str());
    printf("Import it:  cmsImportTask -L italy_yaml %s\n", options.out.c_str());
}

void communication_summary(const Options &options, size_t tests)
{
    print_summary(options, tests, true);
}

void batch_summary(const Options &options, size_t tests)
{
    print_summary(options, tests, false);
}

const std::vector<std::string> cms_entries = {"task.yaml", "input", "output", "check", "sol", "att", "statement",
                                              "README.md"};

}  // namespace

const Exporter cms_exporter = {
    "cms",
    "  cms        a CMS task (italy_yaml) of type Communication: the manager judges in a sandbox of\n"
    "             its own, and submissions are compiled with the stub\n",
    "letters, digits, '-' and '_'",
    cms_name_fits,
    cms_entries,
    check_nothing,
    write_communication,
    communication_summary,
};

const Exporter cms_batch_exporter = {
    "cms-batch",
    "  cms-batch  a CMS task of type Batch: the judge library is compiled with the submission and a\n"
    "             comparator judges its output. Faster, but a submission can forge its verdict\n",
    "letters, digits, '-' and '_'",
    cms_name_fits,
    cms_entries,
    check_nothing,
    write_batch,
    batch_summary,
    true,
};
