// The stub compiled as C++, for players of C++ linkage: the same source as stub.c.
#include "stub.c"
