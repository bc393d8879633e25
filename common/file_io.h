#pragma once
// Whole-file writes with the classic file layer's error codes. Every step is
// checked, close included: a full disk often shows only when the data leaves
// the buffer.

#include <string>
#include <string_view>

// Writes all of `bytes` to the open descriptor `fd`, going on after short
// writes. Returns 0, or the errno of the write that failed (ENOSPC for a write
// that wrote nothing).
int writeAll(int fd, std::string_view bytes);

// Creates or replaces `path` and writes `bytes`; throws EInOutError.
void writeFileBytes(const std::string& path, std::string_view bytes);
