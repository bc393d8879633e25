/*
 * Turns the parsed options into one request per input and refuses output clashes before any
 * conversion starts. Requests are built first, with each output path mapped to "-" where it is
 * standard output; only then is each output claimed, first against the identities of all inputs
 * and then against the outputs claimed before it. The page's entry point narrows the options and
 * goes through the same planning, while the decode check reuses just the overwrite and standard
 * output tests. Every refusal is a thrown UsageError, so a caller gets either the full list or
 * nothing.
 */
#include "job/plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "common/file_io.h"
#include "common/names.h"
#include "output/include_writer.h"
#include "output/output_format.h"

namespace {

// The same file under two spellings, two hard links or through a link
// (a dangling one too) must compare equal.
std::string canonicalKey(const std::string& path)
{
    // "-" is kept as its own key, as it names a stream and not a file; two outputs on "-"
    // therefore collide like two on one file.
    return path == "-" ? path : fileIdentity(path);
}

// Inputs by identity, to find an output that would overwrite one.
class InputFiles {
public:
    explicit InputFiles(const std::vector<std::string>& inputs)
    {
        // emplace keeps the first spelling when one file is given twice, and that spelling is the
        // one an error message names.
        for (const std::string& input : inputs) inputs_.emplace(fileIdentity(input), input);
    }

    // Throws when `path`, the `kind` of `owner`, is one of the inputs.
    void refuseOverwrite(const std::string& path, const std::string& owner, const char* kind) const
    {
        // Standard output is not looked up as a file, so "-" passes here whatever the inputs are.
        if (path == "-") return;
        const auto it = inputs_.find(fileIdentity(path));
        if (it == inputs_.end()) return;
        const std::string victim = it->second == owner ? "its own input" : "the input " + it->second;
        throw UsageError(path + ": the " + kind + " of " + owner + " would overwrite " + victim +
                         "; nothing was written");
    }

private:
    std::map<std::string, std::string> inputs_;
};

// A BMP file on standard output leaves no room there for the drawing.
void refuseBmpBesideDrawing(const std::optional<std::string>& bmp, bool print)
{
    // An absent -b compares unequal to "-", so no separate test for it is needed.
    if (bmp == "-" && print) throw UsageError("-b and -p would both write to standard output");
}

}  // namespace

std::string outputPathFor(const std::string& path)
{
    struct stat out {};
    struct stat named {};
    // Device and inode together identify a file, so any spelling of it matches. If either stat
    // call fails, as for a file that does not exist yet, the path is returned unchanged.
    if (path != "-" && ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &named) == 0 &&
        out.st_dev == named.st_dev && out.st_ino == named.st_ino)
        return "-";
    return path;
}

std::vector<ConvertRequest> planConversions(const Options& o)
{
    std::vector<ConvertRequest> requests;
    const std::string extension(outputFormatInfo(o.settings.format).extension);
    for (const std::string& input : o.inputs) {
        ConvertRequest r;
        r.input = input;
        const std::string base = baseNameOf(input);
        if (o.output) {
            r.outputPath = outputPathFor(*o.output);
        } else {
            // The base name is needed only when the path is derived from it; with -o an empty one
            // is accepted.
            if (base.empty()) {
                throw UsageError(input +
                                 ": the file name begins with \".\", so there is no BaseName "
                                 "for the include file; name it with -o");
            }
            // With base "a" and extension ".inc", -d out gives out/a.inc; without -d the file is
            // a.inc in the current directory.
            r.outputPath = o.outputDir ? (std::filesystem::path(*o.outputDir) / (base + extension)).string()
                                       : base + extension;
        }
        // For standard output the array is named as the default file would be.
        r.arrayName = o.name ? safeArrayName(*o.name)
                             : arrayNameFor(r.outputPath == "-" ? base + ".inc" : r.outputPath);
        if (o.bmp) r.bmpPath = outputPathFor(*o.bmp);
        r.settings = o.settings;
        r.print = o.print;
        r.printHeader = o.print && o.inputs.size() > 1;
        r.severalInputs = o.inputs.size() > 1;
        requests.push_back(std::move(r));
    }

    struct Writer {
        std::string input;
        const char* kind;
    };
    // Holds all inputs before the first claim, so an output of the first request that would hit
    // the last input is refused too.
    const InputFiles inputs(o.inputs);
    std::map<std::string, Writer> writers;
    auto claim = [&](const std::string& path, const std::string& input, const char* kind) {
        inputs.refuseOverwrite(path, input, kind);
        auto [it, inserted] = writers.emplace(canonicalKey(path), Writer{input, kind});
        if (inserted) return;
        const Writer& first = it->second;
        const std::string what = first.input == input
                                     ? std::string("the ") + first.kind + " and the BMP file of " + input
                                     : std::string("the ") + first.kind + " of " + first.input + " and the " +
                                           kind + " of " + input;
        throw UsageError(path + ": " + what + " would both be written here; nothing was written");
    };
    for (const ConvertRequest& r : requests) {
        // bmpPath has already been through outputPathFor, so a name such as /dev/stdout counts as
        // "-" here.
        refuseBmpBesideDrawing(r.bmpPath, o.print);
        claim(r.outputPath, r.input, outputFormatInfo(o.settings.format).fileKind);
        if (r.bmpPath) claim(*r.bmpPath, r.input, "BMP file");
    }
    return requests;
}

ConvertRequest planOpenFileConversion(const Options& o, const std::string& openFile)
{
    if (o.help || o.version) throw UsageError("--help and --version are the command line's");
    if (o.decode) throw UsageError("--decode: the page reads no include files back; dorvi-convert does");
    if (o.list) throw UsageError("--list: the page lists the entries under \"enthaltene Icons\"");
    if (o.presetList) throw UsageError("--preset list: the page offers the presets by name");
    if (o.print) throw UsageError("-p: the page shows the picture instead of its drawing");
    // The size is tested first, so inputs[0] is read only when it exists; the single input also
    // guarantees that front() below has a request to return.
    if (o.inputs.size() != 1 || o.inputs[0] != openFile)
        throw UsageError("the page converts the one file it has open, " + openFile);
    return planConversions(o).front();
}

void checkDecodeOutputs(const Options& o)
{
    refuseBmpBesideDrawing(o.bmp, o.print);
    if (o.decode && o.bmp) InputFiles({*o.decode}).refuseOverwrite(*o.bmp, *o.decode, "BMP file");
}
