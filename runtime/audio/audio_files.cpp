// Signal files: the samples that feed signal inlets and the recordings of
// signal outlets. Raw little-endian float64 for names ending in ".f64" (exact,
// easy to compare in tests); any other name is an audio file read and
// written with libsndfile.
#include "audio_internal.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quarn::audio {
namespace {

bool is_raw(const std::string &path) {
    const std::string suffix = ".f64";
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool fail(std::string *error, const std::string &text) {
    if (error)
        *error = text;
    return false;
}

double decode_le(const unsigned char *b) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void encode_le(double d, unsigned char *b) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<unsigned char>(bits & 0xff);
        bits >>= 8;
    }
}

bool read_raw(const std::string &path, std::vector<double> &samples, std::string *error) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fail(error, std::string("cannot be opened (") + std::strerror(errno) + ")");
    std::vector<unsigned char> bytes;
    unsigned char chunk[8192];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad)
        return fail(error, "cannot be read");
    if (bytes.size() % 8 != 0)
        return fail(error, "does not hold whole float64 samples");
    samples.resize(bytes.size() / 8);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = decode_le(bytes.data() + 8 * i);
    return true;
}

bool write_raw(const std::string &path, const std::vector<double> &samples, std::string *error) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return fail(error, std::string("cannot be written (") + std::strerror(errno) + ")");
    std::vector<unsigned char> bytes(samples.size() * 8);
    for (size_t i = 0; i < samples.size(); ++i)
        encode_le(samples[i], bytes.data() + 8 * i);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed)
        return fail(error, "cannot be written");
    return true;
}

bool read_sound(const std::string &path, std::vector<double> &samples, std::string *error) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return fail(error, std::string("cannot be read as a sound file (") + sf_strerror(nullptr) + ")");
    const sf_count_t channels = info.channels > 0 ? info.channels : 1;
    std::vector<double> frame_block(static_cast<size_t>(channels) * 4096);
    samples.clear();
    sf_count_t got;
    while ((got = sf_readf_double(f, frame_block.data(), 4096)) > 0)
        for (sf_count_t i = 0; i < got; ++i)
            samples.push_back(frame_block[static_cast<size_t>(i * channels)]);
    sf_close(f);
    return true;
}

bool write_sound(const std::string &path, const std::vector<double> &samples, double sample_rate,
                 std::string *error) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.channels = 1;
    info.samplerate = static_cast<int>(sample_rate + 0.5);
    info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return fail(error, std::string("cannot be written (") + sf_strerror(nullptr) + ")");
    // Samples are written as they are: no clipping or normalising.
    sf_command(f, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    const sf_count_t want = static_cast<sf_count_t>(samples.size());
    const sf_count_t wrote = sf_writef_double(f, samples.data(), want);
    const int closed = sf_close(f);
    if (wrote != want || closed != 0)
        return fail(error, "cannot be written");
    return true;
}

} // namespace

bool read_signal_file(const std::string &path, std::vector<double> &samples, std::string *error) {
    return is_raw(path) ? read_raw(path, samples, error) : read_sound(path, samples, error);
}

bool write_signal_file(const std::string &path, const std::vector<double> &samples, double sample_rate,
                       std::string *error) {
    return is_raw(path) ? write_raw(path, samples, error) : write_sound(path, samples, sample_rate, error);
}

} // namespace quarn::audio
