/*
 * Writes a QImage to a PNG file through libpng, with an error callback that stores libpng's
 * message in the caller's string and jumps back out. Writer owns the file and the libpng
 * structures, so its destructor frees them on every return, including after a jump into Write.
 * WritePngFile opens the file, creates the structures, calls Write, and then checks stdio's error
 * state and the result of fclose.
 */
#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// The error pointer is the `error` string handed to png_create_write_struct; png_longjmp returns
// to the setjmp in Write.
void Fail(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

// Warnings are ignored.
void Warn(png_structp, png_const_charp) {}

// Everything libpng may jump over lives here, outside the function that calls setjmp.
struct Writer {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> row;
    ~Writer()
    {
        png_destroy_write_struct(&png, &info);
        if (file)
            std::fclose(file);
    }
};

bool Write(Writer& w, const QImage& image)
{
    // setjmp returns nonzero when Fail jumps back here; the Writer of the caller then frees
    // everything.
    if (setjmp(png_jmpbuf(w.png)))
        return false;
    png_init_io(w.png, w.file);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(w.png, 1);
    png_set_IHDR(w.png, w.info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(w.png, w.info);
    // Three bytes per pixel, R G B; the alpha of an ARGB32 source is dropped.
    w.row.resize(std::size_t(image.width()) * 3);
    for (int y = 0; y < image.height(); ++y) {
        // Reading scanlines as QRgb depends on the 32-bit formats that WritePngFile guarantees.
        const auto* pixel = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        png_byte* out = w.row.data();
        for (int x = 0; x < image.width(); ++x, out += 3) {
            out[0] = png_byte(qRed(pixel[x]));
            out[1] = png_byte(qGreen(pixel[x]));
            out[2] = png_byte(qBlue(pixel[x]));
        }
        png_write_row(w.png, w.row.data());
    }
    png_write_end(w.png, w.info);
    return true;
}
} // namespace

bool WritePngFile(const QImage& source, const std::string& path, std::string& error)
{
    // Any other format is converted to RGB32, so every scanline holds 32-bit QRgb values.
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    Writer w;
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) {
        error = std::strerror(errno);
        return false;
    }
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, Fail, Warn);
    if (w.png)
        w.info = png_create_info_struct(w.png);
    if (!w.png || !w.info) {
        error = "out of memory";
        return false;
    }
    if (!Write(w, image)) // the reason is in `error`, from Fail
        return false;
    // ferror and fclose report write errors that stdio buffered and libpng never saw. w.file is
    // cleared so that the destructor does not close the file a second time.
    const bool failed = std::ferror(w.file) != 0;
    const int closed = std::fclose(w.file);
    w.file = nullptr;
    if (failed || closed != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}
