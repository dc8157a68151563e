// A strict check of a JSON text, for the tests of the tool's JSON report: its syntax (RFC 8259),
// and that it is valid UTF-8 with no raw control byte in a string; and a figure read from one.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Success when TEXT is one JSON value, with blanks around it at most; else where it goes wrong.
testing::AssertionResult valid_json(const std::string &text);

// The number after the first "KEY": in the report JSON from FROM on (the run whose result stands, in
// a test's object), or -1 where there is none.
double json_figure(const std::string &json, const std::string &key, size_t from = 0);

// Where the first test's result starts in the report JSON, or npos: the figures before it are the
// whole tool's and its players'.
size_t first_result(const std::string &json);
