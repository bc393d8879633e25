#include "cli/read_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "common/errors.h"

std::string readFileBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EInOutError::fromErrno(errno);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw EInOutError::fromErrno(err);
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) throw EInOutError::fromErrno(errno);
    return bytes;
}
