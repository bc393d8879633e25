/*
 * Gives failures their user-visible text. System errno values are translated to the file layer's
 * codes, and each code to a fixed message, while caught exceptions of any type are reduced to one
 * string. The full stop is added separately, when a message is displayed.
 */
#include "common/errors.h"

#include <cerrno>
#include <exception>
#include <new>

EInOutError::EInOutError(int code) : Error(messageFor(code)), code_(code) {}

std::string EInOutError::messageFor(int code)
{
    switch (code) {
        case kFileNotFound:
            return "File not found";
        case kInvalidFilename:
            return "Invalid filename";
        case kTooManyOpenFiles:
            return "Too many open files";
        case kAccessDenied:
            return "File access denied";
        case kReadBeyondEnd:
            return "Read beyond end of file";
        case kDiskFull:
            return "Disk full";
        case 106:
            return "Invalid numeric input";
        default:
            return "I/O error " + std::to_string(code);
    }
}

namespace {
// The code of the file layer for an errno, or 0 where there is none.
int mappedCode(int err)
{
    // Several errno values share a code, so the translation cannot be reversed; 0 can mean "none"
    // because no code of the layer is 0.
    switch (err) {
        case ENOENT:
            return EInOutError::kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return EInOutError::kInvalidFilename;
        case EMFILE:
        case ENFILE:
            return EInOutError::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return EInOutError::kAccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return EInOutError::kDiskFull;
        default:
            return 0;
    }
}
}  // namespace

int EInOutError::codeFromErrno(int err)
{
    const int code = mappedCode(err);
    return code != 0 ? code : err;
}

EInOutError EInOutError::fromErrno(int err)
{
    // Asks mappedCode directly, since a 5 from codeFromErrno could be a mapped EACCES or an
    // unmapped EIO.
    const int code = mappedCode(err);
    if (code != 0) return EInOutError(code);
    // The program that read a pipe or FIFO has gone (SIGPIPE is ignored).
    if (err == EPIPE) return EInOutError(err, "Broken pipe");
    // Passing the text along bypasses messageFor: EIO reads "I/O error 5", though code() returns
    // 5.
    return EInOutError(err, "I/O error " + std::to_string(err));
}

std::string describeCurrentException()
{
    // Rethrowing lets the handlers sort by type; with no exception in flight, throw would end the
    // program. bad_alloc comes first because it is itself a std::exception.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string withFullStop(const std::string& message)
{
    // Compared unsigned, so that a UTF-8 byte above 127 counts as greater even where char is
    // signed. A final ")" (41) or "." (46) adds nothing, while "d" (100) does.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}
