#include "common/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/errors.h"
#include "common/unique_fd.h"

int writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

void writeFileBytes(const std::string& path, std::string_view bytes)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid()) throw EInOutError::fromErrno(errno);
    // ENOSPC maps to the layer's code 101, "Disk full".
    if (const int err = writeAll(file.get(), bytes); err != 0) throw EInOutError::fromErrno(err);
    if (!file.close()) throw EInOutError::fromErrno(errno);
}
