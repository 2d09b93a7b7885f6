#pragma once
// Reading the speech service's reply. The reply is one compact JSON object such as
//   {"status":0,"id":"x","hypotheses":[{"utterance":"да","confidence":0.87}]}
// It is not parsed as JSON but searched for fixed markers, as the program always has:
//   status      from character 11 up to  ,"id
//   text        after  utterance":"     up to  ","confidence
//   confidence  after  confidence":     up to  }]}
// Only the first result counts; escapes in the text are left as they stand. Texts are UTF-8 and
// positions count characters, not bytes.
#include <cstddef>
#include <string>
#include <string_view>

// The flag texts of a reply.
constexpr const char* RecognizedFlag = "Распознано...";
constexpr const char* NotRecognizedFlag = "Не распознано...";

struct RecognitionReply {
    std::string fullAnswer; // the reply with its lines rejoined by CR LF
    std::string flag;       // RecognizedFlag when the status is exactly "0", else NotRecognizedFlag
    std::string text;
    int accuracy = 0; // confidence x 100, truncated toward zero
};

// Splits at CR LF, CR or LF and puts CR LF after every line, so that a non-empty text always
// ends with CR LF.
std::string RejoinReplyLines(std::string_view body);

// Parses the raw reply body; an empty or foreign body gives the not-recognised reply. Time and
// memory grow with the body's size only (a hostile reply may be a megabyte).
RecognitionReply ParseRecognitionReply(std::string_view body);

// What of a reply (rejoined, as fullAnswer) a person is shown: a real reply is under a kilobyte
// and passes unchanged; of a longer one the first `maxLines` lines and at most `maxBytes` bytes
// (cut on a character), followed by a line that says how much was left out.
constexpr std::size_t ShownReplyLines = 10;
constexpr std::size_t ShownReplyBytes = 4096;
std::string ReplyForDisplay(std::string_view full, std::size_t maxLines = ShownReplyLines,
                            std::size_t maxBytes = ShownReplyBytes);

// A decimal number ("." separator, optional sign and exponent, blanks around it) x 100, its
// whole part truncated toward zero and computed on the decimal digits, so that "0.29" gives 29;
// 0 for anything that is not such a number. Saturates at the int range.
int ConfidencePercent(std::string_view text);
