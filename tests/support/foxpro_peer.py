#!/usr/bin/python3
"""A FoxPro-family program's locking of a shared table, for the sharing tests.

Shares no code with the table library: it reads the three header fields it
needs itself and locks the bytes that FoxPro, Visual FoxPro, Clipper's and
Harbour's DBFCDX drivers lock in shared use (Harbour's DB_DBFLOCK_VFP scheme,
its doc/locks.txt), with classic POSIX record locks (fcntl F_SETLK), as
Harbour does on Linux, and holds the whole-file flock() in shared form that
Harbour takes on a table it opens shared:

  table with a production index (header byte 28, bit 0):
    header (append)  0x7FFFFFFE, 1 byte
    record n         0x7FFFFFFE - n, 1 byte
    whole file       0x7FFFFFFE - 0x07FFFFFF, 0x07FFFFFF bytes
  table without one:
    header           0x40000000, 1 byte
    record n         0x40000000 + header length + (n - 1) * record length
    whole file       0x40000001, 0x3FFFFFFD bytes
  index file         0x7FFFFFFE, 1 byte (a write lock; Harbour reads under
                     a read lock of the same byte)

Every lock is tried once (F_SETLK, never F_SETLKW). Commands, one a line on
standard input, each answered by one line:

  open DATA [INDEX]   open the files           -> "ok" or "error ..."
  rlock N / runlock N the record lock of N     -> "granted" / "refused" / "ok"
  flock / funlock     the whole-file lock
  alock / aunlock     the header (append) lock
  ilock / irlock / iunlock   the index lock, for writing / reading
  probe FILE OFFSET   whether another process holds a lock there, by trying
                      a write lock and letting it go (never a byte this
                      process holds) -> "held" / "free"
  digest FILE         a digest of the file's bytes, read through the open
                      descriptor (closing another descriptor of the file
                      would drop this process's locks of it)
  quit
FILE is "data" or "index".
"""
import fcntl
import hashlib
import os
import struct
import sys

INDEXED_BASE = 0x7FFFFFFE
INDEXED_FILE_LENGTH = 0x07FFFFFF
PLAIN_BASE = 0x40000000
PLAIN_FILE_LENGTH = 0x3FFFFFFD
INDEX_LOCK = 0x7FFFFFFE


class Table:
    def __init__(self, data_path, index_path):
        self.data = os.open(data_path, os.O_RDWR)
        fcntl.flock(self.data, fcntl.LOCK_SH | fcntl.LOCK_NB)
        header = os.pread(self.data, 32, 0)
        self.indexed = header[28] & 1 == 1
        self.header_length, self.record_length = struct.unpack_from("<HH", header, 8)
        self.index = None
        if index_path:
            self.index = os.open(index_path, os.O_RDWR)
            fcntl.flock(self.index, fcntl.LOCK_SH | fcntl.LOCK_NB)

    def header_byte(self):
        return (INDEXED_BASE if self.indexed else PLAIN_BASE), 1

    def record_byte(self, n):
        if self.indexed:
            return INDEXED_BASE - n, 1
        return PLAIN_BASE + self.header_length + (n - 1) * self.record_length, 1

    def whole_file(self):
        if self.indexed:
            return INDEXED_BASE - INDEXED_FILE_LENGTH, INDEXED_FILE_LENGTH
        return PLAIN_BASE + 1, PLAIN_FILE_LENGTH

    def fd(self, name):
        return self.data if name == "data" else self.index


def try_lock(fd, offset, length, kind=fcntl.LOCK_EX):
    try:
        fcntl.lockf(fd, kind | fcntl.LOCK_NB, length, offset, os.SEEK_SET)
        return True
    except OSError:
        return False


def unlock(fd, offset, length):
    fcntl.lockf(fd, fcntl.LOCK_UN, length, offset, os.SEEK_SET)


def held_by_another(fd, offset):
    if not try_lock(fd, offset, 1):
        return True
    unlock(fd, offset, 1)
    return False


def answer(table, words):
    command = words[0]
    if command == "open":
        return table, "ok"
    if command in ("rlock", "runlock"):
        offset, length = table.record_byte(int(words[1]))
    elif command in ("flock", "funlock"):
        offset, length = table.whole_file()
    elif command in ("alock", "aunlock"):
        offset, length = table.header_byte()
    elif command in ("ilock", "irlock", "iunlock"):
        offset, length = INDEX_LOCK, 1
    elif command == "probe":
        fd = table.fd(words[1])
        return table, "held" if held_by_another(fd, int(words[2])) else "free"
    elif command == "digest":
        fd = table.fd(words[1])
        size = os.fstat(fd).st_size
        return table, hashlib.sha256(os.pread(fd, size, 0)).hexdigest()
    else:
        return table, "error unknown command " + command
    fd = table.index if command.startswith("i") else table.data
    if command.endswith("unlock"):
        unlock(fd, offset, length)
        return table, "ok"
    kind = fcntl.LOCK_SH if command == "irlock" else fcntl.LOCK_EX
    return table, "granted" if try_lock(fd, offset, length, kind) else "refused"


def main():
    table = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        try:
            if words[0] == "open":
                table = Table(words[1], words[2] if len(words) > 2 else None)
            reply = answer(table, words)[1]
        except OSError as error:
            reply = "error " + str(error)
        print(reply, flush=True)


if __name__ == "__main__":
    main()
