// Signal files: the samples that feed signal inlets and the recordings of
// signal outlets, streamed a piece at a time. Raw little-endian float64 for
// names ending in ".f64" (exact, easy to compare in tests); any other name is
// an audio file read and written with libsndfile.
//
// A recording goes into a temporary file in its target's folder and is
// renamed over the target once complete and on the disk, so the target holds
// either the earlier file or the whole new recording, never a part. Only a
// device or a pipe, which a rename would replace, is written in place.
#include "audio_internal.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quarn::audio {
namespace {

// Samples read or written in one piece: the only buffer that grows with
// anything is a sound file's (this many frames of all its channels).
constexpr int64_t piece = 512;

bool is_raw(const std::string &path) {
    const std::string suffix = ".f64";
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool fail(std::string *error, const std::string &text) {
    if (error)
        *error = text;
    return false;
}

// "WHAT (the system's reason)", from errno.
std::string system_reason(const char *what) { return std::string(what) + " (" + std::strerror(errno) + ")"; }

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

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct SoundCloser {
    void operator()(SNDFILE *f) const { sf_close(f); }
};
using SoundPtr = std::unique_ptr<SNDFILE, SoundCloser>;

} // namespace

// ---- Reading ----------------------------------------------------------------

struct SignalReader::Impl {
    FilePtr raw;                        // a ".f64" file, or
    SoundPtr sound;                     // a sound file
    int64_t channels = 1;
    std::vector<double> frames;         // one piece of a sound file's frames
    unsigned char bytes[8 * piece] = {}; // one piece of raw samples
    int64_t position = 0;               // samples read so far
    bool ended = false;
    std::string error;

    int64_t read_raw(double *out, int64_t n) {
        const size_t got = std::fread(bytes, 8, static_cast<size_t>(n), raw.get());
        for (size_t i = 0; i < got; ++i)
            out[i] = decode_le(bytes + 8 * i);
        if (got < static_cast<size_t>(n) && std::ferror(raw.get()))
            error = system_reason("cannot be read") + " after " + std::to_string(position + got) + " samples";
        return static_cast<int64_t>(got);
    }

    int64_t read_sound(double *out, int64_t n) {
        const sf_count_t got = sf_readf_double(sound.get(), frames.data(), n);
        for (sf_count_t i = 0; i < got; ++i)
            out[i] = frames[static_cast<size_t>(i * channels)];
        if (got < n && sf_error(sound.get()) != SF_ERR_NO_ERROR)
            error = std::string("cannot be read (") + sf_strerror(sound.get()) + ") after " +
                    std::to_string(position + got) + " samples";
        return got > 0 ? got : 0;
    }
};

SignalReader::SignalReader() : impl_(std::make_unique<Impl>()) {}
SignalReader::~SignalReader() = default;

bool SignalReader::open(const std::string &path, std::string *error) {
    Impl &r = *impl_;
    // A folder opens for reading as a file that has nothing in it: ask first.
    struct stat st;
    const bool known = ::stat(path.c_str(), &st) == 0;
    if (known && S_ISDIR(st.st_mode))
        return fail(error, "is a folder");
    if (is_raw(path)) {
        r.raw.reset(std::fopen(path.c_str(), "rb"));
        if (!r.raw)
            return fail(error, system_reason("cannot be opened"));
        // Only a regular file has a length to check; a device or a pipe is
        // read until it ends.
        if (known && S_ISREG(st.st_mode) && st.st_size % 8 != 0)
            return fail(error, "does not hold whole float64 samples");
        return true;
    }
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    r.sound.reset(sf_open(path.c_str(), SFM_READ, &info));
    if (!r.sound)
        return fail(error, std::string("cannot be read as a sound file (") + sf_strerror(nullptr) + ")");
    r.channels = info.channels > 0 ? info.channels : 1;
    // A piece of every channel: bounded, since libsndfile refuses a file
    // declaring more than 1024 channels ("Too many channels specified.").
    r.frames.resize(static_cast<size_t>(r.channels * piece));
    return true;
}

int64_t SignalReader::read(double *out, int64_t n) {
    Impl &r = *impl_;
    int64_t got = 0;
    while (got < n && !r.ended) {
        const int64_t want = std::min(piece, n - got);
        const int64_t k = r.raw ? r.read_raw(out + got, want) : r.sound ? r.read_sound(out + got, want) : 0;
        got += k;
        r.position += k;
        if (k < want)
            r.ended = true;
    }
    std::fill(out + got, out + n, 0.0);
    return got;
}

const std::string &SignalReader::error() const { return impl_->error; }

// ---- Writing ----------------------------------------------------------------

struct SignalWriter::Impl {
    std::string target;        // the file the recording is for (a link followed)
    std::string temporary;     // the file written, renamed over target at commit;
                               // empty when target (a device, a pipe) is written in place
    int fd = -1;               // a sound file's descriptor (a raw file's is the FILE's)
    FilePtr raw;               // a ".f64" recording, or
    SoundPtr sound;            // a WAV recording
    unsigned char bytes[8 * piece] = {};
    std::string failure;       // the first write failure

    ~Impl() { discard(); }

    // Closes and removes the temporary file.
    void discard() {
        raw.reset();
        sound.reset();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        temporary.clear();
    }
};

SignalWriter::SignalWriter() : impl_(std::make_unique<Impl>()) {}
SignalWriter::~SignalWriter() = default;

bool SignalWriter::open(const std::string &path, double sample_rate, std::string *error) {
    Impl &w = *impl_;
    w.discard();
    // A link is followed, so that the file it names gets the recording and
    // the link stays.
    w.target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = ::realpath(path.c_str(), nullptr)) {
            w.target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(w.target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(error, "cannot be written (it is a folder)");
    int fd;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe cannot be replaced: it is written in place.
        fd = ::open(w.target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(error, system_reason("cannot be written"));
    } else {
        const size_t slash = w.target.find_last_of('/');
        const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
        std::string temporary = w.target.substr(0, name_at) + "." + w.target.substr(name_at) + ".XXXXXX";
        fd = ::mkstemp(temporary.data());
        if (fd < 0)
            return fail(error, system_reason("cannot be written"));
        w.temporary = temporary;
        // mkstemp makes the file private; the recording gets the mode that
        // writing the target in place would have given it.
        if (exists) {
            ::fchmod(fd, st.st_mode & 07777);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
    }
    w.fd = fd;
    if (is_raw(path)) {
        w.raw.reset(::fdopen(fd, "wb"));
        if (!w.raw) {
            const std::string why = system_reason("cannot be written");
            w.discard();
            return fail(error, why);
        }
        w.fd = -1; // the FILE closes it
        return true;
    }
    const double rate = sample_rate + 0.5;
    if (!(rate >= 1.0 && rate < static_cast<double>(INT_MAX))) {
        w.discard();
        return fail(error, "cannot be written (a sound file's rate is a whole number from 1 to " +
                               std::to_string(INT_MAX - 1) + ")");
    }
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.channels = 1;
    info.samplerate = static_cast<int>(rate);
    info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
    w.sound.reset(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
    if (!w.sound) {
        const std::string why = sf_strerror(nullptr);
        w.discard();
        return fail(error, "cannot be written (" + why + ")");
    }
    // Samples are written as they are: no clipping or normalising.
    sf_command(w.sound.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    return true;
}

void SignalWriter::write(const double *in, int64_t n) {
    Impl &w = *impl_;
    if (!w.failure.empty() || n <= 0)
        return;
    if (w.sound) {
        if (sf_writef_double(w.sound.get(), in, n) != n)
            w.failure = sf_strerror(w.sound.get());
        return;
    }
    if (!w.raw)
        return;
    for (int64_t done = 0; done < n;) {
        const int64_t k = std::min(piece, n - done);
        for (int64_t i = 0; i < k; ++i)
            encode_le(in[done + i], w.bytes + 8 * i);
        if (std::fwrite(w.bytes, 8, static_cast<size_t>(k), w.raw.get()) != static_cast<size_t>(k)) {
            w.failure = std::strerror(errno);
            return;
        }
        done += k;
    }
}

bool SignalWriter::commit(std::string *error) {
    Impl &w = *impl_;
    if (!w.raw && !w.sound)
        return fail(error, "cannot be written (no recording was started)");
    // Every byte on the disk before the rename, so that the target never
    // names a file that a crash would leave cut.
    auto note = [&w](bool ok) {
        if (!ok && w.failure.empty())
            w.failure = std::strerror(errno);
    };
    const bool replace = !w.temporary.empty();
    if (w.raw) {
        note(std::fflush(w.raw.get()) == 0);
        if (replace)
            note(::fsync(::fileno(w.raw.get())) == 0);
        note(std::fclose(w.raw.release()) == 0);
    } else {
        const int closed = sf_close(w.sound.release());
        if (closed != 0 && w.failure.empty())
            w.failure = sf_error_number(closed);
        if (replace)
            note(::fsync(w.fd) == 0);
        note(::close(w.fd) == 0);
        w.fd = -1;
    }
    if (replace && w.failure.empty())
        note(::rename(w.temporary.c_str(), w.target.c_str()) == 0);
    if (!w.failure.empty()) {
        const std::string why = w.failure;
        w.discard();
        return fail(error, "cannot be written (" + why + ")");
    }
    w.temporary.clear(); // it is the target now
    return true;
}

// ---- Whole files ------------------------------------------------------------

bool read_signal_file(const std::string &path, std::vector<double> &samples, std::string *error) {
    SignalReader reader;
    if (!reader.open(path, error))
        return false;
    samples.clear();
    double block[piece];
    int64_t got;
    do {
        got = reader.read(block, piece);
        samples.insert(samples.end(), block, block + got);
    } while (got == piece);
    if (!reader.error().empty())
        return fail(error, reader.error());
    return true;
}

bool write_signal_file(const std::string &path, const std::vector<double> &samples, double sample_rate,
                       std::string *error) {
    SignalWriter writer;
    if (!writer.open(path, sample_rate, error))
        return false;
    writer.write(samples.data(), static_cast<int64_t>(samples.size()));
    return writer.commit(error);
}

} // namespace quarn::audio
