// The script's signal commands:
//
//   signal ID INLET FILE          feed that signal inlet from FILE
//   record ID OUTLET FILE         record that signal outlet into FILE
//   dsp SAMPLES [VECTOR [RATE]]   run the signal chain for SAMPLES samples
//
// A FILE ending in ".f64" holds raw little-endian float64 samples; any other
// name is an audio file (read: its first channel; written: one channel of
// 64-bit float WAV). Feeds and recordings belong to the next dsp, which uses
// them up: a later dsp starts afresh and needs its own signal and record lines.
#include "audio_internal.h"
#include "script.h"

#include <list>
#include <new>

namespace quarn::script {
namespace {

struct PendingFeed {
    std::vector<double> samples;
    size_t position = 0;
};

struct PendingRecord {
    std::string name; // as the script gives it, for messages
    std::string path;
    std::vector<double> samples;
};

struct SignalSession {
    std::list<PendingFeed> feeds;     // lists: the audio area keeps pointers into them
    std::list<PendingRecord> records;
};

SignalSession &session() {
    static SignalSession *s = new SignalSession;
    return *s;
}

void clear_session() {
    audio::stop();
    session().feeds.clear();
    session().records.clear();
}

bool signal_command(Runner &runner, const Words &w) {
    if (w.size() != 3)
        return runner.fail("signal: expected ID INLET FILE");
    void *box = runner.box(w.text(0));
    if (!box)
        return false;
    int32_t inlet = 0;
    if (!runner.inlet_number(box, w, 1, &inlet))
        return false;
    if (inlet >= audio::signal_inlet_count(box))
        return runner.fail("signal: inlet " + std::to_string(inlet) + " of " + w.text(0) + " is no signal inlet");
    PendingFeed pending;
    std::string why;
    if (!audio::read_signal_file(runner.resolve_path(w.text(2)), pending.samples, &why))
        return runner.fail("signal: " + w.text(2) + " " + why);
    SignalSession &s = session();
    s.feeds.push_back(std::move(pending));
    PendingFeed *f = &s.feeds.back();
    const bool ok = audio::feed(box, inlet, [f](double *out, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = f->position < f->samples.size() ? f->samples[f->position++] : 0.0;
    });
    if (!ok) {
        s.feeds.pop_back();
        return runner.fail("signal: cannot feed inlet " + std::to_string(inlet) + " of " + w.text(0));
    }
    return true;
}

bool record_command(Runner &runner, const Words &w) {
    if (w.size() != 3)
        return runner.fail("record: expected ID OUTLET FILE");
    void *box = runner.box(w.text(0));
    if (!box)
        return false;
    int32_t outlet = 0;
    if (!runner.outlet_number(box, w, 1, &outlet))
        return false;
    if (audio::signal_outlet_index(box, outlet) < 0 || !audio::is_signal_object(box))
        return runner.fail("record: outlet " + std::to_string(outlet) + " of " + w.text(0) +
                           " is no signal outlet");
    SignalSession &s = session();
    s.records.push_back(PendingRecord{w.text(2), runner.output_path(w.text(2)), {}});
    PendingRecord *r = &s.records.back();
    // The dsp command reserves room for every sample first, so recording
    // never allocates while the chain runs.
    const bool ok = audio::record(box, outlet, [r](const double *in, int32_t n) {
        r->samples.insert(r->samples.end(), in, in + n);
    });
    if (!ok) {
        s.records.pop_back();
        return runner.fail("record: cannot record outlet " + std::to_string(outlet) + " of " + w.text(0));
    }
    return true;
}

bool number_word(const Words &w, size_t i, double *value) {
    if (i >= w.size())
        return false;
    const int16_t t = w[i].a_type;
    if (t != atomtype_long && t != atomtype_float)
        return false;
    *value = atom_getfloat(&w[i]);
    return true;
}

bool dsp_command(Runner &runner, const Words &w) {
    if (w.size() < 1 || w.size() > 3)
        return runner.fail("dsp: expected SAMPLES [VECTOR [RATE]]");
    if (!w.is_int(0) || atom_getlong(&w[0]) < 0)
        return runner.fail("dsp: SAMPLES must be a whole number of samples, 0 or more");
    const int64_t samples = atom_getlong(&w[0]);
    int32_t vector = 64;
    if (w.size() > 1) {
        if (!w.is_int(1))
            return runner.fail("dsp: VECTOR must be a power of two from 1 to 4096");
        vector = atom_getlong(&w[1]);
    }
    double rate = 44100.0;
    if (w.size() > 2 && !number_word(w, 2, &rate))
        return runner.fail("dsp: RATE must be a number");

    std::string why;
    if (!audio::start(rate, vector, &why)) {
        clear_session();
        return runner.fail("dsp: " + why);
    }
    const int64_t vectors = (samples + vector - 1) / vector;
    SignalSession &s = session();
    try {
        for (PendingRecord &r : s.records)
            r.samples.reserve(static_cast<size_t>(vectors * vector));
    } catch (const std::bad_alloc &) {
        clear_session();
        return runner.fail("dsp: not enough memory to record " + std::to_string(samples) + " samples");
    }
    audio::run(vectors);
    audio::stop();

    bool ok = true;
    for (PendingRecord &r : s.records) {
        if (!audio::write_signal_file(r.path, r.samples, rate, &why)) {
            runner.fail("dsp: " + r.name + " " + why);
            ok = false;
        }
    }
    clear_session();
    return ok;
}

struct Registration {
    Registration() {
        register_command("signal", signal_command);
        register_command("record", record_command);
        register_command("dsp", dsp_command);
        // Feeds and recordings that no dsp used end with their script.
        add_end_hook([](Runner &) { clear_session(); });
    }
} registration;

} // namespace
} // namespace quarn::script
