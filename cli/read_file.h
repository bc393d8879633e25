#pragma once
// Reading a whole file for --decode, with the classic file layer's messages
// ("File not found", "File access denied", ...).

#include <string>

// Throws EInOutError, and Error for a file of more than 40 MiB.
std::string readIncludeFileBytes(const std::string& path);
