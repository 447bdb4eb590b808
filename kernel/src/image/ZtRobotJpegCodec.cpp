/*
 * Wraps libjpeg to read a JPEG's size, decode it into caller rows and encode rows into a byte
 * vector. Each coding call installs an ErrorManager whose exit longjmps back to a setjmp in the
 * same call, which destroys the codec and returns false; truncated input is turned into such an
 * exit too. ColourSpaceOf maps the kernel's pixel format numbers onto libjpeg colour spaces. The
 * encoder writes through VectorDestination, which grows its vector as libjpeg fills it, and Decode
 * and Encode check their arguments before handing a job to RunDecode or RunEncode.
 */
#include "image/ZtRobotJpegCodec.h"

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace ZtRobotJpegCodec {

namespace {

constexpr int kQuality = 95;
constexpr size_t kInitialOutputBytes = 4096;

// libjpeg's error manager with an exit that jumps back to the coding call.
struct ErrorManager
{
    jpeg_error_mgr standard;
    std::jmp_buf exitPoint;
};

void ExitToCaller(j_common_ptr codec)
{
    // Returns to the setjmp of whichever coding call owns this error manager, so nothing after the
    // failing libjpeg call in that function runs.
    std::longjmp(reinterpret_cast<ErrorManager*>(codec->err)->exitPoint, 1);
}

// Data that ends early would otherwise be padded with grey rows: a file that lies about
// its size fails instead.
void StopOnTruncation(j_common_ptr codec, int level)
{
    // Negative levels are warnings. Only the premature-end warning is made fatal, and every other
    // message is dropped.
    if (level < 0 && codec->err->msg_code == JWRN_JPEG_EOF)
        ExitToCaller(codec);
}

void SilentOutput(j_common_ptr)
{}

void InstallErrorManager(ErrorManager& errors)
{
    jpeg_std_error(&errors.standard);
    errors.standard.error_exit = ExitToCaller;
    errors.standard.emit_message = StopOnTruncation;
    // Messages are never printed.
    errors.standard.output_message = SilentOutput;
}

bool ColourSpaceOf(uint32 format, J_COLOR_SPACE& space, int& components)
{
    switch (format) {
    // Formats 1 and 2 are three components in R, G, B and B, G, R order; 3 to 7 are one grey
    // component; 9 is B, G, R plus an unused byte. Any other format is refused.
    case 1:
        space = JCS_EXT_RGB;
        components = 3;
        return true;
    case 2:
        space = JCS_EXT_BGR;
        components = 3;
        return true;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        space = JCS_GRAYSCALE;
        components = 1;
        return true;
    case 9:
        space = JCS_EXT_BGRX;
        components = 4;
        return true;
    default:
        return false;
    }
}

// A destination that appends to a vector, growing it whenever it is full.
struct VectorDestination
{
    jpeg_destination_mgr manager;
    std::vector<uint8>* bytes;
};

void InitDestination(j_compress_ptr codec)
{
    VectorDestination* destination = reinterpret_cast<VectorDestination*>(codec->dest);
    // libjpeg calls this once at the start of compression: the vector starts at 4096 bytes, all of
    // them free.
    destination->bytes->resize(kInitialOutputBytes);
    destination->manager.next_output_byte = destination->bytes->data();
    destination->manager.free_in_buffer = destination->bytes->size();
}

boolean GrowDestination(j_compress_ptr codec)
{
    VectorDestination* destination = reinterpret_cast<VectorDestination*>(codec->dest);
    // libjpeg calls this only with the whole buffer filled.
    const size_t used = destination->bytes->size();
    // Doubling keeps what was written and adds a free second half: 4096 full bytes become 8192,
    // with writing resuming at byte 4096.
    destination->bytes->resize(used * 2);
    destination->manager.next_output_byte = destination->bytes->data() + used;
    destination->manager.free_in_buffer = destination->bytes->size() - used;
    return TRUE;
}

void TermDestination(j_compress_ptr codec)
{
    VectorDestination* destination = reinterpret_cast<VectorDestination*>(codec->dest);
    // Trims the unwritten tail: 8192 bytes with 1000 free leave a 7192-byte file.
    destination->bytes->resize(destination->bytes->size() - destination->manager.free_in_buffer);
}

bool SizeIsAcceptable(JDIMENSION width, JDIMENSION height)
{
    // Zero dimensions and images over kMaxDecodedPixels are refused.
    return width > 0 && height > 0 && static_cast<uint64>(width) * height <= kMaxDecodedPixels;
}

} // namespace

bool ReadSize(const uint8* data, uint32 length, uint32& width, uint32& height)
{
    if (data == nullptr || length == 0)
        return false;
    jpeg_decompress_struct codec;
    ErrorManager errors;
    // The error manager must be in place before jpeg_create_decompress, because creation itself
    // can fail through it.
    codec.err = &errors.standard;
    InstallErrorManager(errors);
    if (setjmp(errors.exitPoint) != 0) {
        jpeg_destroy_decompress(&codec);
        return false;
    }
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, data, length);
    // Only the header is read; no pixels are decoded.
    jpeg_read_header(&codec, TRUE);
    width = codec.image_width;
    height = codec.image_height;
    jpeg_destroy_decompress(&codec);
    return SizeIsAcceptable(width, height);
}

namespace {

// What one coding call needs, passed by address so that nothing the jump back from a
// libjpeg error could clobber lives in registers across setjmp.
struct DecodeJob
{
    const uint8* data;
    uint32 length;
    J_COLOR_SPACE space;
    int components;
    uint32 width;
    uint32 height;
    uint8* destination;
    uint32 stride;
};

bool RunDecode(const DecodeJob* job)
{
    jpeg_decompress_struct codec;
    ErrorManager errors;
    codec.err = &errors.standard;
    InstallErrorManager(errors);
    if (setjmp(errors.exitPoint) != 0) {
        jpeg_destroy_decompress(&codec);
        return false;
    }
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, job->data, job->length);
    jpeg_read_header(&codec, TRUE);
    // The image must still have the size the caller's rows were made for.
    if (codec.image_width != job->width || codec.image_height != job->height) {
        jpeg_destroy_decompress(&codec);
        return false;
    }
    codec.out_color_space = job->space;
    jpeg_start_decompress(&codec);
    // After colour conversion, each row must still be width pixels of the expected components, or
    // the stride check in Decode would not cover it.
    if (codec.output_width != job->width || codec.output_height != job->height ||
        codec.output_components != job->components) {
        jpeg_destroy_decompress(&codec);
        return false;
    }
    // Each scanline is decoded straight into its destination row at the caller's stride.
    while (codec.output_scanline < codec.output_height) {
        JSAMPROW row = job->destination + static_cast<size_t>(codec.output_scanline) * job->stride;
        jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    return true;
}

struct EncodeJob
{
    const uint8* pixels;
    uint32 width;
    uint32 height;
    J_COLOR_SPACE space;
    int components;
    uint32 stride;
    std::vector<uint8>* out;
};

bool RunEncode(const EncodeJob* job)
{
    jpeg_compress_struct codec;
    ErrorManager errors;
    VectorDestination destination;
    destination.bytes = job->out;
    codec.err = &errors.standard;
    InstallErrorManager(errors);
    if (setjmp(errors.exitPoint) != 0) {
        jpeg_destroy_compress(&codec);
        // A failed encode leaves the output vector empty instead of partly written.
        job->out->clear();
        return false;
    }
    jpeg_create_compress(&codec);
    destination.manager.init_destination = InitDestination;
    destination.manager.empty_output_buffer = GrowDestination;
    destination.manager.term_destination = TermDestination;
    codec.dest = &destination.manager;
    codec.image_width = job->width;
    codec.image_height = job->height;
    codec.input_components = job->components;
    codec.in_color_space = job->space;
    jpeg_set_defaults(&codec);
    // Quality 95, with the tables limited to baseline-compatible values.
    jpeg_set_quality(&codec, kQuality, TRUE);
    // Full-resolution colour: the first component is not subsampled against the others.
    codec.comp_info[0].h_samp_factor = 1;
    codec.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&codec, TRUE);
    while (codec.next_scanline < codec.image_height) {
        JSAMPROW row =
            const_cast<uint8*>(job->pixels) + static_cast<size_t>(codec.next_scanline) * job->stride;
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return true;
}

} // namespace

bool Decode(const uint8* data, uint32 length, uint32 format, uint32 width, uint32 height, uint8* destination,
            uint32 stride, uint32 capacity)
{
    DecodeJob job{data, length, JCS_UNKNOWN, 0, width, height, destination, stride};
    // Grey formats other than 7 hold no loadable layout.
    if (data == nullptr || length == 0 || destination == nullptr ||
        !ColourSpaceOf(format, job.space, job.components) || (job.components == 1 && format != 7))
        return false;
    // Rows must be at least width * components bytes apart, and all height rows must fit in
    // capacity; both products are formed in 64 bits so they cannot wrap.
    if (static_cast<uint64>(stride) < static_cast<uint64>(width) * job.components ||
        static_cast<uint64>(stride) * height > capacity)
        return false;
    return RunDecode(&job);
}

bool Encode(const uint8* pixels, uint32 width, uint32 height, uint32 format, uint32 stride,
            std::vector<uint8>& out)
{
    EncodeJob job{pixels, width, height, JCS_UNKNOWN, 0, stride, &out};
    // Unlike Decode, every grey format from 3 to 7 can be encoded. Sizes over JPEG_MAX_DIMENSION
    // are refused before libjpeg sees them.
    if (pixels == nullptr || width == 0 || height == 0 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION || !ColourSpaceOf(format, job.space, job.components) ||
        static_cast<uint64>(stride) < static_cast<uint64>(width) * job.components)
        return false;
    return RunEncode(&job);
}

} // namespace ZtRobotJpegCodec
