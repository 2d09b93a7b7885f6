/* G.729A through bcg729 and back: raw 8 kHz 16-bit mono samples on standard input, the decoded
 * samples on standard output. --vad lets the encoder send silence descriptors (Annex B), which
 * the decoder fills with comfort noise, as a line with silence suppression does.
 *
 *   g729_roundtrip [--vad] < in.raw > out.raw
 */
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { Frame = 80 }; /* 10 ms */

int main(int argc, char** argv)
{
    const int vad = argc > 1 && strcmp(argv[1], "--vad") == 0;
    bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(vad ? 1 : 0);
    bcg729DecoderChannelContextStruct* dec = initBcg729DecoderChannel();
    int16_t in[Frame], out[Frame];
    uint8_t bits[16];
    size_t n;
    while ((n = fread(in, sizeof in[0], Frame, stdin)) > 0) {
        if (n < Frame)
            memset(in + n, 0, (Frame - n) * sizeof in[0]);
        uint8_t length = 0;
        bcg729Encoder(enc, in, bits, &length);
        /* 10 bytes: a speech frame; 2: a silence descriptor; 0: nothing sent (the decoder
         * goes on with comfort noise) */
        bcg729Decoder(dec, bits, length, 0, length == 2, 0, out);
        fwrite(out, sizeof out[0], Frame, stdout);
    }
    closeBcg729EncoderChannel(enc);
    closeBcg729DecoderChannel(dec);
    return 0;
}
