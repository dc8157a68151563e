// A player's build into one program file: C and C++ compiled and linked with the kit (compile.h);
// Python and Java made into a zip of the player and its stub behind a #! line, which a run starts in
// the sandbox exactly as it starts a compiled C player.
#pragma once

#include <string>

#include "grade/compile.h"

// What became of a player's build: its program, or why there is none.
struct Built {
    std::string program;  // empty when the build failed
    std::string error;    // the message of a build that failed, as the tool says it
};

// Builds BUILD's player into one program in BUILD.work by its language's steps (languages.h), each
// compile step in a sandbox of its own (or, unsandboxed, on the host), the compiler's messages shown
// on standard error. A build that fails, by a usage error too, is its result and never ends the
// tool; once the tool is stopping, it shows nothing more and fails.
Built build_player(const PlayerBuild &build);
