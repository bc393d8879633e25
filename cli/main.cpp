// dorvi-convert: the window's conversion for scripts and builds. It links no
// toolkit: the core decodes with the codec libraries, so it needs no display
// and starts in a few milliseconds.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/convert.h"
#include "cli/read_file.h"
#include "common/errors.h"
#include "common/file_io.h"
#include "common/names.h"
#include "job/command_line.h"
#include "job/plan.h"
#include "job/presets.h"
#include "output/bmp_writer.h"
#include "output/include_reader.h"
#include "output/include_writer.h"

#ifndef DORVI_VERSION
#define DORVI_VERSION "unknown"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void writeOut(const std::string& text)
{
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

void writeErr(const std::string& text)
{
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
}

int usageFailure(const std::string& message)
{
    writeErr("dorvi-convert: " + escapeControls(withFullStop(message)) + "\n");
    writeErr("Try 'dorvi-convert --help' for more information.\n");
    return kExitUsage;
}

// Standard output is checked once at the end: a full disk or a closed pipe
// must not pass for success.
int finish(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (errno == EPIPE) {
            // Its reader has gone (`| head`): the run ends quietly by the
            // signal, as a pipeline expects, once every file is written.
            std::signal(SIGPIPE, SIG_DFL);
            std::raise(SIGPIPE);
        }
        writeErr(errorLine("standard output", EInOutError::fromErrno(errno).what()));
        return kExitFailed;
    }
    return status;
}

int runDecode(const Options& o)
{
    // Layout options say what the file must hold; without them it names its own.
    const std::optional<PixelLayout> expected =
        o.layout.any() ? std::optional<PixelLayout>(o.settings.layout.pixels) : std::nullopt;
    const ConvertResult result = checkIncludeFile(*o.decode, o.bmp, o.print, expected, o.settings.tone.greys);
    writeOut(result.out);
    writeErr(result.err);
    return finish(result.ok ? kExitOk : kExitFailed);
}

int runList(const Options& o)
{
    int status = kExitOk;
    for (const std::string& input : o.inputs) {
        const ConvertResult r = listIconEntries(input, o.inputs.size() > 1);
        writeOut(r.out);
        writeErr(r.err);
        if (!r.ok) status = kExitFailed;
    }
    return finish(status);
}

int runConversions(const std::vector<ConvertRequest>& requests, int jobs)
{
    bool ok = true;
    runBatch(requests, jobs, [&](const ConvertResult& result) {
        writeOut(result.out);
        writeErr(result.err);
        ok = ok && result.ok;
    });
    return finish(ok ? kExitOk : kExitFailed);
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a write then fails with EFBIG, reported as a full
    // disk, instead of the signal ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // A FIFO or pipe whose reader goes away ends that output with "Broken
    // pipe", and the batch goes on.
    std::signal(SIGPIPE, SIG_IGN);
    // Interrupted, the run leaves no temporary file behind.
    removeTemporariesOnStop();
    // A FIFO input waits for its writer, as a pipe on standard input does.
    waitForFifoWriters(true);
    const std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::vector<ConvertRequest> requests;
    try {
        options = parseOptions(args);
        if (options.help) {
            writeOut(helpText());
            return finish(kExitOk);
        }
        if (options.presetList) {
            writeOut(presetListText());
            return finish(kExitOk);
        }
        if (options.version) {
            writeOut("dorvi-convert " DORVI_VERSION "\n");
            return finish(kExitOk);
        }
        if (options.decode) {
            if (options.bmp) options.bmp = outputPathFor(*options.bmp);
            checkDecodeOutputs(options);
            return runDecode(options);
        }
        if (options.list) return runList(options);
        requests = planConversions(options);
    } catch (const UsageError& e) {
        return usageFailure(e.what());
    }
    int jobs = options.jobs;
    if (jobs == 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return runConversions(requests, jobs);
}
