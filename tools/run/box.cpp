// Running a program in barsplit-box from the tool; see box.h.
#include "run/box.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "box_io.h"

namespace {

// Paths run to 4096 bytes; a setting has a key and one or two of them.
const size_t longest_setting = 3 * 4096;

bool add(std::vector<std::string> &command, const char *key, const std::string &value)
{
    static thread_local char line[longest_setting];
    if (value.find('\n') != std::string::npos)
        return false;  // the box would read it as another value than this one
    int length = box_put(line, sizeof line, key, value.c_str());
    if (length < 0)
        return false;
    command.emplace_back(line, size_t(length) - 1);  // without its newline: an argument
    return true;
}

bool add_number(std::vector<std::string> &command, const char *key, long long value)
{
    char line[box_line_max];
    int length = box_put_number(line, sizeof line, key, value);
    if (length < 0)
        return false;
    command.emplace_back(line, size_t(length) - 1);
    return true;
}

// The bind of HOST at INSIDE. A folder bound elsewhere than at its own path goes as its plain files,
// each a bind of its own, which the box copies: a bound folder's host path (here the tool's work
// folder) would show in the box's /proc/self/mountinfo.
bool add_bind(std::vector<std::string> &command, const std::string &inside, const std::string &host)
{
    std::error_code error;
    if (inside.find('=') != std::string::npos)
        return false;
    if (inside == host || !std::filesystem::is_directory(host, error))
        return add(command, box_bind, inside + "=" + host);
    bool fits = true;
    for (std::filesystem::recursive_directory_iterator file(host, error), end; fits && !error && file != end;
         file.increment(error))
        if (file->is_regular_file(error))
            fits = add(command, box_bind, inside + "/" + file->path().lexically_relative(host).string() + "=" + file->path().string());
    return fits && !error;
}

// The box's own namespace of --network, which it stops in once it is made: its descriptor, which
// keeps the namespace, and its user namespace, once the box has been killed. -1 where the box could
// make none.
int make_network_namespace(const std::string &box)
{
    char *argv[] = {const_cast<char *>(box.c_str()), const_cast<char *>("--network"), nullptr};
    pid_t holder = -1;
    if (posix_spawn(&holder, box.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(holder, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (!WIFSTOPPED(status))
        return -1;  // it has ended, and been reaped
    int fd = open(("/proc/" + std::to_string(holder) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    kill(holder, SIGKILL);
    while (waitpid(holder, &status, 0) < 0 && errno == EINTR) {
    }
    return fd;
}

long long number_of(const char *value)
{
    char *end = nullptr;
    long long number = strtoll(value, &end, 10);
    return end != value && (*end == '\n' || *end == '\0') ? number : 0;
}

std::string text_of(const char *value)
{
    return std::string(value, strcspn(value, "\n"));
}

// The namespaces that runs have given back, and whether the box could make one at all.
std::mutex free_namespaces_mutex;
std::vector<int> free_namespaces;
std::atomic<bool> cannot_make_namespaces{false};

}  // namespace

int NetworkNamespace::take(const std::string &box)
{
    {
        std::lock_guard<std::mutex> lock(free_namespaces_mutex);
        if (!free_namespaces.empty()) {
            fd_ = free_namespaces.back();
            free_namespaces.pop_back();
            return fd_;
        }
    }
    if (!cannot_make_namespaces) {
        fd_ = make_network_namespace(box);
        cannot_make_namespaces = fd_ < 0;
    }
    return fd_;
}

NetworkNamespace::~NetworkNamespace()
{
    if (fd_ < 0)
        return;
    std::lock_guard<std::mutex> lock(free_namespaces_mutex);
    free_namespaces.push_back(fd_);
}

std::vector<int> box_descriptors(const BoxSettings &settings)
{
    std::vector<int> descriptors;
    for (int fd : {settings.report_fd, settings.schedstat_fd, settings.netns_fd})
        if (fd >= 0)
            descriptors.push_back(fd);
    return descriptors;
}

std::vector<std::string> box_command(const std::string &box, const BoxSettings &settings)
{
    std::vector<std::string> command = {box};
    bool fits = (settings.run_dir.empty() || add(command, box_run_dir, settings.run_dir)) &&
                (settings.exec.empty() ? add(command, box_program, settings.program)
                                       : add(command, box_exec, settings.exec));
    for (const std::string &arg : settings.args)
        fits = fits && add(command, box_arg, arg);
    for (const auto &[inside, host] : settings.binds)
        fits = fits && add_bind(command, inside, host);
    for (const std::string &variable : settings.env)
        fits = fits && add(command, box_env, variable);
    for (const std::string &folder : settings.hide)
        fits = fits && add(command, box_hide, folder);
    for (const std::string &folder : settings.cgroups)
        fits = fits && add(command, box_cgroup, folder);
    fits = fits && add_number(command, box_processes, settings.processes) &&
           add_number(command, box_cpu_ms, settings.cpu_ms) && add_number(command, box_wall_ms, settings.wall_ms) &&
           add_number(command, box_memory_kib, settings.memory_kib) &&
           (settings.headroom_kib <= 0 || add_number(command, box_headroom_kib, settings.headroom_kib)) &&
           (!settings.children || add_number(command, box_children, 1)) &&
           add_number(command, box_output_kib, settings.output_kib) &&
           (settings.open_files <= 0 || add_number(command, box_open_files, settings.open_files)) &&
           add_number(command, box_report_fd, settings.report_fd) &&
           (settings.schedstat_fd < 0 || add_number(command, box_schedstat_fd, settings.schedstat_fd)) &&
           (settings.netns_fd < 0 || add_number(command, box_netns_fd, settings.netns_fd));
    return fits ? command : std::vector<std::string>{};
}

BoxReport read_box_report(int fd)
{
    // The report is a few short lines; more than this is not the box's.
    std::string text;
    char buffer[4096];
    for (ssize_t got; text.size() < 16 * box_line_max && (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buffer, size_t(got));
    }
    BoxReport report;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const char *item = line.c_str(), *value;
        if ((value = box_value(item, box_error)) != nullptr)
            report.error = text_of(value);
        else if ((value = box_value(item, box_status)) != nullptr) {
            report.given = true;
            report.exited = text_of(value) == "exited";
        } else if ((value = box_value(item, box_exit_code)) != nullptr)
            report.exit_code = int(number_of(value));
        else if ((value = box_value(item, box_signal)) != nullptr)
            report.signal = int(number_of(value));
        else if ((value = box_value(item, box_cpu_us)) != nullptr)
            report.cpu_us = number_of(value);
        else if ((value = box_value(item, box_wall_us)) != nullptr)
            report.wall_us = number_of(value);
        else if ((value = box_value(item, box_charged_us)) != nullptr)
            report.charged_us = number_of(value);
        else if ((value = box_value(item, box_peak_kib)) != nullptr)
            report.peak_kib = number_of(value);
        else if ((value = box_value(item, box_limit)) != nullptr)
            report.limit = text_of(value);
        else if ((value = box_value(item, box_measured)) != nullptr)
            report.measured = text_of(value);
        else if ((value = box_value(item, box_refused)) != nullptr)
            report.refused = text_of(value);
    }
    report.given = report.given && report.error.empty();
    return report;
}
