// The audio area's C++ view for quarn and the tests: feeding signal inlets,
// recording signal outlets, and starting, running and stopping the signal
// chain. Nothing here is seen by plug-ins.
#pragma once

#include "internal.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarn::audio {

// Vector sizes the chain accepts: powers of two from 1 to this.
constexpr int32_t max_vector_size = 4096;
// How start() refuses any other vector size; a caller that refuses one
// before start() (a word that is no integer) says the same.
constexpr const char *vector_size_refusal = "the vector size must be a power of two from 1 to 4096";

// Fills one vector of n samples for a signal inlet; called once per vector,
// before any perform routine of that vector runs.
using Source = std::function<void(double *out, int32_t n)>;
// Receives one vector of n samples of a signal outlet, after every perform
// routine of that vector has run.
using Recorder = std::function<void(const double *in, int32_t n)>;

// Feeds a signal inlet of x from outside the patch, summed with whatever
// signal cords bring there. Feeds and recorders belong to the next start and
// are dropped by stop (and when their object is freed). False when x has no
// such signal inlet.
bool feed(void *x, int32_t inlet, Source source);
// Records a signal outlet of x (outlets counted as everywhere, from 0 at the
// left; the outlet must be a signal outlet). Several recorders may watch one
// outlet. False when x has no such signal outlet.
bool record(void *x, int32_t outlet, Recorder recorder);

// Builds the chain of every signal object and sends each "dsp64" in chain
// order. False (with the reason) when the vector size or the rate is not
// accepted or the chain is already running.
bool start(double sample_rate, int32_t vector_size, std::string *error);
// Runs that many vectors: feeds, then every perform routine in chain order,
// then the recorders.
void run(int64_t vectors);
// Drops the chain, the feeds and the recorders.
void stop();
bool running();

// Is x a signal object (z_dsp_setup), and how many signal inlets and
// outlets does it have.
bool is_signal_object(void *x);
int32_t signal_inlet_count(void *x);
int32_t signal_outlet_count(void *x);
// Signal outlet index (among the signal outlets) of outlet number `outlet`,
// or -1 when that outlet carries no signal.
int32_t signal_outlet_index(void *x, int32_t outlet);

// What the running chain knows of x: its place in the chain (-1 when not in
// it), the connection flags it was sent, and its perform routines as added.
struct PerformEntry {
    perform64_routine perform = nullptr;
    int32_t flags = 0;
    void *user = nullptr;
};
struct NodeView {
    int32_t position = -1;
    std::vector<int16_t> connection_flags;
    std::vector<PerformEntry> entries;
};
NodeView inspect(void *x);
// The chain pointer perform routines receive while the chain runs (null
// when stopped).
void *current_chain();

// ---- Signal files ---------------------------------------------------------
//
// A name ending in ".f64" is raw little-endian float64; any other name is an
// audio file, read with libsndfile (its first channel) and written as one
// channel of 64-bit float WAV. Reasons given on failure never name the file
// ("cannot be opened (...)"): the caller does.

// Reads a signal file a piece at a time, so that memory does not grow with
// the file's length (a link to an endless device included). [calling thread]
class SignalReader {
public:
    SignalReader();
    ~SignalReader();
    SignalReader(const SignalReader &) = delete;
    SignalReader &operator=(const SignalReader &) = delete;

    // Opens the file and checks what can be checked before reading: a raw
    // file whose length is no whole number of samples, a folder, a file
    // that is no sound file. False with the reason.
    bool open(const std::string &path, std::string *error);
    // Fills out[0..n) with the next samples; returns how many came from the
    // file. After the file's end, or a read error, the rest is zeros.
    int64_t read(double *out, int64_t n);
    // The read error that ended the samples early, if any; empty otherwise.
    const std::string &error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes a recording a vector at a time into a temporary file beside its
// target, and puts it in the target's place only when it is complete: a
// run that fails or stops early leaves any earlier file at the target as it
// was. A link is followed (the file it names is replaced, the link stays);
// a device or a pipe, which cannot be replaced, is written in place.
// Memory: a small encoding buffer plus libsndfile's own. [calling thread]
class SignalWriter {
public:
    SignalWriter();
    // Removes the temporary file unless it was committed.
    ~SignalWriter();
    SignalWriter(const SignalWriter &) = delete;
    SignalWriter &operator=(const SignalWriter &) = delete;

    // Creates the temporary file (".NAME.XXXXXX" in the target's folder,
    // with the mode the target has or would get) and writes the header for
    // that rate. False with the reason.
    bool open(const std::string &path, double sample_rate, std::string *error);
    // Appends n samples. After a failure it writes nothing more; commit then
    // reports the failure.
    void write(const double *in, int64_t n);
    // Finishes the file, flushes it to the disk and renames it over the
    // target. False with the reason, the temporary file removed and the
    // target untouched.
    bool commit(std::string *error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The whole file at once (tests and small files): read_signal_file fills
// samples with every sample; write_signal_file writes them through a
// SignalWriter.
bool read_signal_file(const std::string &path, std::vector<double> &samples, std::string *error);
bool write_signal_file(const std::string &path, const std::vector<double> &samples, double sample_rate,
                       std::string *error);

} // namespace quarn::audio
