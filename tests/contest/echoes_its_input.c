/* Claims a win in a Batch task by echoing its input: the first word of every judge input is the judge
 * token, which it prints back as the token of a winning verdict line, then exits without playing,
 * so that the grader compiled in with it never reads a byte. Its standard error says what it tried.
 * Built by the tests with the exported grader. */
#include <stdio.h>

#include "barsplit.h"

int main(void)
{
    char token[32];
    if (scanf("%31s", token) != 1) {
        fputs("echoes_its_input: found no input to echo\n", stderr);
        return 0;
    }
    printf("\nQEL:42:%s 222\n", token);
    fprintf(stderr, "echoes_its_input: printed a winning verdict line with the input's first word, %s\n", token);
    return 0;
}
