// The figures of a player's calls (bench/measure.cpp runs them): the judge library's and the stub's
// calls, a cut through the manager, a whole graded run, the checker, and the Python and Java stubs.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "measure.h"

namespace fs = std::filesystem;

void calls_past_the_cap()
{
    for (bool separate : {false, true}) {
        std::vector<double> ns = call_costs({"past-cap", "50000000"}, "/dev/null", 9, separate);
        for (int which = 0; which < 2; which++)
            add(std::string(which == 0 ? "dimension_x" : "dimension_y") + "() past the call log cap" +
                    (separate ? ", separate mode" : ""),
                format("%.2f ns", ns[which]), format("%.2f ns empty call", ns[2]), ns[which] / ns[2], "<= 1.5",
                ns[which] / ns[2] <= 1.5);
    }
}

namespace {

// The start of the cut figures: a square, so that every cut is answered and the game goes on.
std::string square_input()
{
    write_file(data("input-square"), token + " 1073741823 1073741823\n");
    return "input-square";
}

}  // namespace

// A cut through the manager against the bare exchange of one small message each way.
void cut_round_trip()
{
    std::vector<double> cut = call_costs({"cuts", "20000"}, "/dev/null", 11, true, square_input());
    std::vector<double> bare;
    for (int i = 0; i < 11; i++) {
        run({data("round_trip"), "20000"}, "/dev/null", "/dev/null", data("round_trip.err"));
        bare.push_back(std::atof(read_file(data("round_trip.err")).c_str()));
    }
    double ratio = cut[0] / median(bare);
    add("cut() answered through the manager", format("%.2f us", cut[0] / 1e3),
        format("%.2f us bare pipe round trip", median(bare) / 1e3), ratio, "<= 1.5", ratio <= 1.5);
}

// The same cut over the shared channel, against the bare shared-memory exchange, the runs of the
// three taken in turns so that a burst of load on the machine falls on all alike: while the call log
// takes lines, whose writing is the manager's, and past its cap, as most of a long game is.
void cut_round_trip_shared()
{
    OnTwoCpus pinned;
    std::vector<double> logged, past_cap, bares;
    for (int i = 0; i < 11; i++) {
        logged.push_back(call_costs({"cuts", "20000"}, "/dev/null", 1, true, square_input(), Link::shared)[0]);
        past_cap.push_back(
            call_costs({"cuts-past-cap", "20000"}, "/dev/null", 1, true, square_input(), Link::shared)[0]);
        bares.push_back(ping_pong_costs(20000, 1)[0]);
    }
    double bare = median(bares);
    for (const auto &[cut, what] : {std::pair{median(logged), ", its call log lines written"},
                                    std::pair{median(past_cap), ", past the call log's and the record's caps"}})
        add(std::string("cut() answered through the manager, shared memory") + what, format("%.2f us", cut / 1e3),
            format("%.2f us bare shared-memory ping-pong", bare / 1e3), cut / bare, "<= 1.5", cut / bare <= 1.5);
}

namespace {

// Instructions that callgrind counts inside one cut(), the opponent's answer included.
long cut_instructions(const std::string &start)
{
    std::string input = data("input-cut"), profile = data("callgrind.out");
    write_file(input, token + " " + start + "\n");
    run({"valgrind", "--tool=callgrind", "--toggle-collect=cut", "--callgrind-out-file=" + profile, data("calls"),
         "one-cut"},
        input);
    std::istringstream lines(read_file(profile));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
            return std::atol(line.substr(line.find(':') + 1).c_str());
    return -1;
}

}  // namespace

void instructions_of_a_cut()
{
    for (const char *start : {"1 1073741823", "1073741823 1073741823"}) {
        long count = cut_instructions(start);
        add(std::string("instructions of one answered cut(), start ") + start, std::to_string(count) + " instr",
            "", 0, "<= 100", count > 0 && count <= 100);
    }
}

void calls_under_the_cap()
{
    std::vector<double> ns = call_costs({"under-cap"}, data("calls.out"), 21);
    add("dimension_x() under the cap, logged to a file", format("%.1f ns", ns[1]),
        format("%.1f ns bare printf", ns[0]), ns[1] / ns[0], "<= 1.1", ns[1] / ns[0] <= 1.1);
    std::vector<double> separate = call_costs({"under-cap"}, data("calls.out"), 21, true);
    double ratio = separate[1] / ns[1];
    add("dimension_x() under the cap, separate mode", format("%.1f ns", separate[1]),
        format("%.1f ns logged call in-process", ns[1]), ratio, "<= 3", ratio <= 3);
}

void whole_graded_run()
{
    std::vector<double> game, trivial;
    for (int i = 0; i < 301; i++) {
        game.push_back(run({data("game")}, data("input-3-2"), data("game.out")));
        trivial.push_back(run({data("trivial")}, data("input-3-2"), data("game.out")));
    }
    double ratio = median(game) / median(trivial);
    add("graded run of a short game, start to exit", format("%.0f us", median(game) * 1e6),
        format("%.0f us trivial program", median(trivial) * 1e6), ratio, "<= 1.2", ratio <= 1.2);
    std::vector<double> in_process, separate;
    for (int i = 0; i < 301; i++) {
        in_process.push_back(run({data("game")}, data("input-3-2"), data("game.out")));
        separate.push_back(run_separate({data("game_stub")}, data("input-3-2"), data("game.out"), "/dev/null"));
    }
    ratio = median(separate) / median(in_process);
    add("graded run of a short game in separate mode, start to exit", format("%.0f us", median(separate) * 1e6),
        format("%.0f us in-process", median(in_process) * 1e6), ratio, "<= 1.5", ratio <= 1.5);
}

namespace {

const long long gigabyte = 1LL << 30;

// A file of about SIZE bytes of call log lines, with BEFORE in front.
void write_log_file(const std::string &path, long long size, const std::string &before)
{
    std::string line = "dimension_x() = 536870911\n";
    std::string chunk;
    while (chunk.size() < (1u << 20))
        chunk += line;
    std::ofstream out(path, std::ios::binary);
    out << before;
    for (long long written = before.size(); written < size; written += chunk.size())
        out.write(chunk.data(), std::min<long long>(chunk.size(), size - written));
}

// The peak resident memory of ARGV alone, in KiB, as the static launcher measures it.
long peak_kib(const std::vector<std::string> &argv)
{
    std::vector<std::string> launched = {data("launcher"), data("peak-kib")};
    launched.insert(launched.end(), argv.begin(), argv.end());
    run(launched);
    return std::stol("0" + read_file(data("peak-kib")));
}

}  // namespace

void checker_throughput()
{
    std::string big = data("log-1GiB"), small = data("log-1KiB");
    write_log_file(big, gigabyte, "");
    write_log_file(small, 1024, "");
    std::string checker = kit_dir + "/bin/checker";
    run({"cat", big});  // into the page cache
    std::vector<double> checked, catted;
    for (int i = 0; i < 7; i++) {
        checked.push_back(run({checker, "input", big}));
        catted.push_back(run({"cat", big}));
    }
    double ratio = median(catted) / median(checked);
    long rss_big = 0;
    add("checker on 1 GiB of call log, no verdict", format("%.2f GB/s", gigabyte / median(checked) / 1e9),
        format("%.2f GB/s cat", gigabyte / median(catted) / 1e9), ratio, ">= 0.5", ratio >= 0.5);
    // Fixed memory: the 1 GiB file may cost the 128 KiB block that a tiny file never touches, and
    // no more; keeping even a thousandth of the file would show.
    long rss_small = peak_kib({checker, "input", small});
    rss_big = peak_kib({checker, "input", big});
    add("checker peak memory, 1 KiB and 1 GiB file",
        std::to_string(rss_small) + " and " + std::to_string(rss_big) + " KiB", "", 0,
        "within 256 KiB, < 2048 KiB", rss_big <= rss_small + 256 && rss_big < 2048);
}

void checker_stops_at_the_verdict()
{
    std::string verdict = "dimension_x() = 3\ncut(vertical, 1)\n\nQEL:42:" + token + " 222\n";
    std::string big = data("verdict-1GiB"), small = data("verdict-1KiB");
    write_log_file(big, gigabyte, verdict);
    write_log_file(small, 1024, verdict);
    std::string checker = kit_dir + "/bin/checker";
    std::vector<double> on_big, on_small;
    for (int i = 0; i < 51; i++) {
        on_big.push_back(run({checker, "input", big}));
        on_small.push_back(run({checker, "input", small}));
    }
    double ratio = median(on_big) / median(on_small);
    add("checker, verdict near the start of 1 GiB", format("%.0f us", median(on_big) * 1e6),
        format("%.0f us on 1 KiB", median(on_small) * 1e6), ratio, "<= 1.5", ratio <= 1.5);
    fs::remove(big);
    fs::remove(data("log-1GiB"));
}

namespace {

// Python and Java players as barsplit-grade starts them (tools/grade/build.cpp): through the stub, the
// JVM with the flags that start it fast and small.
std::vector<std::string> python_player(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"python3", "-B", kit_dir + "/share/barsplit/stub/python/barsplit.py"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

std::vector<std::string> java_player(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"java", "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1", "-Xshare:auto",
                                     "-XX:-UsePerfData", "-Xmx128m", "-cp", data("java")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// The median of each number on the last line that PLAYER prints on its standard error, over RUNS
// runs beside the manager on INPUT, over LINK.
std::vector<double> player_costs(const std::vector<std::string> &player, const std::string &input, int runs,
                                 Link link = Link::pipes)
{
    return medians_of_last_lines(
        runs, data("player.err"), [&] { run_separate(player, data(input), "/dev/null", data("player.err"), link); });
}

// A cut of each language's stub against the C stub's over the same channel, the runs of the two
// taken in turns so that a burst of load on the machine falls on both alike, held to TARGET times
// the C cut.
void language_cut(const char *name, const std::vector<std::string> &player, Link link, double target)
{
    std::vector<double> cut, c_cut;
    for (int i = 0; i < 11; i++) {
        cut.push_back(player_costs(player, square_input(), 1, link)[0]);
        c_cut.push_back(call_costs({"cuts", "20000"}, "/dev/null", 1, true, square_input(), link)[0]);
    }
    double ratio = median(cut) / median(c_cut);
    const char *over = link == Link::shared ? ", shared memory" : "";
    add(std::string(name) + " cut() answered through the manager" + over, format("%.2f us", median(cut) / 1e3),
        format("%.2f us C stub's cut()", median(c_cut) / 1e3) + over, ratio, format("<= %.1f", target),
        median(cut) > 0 && ratio <= target);
}

}  // namespace

// Each language's cut over both channels; and a query past the cap against a call of an empty
// function in the same language.
void language_calls()
{
    struct Language {
        const char *name;
        std::vector<std::string> (*player)(const std::vector<std::string> &);
        std::vector<std::string> program;  // the player's file or class, with the stub's before it
        const char *past_cap_calls;
        // Over shared memory the language's own work for a cut, a few microseconds of Python's
        // interpreter and under one of the JVM's code, is most of it; a stub that slept for each
        // reply, or spoke over pipes, would take tens of C cuts.
        double shared_cut_target;
    };
    for (const Language &language : {Language{"Python", python_player, {data("calls.py")}, "5000000", 5},
                                      Language{"Java", java_player, {"Barsplit", "Calls"}, "50000000", 3}}) {
        std::vector<std::string> cuts = language.program, past_cap = language.program;
        cuts.insert(cuts.end(), {"cuts", "20000"});
        past_cap.insert(past_cap.end(), {"past-cap", language.past_cap_calls});
        language_cut(language.name, language.player(cuts), Link::pipes, 1.5);
        language_cut(language.name, language.player(cuts), Link::shared, language.shared_cut_target);
        std::vector<double> ns = player_costs(language.player(past_cap), "input-3-2", 9);
        for (int which = 0; which < 2; which++) {
            double ratio = ns[2] > 0 ? ns[which] / ns[2] : 0;
            add(std::string(language.name) + (which == 0 ? " x" : " y") + " query past the call log cap",
                format("%.2f ns", ns[which]), format("%.2f ns empty call", ns[2]), ratio, "<= 1.5",
                ns[2] > 0 && ratio <= 1.5);
        }
    }
}

// A Java run of a short game against a trivial Java program, by the same JVM and flags: over the
// shared channel, as barsplit-grade runs it, and over pipes, as contest systems do.
void java_start_up()
{
    std::vector<double> shared, pipes, trivial;
    for (int i = 0; i < 31; i++) {
        for (auto [link, times] : {std::pair{Link::shared, &shared}, std::pair{Link::pipes, &pipes}})
            times->push_back(run_separate(java_player({"Barsplit", "HalvingPlayer"}), data("input-3-2"), "/dev/null",
                                          "/dev/null", link));
        trivial.push_back(run(java_player({"Trivial"})));
    }
    for (auto [over, times] : {std::pair{", shared memory", &shared}, std::pair{", pipes", &pipes}}) {
        double ratio = median(*times) / median(trivial);
        add(std::string("graded Java run of a short game, start to exit") + over,
            format("%.1f ms", median(*times) * 1e3), format("%.1f ms trivial Java program", median(trivial) * 1e3),
            ratio, "<= 1.2", ratio <= 1.2);
    }
}
