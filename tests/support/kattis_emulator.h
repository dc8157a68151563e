// Kattis's and DOMjudge's judging of an exported package: the output validator with its argv,
// crossed pipes and a feedback folder, the package's programs built by their own build scripts, and
// every submission compiled with the system's own command lines (problemtools' for its languages).
#pragma once

#include <string>
#include <vector>

#include "contest_system.h"

// One run of an interactive Kattis problem: the validator's standard output is the submission's
// standard input and the other way round.
Outcome run_kattis(const std::string &validator, const std::string &input, const std::vector<std::string> &program);

// The compile lines of Kattis and of DOMjudge, with the program written as ./program.
const char kattis_c[] = "gcc -g -O2 -std=gnu17 -static -o program *.c -lm";
const char kattis_cpp[] = "g++ -g -O2 -std=gnu++23 -static -o program *.cpp -lrt -Wl,--whole-archive -lpthread "
                          "-Wl,--no-whole-archive";
const char domjudge_c[] = "gcc -g -O2 -std=gnu99 -static -pipe -DONLINE_JUDGE -DDOMJUDGE -o program * -lm";
const char domjudge_cpp[] = "g++ -g -O2 -std=gnu++14 -static -o program *.cpp";

// The package's programs built as Kattis and DOMjudge build them: a copy of the folder, its build
// script run there, then ./run.
std::string built(const std::string &package, const std::string &program_dir);

// Kattis copies include/LANGUAGE/ over the submission's files before compiling them.
std::string kattis_program(const std::string &package, const std::string &player, bool c);

// How the validator judged PROGRAM on TEST of PACKAGE. The verdict is the validator's exit status;
// the team and the judges read the same reason.
Judged kattis_judged(const std::string &validator, const std::string &package, int test,
                     const std::vector<std::string> &program);

// A language of problemtools' beside C and C++, by its key in its languages.yaml, with its command
// lines: {files} the program's source files, {mainfile} the first of them in order unless one is
// named main.*, {mainclass} that file's name without its extension, {path} the program's folder and
// {memlim} the memory limit in MiB.
struct KattisLanguage {
    const char *key;
    const char *runtime;          // the program the language needs, or the test is skipped
    std::vector<const char *> sources;  // what its files end with
    std::string compile;
    std::string run;
};

const KattisLanguage kattis_python = {"python3", "pypy3", {".py", ".py3"}, "pypy3 -m py_compile {files}",
                                      "pypy3 \"{mainfile}\""};
const KattisLanguage kattis_java = {
    "java", "javac", {".java"}, "javac -source 21 -encoding UTF-8 -sourcepath {path} -d {path} {files}",
    "java -Dfile.encoding=UTF-8 -XX:+UseSerialGC -Xss64m -Xms{memlim}m -Xmx{memlim}m -cp {path} {mainclass}"};

// DIR compiled with LANGUAGE's line; the command that runs it from MAINFILE (empty: the one
// problemtools picks, as none is named main.*).
std::vector<std::string> kattis_built(const KattisLanguage &language, const std::string &dir, std::string mainfile = "");

// Why LANGUAGE cannot run here, or empty when its runtime is installed.
std::string missing_kattis_runtime(const KattisLanguage &language);
