// Running a program in barsplit-box from the tool: its settings as the box's arguments, and its
// report read back, both in the words of sandbox/box_io.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct BoxSettings {
    std::string run_dir;                                      // the player's files come back in run_dir/box/ (empty: none)
    std::string program;                                      // a host file, run as /program
    std::string exec;                                         // or a program inside the box
    std::vector<std::string> args;                            // after argv[0]
    std::vector<std::pair<std::string, std::string>> binds;   // inside, host: read-only; a folder
                                                              // not at its own path, file by file
    std::vector<std::string> env;                             // NAME=VALUE
    std::vector<std::string> hide;                            // host folders left empty
    int processes = 1;
    bool children = false;  // where no cgroup counts the run, its program may start processes still
    std::vector<std::string> cgroups;  // folders to make the run's cgroup in; empty: the box's own
    long long cpu_ms = 0;  // 0: none, as for each bound below
    long long wall_ms = 0;
    long long memory_kib = 0;
    long long headroom_kib = 0;  // address space a runtime reserves beyond its memory
    long long output_kib = 0;
    int open_files = 0;
    int report_fd = -1;
    int schedstat_fd = -1;  // the manager's /proc/PID/schedstat, open: its waits for a CPU are the run's
    int netns_fd = -1;      // a network namespace to join (NetworkNamespace); -1: one of its own
};

// An empty network namespace for one run at a time, for its box to join: taken from those that the
// tool's earlier runs have given back, or made by the box (barsplit-box --network) where none is
// free, and given back when the object goes. Runs that go on at once never share one, so that none
// sees another's sockets in /proc/net; runs one after another do, so that a namespace is made about
// once for each of --jobs, not for each run.
class NetworkNamespace {
public:
    NetworkNamespace() = default;
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace &) = delete;
    NetworkNamespace &operator=(const NetworkNamespace &) = delete;
    // One for a run of BOX: its descriptor (of /proc/PID/ns/net, open), or -1 where none can be
    // made, and the box makes one of its own.
    int take(const std::string &box);

private:
    int fd_ = -1;
};

// The descriptors that the box must be given, at their own numbers, to run with SETTINGS: its
// report's, and the manager's figures and the network namespace where the settings name them.
std::vector<int> box_descriptors(const BoxSettings &settings);

// The command line that runs BOX with SETTINGS; empty when a setting is too long for the box.
std::vector<std::string> box_command(const std::string &box, const BoxSettings &settings);

// What the box reported of a run.
struct BoxReport {
    bool given = false;  // a status came: the figures below are the program's
    std::string error;   // the box could not be made or the program not started
    bool exited = false;
    int exit_code = -1;
    int signal = 0;
    long long cpu_us = 0;
    long long wall_us = 0;
    long long charged_us = 0;  // wall_us less the run's waits for a CPU
    long long peak_kib = 0;
    std::string limit;     // "time", "wall", "memory", "output", or empty
    std::string measured;  // how CPU and memory were counted: "cgroup-v2", "cgroup-v1" or "sampler"
    std::string refused;  // the first system call the box's filter refused, or empty
};

// The report on FD, read to its end; the box has ended, and with it the report's writer.
BoxReport read_box_report(int fd);
