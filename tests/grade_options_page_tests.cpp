// The documentation's page of barsplit-grade's options holds the table that the tool's own table of
// options makes, the table that makes its parser and its --help too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "grade/options.h"

const char tool_name[] = "barsplit-grade";

namespace {

const std::string page = std::string(TEST_SOURCE_DIR) + "/docs/options.md";
const std::string begin_marker = "<!-- options begin -->\n";
const std::string end_marker = "<!-- options end -->";

// Set in the environment, the test writes the tool's table into the page in place of the old one.
const char write_setting[] = "BARSPLIT_WRITE_OPTIONS_PAGE";

std::string file_text(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(OptionsPage, HoldsTheTableOfTheToolsOptions)
{
    std::string text = file_text(page);
    size_t begin = text.find(begin_marker), end = text.find(end_marker);
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end)
        << page << " has no table between the lines " << begin_marker << end_marker;
    begin += begin_marker.size();
    std::string table = option_table_markdown();
    if (getenv(write_setting) != nullptr) {
        std::ofstream(page, std::ios::binary) << text.replace(begin, end - begin, table);
        return;
    }
    EXPECT_EQ(text.substr(begin, end - begin), table)
        << page << " differs from barsplit-grade's table of options (tools/grade/options.cpp): write the table "
        << "into it again with " << write_setting << "=1 " << std::filesystem::read_symlink("/proc/self/exe").string();
}

}  // namespace
