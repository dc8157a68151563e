// Tests of the documentation: every relative link of README.md and of the pages in docs/ leads to a
// file or folder of the tree, and to a heading of that page where it names one; and the README's map
// names every page. A moved or renamed page or heading is a dead link that a reader meets first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path source = TEST_SOURCE_DIR;

std::vector<std::string> lines_of(const fs::path &file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool is_fence(const std::string &line)
{
    size_t start = line.find_first_not_of(' ');
    return start != std::string::npos && line.compare(start, 3, "```") == 0;
}

// The line with its code spans left out: a `[x](y)` in code is no link.
std::string without_code(const std::string &line)
{
    std::string text;
    bool in_code = false;
    for (char c : line) {
        if (c == '`')
            in_code = !in_code;
        else if (!in_code)
            text += c;
    }
    return text;
}

// The anchor that GitHub gives a heading: lower case, punctuation left out, each blank a '-'.
std::string anchor_of(const std::string &heading)
{
    std::string anchor;
    for (unsigned char c : heading) {
        if (c == ' ')
            anchor += '-';
        else if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80)
            anchor += (char)std::tolower(c);
    }
    return anchor;
}

// The anchors of the headings of a Markdown file, outside its code blocks; a second heading of the
// same words gets "-1", as GitHub numbers them.
std::set<std::string> anchors_of(const fs::path &file)
{
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    bool in_block = false;
    for (const std::string &line : lines_of(file)) {
        if (is_fence(line))
            in_block = !in_block;
        if (in_block || line.empty() || line[0] != '#')
            continue;
        size_t words = line.find_first_not_of("# ");
        std::string anchor = anchor_of(words == std::string::npos ? "" : line.substr(words));
        int count = seen[anchor]++;
        anchors.insert(count == 0 ? anchor : anchor + "-" + std::to_string(count));
    }
    return anchors;
}

struct Link {
    int line;
    std::string target;
};

// The link targets of a Markdown file, `[text](target)` and `![alt](target)`, outside code.
std::vector<Link> links_of(const fs::path &file)
{
    std::vector<Link> links;
    bool in_block = false;
    int number = 0;
    for (const std::string &line : lines_of(file)) {
        number++;
        if (is_fence(line))
            in_block = !in_block;
        if (in_block)
            continue;
        std::string text = without_code(line);
        for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            size_t end = text.find(')', at + 2);
            if (end != std::string::npos)
                links.push_back({number, text.substr(at + 2, end - at - 2)});
        }
    }
    return links;
}

bool is_relative(const std::string &target)
{
    return target.find("://") == std::string::npos && target.rfind("mailto:", 0) != 0;
}

// What is wrong with each relative link of FILE, as "FILE:LINE: (TARGET) ...", FILE named from ROOT.
std::vector<std::string> dead_links(const fs::path &file, const fs::path &root)
{
    std::vector<std::string> faults;
    std::string name = fs::relative(file, root).string();
    for (const Link &link : links_of(file)) {
        if (!is_relative(link.target))
            continue;
        std::string where = name + ":" + std::to_string(link.line) + ": (" + link.target + ") ";
        size_t hash = link.target.find('#');
        std::string path = link.target.substr(0, hash);
        fs::path to = path.empty() ? file : file.parent_path() / path;
        if (!fs::exists(to)) {
            faults.push_back(where + "leads to no file or folder");
            continue;
        }
        if (hash == std::string::npos)
            continue;
        std::string anchor = link.target.substr(hash + 1);
        if (to.extension() != ".md" || !fs::is_regular_file(to))
            faults.push_back(where + "names a heading in a file that is no Markdown page");
        else if (anchors_of(to).count(anchor) == 0)
            faults.push_back(where + "names a heading that " + fs::relative(to, root).string() + " does not have");
    }
    return faults;
}

// README.md and every page of docs/, in order.
std::vector<fs::path> pages_of(const fs::path &root)
{
    std::vector<fs::path> pages;
    if (fs::is_directory(root / "docs"))
        for (const auto &entry : fs::directory_iterator(root / "docs"))
            if (entry.path().extension() == ".md")
                pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    pages.insert(pages.begin(), root / "README.md");
    return pages;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

TEST(Docs, EveryRelativeLinkLeadsToItsFileAndHeading)
{
    std::vector<std::string> faults;
    for (const fs::path &page : pages_of(source)) {
        std::vector<std::string> found = dead_links(page, source);
        faults.insert(faults.end(), found.begin(), found.end());
    }
    EXPECT_EQ(joined(faults), "");
}

TEST(Docs, TheReadmeMapsEveryPage)
{
    std::set<std::string> linked;
    for (const Link &link : links_of(source / "README.md"))
        linked.insert(link.target.substr(0, link.target.find('#')));
    std::vector<std::string> missing;
    for (const fs::path &page : pages_of(source))
        if (page.parent_path().filename() == "docs" && linked.count("docs/" + page.filename().string()) == 0)
            missing.push_back("docs/" + page.filename().string());
    EXPECT_EQ(joined(missing), "");
}

// The check itself, on a small tree whose faults are known: a missing page, a missing heading, a
// heading asked of a picture; and links that are sound, or no links at all, which it must pass.
TEST(Docs, TheLinkCheckFindsEachKindOfDeadLink)
{
    fs::path root = fs::temp_directory_path() / ("barsplit-docs-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "docs");
    std::ofstream(root / "docs" / "picture.png") << "png";
    std::ofstream(root / "docs" / "page.md") << "# A page\n\n## Keeping runs: --keep\n\n## A page\n";
    std::ofstream(root / "README.md") << "# Map\n\n"
                                         "[fine](docs/page.md), [heading](docs/page.md#keeping-runs---keep),\n"
                                         "[again](docs/page.md#a-page-1), [here](#map), ![a picture](docs/picture.png),\n"
                                         "[web](https://example.org/x.md) and `[code](docs/nowhere.md)`.\n"
                                         "```\n[in a block](docs/nowhere.md)\n```\n"
                                         "[gone](docs/gone.md), [no heading](docs/page.md#nowhere),\n"
                                         "[picture's heading](docs/picture.png#top)\n";
    EXPECT_EQ(joined(dead_links(root / "README.md", root)),
              "README.md:9: (docs/gone.md) leads to no file or folder\n"
              "README.md:9: (docs/page.md#nowhere) names a heading that docs/page.md does not have\n"
              "README.md:10: (docs/picture.png#top) names a heading in a file that is no Markdown page\n");
    fs::remove_all(root);
}

} // namespace
