// The input validator of a Kattis or DOMjudge package: exits 42 when its standard input is a judge
// input as the judge reads it, and 43 with the reason on standard error when it is not. A judge input
// is one line, "TOKEN X Y": the judge token and the starting x and y, each a decimal number from 1 to
// 2147483647 without leading zeros, one blank between them, and nothing after the newline.
#include <stdio.h>
#include <string.h>

static const int valid = 42;
static const int invalid = 43;

// Reads a number at *AT followed by END: its value, or -1 when there is none or it is out of range.
static long long number(const char **at, char end)
{
    const char *p = *at;
    long long value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits <= 10) {
        if (digits == 1 && value == 0)
            return -1;
        value = value * 10 + (*p++ - '0');
        digits++;
    }
    if (digits == 0 || digits > 10 || value < 1 || value > 2147483647 || *p != end)
        return -1;
    *at = p + 1;
    return value;
}

int main(void)
{
    char text[64];
    size_t length = fread(text, 1, sizeof text - 1, stdin);
    text[length] = '\0';
    const char *at = text;
    long long token = number(&at, ' ');
    long long x = token < 0 ? -1 : number(&at, ' ');
    long long y = x < 0 ? -1 : number(&at, '\n');
    if (y < 0 || strlen(text) != length || *at != '\0') {
        fprintf(stderr, "expected one line \"TOKEN X Y\" of three numbers from 1 to 2147483647\n");
        return invalid;
    }
    if (token != BARSPLIT_JUDGE_TOKEN) {
        fprintf(stderr, "the first number is not the judge token that this package's validator was built with\n");
        return invalid;
    }
    return valid;
}
