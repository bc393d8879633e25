#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

// runConversion, where a failure to allocate escapes it (its words found no
// memory): a shortage, which the batch tries again alone.
ConvertResult guardedConversion(const ConvertRequest& request)
{
    try {
        return runConversion(request);
    } catch (const std::bad_alloc&) {
    }
    ConvertResult failed;
    failed.ok = false;
    failed.shortage = true;
    try {
        failed.err = errorLine(request.input, "Out of memory");
    } catch (const std::bad_alloc&) {
    }
    return failed;
}

}  // namespace

void runBatch(const std::vector<ConvertRequest>& requests, int jobs,
              const std::function<void(const ConvertResult&)>& report)
{
    const std::size_t n = requests.size();
    std::vector<ConvertResult> results(n);
    std::vector<bool> done(n, false);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};

    auto work = [&] {
        for (std::size_t i = next++; i < n; i = next++) {
            ConvertResult r = guardedConversion(requests[i]);
            {
                std::lock_guard lock(mutex);
                results[i] = std::move(r);
                done[i] = true;
            }
            finished.notify_all();
        }
    };
    const std::size_t workerCount = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), n);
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

    bool joined = workers.empty();
    for (std::size_t i = 0; i < n; ++i) {
        if (workers.empty()) {
            results[i] = guardedConversion(requests[i]);
        } else {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return done[i]; });
        }
        // A job that found no memory or descriptors while others ran is tried
        // again once all the others are done, alone: only a failure then is
        // reported.
        if (results[i].shortage && !workers.empty()) {
            if (!joined) {
                for (std::thread& t : workers) t.join();
                joined = true;
            }
            results[i] = guardedConversion(requests[i]);
        }
        report(results[i]);
        results[i] = {};
    }
    if (!joined)
        for (std::thread& t : workers) t.join();
}
