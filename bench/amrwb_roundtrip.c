/* AMR-WB at 12.65 kbit/s through vo-amrwbenc and opencore-amrwb and back: raw 16 kHz 16-bit mono
 * samples on standard input, the decoded samples on standard output.
 *
 *   amrwb_roundtrip < in.raw > out.raw
 */
#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include <stdio.h>
#include <string.h>

enum { Frame = 320, Mode = 2 }; /* 20 ms; mode 2 is 12.65 kbit/s */

int main(void)
{
    void* enc = E_IF_init();
    void* dec = D_IF_init();
    short in[Frame], out[Frame];
    unsigned char bits[64];
    size_t n;
    while ((n = fread(in, sizeof in[0], Frame, stdin)) > 0) {
        if (n < Frame)
            memset(in + n, 0, (Frame - n) * sizeof in[0]);
        E_IF_encode(enc, Mode, in, bits, 0);
        D_IF_decode(dec, bits, out, 0);
        fwrite(out, sizeof out[0], Frame, stdout);
    }
    E_IF_exit(enc);
    D_IF_exit(dec);
    return 0;
}
