// --replay: the HTML page of one run that --keep kept, drawn again from its folder.
#pragma once

#include "grade/options.h"

// The page of one kept run, drawn from its folder.
int replay(const Options &options);
