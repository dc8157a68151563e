// The scripted player as a C++ program, to call the library through the header's C++ declarations.
#include "scripted_player.c"
