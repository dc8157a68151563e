// Busy loops beside what a test or a benchmark measures, for as long as the object lives: work on
// the machine that the kit cannot control.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

class BusyLoops {
public:
    // COUNT shell loops, each started through WRAPPER (such as "taskset -c 3", to pin them to a CPU,
    // or "chrt --idle 0", so that they are always ready to run but take a CPU from nobody; none for
    // plain ones), each in a process group of its own; once they have had a while to start.
    explicit BusyLoops(int count, const std::vector<std::string> &wrapper = {})
    {
        std::vector<std::string> command = wrapper;
        command.insert(command.end(), {"/bin/sh", "-c", "while :; do :; done"});
        std::vector<char *> argv;
        for (std::string &arg : command)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (int i = 0; i < count; i++) {
            pid_t pid = fork();
            if (pid == 0) {
                setpgid(0, 0);
                execvp(argv[0], argv.data());
                _exit(127);
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
        usleep(200 * 1000);  // each of them running by now
    }
    ~BusyLoops()
    {
        for (pid_t pid : pids_) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);  // should it not have made its group yet
            waitpid(pid, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

    pid_t first() const { return pids_.empty() ? -1 : pids_[0]; }

private:
    std::vector<pid_t> pids_;
};
