#pragma once
// The error types that reach the failure display of the window and the
// messages of the command-line tool. Messages carry no final full stop; the
// displays add it by one rule (see withFullStop).

#include <stdexcept>
#include <string>

// Base of every failure the program reports to the user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed file operation, with the code of the classic file layer:
// 2, 3, 4, 5 are system errors, 100 a short read, 101 a short write (disk full),
// 106 bad numeric input (a code of the classic layer's table that nothing here
// raises); any other code shows as "I/O error N".
class EInOutError : public Error {
public:
    explicit EInOutError(int code);
    int code() const { return code_; }

    static std::string messageFor(int code);
    // Maps an errno value to the code above; an errno without a mapping keeps its value.
    static int codeFromErrno(int err);
    // An errno without a mapping shows as "I/O error N" even where N equals one of
    // the codes above (EIO is 5, but a disk read error is no "File access denied").
    static EInOutError fromErrno(int err);

    static constexpr int kFileNotFound = 2;
    static constexpr int kInvalidFilename = 3;
    static constexpr int kTooManyOpenFiles = 4;
    static constexpr int kAccessDenied = 5;
    static constexpr int kReadBeyondEnd = 100;
    static constexpr int kDiskFull = 101;

private:
    EInOutError(int code, const std::string& message) : Error(message), code_(code) {}
    int code_;
};

// "Cannot open file PATH": a picture file exists but cannot be read.
class EFOpenError : public Error {
public:
    explicit EFOpenError(const std::string& path) : Error("Cannot open file " + path) {}
};

// "Cannot create file PATH": the BMP save could not create its file.
class EFCreateError : public Error {
public:
    explicit EFCreateError(const std::string& path) : Error("Cannot create file " + path) {}
};

// "Stream write error": the BMP save could not write all of its file.
class EWriteError : public Error {
public:
    EWriteError() : Error("Stream write error") {}
};

// Content that the picture decoder cannot read.
class EDecodeError : public Error {
public:
    EDecodeError(const std::string& path, const std::string& reason)
        : Error("Cannot read picture file " + path + ": " + reason)
    {
    }
};

// The user's text for the exception being handled (call it inside a catch
// block): an Error's or any std::exception's message, "Out of memory" for a
// failed allocation, "Unknown error" for anything else. The window and the
// command line both describe failures through it.
std::string describeCurrentException();

// The display rule: a full stop is appended when the last character's code is
// greater than that of "." (a letter, a digit, ":"...), never to an empty text.
std::string withFullStop(const std::string& message);
