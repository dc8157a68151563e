// Starting a program, for every tool of the kit: one Child says how, and start_child checks each
// step of the child before the exec, so that a program that cannot start is the tool's error, with
// its errno, never an exit status of the program's.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

// A program to start: its standard streams, the further descriptors it keeps (at their own
// numbers), its folder, its process group and the rlimits it runs under (0: none).
struct Child {
    std::vector<std::string> argv;
    int in = -1;   // becomes standard input; -1 keeps the tool's own
    int out = -1;  // becomes standard output
    int err = -1;  // becomes standard error
    std::vector<int> kept;
    rlim_t cpu_seconds = 0;
    rlim_t file_bytes = 0;
    bool search_path = false;  // argv[0] may be a name to look up in $PATH
    const cpu_set_t *cpus = nullptr;  // the CPUs it may run on; null: the tool's
    std::string dir;                  // the folder it runs in; empty: the tool's
    // A process group of its own, and no core file; else the tool's group and rlimit of core files,
    // as the caller's shell would run it, so that a program at the terminal reads it and gets its
    // Ctrl-C.
    bool own_group = true;
};

// Starts CHILD; its process id, or -1 with errno when it cannot be started, by a step of the child
// or its exec.
pid_t start_child(const Child &child);

// Waits for the child PID to end; its wait status.
int wait_for(pid_t pid);
