/*
 * Wraps libsndfile to write a mono WAV whose sample bytes pass straight through sf_write_raw.
 * close is the checked way to finish the file; the destructor closes only a file that close has
 * not already taken.
 */
#include "raw_wav_file.h"

#include "cli_args.h"

RawWavFile::RawWavFile(const std::string& path, int sampleRate, int bitsPerSample) : path_(path)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    // Any bitsPerSample other than 8 gives 16-bit PCM.
    info.format = SF_FORMAT_WAV | (bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_)
        throw CliFailure(path + ": cannot write: " + sf_strerror(nullptr));
}

RawWavFile::~RawWavFile()
{
    if (file_)
        sf_close(file_);
}

void RawWavFile::write(const std::uint8_t* bytes, std::size_t count)
{
    if (sf_write_raw(file_, bytes, sf_count_t(count)) != sf_count_t(count))
        throw CliFailure(path_ + ": write failed: " + sf_strerror(file_));
}

void RawWavFile::close()
{
    SNDFILE* f = file_;
    file_ = nullptr;
    if (sf_close(f) != 0)
        throw CliFailure(path_ + ": write failed");
}
