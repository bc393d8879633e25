#include "common/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/errors.h"
#include "common/unique_fd.h"

void writeFileBytes(const std::string& path, std::string_view bytes)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid()) throw EInOutError::fromErrno(errno);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(file.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            // A write that delivers fewer bytes than asked is the layer's code 101.
            if (err == ENOSPC) throw EInOutError(EInOutError::kDiskFull);
            throw EInOutError::fromErrno(err);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!file.close()) throw EInOutError::fromErrno(errno);
}
