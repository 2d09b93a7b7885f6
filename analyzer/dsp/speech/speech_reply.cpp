#include "speech_reply.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace {

// Byte offsets of the characters of a UTF-8 text, with the text's length at the end, so that
// character positions can be turned into byte ranges.
class CharIndex {
public:
    explicit CharIndex(std::string_view s) : s_(s)
    {
        for (size_t i = 0; i < s.size(); ++i)
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
                offsets_.push_back(i);
        offsets_.push_back(s.size());
    }

    // 1-based character position of the first occurrence of `marker`, 0 when absent.
    long find(std::string_view marker) const
    {
        size_t at = s_.find(marker);
        if (at == std::string_view::npos)
            return 0;
        // Markers are ASCII, so a match always starts on a character.
        size_t lo = 0, hi = offsets_.size() - 1;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (offsets_[mid] < at)
                lo = mid + 1;
            else
                hi = mid;
        }
        return long(lo) + 1;
    }

    // `count` characters from the 1-based position `from`; empty when count <= 0, cut at the end.
    std::string piece(long from, long count) const
    {
        const long chars = long(offsets_.size()) - 1;
        if (count <= 0 || from < 1 || from > chars)
            return {};
        long last = from - 1 + count;
        if (last > chars)
            last = chars;
        size_t begin = offsets_[size_t(from - 1)], end = offsets_[size_t(last)];
        return std::string(s_.substr(begin, end - begin));
    }

private:
    std::string_view s_;
    std::vector<size_t> offsets_;
};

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
    const CharIndex R(r.fullAnswer);

    const long m1 = R.find(",\"id");
    const long m2 = R.find("utterance\":\"");
    const long m3 = R.find("\",\"confidence");
    const long m4 = R.find("confidence\":");
    const long m5 = R.find("}]}");

    // The first 10 characters are the opening brace and the status key.
    const std::string status = R.piece(11, m1 - 11);
    r.flag = status == "0" ? RecognizedFlag : NotRecognizedFlag;

    const long s = m2 + 12;
    r.text = R.piece(s, m3 - s);

    const long c = m4 + 12;
    r.accuracy = ConfidencePercent(R.piece(c, m5 - c));
    return r;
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
