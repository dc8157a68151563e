"""Stub of separate mode for Python 3 players: the three calls of barsplit.h, carried to the manager
(barsplit-manager), which holds the game, over the messages of stub/protocol.h.

    from barsplit import dimension_x, dimension_y, cut, vertical, horizontal

Importing it takes over the channel, the process's initial standard input (from the manager) and
output (to the manager), as the C stub does before main: two pipes, or a shared mapping on standard
input with a pipe on standard output that only tells that the manager has gone. The player's
standard input then reads as empty and its standard output goes to its standard error. Queries of
the rectangle are answered from the manager's last reply and sent on in batches with the next cut
(or at exit); past the call log cap they are not sent at all. When the manager has decided the game the process ends with the
status it gives.

Graders start a player through this file, `python3 barsplit.py PLAYER.py [ARGS...]`, which takes over
the channel before the player's first line runs, as the C stub does before main: then even what a
player prints before it imports this module stays off the channel.
With no player named, it runs the one other Python file beside it, for graders that start a
submission from whichever of its files they choose.
"""
import _thread
import atexit
import builtins
import fcntl
import importlib.machinery
import mmap
import os
import runpy
import select
import stat
import struct
import sys
import termios
import time

vertical = 0
horizontal = 1

# The messages of stub/protocol.h: requests of 3 and replies of 4 little-endian 32-bit words.
_REQUEST = struct.Struct("<3i")
_REPLY = struct.Struct("<4i")
_PROTOCOL_VERSION = 1
_HELLO, _X, _Y, _CUT, _STATE, _NOTE = b"HXYCSN"
_REPLY_STATE, _REPLY_END = b"SE"
_NOTE_READ_STANDARD_INPUT = 1
_LONGEST_RUN = 0x7FFFFFFF
# Linux's value, for PyPy 3.9, whose fcntl lacks the name.
_F_DUPFD_CLOEXEC = getattr(fcntl, "F_DUPFD_CLOEXEC", 1030)
# Requests are written once this many bytes wait, as the C stub's buffer does.
_BATCH_BYTES = _REQUEST.size * 256
# The shared channel's layout and waits, as stub/protocol.h gives them: offsets in bytes.
_SHARED_BYTES = 4096
_STUB_ENDED, _STUB_SLEEPS, _STUB_WANTS_ROOM = 0, 4, 8
_REPLIES, _REPLY_AT, _MANAGER_SLEEPS = 64, 68, 84
_TAKEN = 128
_SLOTS, _SLOT_BYTES, _SLOT_COUNT, _SLOT_LENGTH, _SLOT_DATA = 2048, 64, 32, 4, 48
_STUB_SPIN_NS, _STUB_FEWEST_SPIN_NS, _RAREST_SPIN = 4000, 1000, 64
# Looks at the word between two reads of the clock, which cost a couple of looks.
_SPIN_LOOKS = 8
_SLICE_NS = 10 * 1000 * 1000
_WORD_MASK = 0xFFFFFFFF
_FUTEX_WAIT, _FUTEX_WAKE = 0, 1
# The futex system call's number on each machine the kit runs on.
_SYS_FUTEX = {"x86_64": 202, "i386": 240, "i686": 240, "aarch64": 98}


def _say(text):
    try:
        os.write(2, text.encode())
    except OSError:
        pass


def _stop(why):
    _say("barsplit stub: " + why + "\n")
    os._exit(1)


def _private_copy(fd):
    """FD duplicated above the standard three, closed on exec."""
    return fcntl.fcntl(fd, _F_DUPFD_CLOEXEC, 3)


class _PipeChannel:
    """The channel as the process's initial standard input and output, moved aside."""

    def __init__(self):
        try:
            self._from_manager = _private_copy(0)
            self._to_manager = _private_copy(1)
        except OSError:
            _stop("standard input or output is not open: run this program beside barsplit-manager")
        if os.isatty(self._from_manager) or os.isatty(self._to_manager):
            _stop("this program talks to barsplit-manager over its standard input and output, not to a "
                  "terminal: grade it with barsplit-grade, or play it by hand with barsplit-practice")

    def send(self, data):
        try:
            while data:
                data = data[os.write(self._to_manager, data):]
        except OSError:
            _stop("the manager stopped reading; the game cannot go on")

    def receive(self):
        data = b""
        try:
            while len(data) < _REPLY.size:
                got = os.read(self._from_manager, _REPLY.size - len(data))
                if not got:
                    break
                data += got
        except OSError:
            pass
        if len(data) < _REPLY.size:
            _stop("the manager closed the channel; the game cannot go on")
        return data

    def finish(self):
        pass


def _shared_channel_given():
    """Whether standard input is the shared channel: a regular file (a memfd) of its size."""
    try:
        info = os.fstat(0)
    except OSError:
        return False
    return stat.S_ISREG(info.st_mode) and info.st_size == _SHARED_BYTES


class _SharedChannel:
    """The channel as the shared mapping of stub/protocol.h on standard input, with the pipe to the
    manager on standard output, which carries nothing: the same waits and slots as the C stub's.

    A word of the mapping is an item of a memoryview of unsigned ints, which the interpreter reads
    and writes whole. Where a side raises a flag and then looks at the other's word, the kernel's
    futex wait looks again behind a barrier; where this side writes a word and then looks at the
    manager's flag, a lock's acquire and release stand between the two, since they synchronize memory."""

    def __init__(self):
        try:
            self._to_manager = _private_copy(1)
        except OSError:
            _stop("standard input or output is not open: run this program beside barsplit-manager")
        try:
            self._map = mmap.mmap(0, _SHARED_BYTES)
        except OSError:
            _stop("cannot map the shared channel that standard input holds")
        if not stat.S_ISFIFO(os.fstat(self._to_manager).st_mode):
            _stop("with the shared channel on standard input, standard output must be the pipe to "
                  "barsplit-manager: grade this program with barsplit-grade")
        self._words = memoryview(self._map).cast("I")
        self._end = select.poll()
        self._end.register(self._to_manager, select.POLLOUT)
        self._fence_lock = _thread.allocate_lock()
        self._futex = None
        self._sent = 0  # slots filled
        self._freed = 0  # slots that the manager had taken when last read
        self._replies_read = 0
        # The spin's length, as the C stub's: halved after a spin that ends in sleep, doubled after one
        # that does not; 0 below the fewest, and then a spin in one wait of self._every only.
        self._spin_ns = _STUB_SPIN_NS
        self._every = 1
        self._waited = 0

    def _fence(self):
        self._fence_lock.acquire()
        self._fence_lock.release()

    def _call_futex(self, offset, operation, value, slice_ns):
        """FUTEX_WAIT or FUTEX_WAKE on the word at OFFSET; ctypes is loaded at the first call."""
        if self._futex is None:
            self._futex = _Futex(self._map)
        self._futex.call(offset, operation, value, slice_ns)

    def _manager_gone(self):
        events = self._end.poll(0)
        return bool(events) and bool(events[0][1] & (select.POLLERR | select.POLLHUP))

    def _wake_the_manager(self, offset):
        self._fence()
        if self._words[_MANAGER_SLEEPS >> 2] != 0:
            self._call_futex(offset, _FUTEX_WAKE, 0x7FFFFFFF, 0)

    def _spin_length(self):
        """This wait's spin in nanoseconds, 0 for none: none while the manager's flag says that it
        sleeps, since the request has only just woken it."""
        if self._words[_MANAGER_SLEEPS >> 2] != 0:
            return 0
        if self._spin_ns > 0:
            return self._spin_ns
        self._waited += 1
        return _STUB_FEWEST_SPIN_NS if self._waited >= self._every else 0

    def _spin(self, at, seen, length_ns):
        """Looks at word AT until it is no longer SEEN, for LENGTH_NS at most: whether it changed.
        Timed on the clock, since an interpreter's look takes from a few nanoseconds to tens."""
        words, clock = self._words, time.monotonic_ns
        deadline = clock() + length_ns
        while True:
            for _ in range(_SPIN_LOOKS):
                if words[at] != seen:
                    return True
            if clock() >= deadline:
                return False

    def _spin_ended(self, met):
        """The next spins' length after one that saw the word change (MET) or ended in sleep."""
        if met:
            self._spin_ns = min(2 * self._spin_ns, _STUB_SPIN_NS) if self._spin_ns > 0 else _STUB_FEWEST_SPIN_NS
        elif self._spin_ns // 2 >= _STUB_FEWEST_SPIN_NS:
            self._spin_ns //= 2
        else:
            self._every = min(2 * self._every, _RAREST_SPIN) if self._spin_ns == 0 else 2
            self._spin_ns = 0
            self._waited = 0

    def _wait(self, offset, seen):
        """Waits until the manager changes the word at OFFSET from SEEN: a spin, then futex waits
        in slices, asking before and after each whether the manager has gone."""
        words, at = self._words, offset >> 2
        length_ns = self._spin_length()
        if length_ns > 0:
            met = self._spin(at, seen, length_ns)
            self._spin_ended(met)
            if met:
                return
        while True:
            words[_STUB_SLEEPS >> 2] = 1
            if words[at] == seen and not self._manager_gone():
                self._call_futex(offset, _FUTEX_WAIT, seen, _SLICE_NS)
            words[_STUB_SLEEPS >> 2] = 0
            if words[at] != seen:
                return
            if self._manager_gone():
                if words[at] != seen:
                    return
                _stop("the manager closed the channel; the game cannot go on")

    def _wait_for_a_free_slot(self):
        words = self._words
        words[_STUB_WANTS_ROOM >> 2] = 1
        self._freed = words[_TAKEN >> 2]
        if (self._sent - self._freed) & _WORD_MASK >= _SLOT_COUNT:
            self._wait(_TAKEN, self._freed)
        words[_STUB_WANTS_ROOM >> 2] = 0
        self._freed = words[_TAKEN >> 2]

    def send(self, data):
        """Writes DATA into the slots, as many as are free, waiting for the manager to take more."""
        words, written = self._words, 0
        while written < len(data):
            if (self._sent - self._freed) & _WORD_MASK >= _SLOT_COUNT:
                self._wait_for_a_free_slot()
                continue
            count = min(len(data) - written, _SLOT_DATA)
            slot = _SLOTS + self._sent % _SLOT_COUNT * _SLOT_BYTES
            self._map[slot + 8:slot + 8 + count] = data[written:written + count]
            words[(slot + _SLOT_LENGTH) >> 2] = count
            self._sent = (self._sent + 1) & _WORD_MASK
            words[slot >> 2] = self._sent
            self._wake_the_manager(slot)
            written += count

    def receive(self):
        words = self._words
        while True:
            replies = words[_REPLIES >> 2]
            if replies != self._replies_read:
                break
            self._wait(_REPLIES, self._replies_read)
        self._replies_read = replies
        # The manager replies once it has taken the request it answers, the last one sent: every
        # slot is free again.
        self._freed = self._sent
        return bytes(self._map[_REPLY_AT:_REPLY_AT + _REPLY.size])

    def finish(self):
        """Tells the manager that this side has sent all it ever will."""
        self._words[_STUB_ENDED >> 2] = 1
        self._wake_the_manager(_SLOTS + self._sent % _SLOT_COUNT * _SLOT_BYTES)


class _Futex:
    """The futex system call through ctypes, on the words of a mapping. Not private: the words are
    in a mapping that two processes share."""

    def __init__(self, shared):
        import ctypes
        machine = os.uname().machine
        number = _SYS_FUTEX.get(machine)
        if number is None:
            _stop("no futex system call is known for this machine (" + machine + "): grade this program "
                  "with barsplit-grade --channel pipe")
        self._ctypes = ctypes
        self._syscall = ctypes.CDLL(None, use_errno=True).syscall
        self._number = ctypes.c_long(number)
        self._base = ctypes.addressof(ctypes.c_char.from_buffer(shared))
        self._slice = ctypes.c_long * 2

    def call(self, offset, operation, value, slice_ns):
        c = self._ctypes
        slice_ = self._slice(0, slice_ns) if operation == _FUTEX_WAIT else None
        self._syscall(self._number, c.c_void_p(self._base + offset), c.c_int(operation), c.c_uint(value),
                      slice_, None, c.c_int(0))


def _give_the_player_an_input():
    """Points fd 0 at a pipe that holds one newline, which reads as empty to input() and
    sys.stdin.read(); the probe tells at exit whether the player read it."""
    try:
        read_end, write_end = os.pipe()
        os.write(write_end, b"\n")
        os.close(write_end)
        os.dup2(read_end, 0)
        probe = _private_copy(read_end)
        os.close(read_end)
        os.dup2(2, 1)
        # What the player printed before the import and is still buffered goes where its output now goes.
        sys.stdout.flush()
    except (OSError, ValueError):
        _stop("cannot move the player's standard input and output aside")
    # Fresh streams on the moved descriptors, buffered for what they are now.
    encoding, errors = sys.stdout.encoding, sys.stdout.errors
    sys.stdin = open(0, closefd=False, encoding=sys.stdin.encoding, errors=sys.stdin.errors)
    sys.stdout = open(1, "w", closefd=False, encoding=encoding, errors=errors,
                      buffering=1 if os.isatty(1) else -1)
    return probe


_channel = _SharedChannel() if _shared_channel_given() else _PipeChannel()
_input_probe = _give_the_player_an_input()
_hello_sent = False
# Set by the first reply: the rectangle as the manager last reported it, and how many more calls its
# call log takes. Until then every call waits for the manager.
_known = False
_x = 0
_y = 0
_room = 0
# Set when the manager has decided the game: the process is ending.
_decided = False
# Requests not yet written, and the run of queries of one kind not yet made a request.
_outgoing = bytearray()
_run_kind = 0
_run_count = 0


def _queue(message):
    if len(_outgoing) >= _BATCH_BYTES:
        _write_outgoing()
    _outgoing.extend(message)


def _write_outgoing():
    _channel.send(bytes(_outgoing))
    _outgoing.clear()


def _queue_run():
    global _run_count
    if _run_count > 0:
        _queue(_REQUEST.pack(_run_kind, _run_count, 0))
    _run_count = 0


def _start():
    global _hello_sent
    if not _hello_sent:
        _queue(_REQUEST.pack(_HELLO, _PROTOCOL_VERSION, 0))
        _hello_sent = True


def _end(status):
    global _decided
    _decided = True
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except (OSError, ValueError, AttributeError):
            pass
    os._exit(status)


def _ask():
    """Sends what is queued and takes the manager's reply: the new state, or the end."""
    global _known, _x, _y, _room
    _queue_run()
    _write_outgoing()
    kind, a, b, c = _REPLY.unpack(_channel.receive())
    if kind == _REPLY_END:
        _end(a)
    if kind != _REPLY_STATE:
        _stop("the manager sent a reply this stub does not know; the game cannot go on")
    _known, _x, _y, _room = True, a, b, c


def _query(kind):
    """A query that the call log still takes joins the run of its kind; the first of the game waits
    for the manager's state."""
    global _room, _run_kind, _run_count
    if _room > 0:
        _room -= 1
        if _run_count > 0 and (_run_kind != kind or _run_count == _LONGEST_RUN):
            _queue_run()
        _run_kind = kind
        _run_count += 1
    else:
        _start()
        _queue(_REQUEST.pack(kind, 1, 0))
        _queue(_REQUEST.pack(_STATE, 0, 0))
        _ask()


def dimension_x():
    """The current x dimension of the rectangle. The first call of any function reads the start."""
    if _room > 0 or not _known:
        _query(_X)
    return _x


def dimension_y():
    """The current y dimension of the rectangle."""
    if _room > 0 or not _known:
        _query(_Y)
    return _y


def cut(direction, position):
    """Cuts the rectangle at POSITION across the dimension DIRECTION names (horizontal: y, anything
    else: x); the larger piece stays. A call that returns means the opponent has answered; a call that
    decides the game ends the process. Both arguments are whole numbers of 32 bits."""
    if _decided:
        return
    try:
        message = _REQUEST.pack(_CUT, direction, position)
    except struct.error:
        raise TypeError("cut(direction, position) takes two whole numbers of 32 bits, such as cut(vertical, x // 2), "
                        "not cut(%r, %r)" % (direction, position)) from None
    _start()
    _queue_run()
    _queue(message)
    _ask()


def _standard_input_was_read():
    try:
        left = fcntl.ioctl(_input_probe, termios.FIONREAD, bytes(4))
    except OSError:
        return False
    return int.from_bytes(left, sys.byteorder) == 0


@atexit.register
def _send_queries_at_exit():
    """A player that ends before the game is decided still has its last queries logged, and the
    manager hears whether it read its standard input."""
    if _decided:
        return
    read_input = _standard_input_was_read()
    if not _hello_sent and not read_input:
        return
    _start()
    _queue_run()
    # The note comes last: the manager takes nothing after it.
    if read_input:
        _queue(_REQUEST.pack(_NOTE, _NOTE_READ_STANDARD_INPUT, 0))
    _write_outgoing()
    _channel.finish()


def _as_barsplit():
    """Makes this copy of the module the one that `import barsplit` finds, whatever file it was
    loaded from (a stub named otherwise, or the main program)."""
    sys.modules["barsplit"] = sys.modules[__name__]


def _lone_player_beside():
    """The one Python file beside this one, for graders that start whichever file of a submission
    they choose as its main one: this file, when it is chosen, runs the player."""
    here = os.path.dirname(os.path.abspath(__file__))
    mine = os.path.basename(__file__)
    try:
        names = os.listdir(here)
    except OSError:
        names = []
    found = sorted(name for name in names
                   if name.endswith((".py", ".py3")) and name != mine and os.path.isfile(os.path.join(here, name)))
    if len(found) != 1:
        _stop("usage: python3 barsplit.py PLAYER.py [ARGS...]")
    return os.path.join(here, found[0])


def _run_player():
    """Runs the player named first as the main program, with the arguments after it, on this copy
    of the module, once the channel is taken over; with no player named, the one file beside it."""
    _as_barsplit()
    sys.argv = sys.argv[1:] if len(sys.argv) > 1 else [_lone_player_beside()]
    sys.path[0] = os.path.dirname(os.path.abspath(sys.argv[0]))
    runpy.run_path(sys.argv[0], run_name="__main__")


def _run_submission(name):
    """Runs the module NAME, found on sys.path, as the main program: how a grader that compiles
    this file as the main one, beside the submission, starts it (CMS's Communication tasks). The
    module is found past sys.modules, where its name may already be this module's own."""
    _as_barsplit()
    found = importlib.machinery.PathFinder.find_spec(name)
    if found is None or found.loader is None:
        _stop("the submission's module " + name + " is not beside this stub")
    code = found.loader.get_code(name)
    exec(code, {"__name__": "__main__", "__file__": found.origin, "__builtins__": builtins})


if __name__ == "__main__":
    _run_player()
