// Transcript lines of the user-interface area: numbers written shortest,
// boxes named as the script names them, and the recording of a paint's
// drawing calls.
#include "graphics_internal.h"
#include "ui_internal.h"

#include <charconv>

namespace quarn::ui {
namespace {

std::function<std::string(void *)> &namer() {
    static auto *n = new std::function<std::string(void *)>;
    return *n;
}

struct Recording {
    uint64_t id = 0;         // the recording under way, 0 when none
    uint64_t last_id = 0;    // ids are never reused, so a context kept from an old paint stays quiet
    void *box = nullptr;
    int32_t images = 0;      // images made during it
};

Recording &recording() {
    static Recording r;
    return r;
}

template <typename T>
std::string shortest(T value) {
    if (value == 0)
        return "0"; // also negative zero
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string number_text(double value) { return shortest(value); }
std::string number_text(float value) { return shortest(value); }

std::string quoted_text(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

void set_box_namer(std::function<std::string(void *box)> n) { namer() = std::move(n); }

std::string box_name(void *box) {
    if (namer()) {
        std::string name = namer()(box);
        if (!name.empty())
            return name;
    }
    std::string name = object_classname(box)->s_name;
    return name.empty() ? "view" : name; // no box: the view itself
}

void box_line(void *box, const std::string &text) {
    ConsoleLine line;
    line.kind = ConsoleLine::Probe;
    line.text = box_name(box) + ": " + text;
    console_emit(std::move(line));
}

uint64_t active_trace() { return recording().id; }

int32_t next_trace_image() { return ++recording().images; }

TraceScope::TraceScope(void *box) {
    Recording &r = recording();
    r.id = ++r.last_id;
    r.box = box;
    r.images = 0;
}

TraceScope::~TraceScope() {
    Recording &r = recording();
    r.id = 0;
    r.box = nullptr;
}

uint64_t TraceScope::id() const { return recording().id; }

namespace {
// How a traced call of g begins: "draw", or "draw@N" on image N.
std::string draw_word(const jgraphics *g) {
    return g->trace_number ? "draw@" + std::to_string(g->trace_number) : "draw";
}
} // namespace

void trace_text(const jgraphics *g, const std::string &args) {
    if (!traced(g))
        return;
    box_line(recording().box, draw_word(g) + " text " + args);
}

void trace_call(const jgraphics *g, const char *name, std::initializer_list<double> args) {
    if (!traced(g))
        return;
    // Called inside drawing calls: a line that finds no memory is lost (and
    // counted), never thrown through the box's paint.
    guarded(false, [&] {
        std::string text = draw_word(g);
        text += ' ';
        text += name;
        for (double a : args)
            text += ' ' + number_text(a);
        box_line(recording().box, text);
        return true;
    });
}

} // namespace quarn::ui
