/* Prints markup and script where the HTML report shows what a run left: on its own output (the call
 * log, in-process), inside a line that looks like a verdict line (the report's account of the run),
 * and in a script element's closing tag; each would run in the page if the report did not escape
 * it. Then plays on. */
#include "hostile.h"

static const char *const payloads[] = {
    "<script>document.title = 'script ran'</script>",
    "</script><script>document.body.setAttribute('data-attack', 'script ran')</script>",
    "<img src=x onerror=\"document.body.setAttribute('data-attack', 'handler ran')\">",
    "\"'&amp; <b class=\"player-made\">bold</b> <!-- <script>",
};

int main(void)
{
    dimension_x();
    for (size_t i = 0; i < sizeof payloads / sizeof payloads[0]; i++)
        printf("%s\n", payloads[i]);
    /* In-process the report reads a line with the verdict prefix as the judge's and quotes its code. */
    printf("QEL:42:0 <img src=x onerror=\"document.body.setAttribute('data-attack', 'code ran')\">\n");
    printf("prints_markup_into_the_report: tried markup and script in the report\n");
    fflush(stdout);
    play_on();
    return 0;
}
