// The upload body and the reply reading of the speech service, byte for byte.
#include "speech_form.h"
#include "speech_reply.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>

namespace {

// Copies of the two flags the parser sets, kept as std::string so they compare directly with the
// reply fields.
const std::string Recognized = RecognizedFlag;
const std::string NotRecognized = NotRecognizedFlag;

// One parser case: the raw body, then the flag, text, accuracy and full answer it should give.
struct ReplyCase {
    const char* name;
    std::string body;
    std::string flag;
    std::string text;
    int accuracy;
    std::string full;
};

// gtest prints a failing parameter through this. Only the name is printed, so a long body is not
// dumped.
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, FlagTextAccuracyAndFullAnswer)
{
    const ReplyCase& c = GetParam();
    RecognitionReply r = ParseRecognitionReply(c.body);
    EXPECT_EQ(r.flag, c.flag);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.accuracy, c.accuracy);
    EXPECT_EQ(r.fullAnswer, c.full);
}

const std::string compact = R"({"status":0,"id":"x","hypotheses":[{"utterance":"да","confidence":0.87}]})";

// In the character-position case, `{"статус":` takes 16 bytes but only 10 characters, so the 0
// still sits at character 11 and the reply counts as recognised. The full answer always ends in
// CRLF unless the body is empty.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTest,
    ::testing::Values(
        ReplyCase{"Recognised", compact + "\r\n", Recognized, "да", 87, compact + "\r\n"},
        ReplyCase{"LineFeedBecomesCrLf", compact + "\n", Recognized, "да", 87, compact + "\r\n"},
        ReplyCase{"NoLineBreakGetsOne", compact, Recognized, "да", 87, compact + "\r\n"},
        ReplyCase{"StatusFiveEmptyList", R"({"status":5,"id":"x","hypotheses":[]})", NotRecognized, "", 0,
                  std::string(R"({"status":5,"id":"x","hypotheses":[]})") + "\r\n"},
        ReplyCase{"Empty", "", NotRecognized, "", 0, ""},
        ReplyCase{"StatusTwoZeros", R"({"status":00,"id":"x"})", NotRecognized, "", 0,
                  std::string(R"({"status":00,"id":"x"})") + "\r\n"},
        ReplyCase{"StatusBlankZero", R"({"status": 0,"id":"x"})", NotRecognized, "", 0,
                  std::string(R"({"status": 0,"id":"x"})") + "\r\n"},
        // The confidence text runs to the end of the list and is no number.
        ReplyCase{
            "TwoResultsFirstText",
            R"({"status":0,"id":"x","hypotheses":[{"utterance":"да","confidence":0.87},{"utterance":"два","confidence":0.5}]})",
            Recognized, "да", 0,
            std::string(
                R"({"status":0,"id":"x","hypotheses":[{"utterance":"да","confidence":0.87},{"utterance":"два","confidence":0.5}]})") +
                "\r\n"},
        ReplyCase{
            "EscapesLeftAsTheyStand",
            R"({"status":0,"id":"x","hypotheses":[{"utterance":"a\"b\u0434","confidence":1}]})", Recognized,
            R"(a\"b\u0434)", 100,
            std::string(R"({"status":0,"id":"x","hypotheses":[{"utterance":"a\"b\u0434","confidence":1}]})") +
                "\r\n"},
        // Positions count characters: the status still starts at character 11.
        ReplyCase{"PositionsInCharacters", R"({"статус":0,"id":"x"})", Recognized, "", 0,
                  std::string(R"({"статус":0,"id":"x"})") + "\r\n"},
        ReplyCase{"CrOnlyAndEmptyLines", "a\rb\r\nc\n\nd", NotRecognized, "", 0, "a\r\nb\r\nc\r\n\r\nd\r\n"},
        // A line break inside the object hides the markers that span it.
        ReplyCase{"PrettyPrintedIsNotRecognised", "{\"status\":0,\n\"id\":\"x\"}", NotRecognized, "", 0,
                  "{\"status\":0,\r\n\"id\":\"x\"}\r\n"},
        // A missing start marker counts as position 0: the piece starts at character 12.
        ReplyCase{"NoTextMarkerTakesCharacter12On", "ёёёёёёёёёёёБ\",\"confidence", NotRecognized, "Б", 0,
                  "ёёёёёёёёёёёБ\",\"confidence\r\n"},
        ReplyCase{"NoConfidenceMarkerTakesCharacter12On", "ёёёёёёёёёёё0.5}]}", NotRecognized, "", 50,
                  "ёёёёёёёёёёё0.5}]}\r\n"},
        ReplyCase{"HtmlErrorPage", "<html><body>403 Forbidden</body></html>", NotRecognized, "", 0,
                  "<html><body>403 Forbidden</body></html>\r\n"}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// A megabyte of reply parses like a short one: the markers are found wherever they are.
TEST(ReplyParsing, AMegabyteReplyFindsItsMarkers)
{
    const std::string padding(1 << 20, 'x');
    // compact.substr(0, 36) ends just after `[{`, so the mebibyte of padding sits between the
    // list's opening and the utterance marker. The full answer is the body plus the two bytes of
    // CRLF.
    RecognitionReply r = ParseRecognitionReply(compact.substr(0, 36) + padding + compact.substr(36));
    EXPECT_EQ(r.flag, Recognized);
    EXPECT_EQ(r.text, "да");
    EXPECT_EQ(r.accuracy, 87);
    EXPECT_EQ(r.fullAnswer.size(), compact.size() + padding.size() + 2);
}

// What the window shows of a reply: a real one unchanged; of a long one the first lines and
// kilobytes, cut on a character, and a line that says so.
TEST(ReplyForDisplay, ShowsTheStartOfALongReplyAndSaysItWasCut)
{
    std::string elevenLines, cyrillic = "x";
    for (int i = 0; i < 11; ++i)
        elevenLines += "line " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 3000; ++i)
        cyrillic += "я";
    // 80, the end of the first ten lines.
    const std::size_t tenLines = elevenLines.find("line 10");
    struct Case {
        const char* name;
        std::string full;
        std::size_t kept; // bytes of the reply shown; all of them: no note
    };
    const Case cases[] = {
        {"a real reply", compact + "\r\n", compact.size() + 2},
        {"an empty reply", "", 0},
        {"ten lines", elevenLines.substr(elevenLines.find("line 1\r\n")), elevenLines.size() - 8},
        {"eleven lines", elevenLines, tenLines},
        {"one long line", std::string(5000, 'x') + "\r\n", 4096},
        // 1 + 2 x 2047 = 4095 bytes; the next character would end past 4096.
        {"cut on a character", cyrillic, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = ReplyForDisplay(c.full);
        // Nothing was cut: the text is shown unchanged and carries no note.
        if (c.kept == c.full.size()) {
            EXPECT_EQ(shown, c.full);
            continue;
        }
        std::string expected = c.full.substr(0, c.kept);
        // The eleven-line cut ends on "\r\n", so the note follows it directly. The long-line and
        // character cuts need a line break first.
        if (expected.empty() || expected.back() != '\n')
            expected += "\r\n"; // the note takes a line of its own
        expected += "... ответ обрезан: показано " + std::to_string(c.kept) + " байт из " +
                    std::to_string(c.full.size()) + "\r\n";
        EXPECT_EQ(shown, expected);
    }
}

// Cases traced: "+0.995" is 99.5 and gives 99. "-0.001" is -0.1 and gives 0. "5." gives 500.
// Values past the int range give INT_MAX. Blanks around the number are allowed, but any other
// extra character ("0.8x", "0 .5") gives 0.
TEST(ConfidencePercent, DecimalNumbersTruncatedTowardZero)
{
    struct {
        const char* text;
        int percent;
    } cases[] = {
        {"0.87", 87},       {"0.29", 29},
        {"0.57", 57},       {"1", 100},
        {" 0.5 ", 50},      {".5", 50},
        {"5.", 500},        {"1e-2", 1},
        {"1E+1", 1000},     {"+0.995", 99},
        {"-0.5", -50},      {"-0.001", 0},
        {"0.009", 0},       {"", 0},
        {"  ", 0},          {"abc", 0},
        {"0.8x", 0},        {"1e", 0},
        {"0 .5", 0},        {".", 0},
        {"-", 0},           {"99999999999", INT_MAX},
        {"1e300", INT_MAX}, {"0e300", 0},
        {"1e-300", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfidencePercent(c.text), c.percent) << '"' << c.text << '"';
}

TEST(FormBody, ThreeByteFileGivesTheExact173Bytes)
{
    const std::string boundary = MakeBoundary(0xABCD);
    ASSERT_EQ(boundary, "0000ABCD_Synapse_boundary");
    // Built with an explicit length because the data holds a zero byte, which a plain literal
    // would end at.
    const std::string body = BuildFormBody(boundary, "userfile", "a.wav", std::string("\x01\x00\xff", 3));
    const std::string expected =
        std::string("--0000ABCD_Synapse_boundary\r\n"
                    "content-disposition: form-data; name=\"userfile\"; filename=\"a.wav\"\r\n"
                    "Content-Type: audio/x-flac; rate=8000\r\n\r\n") +
        std::string("\x01\x00\xff", 3) + "\r\n--0000ABCD_Synapse_boundary--\r\n";
    EXPECT_EQ(body.size(), 173u);
    EXPECT_EQ(body, expected);
}

TEST(FormBody, BoundaryContentTypeAndUrl)
{
    EXPECT_EQ(MakeBoundary(0), "00000000_Synapse_boundary");
    // 2147483646 is 0x7FFFFFFE, written as eight upper-case hex digits.
    EXPECT_EQ(MakeBoundary(2147483646u), "7FFFFFFE_Synapse_boundary");
    // A first digit of 0 to 7 means every drawn value lies below 2^31.
    const std::regex drawn("[0-7][0-9A-F]{7}_Synapse_boundary");
    std::string first = DrawBoundary(), second = DrawBoundary();
    EXPECT_TRUE(std::regex_match(first, drawn)) << first;
    // Two draws in a row must differ.
    EXPECT_NE(first, second);

    EXPECT_EQ(FormContentType("0000ABCD_Synapse_boundary"),
              "audio/x-flac; rate=8000, boundary=0000ABCD_Synapse_boundary");
    EXPECT_EQ(RecognizeUrl("www.google.com"),
              "https://www.google.com/speech-api/v1/recognize?xjerr=1&client=chromium&lang=ru-RU");
    EXPECT_EQ(RecognizeUrl("127.0.0.1:8443"),
              "https://127.0.0.1:8443/speech-api/v1/recognize?xjerr=1&client=chromium&lang=ru-RU");
}

} // namespace
