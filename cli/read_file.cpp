#include "cli/read_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "common/errors.h"
#include "common/unique_fd.h"

namespace {

// The largest include file the writer makes (128 x 160) is under 64 KiB; the
// cap keeps a huge file or a device such as /dev/zero from taking all memory.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

}  // namespace

std::string readFileBytes(const std::string& path)
{
    // A FIFO with no writer would block the open for ever; opened
    // non-blocking it reads as empty. Reads block again as usual, so a pipe
    // that is being written (a shell's <(...)) is read whole.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) throw EInOutError::fromErrno(errno);
    const int fd = file.get();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInOutError::fromErrno(errno);
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileBytes)
            throw Error("file too large for an include file (more than 16 MiB)");
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    if (!file.close()) throw EInOutError::fromErrno(errno);
    return bytes;
}
