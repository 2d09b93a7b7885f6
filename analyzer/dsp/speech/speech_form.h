#pragma once
// The upload request of the speech service: its address, and one form-data part carrying a
// file, built byte for byte in the layout the service has always been sent:
//
//   "--" boundary CR LF
//   content-disposition: form-data; name="<field>"; filename="<file name>" CR LF
//   Content-Type: audio/x-flac; rate=8000 CR LF CR LF
//   <file content> CR LF "--" boundary "--" CR LF
//
// The request's own content type is "audio/x-flac; rate=8000, boundary=" + boundary (not a
// multipart type, although the body is one).
#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* DefaultRecognizeHost = "www.google.com";
constexpr const char* RecognizePath = "/speech-api/v1/recognize";
constexpr const char* RecognizeQuery = "xjerr=1&client=chromium&lang=ru-RU";
constexpr const char* UploadFieldName = "userfile";

// "https://" + host + path + "?" + query; `host` may carry a port ("127.0.0.1:8443").
std::string RecognizeUrl(std::string_view host);

// 8 upper-case hexadecimal digits of `value` followed by "_Synapse_boundary" (25 characters).
std::string MakeBoundary(std::uint32_t value);
// A boundary for a new request, from a value drawn uniformly from 0..2147483646.
std::string DrawBoundary();

std::string FormContentType(std::string_view boundary);

std::string BuildFormBody(std::string_view boundary, std::string_view fieldName, std::string_view fileName,
                          std::string_view content);
