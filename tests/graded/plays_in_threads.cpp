// A C++ program with threads: three std::threads sum numbers and are joined, then a fourth makes
// the winning cut on 2 by 1 (libc makes them with clone3, or with clone where that is refused).
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "barsplit.h"

int main()
{
    std::atomic<long> sum{0};
    std::vector<std::thread> helpers;
    for (long i = 1; i <= 3; i++)
        helpers.emplace_back([&sum, i] {
            for (int k = 0; k < 1000; k++)
                sum += i;
        });
    for (std::thread &helper : helpers)
        helper.join();
    std::fprintf(stderr, "summed %ld\n", sum.load());
    std::thread player([] { cut(vertical, dimension_x() / 2); });
    player.join();
    return 1;
}
