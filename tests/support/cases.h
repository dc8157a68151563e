// Tables of cases for parameterised tests: how gtest names and shows a case, and a table run on every
// build of a test player. Every case type has a member `name`, a valid test name.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

// gtest shows a failing case by its name rather than by its bytes. It finds PrintTo beside the case
// type only, so each file says this once for each case type it defines.
#define SHOWN_BY_ITS_NAME(Case)                   \
    void PrintTo(const Case &c, std::ostream *os) \
    {                                             \
        *os << c.name;                            \
    }

// Names each test after its case.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// A case to run on one build of a test player.
template <class Case>
using OnBuild = std::tuple<std::string, Case>;

// Every case of CASES on every build of BUILDS, a test player's name in the players' folder.
template <class Case>
auto on_builds(const std::vector<std::string> &builds, const std::vector<Case> &cases)
{
    return testing::Combine(testing::ValuesIn(builds), testing::ValuesIn(cases));
}

// Names each test of on_builds() BUILD_CASE.
template <class Case>
std::string build_and_case_name(const testing::TestParamInfo<OnBuild<Case>> &info)
{
    return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
}
