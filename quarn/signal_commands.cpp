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
//
// Files are streamed while the chain runs: a feed reads one vector at a time
// (zeros after the file's end), and a recording is written a vector at a time
// into a temporary file that replaces FILE only when the recording is
// complete. Memory does not grow with the number of samples.
#include "audio_internal.h"
#include "script.h"

#include <cstdint>
#include <list>

namespace quarn::script {
namespace {

struct PendingFeed {
    std::string name; // as the script gives it, for messages
    audio::SignalReader reader;
};

struct PendingRecord {
    std::string name;   // as the script gives it, for messages
    std::string path;
    std::string box_id;
    uint32_t box = 0;   // handle: the box may be freed before the dsp line
    audio::SignalWriter writer;
    std::string why_not; // set when the recording could not start
};

struct SignalSession {
    // Lists: the audio area's callbacks keep pointers into them.
    std::list<PendingFeed> feeds;
    std::list<PendingRecord> records;
};

SignalSession &session() {
    static SignalSession *s = new SignalSession;
    return *s;
}

// Stops the chain and drops the feeds and recordings (a recording not
// committed leaves no file behind).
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
    SignalSession &s = session();
    PendingFeed &f = s.feeds.emplace_back();
    f.name = w.text(2);
    std::string why;
    if (!f.reader.open(runner.resolve_path(f.name), &why)) {
        s.feeds.pop_back();
        return runner.fail("signal: " + w.text(2) + " " + why);
    }
    audio::SignalReader *reader = &f.reader;
    if (!audio::feed(box, inlet, [reader](double *out, int32_t n) { reader->read(out, n); })) {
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
    PendingRecord &r = s.records.emplace_back();
    r.name = w.text(2);
    r.path = runner.output_path(r.name);
    r.box_id = w.text(0);
    r.box = handle_of(box);
    // The writer opens at the dsp line, which knows the rate; until then and
    // after a failure to open, writing does nothing.
    audio::SignalWriter *writer = &r.writer;
    if (!audio::record(box, outlet, [writer](const double *in, int32_t n) { writer->write(in, n); })) {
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
        return runner.fail("dsp: SAMPLES must be a whole number of samples from 0 to " +
                           std::to_string(INT32_MAX)); // (a script's integers are 32-bit)
    const int64_t samples = atom_getlong(&w[0]);
    int32_t vector = 64;
    if (w.size() > 1) {
        if (!w.is_int(1))
            return runner.fail(std::string("dsp: ") + audio::vector_size_refusal);
        vector = atom_getlong(&w[1]);
    }
    double rate = 44100.0;
    if (w.size() > 2 && !number_word(w, 2, &rate))
        return runner.fail("dsp: RATE must be a number");

    // Whatever happens below, the feeds and recordings are used up.
    struct SessionEnd {
        ~SessionEnd() { clear_session(); }
    } session_end;
    std::string why;
    if (!audio::start(rate, vector, &why))
        return runner.fail("dsp: " + why);
    SignalSession &s = session();
    for (PendingRecord &r : s.records) {
        if (!handle_resolve(r.box))
            r.why_not = "not written: box " + r.box_id + " was freed before dsp";
        else if (!r.writer.open(r.path, rate, &why))
            r.why_not = why;
    }
    audio::run((samples + vector - 1) / vector);
    audio::stop();

    // Reported once the run is over, in the order of the record lines.
    bool ok = true;
    for (PendingRecord &r : s.records) {
        if (r.why_not.empty() && r.writer.commit(&why))
            continue;
        runner.fail("dsp: " + r.name + " " + (r.why_not.empty() ? why : r.why_not));
        ok = false;
    }
    for (PendingFeed &f : s.feeds) {
        if (!f.reader.error().empty()) {
            runner.fail("dsp: " + f.name + " " + f.reader.error() + "; zeros after that");
            ok = false;
        }
    }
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
