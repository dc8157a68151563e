// CMS's judging of an exported task, as its sandbox and its languages run it: the manager of a
// Communication task with its FIFOs opened in the sandbox's order and input.txt on its standard
// input, and every submission compiled with CMS's own command lines against the exported files.
#pragma once

#include <string>
#include <vector>

#include "contest_system.h"

// One evaluation of a CMS Communication task on INPUT: the manager in a folder of its own, its
// working folder, with input.txt and the output.txt that CMS makes writable for it (empty), the
// user program with the FIFOs as its standard input and output.
Outcome run_cms_on(const std::string &task, const std::string &input, const std::vector<std::string> &program);

// The same on the task's judge input for TEST.
Outcome run_cms(const std::string &task, int test, const std::vector<std::string> &program);

// The compile lines of CMS, with the program written as ./program.
const char cms_c[] = "/usr/bin/gcc -DEVAL -std=c11 -O2 -pipe -static -s -o program stub.c barsplit.c -lm";
const char cms_cpp[] = "/usr/bin/g++ -DEVAL -std=gnu++17 -O2 -pipe -static -s -o program stub.cpp barsplit.cpp";
const char cms_batch_c[] = "/usr/bin/gcc -DEVAL -std=c11 -O2 -pipe -static -s -o program grader.c barsplit.c -lm";
const char cms_batch_cpp[] =
    "/usr/bin/g++ -DEVAL -std=gnu++17 -O2 -pipe -static -s -o program grader.cpp barsplit.cpp";

// CMS compiles a submission with the task's stub.%l and copies the task's .h files beside it.
std::string cms_program(const std::string &task, const std::string &player, bool c);

// How CMS judged PROGRAM on TEST of TASK. The manager exits 0 whatever the verdict: the outcome is
// the score on its standard output.
Judged cms_judged(const std::string &task, int test, const std::vector<std::string> &program);

// A language of CMS's beside C and C++, with its own command lines (cms/grading/languages/) for the
// task barsplit, whose submission is barsplit.%l: the stub is the first file, and so the main one.
struct CmsLanguage {
    const char *name;                 // CMS's
    const char *runtime;              // the program the language needs, or the test is skipped
    const char *stub;                 // in sol/
    const char *submission;           // the submission's file name
    std::string compile;              // shell lines, run in the folder
    std::vector<std::string> run;     // "./" stands for the folder
};

const CmsLanguage cms_cpython = {
    "Python 3 / CPython", "/usr/bin/python3", "stub.py", "barsplit.py",
    "/usr/bin/python3 -m compileall -b . && /bin/mv stub.pyc __main__.pyc && "
    "/usr/bin/zip barsplit.pyz __main__.pyc barsplit.pyc",
    {"/usr/bin/python3", "./barsplit.pyz"}};
const CmsLanguage cms_pypy = {
    "Python 3 / PyPy", "/usr/bin/pypy3", "stub.py", "barsplit.py",
    "/usr/bin/pypy3 -m compileall -b . && /bin/mv stub.pyc __main__.pyc && "
    "/usr/bin/zip barsplit.pyz __main__.pyc barsplit.pyc",
    {"/usr/bin/pypy3", "./barsplit.pyz"}};
const CmsLanguage cms_java = {
    "Java / JDK", "/usr/bin/javac", "stub.java", "barsplit.java",
    "/usr/bin/javac stub.java barsplit.java && /bin/sh -c 'jar cf barsplit.jar *.class'",
    {"/usr/bin/java", "-Deval=true", "-Xmx512M", "-Xss64M", "-cp", "./barsplit.jar", "stub"}};

// PLAYER (a file of examples/) as the submission of LANGUAGE: a Java class takes the file's name.
std::vector<std::string> cms_submission(const std::string &task, const CmsLanguage &language, const std::string &player);
