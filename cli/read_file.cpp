#include "cli/read_file.h"

#include <optional>

#include "common/errors.h"
#include "common/file_io.h"

namespace {

// The largest include file the writer makes (128 x 160) is under 64 KiB; the
// cap keeps a huge file or a device such as /dev/zero from taking all memory.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

}  // namespace

std::string readIncludeFileBytes(const std::string& path)
{
    std::optional<std::string> bytes = readFileBytes(path, kMaxFileBytes);
    if (!bytes) throw Error("file too large for an include file (more than 16 MiB)");
    return std::move(*bytes);
}
