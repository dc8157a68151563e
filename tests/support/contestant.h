// Player code that a test starts itself, outside barsplit-box: beside a manager that it drives by
// hand, a build of the judge or practice library run directly, a contest system's way of running a
// submission, or a tool that runs its player on the host (--no-sandbox, --practice, the export's
// check). It gets a contestant's rights and no more. As root it runs as nobody, in a folder of its
// own that is the only place it can write, from copies of its files that it can read and not change.
// As any other user the suite has a contestant's rights already: the command runs as it is.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit.h"
#include "process.h"

inline const uid_t nobody_id = 65534;  // as tests/support/as-nobody has it

inline bool as_root()
{
    return getuid() == 0;
}

// PATH, a file or a folder, where a player can read it: as root a copy, made once in each test
// process, owned by root and readable by every user, with a folder's CMake files left out; as
// another user PATH itself.
std::string reachable(const std::string &path);

// NAME, a test player of DIR (a players' folder), where a player can run it.
inline std::string player_program(const std::string &name, const std::string &dir = players_dir)
{
    return reachable(dir) + "/" + name;
}

// ARGV run as nobody, in FOLDER (which nobody must be able to enter) with HOME there and TMPDIR at
// TMP, through tests/support/as-nobody: for players and for a tool that runs its player on the host.
std::vector<std::string> as_nobody(const std::vector<std::string> &argv, const std::string &folder,
                                   const std::string &tmp);

// ARGV, a player's command whose files are reachable(), as a contestant runs it: as root as nobody
// in a fresh folder of its own, which no other user can enter; as another user as it is.
std::vector<std::string> as_player(const std::vector<std::string> &argv);

// run_process() of the player command ARGV, as_player().
ProcessResult run_player(const std::vector<std::string> &argv, const std::string &input,
                         unsigned timeout_seconds = 60);

// ARGV as one line for a shell, each word quoted.
std::string shell_words(const std::vector<std::string> &argv);
