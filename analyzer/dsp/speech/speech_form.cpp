/*
 * Builds the parts of a speech upload request: the recognition address for a host, a random form
 * boundary, the request's content type and the form body carrying the file. The boundary from
 * DrawBoundary must be handed to both FormContentType and BuildFormBody so that header and body
 * agree.
 */
#include "speech_form.h"

#include <cstdio>
#include <mutex>
#include <random>

std::string RecognizeUrl(std::string_view host)
{
    std::string url = "https://";
    url += host;
    url += RecognizePath;
    url += '?';
    url += RecognizeQuery;
    return url;
}

std::string MakeBoundary(std::uint32_t value)
{
    char hex[9];
    // Nine bytes hold the eight digits and the terminating NUL; 255 gives "000000FF".
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(value));
    return std::string(hex) + "_Synapse_boundary";
}

std::string DrawBoundary()
{
    // The engine is shared by every caller, so draws are serialised by this mutex; it is seeded
    // once, on the first call.
    static std::mutex lock;
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::uint32_t> draw(0, 2147483646u);
    std::lock_guard<std::mutex> guard(lock);
    return MakeBoundary(draw(engine));
}

std::string FormContentType(std::string_view boundary)
{
    std::string type = "audio/x-flac; rate=8000, boundary=";
    type += boundary;
    return type;
}

std::string BuildFormBody(std::string_view boundary, std::string_view fieldName, std::string_view fileName,
                          std::string_view content)
{
    const std::string_view pieces[] = {"--", boundary, "\r\n",
                                       "content-disposition: form-data; name=\"", fieldName, "\";",
                                       " filename=\"", fileName, "\"\r\n",
                                       "Content-Type: audio/x-flac; rate=8000\r\n\r\n", content,
                                       "\r\n--", boundary, "--\r\n"};
    std::string body;
    // The reservation is only a size hint: 200 covers the fixed text, and a longer field name just
    // makes the string grow again.
    body.reserve(content.size() + 2 * boundary.size() + fileName.size() + 200);
    for (std::string_view piece : pieces)
        body += piece;
    return body;
}
