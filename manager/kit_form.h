// The kit's own forms of the manager, which barsplit-grade runs: over pipes (kit_form.cpp) and over
// a shared mapping (shared_form.cpp). Both write the call log and the verdict line on standard output,
// the bytes that the judge library writes in-process, for the checker, and the record of the game
// (record.h) for the report. Exit statuses are in statuses.h.
#ifndef BARSPLIT_KIT_FORM_H
#define BARSPLIT_KIT_FORM_H

#include "form.h"

// The usage line of both, for a bad command line of either.
[[noreturn]] void kit_usage();

// Opens the record at PATH (or /dev/fd/N).
void open_kit_record(const char *path);
void kit_record(const char *line);
int record_kit_outcome(const Outcome &outcome);

extern const Form kit_form;
extern const Form shared_form;

#endif
