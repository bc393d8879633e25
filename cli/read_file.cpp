#include "cli/read_file.h"

#include <optional>

#include "common/errors.h"
#include "common/file_io.h"

namespace {

// The largest include file dorvi-convert writes: --bpp 8 (a byte a pixel,
// the most data bytes of any layout) of the largest frame or canvas,
// 4096 x 4096, CR LF line ends:
//   "{ " and the size line                          4 + 28
//   4096 row lines "/* Y NNN */", 1000 of them with
//   a three-digit number, 3096 with four            1000 x 13 + 3096 x 14 = 56,344
//   16,777,216 data bytes of "NNN, "                83,886,080
//   " };", "/*", the closing "*/ " and empty line   7 + 4 + 5 + 2
//   4096 drawing lines of 4096 characters           4096 x 4098 = 16,785,408
// together 100,727,882 bytes, plus the first three lines: the source path (at
// most PATH_MAX, doubled at most by the comment's escaping), the layout line,
// and the C type and the array name (each one argument of at most 128 KiB).
// That stays under 101.1 MB; the cap leaves room for an editor's changes and
// keeps a huge file or a device such as /dev/zero from taking all memory.
constexpr std::size_t kMaxFileBytes = std::size_t{104} << 20;

}  // namespace

std::string readIncludeFileBytes(const std::string& path)
{
    std::optional<std::string> bytes = readFileBytes(path, kMaxFileBytes);
    if (!bytes) throw Error("file too large for an include file (more than 104 MiB).");
    return std::move(*bytes);
}
