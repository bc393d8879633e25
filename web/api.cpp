// The WebAssembly module's C API: the page's worker hands over a picture
// file and the arguments of the dorvi-convert command line it shows, and
// reads back what that command line would write and say. Everything it
// decides comes from job/, which dorvi-convert calls too: the option table,
// the planning, the run of one request into bytes and messages; this file
// only marshals.
//
// The picture is written into the module's own memory file system under the
// name the user's file has, in an otherwise empty folder, so the include
// file's first line names it as `dorvi-convert NAME` run beside the file does.
//
// Calls:
//   dorvi_open(name, bytes, size)  a new file; for an icon file, its entries;
//                                  with size -1 the file `name` is already in
//                                  the current folder (the worker mounts the
//                                  user's file there)
//   dorvi_convert(args, size, pictures)  the arguments, each ended by a 0
//                                  byte; the pictures for display only when
//                                  `pictures` is not 0; when
//                                  the picture was decoded again (a new file,
//                                  entry or fitting), the source view too, and
//                                  the probe's colours kept for dorvi_probe,
//                                  from the same decoding
//   dorvi_probe(x, y)              the probe's text at a point of the source view
//   dorvi_describe()               the options, their values and defaults, the
//                                  presets, the output formats and the result
//                                  slots, as JSON: the page's controls and the
//                                  worker's slots come from it
//   dorvi_data/size/width/height(what)  the results, see Result below
// Each call returns 0 when it did its job, 1 when the conversion failed and
// 2 for wrong usage; the messages are in Result::Messages either way.

#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/errors.h"
#include "common/file_io.h"
#include "common/grey_levels.h"
#include "common/names.h"
#include "convert/auto_thresholds.h"
#include "convert/grey.h"
#include "convert/pipeline.h"
#include "convert/tone.h"
#include "input/icon_reader.h"
#include "input/source_view.h"
#include "job/command_line.h"
#include "job/plan.h"
#include "job/presets.h"
#include "job/run.h"
#include "output/bmp_writer.h"
#include "output/output_format.h"

namespace {

enum Result : int {
    Output = 0,  // the file of --format: the include text, the bin bytes, ...
    Bmp = 1,     // the BMP file of -b
    Fitted = 2,  // RGBA, the fitted picture
    Grey = 3,    // RGBA, the grey result at its size, as the panel shows it
    SourceView = 4,
    Entries = 5,    // icon files: one line per entry, the window's item text
    Statuses = 6,   // icon files: one line per entry, the window's status text
    Messages = 7,   // what dorvi-convert would print on standard error
    Source = 8,     // no data; the width and height of the loaded picture, 0 x 0 when the views were kept
    ProbeText = 9,  // the probe's status text of dorvi_probe
    ThresholdsUsed = 10,  // the thresholds the conversion took (three of four levels), a byte each
    // The fitted picture's pixels at each toned brightness 0..255, 32 bits each, low byte first.
    Histogram = 11,
    // On a canvas: where the picture's top-left corner stands, X and Y, 32 bits each (two's complement).
    Placement = 12,
    ResultCount = 13
};

// The slots by name, for the worker, which learns them from dorvi_describe.
constexpr std::pair<const char*, Result> kResultNames[] = {{"Output", Output},
                                                           {"Bmp", Bmp},
                                                           {"Fitted", Fitted},
                                                           {"Grey", Grey},
                                                           {"SourceView", SourceView},
                                                           {"Entries", Entries},
                                                           {"Statuses", Statuses},
                                                           {"Messages", Messages},
                                                           {"Source", Source},
                                                           {"ProbeText", ProbeText},
                                                           {"Thresholds", ThresholdsUsed},
                                                           {"Histogram", Histogram},
                                                           {"Placement", Placement}};

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Buffer {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
};

struct State {
    std::string name;  // the opened file, in the current folder
    int generation = 0;
    // The fitted picture of the last conversion and what it depends on.
    Picture fitted;
    bool haveFitted = false;
    int fittedGeneration = -1;
    std::optional<int> fittedEntry;
    FitOptions fittedFit;  // the frame, fit mode, turn and anchor it was fitted by
    Picture probe;         // the probe's colour under each point of the source view
    Buffer results[ResultCount];
};

State& state()
{
    static State s;
    return s;
}

void setText(Result what, const std::string& text)
{
    Buffer& b = state().results[what];
    b.bytes.assign(text.begin(), text.end());
    b.width = b.height = 0;
}

void setRgba(Result what, const Picture& picture)
{
    Buffer& b = state().results[what];
    b.width = picture.width();
    b.height = picture.height();
    b.bytes.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 4);
    std::size_t i = 0;
    for (int y = 0; y < b.height; ++y) {
        const TColor* row = picture.row(y);
        for (int x = 0; x < b.width; ++x) {
            const TColor c = row[x];
            b.bytes[i++] = static_cast<std::uint8_t>(c & 0xFF);
            b.bytes[i++] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
            b.bytes[i++] = static_cast<std::uint8_t>((c >> 16) & 0xFF);
            b.bytes[i++] = 255;
        }
    }
}

void clearOutputs()
{
    for (const Result r :
         {Output, Bmp, Fitted, Grey, SourceView, Source, Messages, ThresholdsUsed, Histogram, Placement})
        setText(r, {});
}

// 32-bit values, low byte first.
void setLe32s(Result what, std::initializer_list<std::uint32_t> values)
{
    Buffer& b = state().results[what];
    b.bytes.resize(4 * values.size());
    std::uint8_t* at = b.bytes.data();
    for (const std::uint32_t v : values) {
        putLe32(at, v);
        at += 4;
    }
    b.width = static_cast<int>(values.size());
    b.height = 1;
}

// How many pixels of `fitted` have each brightness after `tone`, as the
// thresholds and --auto-thresholds see them.
void setHistogram(const Picture& fitted, const Tone& tone)
{
    const std::array<std::uint64_t, 256> counts = brightnessCounts(fitted, toneTable(tone));
    Buffer& b = state().results[Histogram];
    b.bytes.resize(4 * counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i)
        putLe32(b.bytes.data() + 4 * i, static_cast<std::uint32_t>(counts[i]));
    b.width = 256;
    b.height = 1;
}

// The fitted picture of `path` as the pipeline's loadFittedPicture makes it,
// with the source views taken on the way.
Picture loadFittedAndViews(const std::string& path, const ConversionSettings& settings, SourceViews& views)
{
    if (isIconPath(path)) {
        // Read once: the entry fitted as the pipeline fits it, and decoded whole for the views.
        IconReader reader;
        readIconFile(reader, path);
        const int index = iconEntryIndex(reader, settings.entry);
        Picture fitted;
        reader.fitEntry(index, fitted, settings.fitOptions());
        Picture entry;
        reader.decodeEntry(index, entry);
        views = sourceViews(entry);
        return fitted;
    }
    return loadFittedWithViews(path, settings.fitOptions(), views);
}

// The arguments as the worker packs them: each ended by a 0 byte.
std::vector<std::string> unpackArguments(const char* packed, int size)
{
    std::vector<std::string> args;
    std::string current;
    for (int i = 0; i < size; ++i) {
        if (packed[i] == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += packed[i];
        }
    }
    return args;
}

// The request run as dorvi-convert runs it (job/run.h), with the fitted
// picture and the views kept for the next call; the page's downloads are the
// bytes dorvi-convert would write.
int convertRequest(const ConvertRequest& request, bool pictures)
{
    State& s = state();
    const FittedSource keptFitted = [&s](const ConvertRequest& r) -> const Picture& {
        if (s.haveFitted && s.fittedGeneration == s.generation && s.fittedEntry == r.settings.entry &&
            s.fittedFit == r.settings.fitOptions())
            return s.fitted;
        s.haveFitted = false;
        SourceViews views;
        s.fitted = loadFittedAndViews(r.input, r.settings, views);
        setRgba(SourceView, views.view);
        s.probe = std::move(views.probe);
        s.results[Source].width = views.source.width;
        s.results[Source].height = views.source.height;
        s.haveFitted = true;
        s.fittedGeneration = s.generation;
        s.fittedEntry = r.settings.entry;
        s.fittedFit = r.settings.fitOptions();
        return s.fitted;
    };
    JobResult job = runJob(request, keptFitted);
    ConvertResult& result = job.report;
    if (job.output) setText(Output, *job.output);
    if (job.levels) {
        std::vector<std::uint8_t>& used = s.results[ThresholdsUsed].bytes;
        used.clear();
        for (int k = 0; k + 1 < job.levels->count; ++k)
            used.push_back(static_cast<std::uint8_t>(
                std::clamp(job.levels->thresholds[static_cast<std::size_t>(k)], 0, 255)));
    }
    if (job.grey && request.bmpPath) {
        attempt(result, *request.bmpPath, [&] {
            checkBmpPicture(*job.grey, "fitted picture");
            const std::vector<unsigned char> bmp = bmpBytes(*job.grey, request.settings.levelGreys());
            s.results[Bmp].bytes.assign(bmp.begin(), bmp.end());
        });
    }
    setText(Messages, result.err);
    const int status = result.ok ? kOk : kFailed;
    if (!pictures || !job.grey) return status;
    setRgba(Fitted, s.fitted);
    setHistogram(s.fitted, request.settings.tone);
    // Where the pipeline placed the picture, for the page's dragging.
    if (job.placed)
        setLe32s(Placement,
                 {static_cast<std::uint32_t>(job.placed->x), static_cast<std::uint32_t>(job.placed->y)});
    // What the panel will show: in its greys, and after --invert as a panel
    // whose 0 is black shows the mirrored levels, the right way round.
    GreyPicture shown = *job.grey;
    if (request.settings.invert) invertLevels(shown, request.settings.levels);
    const Picture greyPicture = colourPicture(shown, request.settings.levelGreys());
    setRgba(Grey, greyPicture);
    return status;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int dorvi_open(const char* name, const std::uint8_t* bytes, int size)
{
    State& s = state();
    ++s.generation;
    s.haveFitted = false;
    const std::string previous = s.name;
    s.name.clear();
    clearOutputs();
    setText(Entries, {});
    setText(Statuses, {});
    const std::string fileName(name);
    // A name is one file in the folder: no path of another file.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos) {
        setText(Messages, usageLine("\"" + fileName + "\" is no file name the page can use"));
        return kUsage;
    }
    try {
        if (size >= 0) {
            // The previous file goes, so that the folder holds one picture only.
            if (!previous.empty()) std::remove(previous.c_str());
            writeFileBytes(fileName, std::string_view(reinterpret_cast<const char*>(bytes),
                                                      static_cast<std::size_t>(size)));
        } else if (struct stat st{}; ::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            // The worker mounts it in the current folder, where it is read in pieces.
            throw Error("the page cannot read this file");
        }
    } catch (...) {
        setText(Messages, errorLine(fileName, describeCurrentException()));
        return kFailed;
    }
    s.name = fileName;
    if (!isIconPath(fileName)) return kOk;
    try {
        IconReader reader;
        readIconFile(reader, fileName);
        std::string entries;
        std::string statuses;
        for (int i = 0; i < reader.count(); ++i) {
            entries += reader.itemText(i) + "\n";
            statuses += reader.statusText(i) + "\n";
        }
        setText(Entries, entries);
        setText(Statuses, statuses);
    } catch (...) {
        setText(Messages, errorLine(fileName, describeCurrentException()));
        return kFailed;
    }
    return kOk;
}

EMSCRIPTEN_KEEPALIVE int dorvi_convert(const char* packed, int size, int pictures)
{
    State& s = state();
    clearOutputs();
    ConvertRequest request;
    try {
        request = planOpenFileConversion(parseOptions(unpackArguments(packed, size)), s.name);
    } catch (const UsageError& e) {
        setText(Messages, usageLine(e.what()));
        return kUsage;
    } catch (...) {
        setText(Messages, usageLine(describeCurrentException()));
        return kUsage;
    }
    return convertRequest(request, pictures != 0);
}

// The probe's text at point (x, y) of the source view, as the window's
// status bar shows it, from the colours kept with the views.
EMSCRIPTEN_KEEPALIVE int dorvi_probe(int x, int y)
{
    State& s = state();
    setText(ProbeText, {});
    if (!s.haveFitted || x < 0 || y < 0 || x >= s.probe.width() || y >= s.probe.height()) return kFailed;
    setText(ProbeText, probeText(x, y, s.probe.pixel(x, y)));
    return kOk;
}

// What the module takes and hands out, as JSON (job/command_line.h's
// describeJson) with the result slots by name: the page builds its controls
// from it, the worker its numbering of the slots.
// A text ended by a 0 byte that lives as long as the module, so that it is
// read before the slots are known.
EMSCRIPTEN_KEEPALIVE const char* dorvi_describe()
{
    static const std::string text = [] {
        std::string results = "\"results\":{";
        for (const auto& [name, slot] : kResultNames) {
            if (results.back() != '{') results += ',';
            results += "\"" + std::string(name) + "\":" + std::to_string(static_cast<int>(slot));
        }
        return describeJson(results + "}");
    }();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* dorvi_data(int what)
{
    return what >= 0 && what < ResultCount ? state().results[what].bytes.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE int dorvi_size(int what)
{
    return what >= 0 && what < ResultCount ? static_cast<int>(state().results[what].bytes.size()) : 0;
}

EMSCRIPTEN_KEEPALIVE int dorvi_width(int what)
{
    return what >= 0 && what < ResultCount ? state().results[what].width : 0;
}

EMSCRIPTEN_KEEPALIVE int dorvi_height(int what)
{
    return what >= 0 && what < ResultCount ? state().results[what].height : 0;
}

}  // extern "C"
