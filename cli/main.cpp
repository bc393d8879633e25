// dorvi-convert: the window's conversion for scripts and builds. It links no
// toolkit: the core decodes with the codec libraries, so it needs no display
// and starts in a few milliseconds.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/convert.h"
#include "cli/options.h"
#include "cli/plan.h"
#include "cli/read_file.h"
#include "common/errors.h"
#include "common/names.h"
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
        writeErr(errorLine("standard output", EInOutError::fromErrno(errno).what()));
        return kExitFailed;
    }
    return status;
}

int runDecode(const Options& o)
{
    const ConvertResult result = checkIncludeFile(*o.decode, o.bmp, o.print);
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

// Converts on `jobs` threads; results are printed in input order as soon as
// all earlier ones are, so the messages never depend on the timing.
int runConversions(const std::vector<ConvertRequest>& requests, int jobs)
{
    const std::size_t n = requests.size();
    std::vector<ConvertResult> results(n);
    std::vector<bool> done(n, false);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};

    auto work = [&] {
        for (std::size_t i = next++; i < n; i = next++) {
            ConvertResult r = runConversion(requests[i]);
            {
                std::lock_guard lock(mutex);
                results[i] = std::move(r);
                done[i] = true;
            }
            finished.notify_all();
        }
    };
    const std::size_t workerCount = std::min<std::size_t>(static_cast<std::size_t>(jobs), n);
    std::vector<std::thread> workers;
    if (workerCount > 1) {
        // Threads the system refuses (a process or address-space limit) are
        // not needed: the ones that started share all inputs, and with none
        // this thread converts them itself.
        for (std::size_t w = 0; w < workerCount; ++w) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    int status = kExitOk;
    for (std::size_t i = 0; i < n; ++i) {
        if (workers.empty()) {
            results[i] = runConversion(requests[i]);
        } else {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return done[i]; });
        }
        writeOut(results[i].out);
        writeErr(results[i].err);
        if (!results[i].ok) status = kExitFailed;
        results[i] = {};
    }
    for (std::thread& t : workers) t.join();
    return finish(status);
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a write then fails with EFBIG, reported as a full
    // disk, instead of the signal ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::vector<ConvertRequest> requests;
    try {
        options = parseOptions(args);
        if (options.help) {
            writeOut(kHelpText);
            return finish(kExitOk);
        }
        if (options.version) {
            writeOut("dorvi-convert " DORVI_VERSION "\n");
            return finish(kExitOk);
        }
        if (options.decode) {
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
