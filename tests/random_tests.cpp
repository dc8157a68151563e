// Seeded random tests: judge inputs of random bytes and of numbers of every size, random call
// sequences with legal and illegal cuts, and random checker files, each run compared with a plain
// reference of the rules; and separate mode compared with the judge library on random calls. Each test says its seed; the same seed gives the same cases.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "contestant.h"
#include "kit.h"
#include "process.h"

namespace {

// The judge library's rules, written the plain way: the start-up reads the input as scanf would, and
// the opponent walks the terms m, 2m+1, 4m+3, ... one by one.
class JudgeReference {
public:
    explicit JudgeReference(const std::string &input) : input_(input) {}

    int x() const { return x_; }
    int y() const { return y_; }
    bool ended() const { return ended_; }
    int status() const { return status_; }
    const std::string &out() const { return out_; }

    void dimension_x() { dimension('x'); }
    void dimension_y() { dimension('y'); }

    void cut(int direction, int position)
    {
        if (ended_)
            return;
        log(log_cut(direction == 1 ? "horizontal" : "vertical", position));
        if (!start())
            return;
        if (direction != 0 && direction != 1)
            return end(0, "111");
        int &d = direction == 1 ? y_ : x_;
        if (position <= 0 || position >= d)
            return end(0, "111");
        d = std::max(position, d - position);
        if (x_ == 1 && y_ == 1)
            return end(0, "222");
        opponent();
    }

private:
    void dimension(char which)
    {
        if (ended_ || !start())
            return;
        log(which == 'x' ? log_x(x_) : log_y(y_));
    }

    bool start()
    {
        if (started_)
            return true;
        started_ = true;
        FILE *in = fmemopen(const_cast<char *>(input_.data()), input_.size(), "r");
        int token = 0;
        bool has_token = in != nullptr && fscanf(in, "%d", &token) == 1 && token == BARSPLIT_JUDGE_TOKEN;
        // As in the library, unchecked: a number that cannot be read leaves its dimension 0.
        if (has_token)
            fscanf(in, "%d %d", &x_, &y_);
        if (in != nullptr)
            fclose(in);
        if (!has_token)
            end(1, "444");
        return has_token;
    }

    void opponent()
    {
        int &cut_dimension = x_ < y_ ? y_ : x_;
        long long M = cut_dimension;
        long long m = std::max(x_ < y_ ? x_ : y_, 0);
        if (M < 2)
            return;
        long long candidate = m;
        for (long long term = 2 * m + 1; term <= M; term = 2 * term + 1)
            candidate = term;
        if (candidate == M)
            candidate -= 2;
        if (candidate == 0)
            candidate = 1;
        cut_dimension = int(std::max(candidate, M - candidate));
        if (x_ == 1 && y_ == 1)
            end(0, "333");
    }

    void log(const std::string &line)
    {
        if (lines_ < 100000) {
            out_ += line;
            lines_++;
        }
    }

    void end(int status, const std::string &code)
    {
        out_ += verdict_line(code);
        status_ = status;
        ended_ = true;
    }

    std::string input_;
    std::string out_;
    int x_ = 0, y_ = 0, lines_ = 0, status_ = 0;
    bool started_ = false, ended_ = false;
};

std::string random_bytes(std::mt19937 &random, size_t most)
{
    static const char alphabet[] = "0123456789+- \t\r\n\v\fabcxyzQEL:%\x01\xff";
    std::string bytes(random() % (most + 1), ' ');
    for (char &c : bytes)
        c = random() % 8 == 0 ? char(random()) : alphabet[random() % (sizeof alphabet - 1)];
    return bytes;
}

// A decimal number: a notable one, a small one, or one of 1 to 12 digits that may not fit 32 bits;
// sometimes with a sign or leading zeros.
std::string random_number(std::mt19937 &random)
{
    static const long long notable[] = {0, 1, 2, 3, 4, 7, 8, 1073741822, 1073741823, 1073741824,
                                        2147483646, 2147483647, -1, -2, -1073741823, -2147483647,
                                        -2147483648LL, 2147483648LL, 4294967297LL};
    std::string text;
    int kind = random() % 4;
    if (kind == 0) {
        text = std::to_string(notable[random() % (sizeof notable / sizeof notable[0])]);
    } else if (kind <= 2) {
        text = std::to_string(1 + random() % 16);
    } else {
        int digits = 1 + random() % 12;
        for (int i = 0; i < digits; i++)
            text += char('0' + random() % 10);
    }
    if (random() % 6 == 0)
        text = (random() % 2 ? "+" : "-") + text;
    if (random() % 8 == 0)
        text = "00" + text;
    return text;
}

std::string random_space(std::mt19937 &random)
{
    static const char *const spaces[] = {" ", "\n", "\t", "  \r\n", "\v\f "};
    return spaces[random() % 5];
}

std::string random_judge_input(std::mt19937 &random)
{
    switch (random() % 4) {
    case 0:
        return random_bytes(random, 40);
    case 1:
        return judge_token + random_space(random) + random_bytes(random, 30);
    default:
        return random_space(random) + judge_token + random_space(random) + random_number(random) +
               random_space(random) + random_number(random) + (random() % 3 ? random_bytes(random, 10) : "");
    }
}

// Up to 40 calls: mostly legal cuts of the rectangle as it stands, some illegal ones, some queries.
// With RUNS, some are long runs of one query, which carry the call log to its cap and past it.
std::vector<std::string> random_calls(std::mt19937 &random, JudgeReference &reference, bool runs = false)
{
    std::vector<std::string> calls;
    int count = random() % 41;
    for (int i = 0; i < count && !reference.ended(); i++) {
        if (runs && random() % 8 == 0) {
            int times = random() % 2 ? int(random() % 50000) : 99990 + int(random() % 20);
            bool x = random() % 2;
            calls.push_back((x ? "x " : "y ") + std::to_string(times));
            for (int k = 0; k < times; k++)
                x ? reference.dimension_x() : reference.dimension_y();
            continue;
        }
        // A cut made first is judged before the input is read, so it is rarely legal: most
        // sequences begin with a query.
        int kind = i == 0 && random() % 4 != 0 ? 0 : random() % 10;
        if (kind < 2) {
            calls.push_back("x");
            reference.dimension_x();
        } else if (kind < 4) {
            calls.push_back("y");
            reference.dimension_y();
        } else {
            int direction = kind == 9 ? int(random() % 5) - 2 : int(random() % 2);
            long long d = direction == 1 ? reference.y() : reference.x();
            long long legal[] = {1 + (long long)(random() % std::max(d - 1, 1LL)), 1, d - 1, d / 2};
            long long position = kind == 8 ? (long long)(random()) - (1LL << 31) : legal[random() % 4];
            calls.push_back("cut " + std::to_string(direction) + " " + std::to_string(int(position)));
            reference.cut(direction, int(position));
        }
    }
    return calls;
}

class RandomJudge : public testing::TestWithParam<std::string> {};

TEST_P(RandomJudge, MatchesTheReferenceOnRandomInputsAndCalls)
{
    const unsigned seed = 20261222;
    std::mt19937 random(seed);
    for (int round = 0; round < 300; round++) {
        std::string input = random_judge_input(random);
        JudgeReference reference(input);
        std::vector<std::string> calls = random_calls(random, reference);
        std::vector<std::string> argv = {player_program(GetParam())};
        argv.insert(argv.end(), calls.begin(), calls.end());
        ProcessResult run = run_player(argv, input);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", input '" + input +
                     "', calls " + testing::PrintToString(calls));
        ASSERT_TRUE(same_bytes(run.out, reference.out()));
        ASSERT_EQ(run.exit_status, reference.status());
        ASSERT_EQ(run.signal, 0);
        ASSERT_EQ(run.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RandomJudge, testing::ValuesIn(judge_builds));

// Separate mode against the judge library: the same random calls give the manager's output the
// bytes that the library writes, and every process the status it has in-process.
class RandomSeparate : public testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(RandomSeparate, MatchesTheLibraryOnRandomCalls)
{
    const auto &[library_build, stub_build] = GetParam();
    if (std::string missing = missing_language(stub_build); !missing.empty())
        GTEST_SKIP() << missing;
    // Fewer rounds for the Python and Java players, whose every start costs an interpreter's or a JVM's.
    bool language = std::count(language_stub_builds.begin(), language_stub_builds.end(), stub_build) > 0;
    const unsigned seed = 20261223;
    std::mt19937 random(seed);
    for (int round = 0; round < (language ? 20 : 200); round++) {
        std::string input = random_judge_input(random);
        JudgeReference reference(input);
        std::vector<std::string> calls = random_calls(random, reference, true);
        std::vector<std::string> in_process = {player_program(library_build)};
        std::vector<std::string> separate = {player_program(stub_build)};
        in_process.insert(in_process.end(), calls.begin(), calls.end());
        separate.insert(separate.end(), calls.begin(), calls.end());
        ProcessResult library = run_player(in_process, input);
        // Every other round over the shared channel, the others over pipes.
        Link link = round % 2 == 0 ? Link::shared : Link::pipes;
        SeparateResult judged = run_separate(kit_program("barsplit-manager"), separate, input, 60, link);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + " over " +
                     link_name(link) + ", input '" + input + "', calls " + testing::PrintToString(calls));
        ASSERT_TRUE(same_bytes(library.out, reference.out()));
        ASSERT_TRUE(same_bytes(judged.judge.out, library.out));
        ASSERT_EQ(judged.player.exit_status, library.exit_status);
        ASSERT_EQ(judged.judge.exit_status, reference.ended() ? library.exit_status : 3);
        ASSERT_EQ(judged.judge.err, "");
        ASSERT_EQ(judged.player.err, "");
    }
}

// Each build of the judge library beside the stub's build with the same linkage, and the C build
// beside the Python and Java players.
std::vector<std::tuple<std::string, std::string>> library_and_stub_builds()
{
    std::vector<std::tuple<std::string, std::string>> pairs;
    for (size_t i = 0; i < judge_builds.size(); i++)
        pairs.emplace_back(judge_builds[i], stub_builds[i]);
    for (const std::string &language : language_stub_builds)
        pairs.emplace_back(judge_builds[0], language);
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(Builds, RandomSeparate, testing::ValuesIn(library_and_stub_builds()));

// The checker's rules, written the plain way, with fgets and a 100-byte buffer.
std::string checker_reference(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "r");
    std::string prefix = "QEL:42:" + verdict_token + " ";
    char piece[100];
    while (file != nullptr && fgets(piece, sizeof piece, file) != nullptr) {
        if (strncmp(piece, prefix.c_str(), prefix.size()) != 0)
            continue;
        fclose(file);
        char code[6] = "";
        sscanf(piece + prefix.size(), "%5s", code);
        std::string word = code;
        return word == "222"   ? checker_ok
               : word == "111" ? checker_illegal
               : word == "333" ? checker_lost
                               : checker_violated;
    }
    if (file != nullptr)
        fclose(file);
    return checker_violated;
}

std::string random_fragment(std::mt19937 &random)
{
    static const char *const codes[] = {"111", "222", "333", "444", "2222", "22", "", "222\r", "333\t", "222x"};
    std::string prefix = "QEL:42:" + verdict_token + " ";
    switch (random() % 9) {
    case 0:
        return prefix + codes[random() % 10] + "\n";
    case 1:
        return "\n" + prefix + codes[random() % 10] + random_space(random);
    case 2:
        return prefix.substr(0, random() % prefix.size());
    case 3: {
        std::string wrong = prefix;
        wrong[random() % wrong.size()] = "x\t \0Q"[random() % 5];
        return wrong + codes[random() % 10] + "\n";
    }
    case 4:
        return std::string(80 + random() % 140, 'a');
    case 5: {
        static const size_t lengths[] = {17, 18, 98, 99, 100, 197, 198, 199};
        return std::string(lengths[random() % 8], 'b');
    }
    case 6:
        return log_x(random() % 1000) + log_cut("vertical", random() % 9);
    case 7:
        return std::string("\0\r\t\n", 1 + random() % 4);
    default:
        return random_bytes(random, 30);
    }
}

// 100 to 300 KiB of lines of 98, 99 or 100 bytes, or one long line: enough to carry what follows
// across the checker's 128 KiB blocks.
std::string random_filler(std::mt19937 &random)
{
    size_t size = 100 * 1024 + random() % (200 * 1024);
    if (random() % 4 == 0)
        return std::string(size, 'c');
    std::string filler;
    while (filler.size() < size)
        filler += std::string(98 + random() % 3, 'd') + "\n";
    return filler;
}

TEST(RandomChecker, MatchesFgetsOnRandomFiles)
{
    const unsigned seed = 9112026;
    std::mt19937 random(seed);
    std::string path = temp_path("random-output");
    for (int round = 0; round < 400; round++) {
        std::string file = round % 8 == 0 ? random_filler(random) : "";
        for (int count = random() % 12; count > 0; count--)
            file += random_fragment(random);
        write_file(path, file);
        ProcessResult run = run_process({kit_program("checker"), "judge.in", path}, "");
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        ASSERT_TRUE(same_bytes(run.out, checker_reference(path)));
        ASSERT_EQ(run.exit_status, 0);
    }
}

}  // namespace
