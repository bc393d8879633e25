#pragma once
// Whole-file reads and writes with the classic file layer's error codes.
// Every step is checked, flush and close included: a full disk often shows
// only when the data leaves the buffer.

#include <string>
#include <string_view>

// Creates or replaces `path` and writes `bytes`; throws EInOutError.
void writeFileBytes(const std::string& path, std::string_view bytes);
