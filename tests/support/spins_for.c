/* Spins until it has used SECONDS of CPU time, then exits 0: a program that only wants a CPU.
 *   spins_for SECONDS */
#include <stdlib.h>
#include <time.h>

int main(int argc, char **argv)
{
    double seconds = argc == 2 ? atof(argv[1]) : 0;
    while (clock() < seconds * CLOCKS_PER_SEC) {
    }
    return argc == 2 ? 0 : 2;
}
