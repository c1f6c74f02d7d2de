// The audio area's C++ view for quarn and the tests: feeding signal inlets,
// recording signal outlets, and starting, running and stopping the signal
// chain. Nothing here is seen by plug-ins.
#pragma once

#include "internal.h"

#include <functional>
#include <string>
#include <vector>

namespace quarn::audio {

// Vector sizes the chain accepts: powers of two from 1 to this.
constexpr int32_t max_vector_size = 4096;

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

// Reads samples: raw little-endian float64 when the name ends in ".f64",
// otherwise an audio file (the first channel). On failure *error says why,
// without the file's name ("cannot be opened (...)").
bool read_signal_file(const std::string &path, std::vector<double> &samples, std::string *error);
// Writes samples: raw little-endian float64 when the name ends in ".f64",
// otherwise a one-channel 64-bit float WAV file at that rate.
bool write_signal_file(const std::string &path, const std::vector<double> &samples, double sample_rate,
                       std::string *error);

} // namespace quarn::audio
