/*
 * Turns one request into a grey picture and output bytes in memory, and gathers the text to print
 * for it. runJob converts first and then makes the bytes; both steps run inside attempt, which
 * changes an exception into a cleared `ok` and an error line. Messages are appended in the order
 * they arise, and errorLine escapes control characters so that each stays on one line.
 */
#include "job/run.h"

#include <new>

#include "common/errors.h"
#include "common/names.h"
#include "convert/pipeline.h"
#include "job/command_line.h"
#include "job/presets.h"
#include "output/output_format.h"

bool attempt(ConvertResult& result, const std::string& path, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (...) {
        result.ok = false;
        try {
            // Rethrown only to sort the failure by type. Once the inner handler ends, the first
            // exception is current again, which is what describeCurrentException needs below.
            throw;
        } catch (const std::bad_alloc&) {
            result.shortage = true;
        } catch (const EInOutError& e) {
            // Other input or output errors leave `shortage` unset, so the batch does not retry
            // them.
            if (e.code() == EInOutError::kTooManyOpenFiles) result.shortage = true;
        } catch (...) {
        }
        // The words may themselves find no memory; the shortage then speaks for itself.
        try {
            result.err += errorLine(path, describeCurrentException());
        } catch (const std::bad_alloc&) {
            result.shortage = true;
        }
    }
    return false;
}

JobResult runJob(const ConvertRequest& request, const FittedSource& fitted)
{
    JobResult job;
    ConvertResult& result = job.report;
    const ConversionSettings& settings = request.settings;
    // Only a note: `ok` stays true and the conversion goes on.
    if (settings.entry && !isIconPath(request.input)) {
        result.err += errorLine(request.input, "not an icon file (its name does not end in .ico), so -e " +
                                                   std::to_string(*settings.entry) + " is ignored");
    }
    GreyResult converted;
    if (!attempt(result, request.input, [&] {
            converted = fitted ? convertFitted(fitted(request), settings)
                               : convertPictureFile(request.input, settings);
        }))
        return job;
    if (settings.autoThresholds) {
        // In the form of the option, so that the user can pin them.
        if (request.severalInputs) result.err += escapeControls(request.input) + ": ";
        result.err += "-t " + thresholdsText(converted.levels) + "\n";
    }
    // Line 1 of the include file names the input exactly as given, as the
    // window names SourceName.
    attempt(result, request.outputPath, [&] {
        // If this step fails, `output` stays empty and `ok` is false, but the code goes on, so the
        // caller still gets the grey picture, its levels and its place.
        job.output = outputFormatInfo(settings.format)
                         .bytes(converted.grey, request.input, request.arrayName, settings.layout);
    });
    // What the preset's firmware makes of its own format.
    if (job.output && settings.preset && settings.preset->notes &&
        settings.format == settings.preset->format) {
        for (const std::string& note : settings.preset->notes(converted.grey, *job.output))
            result.err += errorLine(request.outputPath, note);
    }
    // Moved only now, as the output's bytes and the preset's notes are both made from this
    // picture.
    job.grey = std::move(converted.grey);
    job.levels = converted.levels;
    job.placed = converted.placed;
    return job;
}

void checkBmpPicture(const GreyPicture& grey, const char* what)
{
    if (grey.width() == 0 || grey.height() == 0) {
        throw Error(std::string("the ") + what + " is empty (" + std::to_string(grey.width()) + " x " +
                    std::to_string(grey.height()) + "); no BMP written");
    }
}

std::string escapeControls(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Tested as unsigned: where char is signed, bytes from 0x80 up would be negative and get
        // escaped. This way UTF-8 names pass unchanged.
        if (c >= 0x20 && c != 0x7F) {
            out += ch;
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\x";
                // High digit first: the escape character 0x1B becomes \x1b.
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string errorLine(const std::string& path, const std::string& message)
{
    // The newline is added after escaping, so it is the only real one in the line.
    return "dorvi-convert: " + escapeControls(path) + ": " + escapeControls(withFullStop(message)) + "\n";
}

std::string usageLine(const std::string& message)
{
    return "dorvi-convert: " + escapeControls(withFullStop(message)) + "\n";
}
