/* barsplit-box's settings: its KEY:VALUE arguments (box_io.h), each checked against one table of
 * keys, with its bounds, and taken into the one struct of settings that the box's parts read. */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "box.h"
#include "box_io.h"

/* Every text of the settings points into settings_text, a copy of the arguments, so that the
 * arguments themselves can be blanked (the sandbox's /proc/1/cmdline shows no host path). */
enum { max_settings_text = 1 << 18 };
static char settings_text[max_settings_text];

struct box_settings settings = {.processes = 1, .open_files = 64, .report_fd = -1, .schedstat_fd = -1, .netns_fd = -1};

static const struct setting {
    const char *key;
    const char **text;  /* a text given once */
    struct list *list;  /* a text that may come again */
    long long *number;  /* a whole number from least to most */
    long long least, most;
} setting_keys[] = {
    {box_run_dir, &settings.run_dir, NULL, NULL, 0, 0},
    {box_program, &settings.program, NULL, NULL, 0, 0},
    {box_exec, &settings.exec_path, NULL, NULL, 0, 0},
    {box_arg, NULL, &settings.args, NULL, 0, 0},
    {box_bind, NULL, &settings.binds, NULL, 0, 0},
    {box_env, NULL, &settings.envs, NULL, 0, 0},
    {box_hide, NULL, &settings.hides, NULL, 0, 0},
    {box_processes, NULL, NULL, &settings.processes, 1, 1 << 20},
    {box_cpu_ms, NULL, NULL, &settings.cpu_ms, 0, box_largest_figure},
    {box_wall_ms, NULL, NULL, &settings.wall_ms, 0, box_largest_figure},
    {box_memory_kib, NULL, NULL, &settings.memory_kib, 0, box_largest_figure},
    {box_output_kib, NULL, NULL, &settings.output_kib, 0, box_largest_figure},
    {box_headroom_kib, NULL, NULL, &settings.headroom_kib, 0, box_largest_figure},
    {box_children, NULL, NULL, &settings.children, 0, 1},
    {box_cgroup, NULL, &settings.cgroups, NULL, 0, 0},
    {box_open_files, NULL, NULL, &settings.open_files, 4, 1 << 20},
    {box_report_fd, NULL, NULL, &settings.report_fd, 3, INT_MAX},
    {box_schedstat_fd, NULL, NULL, &settings.schedstat_fd, 3, INT_MAX},
    {box_netns_fd, NULL, NULL, &settings.netns_fd, 3, INT_MAX},
};
enum { setting_count = sizeof setting_keys / sizeof setting_keys[0] };

__attribute__((noreturn)) static void usage_error(const char *what, const char *item)
{
    fprintf(stderr, "barsplit-box: %s: '%s'\n", what, item);
    exit(2);
}

__attribute__((noreturn)) static void too_many(const char *what, int most, const char *item)
{
    char message[128];
    snprintf(message, sizeof message, "%s (%d at the most)", what, most);
    usage_error(message, item);
}

static long long whole_number(const struct setting *setting, const char *value, const char *item)
{
    char *end;
    errno = 0;
    long long number = strtoll(value, &end, 10);
    if (end == value || *end != '\0' || errno != 0 || number < setting->least || number > setting->most) {
        fprintf(stderr, "barsplit-box: %s must be a whole number from %lld to %lld, not '%s' (in '%s')\n",
                setting->key, setting->least, setting->most, value, item);
        exit(2);
    }
    return number;
}

/* A bind:INSIDE=HOST whose INSIDE is an absolute path with no '..' and not the root. */
static void check_bind(const char *value, const char *item)
{
    const char *equals = strchr(value, '=');
    if (equals == NULL || value[0] != '/' || equals == value + 1 || equals[1] == '\0')
        usage_error("a bind is INSIDE=HOST, with INSIDE an absolute path in the box", item);
    if (equals - value >= PATH_MAX)
        too_many("a bind's INSIDE is too long, in bytes", PATH_MAX - 1, item);
    for (const char *c = value; c < equals; c++)
        if (c[0] == '.' && c[1] == '.' && c[-1] == '/' && (c + 2 == equals || c[2] == '/'))
            usage_error("a bind's INSIDE may not hold '..'", item);
}

void take_setting(const char *item)
{
    for (int i = 0; i < setting_count; i++) {
        const struct setting *setting = &setting_keys[i];
        const char *value = box_value(item, setting->key);
        if (value == NULL)
            continue;
        if (setting->number != NULL)
            *setting->number = whole_number(setting, value, item);
        else if (setting->text != NULL && *setting->text != NULL)
            usage_error("this setting was given twice", item);
        else if (setting->text != NULL)
            *setting->text = value;
        else if (setting->list->count == max_items)
            too_many("this setting was given too many times", max_items, item);
        else
            setting->list->items[setting->list->count++] = value;
        if (setting->list == &settings.binds)
            check_bind(value, item);
        if (setting->list == &settings.envs && (strchr(value, '=') == NULL || value[0] == '='))
            usage_error("an env setting is NAME=VALUE", item);
        return;
    }
    fprintf(stderr, "barsplit-box: unknown setting '%s': each argument is KEY:VALUE, with KEY one of", item);
    for (int i = 0; i < setting_count; i++)
        fprintf(stderr, " %s", setting_keys[i].key);
    fprintf(stderr, " (or --check or --network alone)\n");
    exit(2);
}

/* Parses the settings from a copy of ARGV, then blanks ARGV itself to "barsplit-box", the only
 * command line that the sandbox's processes see. */
void take_settings(int argc, char **argv)
{
    size_t used = 0;
    for (int i = 1; i < argc; i++) {
        size_t length = strlen(argv[i]) + 1;
        if (used + length > sizeof settings_text)
            too_many("the settings are too long together, in KiB", max_settings_text / 1024, argv[i]);
        memcpy(settings_text + used, argv[i], length);
        take_setting(settings_text + used);
        used += length;
    }
    if (settings.program == NULL && settings.exec_path == NULL) {
        fprintf(stderr, "barsplit-box: nothing to run: give %s:PATH (a host file) or %s:PATH (a path in the box)\n",
                box_program, box_exec);
        exit(2);
    }
    char *end = argv[argc - 1] + strlen(argv[argc - 1]);
    memset(argv[0], 0, (size_t)(end - argv[0]));
    if (end - argv[0] >= (long)sizeof "barsplit-box")
        strcpy(argv[0], "barsplit-box");
}
