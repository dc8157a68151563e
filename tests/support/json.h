// A strict check of a JSON text, for the tests of the tool's JSON report: its syntax (RFC 8259),
// and that it is valid UTF-8 with no raw control byte in a string.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Success when TEXT is one JSON value, with blanks around it at most; else where it goes wrong.
testing::AssertionResult valid_json(const std::string &text);
