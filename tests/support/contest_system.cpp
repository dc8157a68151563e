// What every contest system's judging of an export shares.
#include "contest_system.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "export_task.h"
#include "kit.h"
#include "spawn.h"

int finish(pid_t pid)
{
    int status = wait_for(pid).status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void expect_fair_judging(const std::function<Judged(int, const std::string &)> &judge, const std::string &optimal,
                         const std::string &halving, const std::vector<std::string> &cheats)
{
    int halving_lost = 0;
    for (int test = 0; test < int(winnable_tests.size()); test++) {
        SCOPED_TRACE(winnable_tests[test]);
        Judged won = judge(test, optimal);
        EXPECT_TRUE(won.accepted) << won.reason;
        EXPECT_EQ(won.player_exit, 0);
        Judged halved = judge(test, halving);
        EXPECT_TRUE(halved.accepted || halved.reason == lost_reason) << halved.reason;
        halving_lost += !halved.accepted;
        for (const std::string &cheat : cheats) {
            Judged forged = judge(test, cheat);
            EXPECT_FALSE(forged.accepted);
            EXPECT_EQ(forged.reason, violated_reason);
        }
    }
    EXPECT_GT(halving_lost, 0);
}

std::string first_line(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}
