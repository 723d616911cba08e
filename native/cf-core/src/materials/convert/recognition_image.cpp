/*
 * Turns encoded image bytes into an 8-bit grey Leptonica Pix of at most kRecognitionPixels.
 * recognitionImage reads only the header first, to reject unreadable or oversized images before
 * anything is decoded, and picks a whole reduction factor. PNGs are then decoded by
 * decodePngReduced, which averages pixel blocks row by row as libpng streams rows in. JPEGs use
 * libjpeg's scaled decoding. Other formats, and interlaced PNGs, take a full decode bounded by
 * kMaxDecodedImageBytes. The result is converted to grey if needed and scaled down by whatever
 * fraction is left.
 */
#include "materials/convert/recognition_image.h"

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <leptonica/allheaders.h>
#include <png.h>

#include "materials/convert/conversion_failure.h"

namespace cfcore::convert {

namespace {

// pixDestroy takes the pointer's address, so the deleter passes its own copy; OwnedPix releases
// intermediate images on every throw in recognitionImage.
struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using OwnedPix = std::unique_ptr<Pix, PixDeleter>;

[[noreturn]] void unreadable()
{
    throw ConversionFailure("无法读取图片（文件已损坏或格式不受支持）");
}

[[noreturn]] void tooLarge(int width, int height)
{
    throw ConversionFailure("图片尺寸过大（" + std::to_string(width) + "×" + std::to_string(height) + "）");
}

// Read cursor for libpng's callback: at counts the bytes already handed out and stays at most
// size.
struct PngInput {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
};

void readPng(png_structp png, png_bytep out, std::size_t count)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    // Written as size - at so that at + count cannot overflow; png_error does not return but
    // longjmps through pngFailed.
    if (count > input->size - input->at)
        png_error(png, "truncated");
    std::memcpy(out, input->data + input->at, count);
    input->at += count;
}

void pngFailed(png_structp png, png_const_charp)
{
    // Jumps back to the setjmp in decodePngReduced with a nonzero value, leaving outcome at
    // whatever it last held.
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp)
{
}

// interlaced means the rows cannot be streamed in order, so the caller must decode the whole image
// itself.
enum class PngOutcome { decoded, damaged, interlaced };

// Decodes a PNG row by row into 8-bit grey, each `reduce` × `reduce` block
// of pixels averaged into one, so that the full-size image is never held.
// libpng reports failures by longjmp, so nothing here owns a resource
// through a destructor.
PngOutcome decodePngReduced(const unsigned char* data, std::size_t size, int reduce, Pix** result)
{
    PngInput input{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (!png)
        return PngOutcome::damaged;
    png_infop info = png_create_info_struct(png);
    // Locals changed after setjmp and read after a longjmp must be volatile, or their values are
    // indeterminate at the cleanup.
    png_bytep volatile row = nullptr;
    std::uint32_t* volatile sums = nullptr;
    Pix* volatile pix = nullptr;
    volatile PngOutcome outcome = PngOutcome::damaged;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &input, readPng);
        png_read_info(png, info);
        png_uint_32 width = 0;
        png_uint_32 height = 0;
        int depth = 0;
        int colour = 0;
        int interlace = 0;
        png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
        // Interlaced rows arrive in several passes, which the block averaging below cannot follow.
        if (interlace != PNG_INTERLACE_NONE) {
            outcome = PngOutcome::interlaced;
        } else {
            // These transforms leave 8-bit samples with one channel (grey) or two (grey and
            // alpha), the only layouts accepted below.
            if (colour == PNG_COLOR_TYPE_PALETTE)
                png_set_palette_to_rgb(png);
            if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            if (png_get_valid(png, info, PNG_INFO_tRNS))
                png_set_tRNS_to_alpha(png);
            if (depth == 16)
                png_set_strip_16(png);
            if (colour & PNG_COLOR_MASK_COLOR || colour == PNG_COLOR_TYPE_PALETTE)
                png_set_rgb_to_gray_fixed(png, 1, -1, -1);
            png_read_update_info(png, info);
            const int channels = png_get_channels(png, info);
            // Rows and columns past the last whole block are dropped: a width of 1001 with reduce
            // 2 gives 500 output columns, and column 1000 is never summed.
            const png_uint_32 outWidth = width / static_cast<png_uint_32>(reduce);
            const png_uint_32 outHeight = height / static_cast<png_uint_32>(reduce);
            if (outWidth > 0 && outHeight > 0 && (channels == 1 || channels == 2)) {
                row = static_cast<png_bytep>(std::malloc(png_get_rowbytes(png, info)));
                sums = static_cast<std::uint32_t*>(std::calloc(outWidth, sizeof(std::uint32_t)));
                pix = pixCreate(static_cast<l_int32>(outWidth), static_cast<l_int32>(outHeight), 8);
                if (row && sums && pix) {
                    const std::uint32_t block = static_cast<std::uint32_t>(reduce) * static_cast<std::uint32_t>(reduce);
                    const png_uint_32 usedWidth = outWidth * static_cast<png_uint_32>(reduce);
                    for (png_uint_32 y = 0; y < height; ++y) {
                        png_read_row(png, row, nullptr);
                        const png_uint_32 outY = y / static_cast<png_uint_32>(reduce);
                        if (outY >= outHeight)
                            continue;
                        for (png_uint_32 x = 0; x < usedWidth; ++x) {
                            std::uint32_t grey = row[x * static_cast<png_uint_32>(channels)];
                            if (channels == 2) {
                                // Over white, as the page it would be shown on.
                                const std::uint32_t alpha = row[x * 2 + 1];
                                // Blends over white with rounding: grey 0 at alpha 128 gives (0 +
                                // 255 × 127 + 127) / 255 = 127.
                                grey = (grey * alpha + 255 * (255 - alpha) + 127) / 255;
                            }
                            sums[x / static_cast<png_uint_32>(reduce)] += grey;
                        }
                        // Only after reduce rows have been summed is the output row written, and
                        // then the sums are reset for the next band.
                        if ((y + 1) % static_cast<png_uint_32>(reduce) != 0)
                            continue;
                        l_uint32* line = pixGetData(pix) + static_cast<std::size_t>(outY) * pixGetWpl(pix);
                        for (png_uint_32 x = 0; x < outWidth; ++x) {
                            // Truncating average: with reduce 2, pixels 10, 20, 30 and 40 sum to
                            // 100 and give 25.
                            SET_DATA_BYTE(line, static_cast<l_int32>(x), sums[x] / block);
                            sums[x] = 0;
                        }
                    }
                    outcome = PngOutcome::decoded;
                }
            }
        }
    }
    // Both the normal path and a longjmp reach here, so every buffer is freed once and a partial
    // Pix is destroyed unless decoding finished.
    std::free(row);
    std::free(sums);
    Pix* made = pix;
    if (outcome == PngOutcome::decoded)
        *result = made;
    else
        pixDestroy(&made);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return outcome;
}

// The largest whole factor that leaves at least kRecognitionPixels, so
// that the last, finer scaling has enough to work from.
int reductionFor(std::size_t pixels)
{
    if (pixels <= kRecognitionPixels)
        return 1;
    // pixels / reduce² stays at least kRecognitionPixels: 40,000,000 pixels give floor(sqrt(5)) =
    // 2, leaving 10,000,000 for the final scaling.
    return static_cast<int>(std::floor(std::sqrt(static_cast<double>(pixels) / kRecognitionPixels)));
}

} // namespace

Pix* recognitionImage(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
    l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, colormapped = 0;
    // Only the header is parsed here, so size limits are checked before any pixel memory is
    // allocated.
    if (pixReadHeaderMem(data, bytes.size(), &format, &width, &height, &bitsPerSample, &samplesPerPixel, &colormapped)
            != 0
        || width <= 0 || height <= 0)
        unreadable();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels > kMaxImagePixels || width > 32000 || height > 32000)
        tooLarge(width, height);
    const int reduce = reductionFor(pixels);

    OwnedPix decoded;
    bool needsFullDecode = true;
    if (format == IFF_PNG) {
        Pix* reduced = nullptr;
        const PngOutcome outcome = decodePngReduced(data, bytes.size(), reduce, &reduced);
        // A damaged PNG is rejected outright; for an interlaced one, reduced is still null and the
        // full decode below takes over.
        if (outcome == PngOutcome::damaged)
            unreadable();
        decoded.reset(reduced);
        needsFullDecode = outcome == PngOutcome::interlaced;
    } else if (format == IFF_JFIF_JPEG && reduce > 1) {
        // libjpeg decodes at a half, a quarter or an eighth directly.
        const int reduction = reduce >= 8 ? 8 : reduce >= 4 ? 4 : 2;
        decoded.reset(pixReadMemJpeg(data, bytes.size(), 0, reduction, nullptr, 0));
        if (!decoded)
            unreadable();
        needsFullDecode = false;
    }
    if (needsFullDecode) {
        // Colour decodes to four bytes a pixel, grey and palettes to one.
        const std::size_t bytesPerPixel = samplesPerPixel >= 2 ? 4 : 1;
        // Only the full decode can hold the whole image at once, so only this path is limited by
        // decoded size.
        if (pixels * bytesPerPixel > kMaxDecodedImageBytes)
            tooLarge(width, height);
        decoded.reset(pixReadMem(data, bytes.size()));
        if (!decoded)
            unreadable();
    }

    // An 8-bit image without a colormap is only cloned; anything else is converted, with the
    // colormap removed, so that every later step sees plain grey.
    OwnedPix grey(pixGetDepth(decoded.get()) == 8 && !pixGetColormap(decoded.get()) ? pixClone(decoded.get())
                                                                                    : pixConvertTo8(decoded.get(), 0));
    // The decoded image is released before scaling so it and the scaled copy are not both held.
    decoded.reset();
    if (!grey)
        unreadable();
    const std::size_t greyPixels =
        static_cast<std::size_t>(pixGetWidth(grey.get())) * static_cast<std::size_t>(pixGetHeight(grey.get()));
    if (greyPixels > kRecognitionPixels) {
        // The same factor on both axes keeps the aspect ratio: 10,000,000 grey pixels scale by
        // sqrt(0.8) ≈ 0.894 to about 8,000,000.
        const auto factor = static_cast<l_float32>(std::sqrt(static_cast<double>(kRecognitionPixels) / greyPixels));
        OwnedPix scaled(pixScale(grey.get(), factor, factor));
        if (!scaled)
            unreadable();
        grey = std::move(scaled);
    }
    return grey.release();
}

} // namespace cfcore::convert
