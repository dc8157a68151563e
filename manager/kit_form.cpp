// The kit's form of the manager over pipes, and what it shares with the shared-memory form:
//   barsplit-manager FROM_PLAYER TO_PLAYER [RECORD] < judge-input > output
//   barsplit-manager --shared CHANNEL FROM_PLAYER [RECORD] < judge-input > output   (shared_form.cpp)
// FROM_PLAYER and TO_PLAYER are the channel's two ends: FIFOs, or /dev/fd/N for descriptors it
// inherits. RECORD (a path, or /dev/fd/N) gets the record of the game for the report, in record.h's
// lines: one for each cut the game takes (the first ten thousand), the direction of an illegal cut,
// a note when the stub says the player read its standard input, and at the end the count of all
// the cuts.
#include "kit_form.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "record.h"
#include "statuses.h"

namespace {

FILE *game_record = nullptr;

void set_up(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        kit_usage();
    open_pipe_channel(argv[1], argv[2]);
    if (argc == 4)
        open_kit_record(argv[3]);
}

}  // namespace

[[noreturn]] void kit_usage()
{
    fprintf(stderr, "usage: barsplit-manager FROM_PLAYER TO_PLAYER [RECORD] < judge-input > output\n"
                    "   or: barsplit-manager --shared CHANNEL FROM_PLAYER [RECORD] < judge-input > output\n");
    exit(manager_usage);
}

void open_kit_record(const char *path)
{
    game_record = fdopen(open_end(path, O_WRONLY | O_CREAT | O_TRUNC, "the record"), "w");
    if (game_record == nullptr)
        fail("cannot write the record", path);
}

void kit_record(const char *line)
{
    if (game_record != nullptr)
        fputs(line, game_record);
}

int record_kit_outcome(const Outcome &outcome)
{
    if (outcome.detail[0] != '\0')
        fprintf(stderr, "barsplit-manager: %s\n", outcome.detail);
    if (game_record != nullptr) {
        record_item total{};
        total.kind = record_item_total;
        total.cuts = outcome.cuts;
        char line[record_line_room];
        if (record_put(line, sizeof line, &total) > 0)
            fputs(line, game_record);
        fflush(game_record);
    }
    fflush(stdout);
    return outcome.status;
}

const Form kit_form = {set_up, read_pipe_request, pipe_reply, kit_record, record_kit_outcome};

const Form &form_for(int argc, char **argv)
{
    return argc > 1 && strcmp(argv[1], "--shared") == 0 ? shared_form : kit_form;
}
