// Grading many players at once: each built apart, all their runs together, and one summary.
#pragma once

#include <filesystem>
#include <vector>

#include "common/common.h"
#include "grade/options.h"

// Every player of OPTIONS on every test: each built apart, then all their runs together. A player
// that cannot be graded as given is named and marked, as one that does not compile is, and the
// others are graded.
int grade_many(Options options, const std::filesystem::path &kit, const std::vector<Test> &tests);
