// What the tests of barsplit-export share: the exporter run by a grader with a contestant's rights,
// the tasks it exports once per test process, the folders they write and read, and the text of a
// statement however it is set.
#pragma once

#include <string>
#include <vector>

#include "boxed.h"
#include "kit.h"
#include "process.h"

inline const std::string exporter = kit_program("barsplit-export");
inline const std::string forger = source_dir + "/tests/contest/claims_a_win.c";

// The bundled tests, in order, as the export keeps them: every one is winnable.
inline const std::vector<std::string> winnable_tests = {
    "01-two-by-one", "02-three-by-two", "03-six-by-four", "04-ten-by-seven", "05-forty-five-by-eleven",
    "06-one-by-hundred", "07-hundred-by-thirty-seven", "08-thousand-by-999", "09-12345-by-6789",
    "10-half-bound-by-bound", "11-width-bound-by-two", "12-width-bound-less-one-by-bound",
    "13-one-by-width-bound-less-one"};

// The export checks its tests by grading its accepted player in the box; it runs by a grader with a
// contestant's rights all the same (as root, nobody, from a copy of the kit), one for the test
// process. The tests' folders lie in that grader's folder, where the exports can be written and
// every player can read what the tests write, and change none of it.
const Grader &exporting();

// The path for a folder that does not exist yet, new on every call.
std::string fresh_dir(const std::string &name);

// The exporter of exporting()'s kit, run in the folder CWD (empty: the grader's own), on ARGUMENTS.
ProcessResult export_task(const std::vector<std::string> &arguments, const std::string &cwd = "");

// A task exported in FORMAT with the bundled tests, once per test process, into a folder named
// after the task's short name, so that the zip is barsplit.zip beside it.
const std::string &exported(const std::string &format);

ProcessResult shell(const std::string &command);

// Compiles in DIR with COMMAND, the contest system's own line; the program's path.
std::string compile(const std::string &dir, const std::string &command);

// A folder holding FILES (paths) under their own names, and PLAYER under PLAYER_NAME.
std::string folder_with(const std::string &name, const std::vector<std::string> &files, const std::string &player,
                        const std::string &player_name);

// The files under DIR, none when there is no DIR.
std::vector<std::string> files_under(const std::string &dir);

bool executable(const std::string &path);

// The problem.yaml at PATH with its uuid line's uuid, a fresh one of version 4 in every new
// export, as UUID; the uuid itself in UUID.
std::string with_uuid_masked(const std::string &path, std::string &uuid);

// TEXT with every run of white space made one blank, so that a sentence is found however it wraps.
std::string one_line(const std::string &text);

// Why the PDF of a statement cannot be checked here, or empty when it can.
std::string pdf_unchecked();

// The value of FIELD in pdfinfo's report on PDF.
std::string pdf_info(const std::string &pdf, const std::string &field);
