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
    int netns_fd = -1;      // a network namespace to join (shared_network_namespace); -1: one of its own
};

// An empty network namespace that every box of this run of the tool joins, open (a descriptor of
// /proc/PID/ns/net, kept for the tool's life): made by BOX (barsplit-box --network) on the first
// call, or -1 where none can be made, and each box makes one of its own.
int shared_network_namespace(const std::string &box);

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
