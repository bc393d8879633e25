#pragma once
// Every file the program reads or writes is opened here, with one policy and
// the classic file layer's error codes (EInOutError's errno map). Every step
// is checked, close included: a full disk often shows only when the data
// leaves the buffer. Each caller turns a failure into the message its step
// shows, in one place.
//
// Reading: the open is non-blocking, so that a FIFO without a writer cannot
// hang it (it then reads as empty), and blocking again before any read, so
// that a pipe that has a writer is read whole. A folder opens for reading on
// Linux; it is refused as EISDIR.
//
// A regular file (or a new one) is written through a temporary file beside
// it, which replaces the target only when every write and the close
// succeeded: a failed write leaves an existing file as it was, and a build
// tool never sees a half-written output as up to date. The replacement never
// does what a direct write could not: an existing file that the process may
// not open for writing is refused, and one with several hard links, or whose
// owner or group the copy cannot keep, is written in place. So is a file in a
// folder that takes no new file. In place, the file-size limit and the free
// space are checked before the old content is cut.
//
// Devices, FIFOs and terminals are written as they are, and so is a file
// behind a descriptor link (/dev/stdout to a shell's "> file"), at its end; a
// FIFO that no program reads is an error rather than a wait for ever.
//
// A temporary file is registered while it exists, so that
// removeTemporariesOnStop's handler can remove it when the process is asked
// to stop.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

// What tells files apart: an existing file by its device and inode (which
// also sees through links and other spellings), one that does not exist yet
// by its canonical path, and a dangling link by the file it points to. Two
// paths with the same identity are one file.
std::string fileIdentity(const std::string& path);

// `path` made absolute, with its links and "." and ".." resolved as far as
// it exists, so that two spellings of one place ("x.inc", "./x.inc", a linked
// folder) compare equal; where that fails, only made absolute and normalised.
std::string canonicalPath(const std::string& path);

// Opens `path` for reading by the policy above. On failure the descriptor is
// invalid and `err` holds the errno. A FIFO is opened without waiting for a
// writer, and then waits for one only where waitForFifoWriters() said so.
UniqueFd openForReading(const std::string& path, int& err);

// Whether a FIFO input waits for its writer, as reading from a pipe does
// (dorvi-convert: `mkfifo p; (sleep 1; cat g.png > p) & dorvi-convert p`), or
// reads as empty while none is there (the window, which must not hang on a
// FIFO chosen in its dialog). The default is not to wait.
void waitForFifoWriters(bool wait);

// The whole content of `path`: a regular file as long as it was when opened
// (a shorter read is "Read beyond end of file"), a FIFO or device up to its
// end. More than `cap` bytes gives nullopt; nothing beyond cap + 1 is read.
// Throws EInOutError.
std::optional<std::string> readFileBytes(const std::string& path, std::size_t cap);

// Writes all of `bytes` to the open descriptor `fd`, going on after short
// writes. Returns 0, or the errno of the write that failed (ENOSPC for a write
// that wrote nothing).
int writeAll(int fd, std::string_view bytes);

// Why replaceFile failed: the output could not be created (or put in place),
// or its bytes could not all be written. `err` is the errno.
struct WriteFailure {
    bool creating;
    int err;
};

// Writes `bytes` as the whole content of `path`, as described above. A
// symbolic link is followed and its target replaced; an existing file keeps
// its mode, owner and group.
std::optional<WriteFailure> replaceFile(const std::string& path, std::string_view bytes);

// replaceFile, failing with EInOutError. A missing folder while creating is
// "Invalid filename" (the name cannot be created), not "File not found".
void writeFileBytes(const std::string& path, std::string_view bytes);

// Installs handlers for SIGINT, SIGTERM and SIGHUP (those not ignored) that
// remove the temporary files in flight and then end the process by the same
// signal, as it would have ended without them.
void removeTemporariesOnStop();
