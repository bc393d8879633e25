/*
 * Compresses a test image to a JPEG in memory with libjpeg. The image is first flattened into
 * interleaved 8-bit samples and the scan script is turned into libjpeg's own records. One job
 * struct then carries these inputs, the output buffer and the error text through a guarded call.
 * Errors inside libjpeg jump back to that call, which reports plain failure, and only the outer
 * function turns it into an exception.
 */
#include "support/jpeg_file.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace testpics {

namespace {

// Everything the guarded call touches lives here, outside its frame, so that
// nothing is left indeterminate by the longjmp.
struct Compression {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    const JpegLayout* layout = nullptr;
    J_COLOR_SPACE input = JCS_RGB;
    int components = 3;
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    const std::uint8_t* samples = nullptr;  // rows of width * components bytes
    const std::vector<jpeg_scan_info>* scans = nullptr;
    unsigned char* out = nullptr;  // malloc'ed by jpeg_mem_dest
    unsigned long size = 0;
};

// Takes the place of libjpeg's default handler, which would end the process. It must not return,
// because libjpeg goes on as if the error could not have happened.
void errorExit(j_common_ptr cinfo)
{
    auto* job = static_cast<Compression*>(cinfo->client_data);
    cinfo->err->format_message(cinfo, job->message);
    std::longjmp(job->jump, 1);
}

void outputNothing(j_common_ptr) {}
void emitNothing(j_common_ptr, int) {}

J_COLOR_SPACE storedSpace(JpegColour colour)
{
    switch (colour) {
        case JpegColour::Grey:
            return JCS_GRAYSCALE;
        case JpegColour::YCbCr:
            return JCS_YCbCr;
        case JpegColour::Rgb:
            return JCS_RGB;
        case JpegColour::Cmyk:
            return JCS_CMYK;
        case JpegColour::Ycck:
            return JCS_YCCK;
    }
    return JCS_YCbCr;
}

// Holds no C++ object with a destructor: libjpeg's errors longjmp here.
bool compress(Compression& job)
{
    jpeg_compress_struct& c = job.cinfo;
    c.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = errorExit;
    job.errors.output_message = outputNothing;
    job.errors.emit_message = emitNothing;
    c.client_data = &job;
    // Set before jpeg_create_compress, which can fail itself. The struct is still all zeros then,
    // and jpeg_destroy_compress does nothing when no memory manager exists.
    if (setjmp(job.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &job.out, &job.size);
    c.image_width = job.width;  // after jpeg_create_compress, which clears the struct
    c.image_height = job.height;
    c.input_components = job.components;
    c.in_color_space = job.input;
    jpeg_set_defaults(&c);
    // Must follow jpeg_set_defaults, which picks a colour space of its own, and precede the
    // sampling loop, because it resets each component's factors. In YCCK it gives K the factors of
    // Y, which the loop puts back to 1 x 1.
    jpeg_set_colorspace(&c, storedSpace(job.layout->colour));
    for (int i = 0; i < c.num_components; ++i) {
        c.comp_info[i].h_samp_factor = i == 0 ? job.layout->hSampling : 1;
        c.comp_info[i].v_samp_factor = i == 0 ? job.layout->vSampling : 1;
    }
    jpeg_set_quality(&c, job.layout->quality, TRUE);
    // Builds its script from the component count and colour space, so both must be final here.
    if (job.layout->progressive) jpeg_simple_progression(&c);
    if (!job.scans->empty()) {
        // Replaces the script of jpeg_simple_progression when both are asked for. libjpeg keeps
        // the pointer, so the vector must live until compression ends.
        c.scan_info = job.scans->data();
        c.num_scans = static_cast<int>(job.scans->size());
    }
    c.arith_code = job.layout->arithmetic ? TRUE : FALSE;
    c.restart_interval = static_cast<unsigned int>(job.layout->restartInterval);
    jpeg_start_compress(&c, TRUE);
    const std::size_t stride =
        static_cast<std::size_t>(c.image_width) * static_cast<std::size_t>(job.components);
    while (c.next_scanline < c.image_height) {
        // libjpeg's row type is not const, though the compressor only reads the samples.
        // jpeg_write_scanlines advances next_scanline, which ends the loop.
        auto* row = const_cast<JSAMPROW>(job.samples + stride * c.next_scanline);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

}  // namespace

Bytes jpegFile(const TestImage& image, const JpegLayout& layout)
{
    // Grey also goes in as three components, leaving the luma conversion to libjpeg.
    const bool fourChannels = layout.colour == JpegColour::Cmyk || layout.colour == JpegColour::Ycck;
    const int components = fourChannels ? 4 : 3;
    Bytes samples;
    samples.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                    static_cast<std::size_t>(components));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < components; ++c) samples.push_back(image.sample8(x, y, c));

    std::vector<jpeg_scan_info> scans;
    for (const JpegScan& scan : layout.scans) {
        jpeg_scan_info info{};
        info.comps_in_scan = static_cast<int>(scan.components.size());
        // A scan naming five components stores four indexes, which keeps the array in bounds,
        // while comps_in_scan stays 5 and makes libjpeg refuse the script.
        for (std::size_t i = 0; i < scan.components.size() && i < MAX_COMPS_IN_SCAN; ++i)
            info.component_index[i] = scan.components[i];
        info.Ss = scan.ss;
        info.Se = scan.se;
        info.Ah = scan.ah;
        info.Al = scan.al;
        scans.push_back(info);
    }

    Compression job;
    job.layout = &layout;
    job.scans = &scans;
    job.input = fourChannels ? JCS_CMYK : JCS_RGB;
    job.components = components;
    job.samples = samples.data();
    job.width = static_cast<JDIMENSION>(image.width);
    job.height = static_cast<JDIMENSION>(image.height);
    const bool done = compress(job);
    Bytes file;
    if (done) file.assign(job.out, job.out + job.size);
    std::free(job.out);
    if (!done) throw std::runtime_error(std::string("jpegFile: ") + job.message);
    return file;
}

}  // namespace testpics
