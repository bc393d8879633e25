#pragma once
// Shared by the fuzz targets: a check that stops the run on a broken promise
// (libFuzzer and the corpus replay both report an abort as a failure), and a
// silencer for Qt's warnings, which corrupt files would print by the million.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)

#ifdef DORVI_FUZZ_USES_QT
#include <QtGlobal>

namespace fuzz_support {
// Internal linkage, not inline: an unused inline variable is never initialized.
[[maybe_unused]] static const bool qtQuiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();
}  // namespace fuzz_support
#endif
