#include "speech_reply.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The byte offset of the 1-based character position `position` in UTF-8 text (the text's size
// when it has fewer characters). Only called for small positions: it walks from the start.
std::size_t ByteOfCharacter(std::string_view s, long position)
{
    long chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++chars == position)
            return i;
    return s.size();
}

// The text from byte `begin` (a character's first byte) up to the byte where a marker was found;
// empty when the marker is absent or does not lie behind `begin`. Markers are ASCII, so every
// offset here starts a character, and the piece is the same whether counted in characters or
// in bytes.
std::string PieceUpTo(std::string_view s, std::size_t begin, std::size_t markerAt)
{
    if (markerAt == std::string_view::npos || markerAt <= begin || begin >= s.size())
        return {};
    return std::string(s.substr(begin, markerAt - begin));
}

} // namespace

std::string RejoinReplyLines(std::string_view body)
{
    std::string out;
    out.reserve(body.size() + 2);
    size_t start = 0, i = 0;
    while (i < body.size()) {
        char c = body[i];
        if (c == '\r' || c == '\n') {
            out.append(body.substr(start, i - start));
            out += "\r\n";
            i += (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < body.size()) {
        out.append(body.substr(start));
        out += "\r\n";
    }
    return out;
}

RecognitionReply ParseRecognitionReply(std::string_view body)
{
    RecognitionReply r;
    r.fullAnswer = RejoinReplyLines(body);
    const std::string_view R(r.fullAnswer);
    // Each search runs once over the text; nothing is built per character, so a reply of a
    // megabyte costs no more than reading it.
    const std::size_t m1 = R.find(",\"id");
    const std::size_t m2 = R.find("utterance\":\"");
    const std::size_t m3 = R.find("\",\"confidence");
    const std::size_t m4 = R.find("confidence\":");
    const std::size_t m5 = R.find("}]}");
    constexpr std::size_t MarkerLength = 12; // of  utterance":"  and of  confidence":

    // The first 10 characters are the opening brace and the status key.
    const std::string status = PieceUpTo(R, ByteOfCharacter(R, 11), m1);
    r.flag = status == "0" ? RecognizedFlag : NotRecognizedFlag;

    // A missing start marker counts as found at position 0: the piece then starts at
    // character 12.
    const std::size_t s = m2 == std::string_view::npos ? ByteOfCharacter(R, 12) : m2 + MarkerLength;
    r.text = PieceUpTo(R, s, m3);

    const std::size_t c = m4 == std::string_view::npos ? ByteOfCharacter(R, 12) : m4 + MarkerLength;
    r.accuracy = ConfidencePercent(PieceUpTo(R, c, m5));
    return r;
}

std::string ReplyForDisplay(std::string_view full, std::size_t maxLines, std::size_t maxBytes)
{
    std::size_t cut = 0, lines = 0;
    while (cut < full.size() && lines < maxLines) {
        const std::size_t end = full.find("\r\n", cut);
        const std::size_t next = end == std::string_view::npos ? full.size() : end + 2;
        if (next > maxBytes) {
            // Within the line, on a character's first byte.
            cut = std::max(cut, std::min(maxBytes, full.size()));
            while (cut > 0 && (static_cast<unsigned char>(full[cut]) & 0xC0) == 0x80)
                --cut;
            break;
        }
        cut = next;
        ++lines;
    }
    if (cut >= full.size())
        return std::string(full);
    std::string shown(full.substr(0, cut));
    if (!shown.empty() && shown.back() != '\n')
        shown += "\r\n";
    shown += "... ответ обрезан: показано " + std::to_string(cut) + " байт из " + std::to_string(full.size()) +
             "\r\n";
    return shown;
}

int ConfidencePercent(std::string_view text)
{
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    while (n > i && text[n - 1] == ' ')
        --n;
    if (i == n)
        return 0;

    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';

    std::string digits; // integer and fraction digits, without the point
    long intDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        digits += text[i++];
        ++intDigits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            digits += text[i++];
    }
    if (digits.empty())
        return 0;

    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            expNegative = text[i++] == '-';
        if (i == n || text[i] < '0' || text[i] > '9')
            return 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (exponent < 1000000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return 0;

    // x 100 moves the point two places to the right; the whole part is the digits before it.
    const long point = intDigits + exponent + 2;
    std::int64_t whole = 0;
    for (long k = 0; k < point; ++k) {
        int d = k < long(digits.size()) ? digits[size_t(k)] - '0' : 0;
        whole = whole * 10 + d;
        if (whole > INT_MAX) {
            whole = INT_MAX;
            break;
        }
        if (whole == 0 && k >= long(digits.size()))
            break; // only zeros follow
    }
    return negative ? -int(whole) : int(whole);
}
