// The signal FFT plug-in sorvel~ / isorvel~, loaded as the host loads it:
// creation rules and their console lines, help texts, the phase grid at each
// DSP start, frame timing, the three perform routines, round trips through
// forward and inverse, hostile sample counts, the object-properties section,
// and the script commands that drive it.
#include "audio_internal.h"
#include "sorvel.h"
#include "sorvel_kernels.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include "atom_literals.h"

// Allocation failures on demand. This program exports these two host
// calls (ENABLE_EXPORTS), so the plug-in's calls and the host's own reach
// them first; each passes the call on to the host unless a failure is armed.
namespace {

using namespace test_atoms;
// Countdown for sysmem_newptr: 0 means no failure is armed; set to N, the Nth call from then on
// returns null, and the counter then rests at 0.
int fail_newptr_in = 0;      // the Nth call from now returns null
// The same countdown for sysmem_newptrclear, kept separately so the two allocators can be failed
// independently.
int fail_newptrclear_in = 0;
} // namespace

// Resolves the next sysmem_newptr in symbol lookup order once, on first call, through
// dlsym(RTLD_NEXT). The decrement comes before the compare, so a countdown of 1 fails the very
// next call and leaves 0 behind.
extern "C" void *sysmem_newptr(size_t bytes) {
    static auto host = reinterpret_cast<void *(*)(size_t)>(dlsym(RTLD_NEXT, "sysmem_newptr"));
    if (fail_newptr_in > 0 && --fail_newptr_in == 0)
        return nullptr;
    return host(bytes);
}

// Same scheme as sysmem_newptr, with its own countdown and its own resolved host call.
extern "C" void *sysmem_newptrclear(size_t bytes) {
    static auto host = reinterpret_cast<void *(*)(size_t)>(dlsym(RTLD_NEXT, "sysmem_newptrclear"));
    if (fail_newptrclear_in > 0 && --fail_newptrclear_in == 0)
        return nullptr;
    return host(bytes);
}

namespace {

// Calls a perform routine as the host's signal chain does: through a
// pointer whose instance parameter is void * (see QUARN_CALLS_PLUGIN_ROUTINES).
QUARN_CALLS_PLUGIN_ROUTINES
void perform_vector(perform64_routine perform, void *x, double **ins, double **outs, int32_t n) {
    // Two input and three output vectors of n samples each; the second argument and the two
    // trailing ones are passed as null and zero.
    perform(x, nullptr, ins, 2, outs, 3, n, 0, nullptr);
}

using namespace quarn;
namespace fs = std::filesystem;

// ---- Loading ---------------------------------------------------------------

// A private plug-in folder holding only this plug-in and its aliases file,
// so that the tests depend on no other plug-in.
fs::path plugin_folder() {
    // Made once, on first call: mkdtemp replaces the XXXXXX with a unique name and creates the
    // folder, and the plug-in is copied in under the .kbx name together with its aliases file.
    static fs::path folder = [] {
        char pattern[] = "/tmp/sorvel-plugins-XXXXXX";
        fs::path dir = mkdtemp(pattern);
        fs::copy_file(SORVEL_PLUGIN_FILE, dir / "sorvel~.kbx");
        fs::copy_file(SORVEL_ALIASES_FILE, dir / "aliases.txt");
        return dir;
    }();
    return folder;
}

class PluginEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::vector<std::string> errors;
        // The folder must yield exactly one loaded plug-in and no error texts.
        ASSERT_EQ(load_plugin_folder(plugin_folder().string(), &errors), 1);
        ASSERT_TRUE(errors.empty());
    }
    // Removes the private folder once, after every test in the program has run.
    void TearDown() override { fs::remove_all(plugin_folder()); }
};
// Registered during static initialization, so gtest runs SetUp before the first test; gtest takes
// ownership of the environment.
[[maybe_unused]] const auto *environment = ::testing::AddGlobalTestEnvironment(new PluginEnvironment);


// Drains the console and returns its texts in order, expecting each line to be an error.
std::vector<std::string> error_texts() {
    std::vector<std::string> v;
    for (const ConsoleLine &l : console_take()) {
        EXPECT_EQ(l.kind, ConsoleLine::Error) << l.text;
        v.push_back(l.text);
    }
    return v;
}

// Deterministic test signals in -1 .. 1.
std::vector<double> noise(size_t n, uint32_t seed) {
    std::vector<double> v(n);
    uint32_t s = seed;
    for (double &d : v) {
        // A linear congruential step: the same seed always gives the same sequence.
        s = s * 1664525u + 1013904223u;
        // s >> 8 keeps the top 24 bits, 0 to 16777215; dividing by 2^23 gives 0 to just under 2,
        // and subtracting 1 gives -1 up to just under 1.
        d = static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
    return v;
}

// Copies count samples starting at from; the caller keeps from + count within v.
std::vector<double> slice(const std::vector<double> &v, size_t from, size_t count) {
    return std::vector<double>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + count));
}

// Takes the frame by value and runs the plug-in's own real forward kernel in place on the copy,
// giving the reference spectrum that the outputs are compared against exactly.
std::vector<double> real_spectrum(std::vector<double> frame) {
    sorvel_real_forward(static_cast<int32_t>(frame.size()), frame.data());
    return frame;
}

class Sorvel : public ::testing::Test {
protected:
    // Drains lines left by earlier tests, so each test sees only its own console output.
    void SetUp() override { console_take(); }
    void TearDown() override {
        // Stops the chain before freeing, then frees in reverse order of creation.
        audio::stop();
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            object_free(*it);
        console_take();
    }

    // Expects the class to be known, and passes null arguments when there are none. Successful
    // objects are recorded for TearDown; the cast assumes the sorvel layout, which holds for both
    // sorvel~ and isorvel~.
    sorvel_instance *make(const char *cls, std::vector<atom> args) {
        bool unknown = false;
        void *x = box_new(gensym(cls), static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data(),
                          &unknown);
        EXPECT_FALSE(unknown);
        if (x)
            made.push_back(x);
        return static_cast<sorvel_instance *>(x);
    }

    // Feeds, records and runs: returns one vector of samples per record.
    struct Feed {
        void *x;
        int32_t inlet;
        std::vector<double> samples;
    };
    struct Record {
        void *x;
        int32_t outlet;
    };
    // Each feed reads from its own shared copy of the samples, giving zeros once the copy runs
    // out; each record appends to its slot in out. The chain runs whole vectors, so every record
    // holds a multiple of vector samples.
    std::vector<std::vector<double>> run(int32_t vector, int64_t samples, const std::vector<Feed> &feeds,
                                         const std::vector<Record> &records) {
        auto out = std::make_shared<std::vector<std::vector<double>>>(records.size());
        for (const Feed &f : feeds) {
            auto data = std::make_shared<std::vector<double>>(f.samples);
            auto pos = std::make_shared<size_t>(0);
            EXPECT_TRUE(audio::feed(f.x, f.inlet, [data, pos](double *o, int32_t n) {
                for (int32_t i = 0; i < n; ++i)
                    o[i] = *pos < data->size() ? (*data)[(*pos)++] : 0.0;
            }));
        }
        for (size_t r = 0; r < records.size(); ++r) {
            (*out)[r].reserve(static_cast<size_t>(samples + vector));
            EXPECT_TRUE(audio::record(records[r].x, records[r].outlet, [out, r](const double *in, int32_t n) {
                (*out)[r].insert((*out)[r].end(), in, in + n);
            }));
        }
        std::string why;
        EXPECT_TRUE(audio::start(44100.0, vector, &why)) << why;
        // Rounds up to whole vectors: 300 samples with a vector of 64 gives (300 + 63) / 64 = 5
        // vectors, or 320 samples.
        audio::run((samples + vector - 1) / vector);
        audio::stop();
        return *out;
    }

    std::vector<void *> made;
};

// ---- Creation ----------------------------------------------------------------

struct CreationCase {
    const char *name;
    const char *cls;
    std::vector<atom> args;
    int32_t size, interval, phase, inverse;
    std::vector<std::string> lines;
};

// Each case fixes the corrected fields and the console lines in order. For example 8 gives size 16
// and then interval 16; 8192 caps size at 4096 but keeps interval 8192; a float 1024.0 and a
// symbol phase are ignored, leaving the defaults.
TEST_F(Sorvel, CreationArgumentsAreCorrectedAndReported) {
    const std::string pow2 = "sorvel~: power of two required for size and interval";
    const std::vector<CreationCase> cases = {
        {"none", "sorvel~", {}, 512, 512, 0, 0, {}},
        {"1000", "sorvel~", {L(1000)}, 512, 512, 0, 0, {pow2}},
        {"8", "sorvel~", {L(8)}, 16, 16, 0, 0,
         {"sorvel~: minimum size 16", "sorvel~: interval must be at least one frame, setting to 16"}},
        {"8192", "sorvel~", {L(8192)}, 4096, 8192, 0, 0, {"sorvel~: maximum size 4096"}},
        {"512 100", "sorvel~", {L(512), L(100)}, 512, 512, 0, 0,
         {pow2, "sorvel~: interval must be at least one frame, setting to 512"}},
        {"512 1024 256", "sorvel~", {L(512), L(1024), L(256)}, 512, 1024, 256, 0, {}},
        {"1024.0", "sorvel~", {F(1024.0)}, 512, 512, 0, 0, {}},
        {"512 1024 sym", "sorvel~", {L(512), L(1024), Y("late")}, 512, 1024, 0, 0, {}},
        {"-5", "sorvel~", {L(-5)}, 16, 16, 0, 0,
         {pow2, "sorvel~: minimum size 16", "sorvel~: interval must be at least one frame, setting to 16"}},
        {"512 -1", "sorvel~", {L(512), L(-1)}, 512, 512, 0, 0,
         {pow2, "sorvel~: interval must be at least one frame, setting to 512"}},
        {"3 5000", "sorvel~", {L(3), L(5000)}, 16, 4096, 0, 0, {pow2, "sorvel~: minimum size 16"}},
        {"64 64 -7 extra", "sorvel~", {L(64), L(64), L(-7), L(99)}, 64, 64, -7, 0, {}},
        {"isorvel~", "isorvel~", {}, 512, 512, 0, 1, {}},
        {"isorvel~ 8", "isorvel~", {L(8)}, 16, 16, 0, 1,
         {"isorvel~: minimum size 16", "isorvel~: interval must be at least one frame, setting to 16"}},
        {"isorvel~ 1000", "isorvel~", {L(1000)}, 512, 512, 0, 1,
         {"isorvel~: power of two required for size and interval"}},
    };
    for (const CreationCase &c : cases) {
        SCOPED_TRACE(c.name);
        sorvel_instance *x = make(c.cls, c.args);
        ASSERT_NE(x, nullptr);
        std::vector<std::string> texts;
        for (const ConsoleLine &l : console_take()) {
            EXPECT_EQ(l.kind, ConsoleLine::Error);
            // An empty class name marks these lines as written before the object existed.
            EXPECT_EQ(l.class_name, ""); // written before the object exists
            texts.push_back(l.text);
        }
        EXPECT_EQ(texts, c.lines);
        EXPECT_EQ(x->size, c.size);
        EXPECT_EQ(x->interval, c.interval);
        EXPECT_EQ(x->phase, c.phase);
        EXPECT_EQ(x->inverse, c.inverse);
        EXPECT_EQ(x->countdown, 0);
        // The scale is exactly 1/size, the factor the inverse output is multiplied by.
        EXPECT_EQ(x->scale, 1.0 / c.size);
        // The four frames: one block, in order, positions at their starts.
        EXPECT_EQ(x->in_imag, x->in_real + c.size);
        EXPECT_EQ(x->out_real, x->in_real + 2 * c.size);
        EXPECT_EQ(x->out_imag, x->in_real + 3 * c.size);
        EXPECT_EQ(x->in_real_pos, x->in_real);
        EXPECT_EQ(x->in_imag_pos, x->in_imag);
        EXPECT_EQ(x->out_real_pos, x->out_real);
        EXPECT_EQ(x->out_imag_pos, x->out_imag);
    }
}

// fail_allocation_after(0) makes the host's next allocation fail; a negative countdown afterwards
// shows that allocation was reached.
TEST_F(Sorvel, NoObjectWhenMemoryRunsOut) {
    // The instance itself (the host's object blocks come from its own
    // allocator: its allocation-failure hook reaches them).
    quarn::fail_allocation_after(0);
    EXPECT_EQ(make("sorvel~", {L(64)}), nullptr);
    EXPECT_LT(quarn::allocation_fault_countdown, 0);
    quarn::fail_allocation_after(-1);
    EXPECT_EQ(error_texts(), std::vector<std::string>{"sorvel~: out of memory for the object"});
    // The frame buffer: the half-made object goes back to the host.
    fail_newptr_in = 1;
    EXPECT_EQ(make("isorvel~", {L(8)}), nullptr);
    EXPECT_EQ(fail_newptr_in, 0);
    EXPECT_EQ(error_texts(), (std::vector<std::string>{"isorvel~: minimum size 16",
                                                        "isorvel~: interval must be at least one frame, setting to 16",
                                                        "isorvel~: out of memory for 16-point frames"}));
    // And all is well again afterwards.
    EXPECT_NE(make("sorvel~", {}), nullptr);
}

// Counts are checked both overall and as signal inlets and outlets, and the class must be
// registered as a signal class.
TEST_F(Sorvel, TwoSignalInletsThreeSignalOutlets) {
    sorvel_instance *x = make("sorvel~", {});
    EXPECT_EQ(inlet_count(x), 2);
    EXPECT_EQ(audio::signal_inlet_count(x), 2);
    EXPECT_EQ(outlet_count(x), 3);
    EXPECT_EQ(audio::signal_outlet_count(x), 3);
    EXPECT_TRUE(class_info_of(x)->signal);
}

TEST_F(Sorvel, AssistTexts) {
    sorvel_instance *x = make("sorvel~", {});
    struct Row {
        int32_t kind, index;
        const char *text;
    };
    // Only kinds assist_inlet and assist_outlet at these indices write text; inlet 2, outlet 3 and
    // kind 3 must leave the buffer as it was.
    const Row rows[] = {
        {assist_inlet, 0, "(signal) Real Input"},
        {assist_inlet, 1, "(signal) Imaginary Input"},
        {assist_outlet, 0, "(signal) Real Output"},
        {assist_outlet, 1, "(signal) Imaginary Output"},
        {assist_outlet, 2, "(signal) Ramp from 0 to Number of Points - 1"},
        {assist_inlet, 2, "untouched"},
        {assist_outlet, 3, "untouched"},
        {3, 0, "untouched"},
    };
    for (const Row &r : rows) {
        // Filled with "untouched" beforehand, so a call that writes nothing can be told apart from
        // one that writes.
        char text[512] = "untouched";
        object_method(x, gensym("assist"), nullptr, r.kind, r.index, text);
        EXPECT_STREQ(text, r.text) << r.kind << " " << r.index;
    }
}

// ---- The phase grid at DSP start -----------------------------------------------

struct PhaseCase {
    int32_t size, interval, phase, vector;
    const char *line; // null: no message
    int32_t offset, countdown;
};

// Each case gives the creation arguments and vector size, then the expected message, the position
// offset inside every frame and the countdown. For example phase 1000 with frame 512 and vector 64
// reports "setting to 448", and all four positions start 448 into their frames.
TEST_F(Sorvel, PhaseIsCorrectedAtEveryDspStart) {
    const std::vector<PhaseCase> cases = {
        {512, 512, 0, 64, nullptr, 0, 0},
        {512, 512, 100, 64, "sorvel~: phase must be multiple of 64, setting to 64", 64, 0},
        {512, 512, 10, 64, "sorvel~: phase must be multiple of 64, setting to 64", 64, 0},
        {512, 512, 1000, 64, "sorvel~: phase must be multiple of 64, setting to 448", 448, 0},
        {512, 512, 512, 64, nullptr, 0, 0},
        {512, 512, -10, 64, "sorvel~: phase must be multiple of 64, setting to 64", 64, 0},
        {512, 512, 100, 1024, "sorvel~: phase must be multiple of 1024, setting to 0", 0, 0},
        {512, 512, 300, 1024, "sorvel~: phase must be multiple of 1024, setting to 0", 0, 0},
        {512, 1024, 256, 64, nullptr, 0, 4},
        {512, 1024, 0, 64, nullptr, 0, 8},
        {16, 128, 0, 64, nullptr, 0, 7},
        {16, 128, 64, 64, nullptr, 0, 3},
        // A negative multiple of V: the same grid as phase + interval.
        {512, 512, -64, 64, nullptr, 448, 0},
        {512, 1024, -64, 64, nullptr, 448, 0},
        {512, 2048, -1024, 64, nullptr, 0, 8},
        {64, 64, 0, 4096, nullptr, 0, 0},
        {4096, 8192, 4096, 1, nullptr, 0, 0},
    };
    for (const PhaseCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.interval) + " " + std::to_string(c.phase) +
                     " V " + std::to_string(c.vector));
        sorvel_instance *x = make("sorvel~", {L(c.size), L(c.interval), L(c.phase)});
        ASSERT_NE(x, nullptr);
        console_take();
        // Leave garbage in the frames: the start must clear them.
        for (int32_t i = 0; i < 4 * c.size; ++i)
            x->in_real[i] = 7.0;
        // A countdown of 99 must also be replaced at start by the case's value.
        x->countdown = 99;
        std::string why;
        ASSERT_TRUE(audio::start(44100.0, c.vector, &why)) << why;
        std::vector<ConsoleLine> lines = console_take();
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].kind, ConsoleLine::Error);
            EXPECT_EQ(lines[0].class_name, "sorvel~");
            EXPECT_EQ(lines[0].text, c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        EXPECT_EQ(x->in_real_pos - x->in_real, c.offset);
        EXPECT_EQ(x->in_imag_pos - x->in_imag, c.offset);
        EXPECT_EQ(x->out_real_pos - x->out_real, c.offset);
        EXPECT_EQ(x->out_imag_pos - x->out_imag, c.offset);
        EXPECT_EQ(x->countdown, c.countdown);
        EXPECT_EQ(x->phase, c.phase); // never corrected in place
        for (int32_t i = 0; i < 4 * c.size; ++i)
            ASSERT_EQ(x->in_real[i], 0.0) << i;
        audio::stop();
        // Frees the case's object and drops it from made, so TearDown does not free it a second
        // time.
        object_free(x);
        made.pop_back();
    }
}

TEST_F(Sorvel, PhaseMessageTakesEffectAtTheNextStartAndRepeats) {
    // The phase message stores 100 as given and prints nothing; correction happens only at start,
    // and because the stored value is never changed, every start prints the message again.
    sorvel_instance *x = make("isorvel~", {L(512)});
    deliver(x, 0, gensym("phase"), 1, std::vector<atom>{L(100)}.data());
    EXPECT_EQ(x->phase, 100);
    EXPECT_TRUE(console_take().empty());
    for (int round = 0; round < 2; ++round) {
        std::string why;
        ASSERT_TRUE(audio::start(44100.0, 64, &why));
        EXPECT_EQ(error_texts(), std::vector<std::string>{"isorvel~: phase must be multiple of 64, setting to 64"});
        EXPECT_EQ(x->in_real_pos - x->in_real, 64);
        audio::stop();
    }
    // 128 is already a multiple of 64, so this start is silent and the positions begin 128 in.
    deliver(x, 0, gensym("phase"), 1, std::vector<atom>{L(128)}.data());
    std::string why;
    ASSERT_TRUE(audio::start(44100.0, 64, &why));
    EXPECT_TRUE(console_take().empty());
    EXPECT_EQ(x->in_real_pos - x->in_real, 128);
}

// ---- Frame timing ------------------------------------------------------------------

TEST_F(Sorvel, FirstFramePlaysOneFrameLater) {
    // Frame 512 with vector 64: the first frame is collected over samples 0 to 511 and its
    // spectrum plays from 512, so output 0 to 511 stays zero while the ramp outlet counts t mod
    // 512 from the start.
    sorvel_instance *x = make("sorvel~", {L(512)});
    const std::vector<double> in = noise(2048, 1);
    auto out = run(64, 2048, {{x, 0, in}}, {{x, 0}, {x, 2}});
    const auto &re = out[0], &ramp = out[1];
    ASSERT_EQ(re.size(), 2048u);
    for (size_t t = 0; t < 512; ++t)
        ASSERT_EQ(re[t], 0.0) << t;
    for (size_t t = 0; t < 2048; ++t)
        ASSERT_EQ(ramp[t], static_cast<double>(t % 512)) << t;
    // Exact equality: each played frame must match the plug-in's own kernel applied to the
    // previous input frame, bit for bit.
    EXPECT_EQ(slice(re, 512, 512), real_spectrum(slice(in, 0, 512)));
    EXPECT_EQ(slice(re, 1024, 512), real_spectrum(slice(in, 512, 512)));
    EXPECT_EQ(slice(re, 1536, 512), real_spectrum(slice(in, 1024, 512)));
}

TEST_F(Sorvel, IntervalLongerThanTheFrameSkipsSilently) {
    // Interval 1024 with frame 512: frames are collected over 512 to 1023 and again from 1536, and
    // the ramp counts only during those spans. The first spectrum, from input 512 to 1023, plays
    // from 1536.
    sorvel_instance *x = make("sorvel~", {L(512), L(1024)});
    const std::vector<double> in = noise(2048, 2);
    auto out = run(64, 2048, {{x, 0, in}}, {{x, 0}, {x, 2}});
    const auto &re = out[0], &ramp = out[1];
    for (size_t t = 0; t < 1536; ++t)
        ASSERT_EQ(re[t], 0.0) << t;
    for (size_t t = 0; t < 2048; ++t) {
        const bool collecting = (t >= 512 && t < 1024) || t >= 1536;
        ASSERT_EQ(ramp[t], collecting ? static_cast<double>(t % 512) : 0.0) << t;
    }
    EXPECT_EQ(slice(re, 1536, 512), real_spectrum(slice(in, 512, 512)));
}

// One phase and vector combination, with the positions where the first collected frame begins and
// plays.
struct TimingCase {
    int32_t size, interval, phase, vector;
    size_t frame_start; // first sample of the first frame collected
    size_t frame_lead;  // zeros of the frame that came before the start
    size_t plays_at;    // first sample where its spectrum plays
};

// The expected frame is frame_lead zeros followed by input from frame_start. For example 512 512
// 100 with vector 64: the phase is corrected to 64, so the frame holds 64 zeros and then input 0
// to 447, and it plays at 448.
TEST_F(Sorvel, FrameGridFollowsPhaseAndChunks) {
    const std::vector<TimingCase> cases = {
        {16, 128, 0, 64, 112, 0, 240},     // four chunks per call, seven skipped
        {16, 128, 64, 64, 48, 0, 176},
        {512, 512, 100, 64, 0, 64, 448},   // corrected to 64: the frame starts 64 in
        {512, 1024, 256, 64, 256, 0, 1280},
        {16, 16, 0, 4096, 0, 0, 16},       // 256 chunks in every call
        {16, 64, 0, 4096, 48, 0, 112},
        {64, 64, 0, 1, 0, 0, 64},          // one sample per call
    };
    for (const TimingCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.interval) + " " + std::to_string(c.phase) +
                     " V " + std::to_string(c.vector));
        sorvel_instance *x = make("sorvel~", {L(c.size), L(c.interval), L(c.phase)});
        console_take();
        // Long enough to reach the first played frame, plus 4096 spare samples.
        const size_t total = c.plays_at + static_cast<size_t>(c.size) + 4096;
        const std::vector<double> in = noise(total, 3);
        auto out = run(c.vector, static_cast<int64_t>(total), {{x, 0, in}}, {{x, 0}, {x, 2}});
        const auto &re = out[0], &ramp = out[1];
        for (size_t t = 0; t < c.plays_at; ++t)
            ASSERT_EQ(re[t], 0.0) << t;
        std::vector<double> frame(c.frame_lead, 0.0);
        const std::vector<double> rest = slice(in, c.frame_start, static_cast<size_t>(c.size) - c.frame_lead);
        frame.insert(frame.end(), rest.begin(), rest.end());
        EXPECT_EQ(slice(re, c.plays_at, static_cast<size_t>(c.size)), real_spectrum(frame));
        for (size_t i = 0; i < static_cast<size_t>(c.size); ++i)
            ASSERT_EQ(ramp[c.plays_at + i], static_cast<double>(i));
        // The ramp stays below the frame size at every sample.
        for (double r : ramp)
            ASSERT_LT(r, c.size);
        audio::stop();
        object_free(x);
        made.pop_back();
    }
}

// ---- The three routines --------------------------------------------------------------

TEST_F(Sorvel, FlagsTellWhichImaginarySideIsConnected) {
    struct Row {
        bool imag_in, imag_out;
    };
    // Every pairing of a fed imaginary inlet with a recorded imaginary outlet.
    const Row rows[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Row &r : rows) {
        sorvel_instance *x = make("sorvel~", {L(64)});
        if (r.imag_in) {
            ASSERT_TRUE(audio::feed(x, 1, [](double *o, int32_t n) { std::fill(o, o + n, 0.0); }));
        }
        if (r.imag_out) {
            ASSERT_TRUE(audio::record(x, 1, [](const double *, int32_t) {}));
        }
        std::string why;
        ASSERT_TRUE(audio::start(44100.0, 64, &why));
        audio::NodeView v = audio::inspect(x);
        EXPECT_EQ(v.entries.size(), 1u);
        // Five flags, two inlets then three outlets: only the imaginary inlet and the imaginary
        // outlet slots change, and only when that side is connected.
        EXPECT_EQ(v.connection_flags, (std::vector<int16_t>{0, r.imag_in, 0, r.imag_out, 0}));
        audio::stop();
    }
}

TEST_F(Sorvel, RealOnlyRoutineLeavesTheImaginaryOutputAlone) {
    // Frame 16 with interval 32 and nothing on the imaginary side, so the real-only routine is
    // chosen; four 16-sample calls span both collecting and idle spans.
    sorvel_instance *x = make("sorvel~", {L(16), L(32)});
    std::string why;
    ASSERT_TRUE(audio::start(44100.0, 16, &why));
    perform64_routine perform = audio::inspect(x).entries.at(0).perform;
    std::vector<double> in_re(16, 1.0), in_im(16, 5.0), re(16, 9.0), im(16, 9.0), ramp(16, 9.0);
    double *ins[2] = {in_re.data(), in_im.data()};
    double *outs[3] = {re.data(), im.data(), ramp.data()};
    for (int call = 0; call < 4; ++call) {
        perform_vector(perform, x, ins, outs, 16);
        for (double v : im)
            ASSERT_EQ(v, 9.0);
    }
}

TEST_F(Sorvel, RealInputUnpacksTheFullSpectrum) {
    sorvel_instance *x = make("sorvel~", {L(64)});
    // First frame: an impulse at sample 0, whose spectrum is 1.0 real and 0 imaginary at every
    // bin, playing at 64 to 127. The second frame's spectrum plays at 128 to 191.
    std::vector<double> in(64 * 3, 0.0);
    in[0] = 1.0; // an impulse at the frame start
    const std::vector<double> second = noise(64, 4);
    std::copy(second.begin(), second.end(), in.begin() + 64);
    auto out = run(64, 64 * 3, {{x, 0, in}}, {{x, 0}, {x, 1}});
    const auto &re = out[0], &im = out[1];
    for (size_t k = 0; k < 64; ++k) {
        EXPECT_EQ(re[64 + k], 1.0) << k;
        EXPECT_EQ(im[64 + k], 0.0) << k;
    }
    // Against a direct sum: X[k] = sum x[t] e^(-2 pi i k t / N).
    for (size_t k = 0; k < 64; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t t = 0; t < 64; ++t)
            sum += second[t] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * t) / 64.0);
        // The real input still yields all 64 bins, both halves, checked within 1e-12 against the
        // direct sum.
        EXPECT_NEAR(re[128 + k], sum.real(), 1e-12) << k;
        EXPECT_NEAR(im[128 + k], sum.imag(), 1e-12) << k;
    }
}

TEST_F(Sorvel, InverseOfAFlatSpectrumIsAnImpulse) {
    // isorvel~ with its imaginary outlet connected (so both frames transform)
    // and nothing at its imaginary inlet: the host gives zeros there.
    sorvel_instance *x = make("isorvel~", {L(16)});
    // Sixteen ones of real spectrum: the inverse, scaled by 1/16, gives 1 at the first sample of
    // the frame playing from 16, and 0 at every other sample.
    auto out = run(16, 48, {{x, 0, std::vector<double>(16, 1.0)}}, {{x, 0}, {x, 1}});
    for (size_t t = 0; t < 16; ++t) {
        EXPECT_NEAR(out[0][16 + t], t == 0 ? 1.0 : 0.0, 1e-15) << t;
        EXPECT_NEAR(out[1][16 + t], 0.0, 1e-15) << t;
    }
}

// ---- Round trips ---------------------------------------------------------------------

struct RoundTrip {
    const char *name;
    int32_t size, vector;
    bool imaginary_cord; // forward imaginary outlet -> inverse imaginary inlet
    bool imaginary_feed; // the forward object's imaginary inlet is fed
};

TEST_F(Sorvel, ForwardThenInverseGivesTheInputBackTwoFramesLater) {
    // Frame and vector sizes vary around each other. The delay is one frame for the forward object
    // and one for the inverse: with frame 64, output sample t equals input sample t - 128.
    const RoundTrip cases[] = {
        {"real path", 64, 64, false, false},
        {"real path, V > N", 16, 256, false, false},
        {"real path, V < N", 1024, 64, false, false},
        {"real in, complex out", 64, 32, true, false},
        {"complex", 128, 64, true, true},
        {"complex, V > N", 32, 1024, true, true},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        sorvel_instance *fwd = make("sorvel~", {L(c.size)});
        sorvel_instance *inv = make("isorvel~", {L(c.size)});
        ASSERT_EQ(connect(fwd, 0, inv, 0), err_none);
        if (c.imaginary_cord) {
            ASSERT_EQ(connect(fwd, 1, inv, 1), err_none);
        }
        const size_t total = static_cast<size_t>(c.size) * 6 + 2048;
        const std::vector<double> re_in = noise(total, 5), im_in = noise(total, 6);
        std::vector<Feed> feeds = {{fwd, 0, re_in}};
        if (c.imaginary_feed)
            feeds.push_back({fwd, 1, im_in});
        // Recording the imaginary outlet would connect it and change the
        // inverse's routine: only where the cord connects it anyway.
        std::vector<Record> records = {{inv, 0}};
        if (c.imaginary_cord) {
            records.push_back({inv, 1});
        }
        auto out = run(c.vector, static_cast<int64_t>(total), feeds, records);
        const size_t delay = 2 * static_cast<size_t>(c.size);
        for (size_t t = delay; t < total; ++t) {
            ASSERT_NEAR(out[0][t], re_in[t - delay], 1e-12) << t;
            if (c.imaginary_cord) {
                ASSERT_NEAR(out[1][t], c.imaginary_feed ? im_in[t - delay] : 0.0, 1e-12) << t;
            }
        }
        for (size_t t = 0; t < delay; ++t)
            ASSERT_EQ(out[0][t], 0.0) << t;
        // Frees both objects of the case and clears made before the next case creates its own.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            object_free(*it);
        made.clear();
    }
}

// ---- Hostile sample counts -------------------------------------------------------------

// Calls a routine directly with sample counts no host of ours would pass: no
// position may leave its frame, and with the interval equal to the frame the
// stream that comes out is the same whatever the call sizes.
TEST_F(Sorvel, OddSampleCountsKeepEveryPositionInsideItsFrame) {
    // Counts of zero, a negative count, a count above the frame, and odd counts, repeated for
    // three rounds. Path 0 is the real-only sorvel~, path 1 records sorvel~'s imaginary outlet,
    // and path 2 is isorvel~ with both imaginary sides connected.
    const int32_t sizes[] = {1, 3, 64, 100, 129, 1000, 7, 0, 4096, 65, 63, -5, 333, 2048, 31};
    for (int path = 0; path < 3; ++path) {
        for (int32_t interval : {64, 256}) {
            SCOPED_TRACE("path " + std::to_string(path) + " interval " + std::to_string(interval));
            sorvel_instance *x = make(path == 2 ? "isorvel~" : "sorvel~", {L(64), L(interval)});
            if (path >= 1) {
                ASSERT_TRUE(audio::record(x, 1, [](const double *, int32_t) {}));
            }
            if (path == 2) {
                ASSERT_TRUE(audio::feed(x, 1, [](double *o, int32_t n) { std::fill(o, o + n, 0.5); }));
            }
            std::string why;
            ASSERT_TRUE(audio::start(44100.0, 64, &why));
            // The routine is taken from a started chain; the chain is then stopped, and the
            // routine is called directly.
            perform64_routine perform = audio::inspect(x).entries.at(0).perform;
            audio::stop();

            // One round consumes 7940 samples, since the zero and negative counts take nothing, so
            // three rounds use 23820 of the 40000.
            const std::vector<double> in = noise(40000, 7);
            std::vector<double> in_im(4096, 0.25), re(4096), im(4096), ramp(4096);
            std::vector<double> stream;
            size_t consumed = 0;
            for (int round = 0; round < 3; ++round)
                for (int32_t n : sizes) {
                    // The routine takes double **, hence the const_cast; the imaginary input is a
                    // constant 0.25.
                    double *ins[2] = {const_cast<double *>(in.data()) + consumed, in_im.data()};
                    double *outs[3] = {re.data(), im.data(), ramp.data()};
                    perform_vector(perform, x, ins, outs, n);
                    ASSERT_GE(x->in_real_pos - x->in_real, 0);
                    ASSERT_LT(x->in_real_pos - x->in_real, 64);
                    // The real-only routine never writes the imaginary frame.
                    ASSERT_EQ(x->in_imag_pos - x->in_imag, path == 0 ? 0 : x->in_real_pos - x->in_real);
                    ASSERT_EQ(x->out_real_pos - x->out_real, x->in_real_pos - x->in_real);
                    ASSERT_EQ(x->out_imag_pos - x->out_imag, x->in_real_pos - x->in_real);
                    for (int32_t i = 0; i < n; ++i)
                        ASSERT_LT(ramp[static_cast<size_t>(i)], 64.0);
                    // Non-positive counts add nothing to the stream and do not advance the input.
                    if (n > 0) {
                        stream.insert(stream.end(), re.begin(), re.begin() + n);
                        consumed += static_cast<size_t>(n);
                    }
                }
            if (interval == 64 && path == 0) {
                // The same input in whole vectors gives the same stream.
                ASSERT_TRUE(audio::start(44100.0, 64, &why));
                audio::stop();
                std::vector<double> expected;
                for (size_t at = 0; at + 64 <= stream.size(); at += 64) {
                    double *ins[2] = {const_cast<double *>(in.data()) + at, in_im.data()};
                    double *outs[3] = {re.data(), im.data(), ramp.data()};
                    perform_vector(perform, x, ins, outs, 64);
                    expected.insert(expected.end(), re.begin(), re.begin() + 64);
                }
                // Compares only the whole-vector prefix of the odd-size stream.
                ASSERT_EQ(slice(stream, 0, expected.size()), expected);
            }
            object_free(x);
            made.pop_back();
        }
    }
}

// With both cords connected, the forward and inverse routines run 64 vectors; an unchanged
// allocation count means running the started chain allocates nothing.
TEST_F(Sorvel, RunningAllocatesNothing) {
    sorvel_instance *fwd = make("sorvel~", {L(256)});
    sorvel_instance *inv = make("isorvel~", {L(256)});
    ASSERT_EQ(connect(fwd, 0, inv, 0), err_none);
    ASSERT_EQ(connect(fwd, 1, inv, 1), err_none);
    ASSERT_TRUE(audio::feed(fwd, 0, [](double *o, int32_t n) { std::fill(o, o + n, 0.5); }));
    std::string why;
    ASSERT_TRUE(audio::start(44100.0, 64, &why));
    const int64_t before = allocation_count();
    audio::run(64);
    EXPECT_EQ(allocation_count(), before);
}

// Frees the object while the chain is started; the test expects running to go on and the freed
// object to report position -1.
TEST_F(Sorvel, FreeingWhileRunningLeavesTheChain) {
    sorvel_instance *fwd = make("sorvel~", {L(64)});
    std::string why;
    ASSERT_TRUE(audio::start(44100.0, 64, &why));
    object_free(fwd);
    made.clear();
    audio::run(4); // must not touch the freed object
    EXPECT_EQ(audio::inspect(fwd).position, -1);
}

// ---- The object-properties section ---------------------------------------------------

TEST(SorvelLibrary, CarriesTheObjectPropertiesSection) {
    // Reads the plug-in file raw and checks the ELF magic and 64-bit class, and that the section
    // header table lies inside the file.
    std::ifstream f(SORVEL_PLUGIN_FILE, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    ASSERT_EQ(std::memcmp(eh.e_ident, ELFMAG, SELFMAG), 0);
    ASSERT_EQ(eh.e_ident[EI_CLASS], ELFCLASS64);
    ASSERT_LE(eh.e_shoff + static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr), file.size());
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        // Headers are copied out with memcpy, since the file bytes carry no alignment.
        std::memcpy(&sh, file.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    // Section names are offsets into the section-name string table that e_shstrndx points at.
    const Elf64_Shdr names = section(eh.e_shstrndx);
    int found = 0;
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        // Checks that the name offset lies within the file before a string is built from it.
        ASSERT_LT(names.sh_offset + sh.sh_name, file.size());
        if (std::string(file.data() + names.sh_offset + sh.sh_name) != "ZIRIZOREROZODAVIDEZAD")
            continue;
        ++found;
        EXPECT_EQ(sh.sh_type, static_cast<uint32_t>(SHT_PROGBITS));
        ASSERT_LE(sh.sh_offset + sh.sh_size, file.size());
        const std::string data(file.data() + sh.sh_offset, sh.sh_size);
        // Exact bytes, including the CR LF line ends; exactly one section may carry this name.
        EXPECT_EQ(data, "{\r\n  \"triskfactoryexternal\" : \"yes\"\r\n}\r\n");
    }
    EXPECT_EQ(found, 1);
}

// ---- The script commands -----------------------------------------------------------------

class SorvelScript : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sorvel-script-XXXXXX";
        // A fresh folder for each test, removed in TearDown.
        dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir); }

    void write_f64(const std::string &name, const std::vector<double> &v) {
        std::string why;
        ASSERT_TRUE(audio::write_signal_file((dir / name).string(), v, 44100.0, &why)) << why;
    }
    std::vector<double> read(const std::string &name) {
        std::vector<double> v;
        std::string why;
        EXPECT_TRUE(audio::read_signal_file((dir / name).string(), v, &why)) << why;
        return v;
    }
    // Runs the script through quarn; returns its transcript.
    std::string quarn(const std::string &script, int *status) {
        std::ofstream((dir / "test.qs").string()) << script;
        // Recordings land in the current folder: run quarn in the test's folder.
        std::string command = "cd '" + dir.string() + "' && '" + std::string(QUARN_EXE) + "' run '" + (dir / "test.qs").string() +
                              "' --plugins '" + plugin_folder().string() + "'";
        FILE *p = popen(command.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, got);
        int rc = pclose(p);
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return out;
    }
    fs::path dir;
};

TEST_F(SorvelScript, FeedsRecordsAndRunsWholeVectors) {
    const std::vector<double> in = noise(256, 8);
    write_f64("in.f64", in);
    int status = 0;
    // Forward into inverse with frame 64, so the input returns delayed by 128 samples; two records
    // on one outlet must write equal files.
    std::string transcript = quarn("box f sorvel~ 64\n"
                                   "box i isorvel~ 64\n"
                                   "cord f 0 i 0\n"
                                   "signal f 0 in.f64\n"
                                   "record i 0 out.f64\n"
                                   "record i 0 again.f64\n"
                                   "record f 2 ramp.wav\n"
                                   "dsp 300\n",
                                   &status);
    EXPECT_EQ(transcript, "");
    EXPECT_EQ(status, 0);
    const std::vector<double> out = read("out.f64");
    // Samples past the 256 fed ones are zero.
    ASSERT_EQ(out.size(), 320u); // 300 samples rounded up to whole vectors of 64
    for (size_t t = 0; t < 320; ++t)
        ASSERT_NEAR(out[t], t >= 128 && t - 128 < in.size() ? in[t - 128] : 0.0, 1e-12) << t;
    EXPECT_EQ(read("again.f64"), out);

    // The .wav recording must come out as a mono WAV of doubles at 44100.
    SF_INFO info{};
    SNDFILE *f = sf_open((dir / "ramp.wav").string().c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 44100);
    const std::vector<double> ramp = read("ramp.wav");
    ASSERT_EQ(ramp.size(), 320u);
    for (size_t t = 0; t < 320; ++t)
        ASSERT_EQ(ramp[t], static_cast<double>(t % 64));
}

TEST_F(SorvelScript, VectorSizeRateAndSoundFileInput) {
    // A stereo input file: only its first channel feeds the inlet.
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 22050;
    // Left channel i times 0.01 and right channel -1, 40 frames at 22050.
    info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
    SNDFILE *f = sf_open((dir / "stereo.wav").string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<double> frames;
    for (int i = 0; i < 40; ++i) {
        frames.push_back(i * 0.01);
        frames.push_back(-1.0);
    }
    sf_writef_double(f, frames.data(), 40);
    sf_close(f);
    int status = 0;
    // isorvel~ 16 with one frame: its inverse real transform scaled by 1/16.
    std::string transcript = quarn("box i isorvel~ 16\n"
                                   "signal i 0 stereo.wav\n"
                                   "record i 0 out.wav\n"
                                   "dsp 40 16 22050\n",
                                   &status);
    EXPECT_EQ(transcript, "");
    EXPECT_EQ(status, 0);
    SF_INFO out_info{};
    SNDFILE *o = sf_open((dir / "out.wav").string().c_str(), SFM_READ, &out_info);
    ASSERT_NE(o, nullptr);
    sf_close(o);
    EXPECT_EQ(out_info.samplerate, 22050);
    const std::vector<double> out = read("out.wav");
    // 40 samples with vector 16 run as three vectors, 48 samples. The first 16 are zero, and the
    // next 16 are the inverse of the left channel's first 16 values, times 1/16.
    ASSERT_EQ(out.size(), 48u);
    std::vector<double> frame;
    for (int i = 0; i < 16; ++i)
        frame.push_back(i * 0.01);
    sorvel_real_inverse(16, frame.data());
    for (size_t t = 0; t < 16; ++t) {
        EXPECT_EQ(out[t], 0.0);
        EXPECT_EQ(out[16 + t], frame[t] * (1.0 / 16));
    }
}

TEST_F(SorvelScript, ALaterDspStartsAfresh) {
    write_f64("ones.f64", std::vector<double>(64, 1.0));
    int status = 0;
    // Phase 8 with vector 16 is corrected to 0 at each dsp, so the message appears once per run;
    // the signal file feeds only the first run.
    std::string transcript = quarn("box f sorvel~ 16 16 8\n"
                                   "signal f 0 ones.f64\n"
                                   "record f 2 first.f64\n"
                                   "dsp 32 16\n"
                                   "record f 2 second.f64\n"
                                   "record f 0 second_re.f64\n"
                                   "dsp 32 16\n",
                                   &status);
    EXPECT_EQ(transcript, "[error sorvel~] sorvel~: phase must be multiple of 16, setting to 0\n"
                          "[error sorvel~] sorvel~: phase must be multiple of 16, setting to 0\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read("first.f64").size(), 32u);
    // The second run has no feed: the frames were cleared, nothing plays.
    EXPECT_EQ(read("second_re.f64"), std::vector<double>(32, 0.0));
    EXPECT_EQ(read("second.f64").size(), 32u);
}

} // namespace
