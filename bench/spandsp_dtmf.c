/* spandsp's DTMF receiver over a WAV file of 8000 Hz: the keys it reports, in one line.
 *
 *   spandsp_dtmf FILE.wav
 */
#include <sndfile.h>
#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include <stdio.h>

static void Digits(void* user, const char* digits, int length)
{
    (void)user;
    fwrite(digits, 1, (size_t)length, stdout);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: spandsp_dtmf FILE.wav (8000 Hz)\n", stderr);
        return 2;
    }
    SF_INFO info = {0};
    SNDFILE* f = sf_open(argv[1], SFM_READ, &info);
    if (!f) {
        fprintf(stderr, "spandsp_dtmf: %s: %s\n", argv[1], sf_strerror(NULL));
        return 1;
    }
    if (info.samplerate != 8000 || info.channels != 1) {
        fprintf(stderr, "spandsp_dtmf: %s is not 8000 Hz mono\n", argv[1]);
        return 1;
    }
    dtmf_rx_state_t* rx = dtmf_rx_init(NULL, Digits, NULL);
    int16_t block[160];
    sf_count_t n;
    while ((n = sf_read_short(f, block, 160)) > 0)
        dtmf_rx(rx, block, (int)n);
    /* a key still sounding at the end is reported by the silence after it */
    static const int16_t silence[160];
    for (int i = 0; i < 10; ++i)
        dtmf_rx(rx, silence, 160);
    sf_close(f);
    putchar('\n');
    return 0;
}
