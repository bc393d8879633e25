#pragma once
// Runs a built dorvi-convert as a user would: through the shell, in a given
// folder, with no display and nothing on standard input, its standard output
// and error captured apart from the files it writes.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_files.h"

struct ConverterOutcome {
    int status = -1;  // the exit status, -1 when ended by a signal
    std::string out;
    std::string err;
};

// `s` as one shell word.
inline std::string shellQuoted(const std::string& s)
{
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `env` sets variables on top ("NAME=value ..."); `wrapper` runs in front of
// the converter (for instance ldd).
inline ConverterOutcome runConverter(const std::string& converter, const std::filesystem::path& folder,
                                     const std::vector<std::string>& args, const std::string& env = "",
                                     const std::string& wrapper = "")
{
    const TempDir streams;
    const std::string out = streams.file("out");
    const std::string err = streams.file("err");
    std::string command = "cd " + shellQuoted(folder.string()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env + " " + wrapper +
                          " " + shellQuoted(converter);
    // Appended piece by piece: "literal" + string draws GCC 12's false -Wrestrict at -O3.
    for (const std::string& a : args) command.append(" ").append(shellQuoted(a));
    command.append(" >")
        .append(shellQuoted(out))
        .append(" 2>")
        .append(shellQuoted(err))
        .append(" </dev/null");
    const int raw = std::system(command.c_str());
    ConverterOutcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    return outcome;
}
