// --replay; see replay.h.
#include "grade/replay.h"

#include <filesystem>
#include <string>
#include <vector>

#include "common/common.h"
#include "grade/keep.h"
#include "report/html.h"
#include "report/report.h"

namespace fs = std::filesystem;

namespace {

// Whether the path INNER lies inside the folder OUTER, both relative to one folder.
bool lies_inside(const fs::path &inner, const fs::path &outer)
{
    auto in = inner.begin(), out = outer.begin();
    for (; out != outer.end(); ++in, ++out)
        if (in == inner.end() || *in != *out)
            return false;
    return in != inner.end();
}

// Why the folder RUN is not a run folder that this tool kept, or empty when it is. One is named in
// the list of kept runs (kept_list) of a folder above it, which only the tool writes. A run's box/
// holds the player's own files, which may be made to look like a run and a list: a folder inside
// any kept run is refused, whatever list lies nearer.
std::string not_a_kept_run(const std::string &run)
{
    std::error_code error;
    fs::path dir = fs::canonical(run, error);
    if (error || !fs::is_directory(dir))
        return "'" + run + "' is not a folder";
    bool listed = false;
    for (fs::path up = dir.parent_path();; up = up.parent_path()) {
        std::vector<std::string> names;
        if (kept_runs(up, names))
            for (const std::string &name : names) {
                fs::path kept = fs::path(name).lexically_normal(), here = dir.lexically_relative(up);
                if (kept.empty())
                    continue;
                if (lies_inside(here, kept))
                    return "'" + run + "' lies inside the kept run " + (up / kept).string() + ", whose box/ holds "
                           "the player's own files, which --replay never reads";
                listed = listed || here == kept;
            }
        if (up == up.parent_path())
            break;
    }
    if (!listed)
        return "'" + run + "' is not a run that --keep kept: no " + kept_list + " in a folder above it names it";
    return "";
}

}  // namespace

int replay(const Options &options)
{
    Test test;
    RunResult result;
    Mode mode;
    std::string error = not_a_kept_run(options.replay);
    if (!error.empty() || !read_kept_run(options.replay, test, result, mode, error))
        fail("--replay: " + error + "; name a folder DIR/TEST that --keep DIR made");
    std::vector<Test> tests{test};
    std::vector<RunResult> results{result};
    Report report{options.replay, mode, true, Show::none, tests, results, 0, 0};
    fs::path runs = fs::path(test.path).parent_path();
    if (!write_html(options.html, HtmlPage{report, runs.empty() ? "." : runs.string(), true}))
        fail("cannot write the HTML report to '" + options.html + "'");
    return 0;
}
