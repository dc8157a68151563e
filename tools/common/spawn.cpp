// Starting a program; see spawn.h.
#include "common/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool set_limit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit limit{soft, hard};
    return setrlimit(resource, &limit) == 0;
}

// Everything the child does before the exec, each step checked: false at the first that fails, with
// errno. Only system calls, which touch none of the parent's memory.
bool prepare_child(const Child &child)
{
    if (child.own_group && setpgid(0, 0) != 0)
        return false;
    const int streams[] = {child.in, child.out, child.err};
    for (int fd = 0; fd < 3; fd++)
        if (streams[fd] >= 0 && dup2(streams[fd], fd) < 0)
            return false;
    for (int fd : child.kept)
        if (fcntl(fd, F_SETFD, 0) != 0)
            return false;
    if (!child.dir.empty() && chdir(child.dir.c_str()) != 0)
        return false;
    if (child.cpu_seconds > 0 && !set_limit(RLIMIT_CPU, child.cpu_seconds, child.cpu_seconds + 1))
        return false;
    if (child.file_bytes > 0 && !set_limit(RLIMIT_FSIZE, child.file_bytes, child.file_bytes))
        return false;
    if ((child.own_group && !set_limit(RLIMIT_CORE, 0, 0)) || signal(SIGPIPE, SIG_DFL) == SIG_ERR)
        return false;
    // Where a CPU went offline since the tool started, the program goes on where the scheduler puts
    // it: the placement only spares a busy machine's runs their sleeps.
    if (child.cpus)
        sched_setaffinity(0, sizeof *child.cpus, child.cpus);
    return true;
}

}  // namespace

// The child makes only system calls between vfork and exec, which touch none of the parent's
// memory; vfork rather than fork, since parallel runs would otherwise queue up copying the tool's
// page tables, and the wall time of a large test set would stop falling with more jobs. A step of
// the child that fails, the exec too, sends its errno on a pipe that the exec closes: no bytes on it
// mean that the program runs.
pid_t start_child(const Child &child)
{
    std::vector<char *> args;
    for (const std::string &arg : child.argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    int failure[2];
    if (pipe2(failure, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = vfork();
    if (pid == 0) {
        if (prepare_child(child)) {
            if (child.search_path)
                execvp(args[0], args.data());
            else
                execv(args[0], args.data());
        }
        int error = errno;
        ssize_t sent = write(failure[1], &error, sizeof error);
        (void)sent;  // nothing more to do about it in the child
        _exit(127);
    }
    int error = errno;
    close(failure[1]);
    if (pid < 0) {
        close(failure[0]);
        errno = error;
        return -1;
    }
    ssize_t got;
    while ((got = read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(failure[0]);
    if (got == ssize_t(sizeof error)) {
        waitpid(pid, nullptr, 0);
        errno = error;
        return -1;
    }
    return pid;
}

int wait_for(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}
