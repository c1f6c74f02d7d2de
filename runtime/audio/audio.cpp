// The signal chain: signal objects, their inlets and outlets, the order in
// which their perform routines run, and the vectors that pass between them.
//
// A start builds the whole chain once: it orders the signal objects so that
// every object runs after the objects that feed it, gives every signal inlet
// and outlet its own vector, and sends "dsp64" to each object in that order.
// Everything the running chain needs is made then; running a vector only
// copies, adds and calls, so nothing in it allocates.
#include "audio_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace quarn {

// The audio area's record of one signal object (ObjectLinks::signal).
struct SignalState {
    void *object = nullptr;
    size_t position = 0; // in Audio::objects
};

} // namespace quarn

namespace quarn::audio {
namespace {

struct Feed {
    void *object = nullptr;
    int32_t inlet = 0;
    Source source;
    double *buffer = nullptr; // one vector, in the chain's storage
    bool active = true;
};

struct Record {
    void *object = nullptr;
    int32_t outlet = 0; // signal outlet index
    Recorder recorder;
    const double *buffer = nullptr;
    bool active = true;
};

// A signal cord between two objects of the chain.
struct Edge {
    size_t from = 0;         // candidate index of the source
    int32_t outlet = 0;      // signal outlet index at the source
    int32_t outlet_number = 0;
    size_t to = 0;           // candidate index of the destination
    int32_t inlet = 0;
    bool cut = false;        // closes a loop: carries nothing
};

struct Node {
    void *object = nullptr;
    bool alive = true;
    std::vector<double *> inlet_buffers;
    std::vector<std::vector<const double *>> sources; // per inlet, summed in this order
    std::vector<double *> outlet_buffers;
    std::vector<double *> in_args, out_args;           // handed to perform routines
    std::vector<int16_t> flags;
    std::vector<PerformEntry> entries;
};

struct Chain {
    double rate = 0.0;
    int32_t vector = 0;
    std::vector<double> storage;
    const double *zeros = nullptr;
    std::vector<Node> nodes; // chain order
    std::unordered_map<void *, size_t> index;
    bool building = false;
};

struct Audio {
    // The signal objects in z_dsp_setup order, which decides ties in the
    // chain order. An object that goes leaves a gap (null), closed up once
    // gaps outnumber objects: freeing one moves none of the others.
    std::vector<SignalState *> objects;
    size_t gaps = 0;
    std::vector<std::unique_ptr<Feed>> feeds;
    std::vector<std::unique_ptr<Record>> records;
    std::unique_ptr<Chain> chain;
    bool hook_installed = false;
};

Audio &area() {
    static Audio *a = new Audio;
    return *a;
}

symbol *signal_symbol() {
    static symbol *s = gensym("signal");
    return s;
}

// Closes the gaps in the signal objects once they outnumber the objects
// (each object that went pays for a share of the closing); the objects keep
// their order. Allocates nothing.
void close_gaps(Audio &a) {
    if (a.gaps <= 16 || 2 * a.gaps <= a.objects.size())
        return;
    size_t kept = 0;
    for (SignalState *s : a.objects)
        if (s) {
            s->position = kept;
            a.objects[kept++] = s;
        }
    a.objects.resize(kept);
    a.gaps = 0;
}

SignalState *state_of(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? info->peek_links().signal : nullptr;
}

std::vector<Outlet *> signal_outlets(ObjectInfo *info) {
    std::vector<Outlet *> v;
    for (Outlet *o : info->peek_links().outlets)
        if (o && o->type == signal_symbol())
            v.push_back(o);
    return v;
}

// Takes x out of the running chain: its routines stop and its outlets carry
// silence from now on.
void leave_chain(void *x) {
    Chain *chain = area().chain.get();
    if (!chain)
        return;
    auto it = chain->index.find(x);
    if (it == chain->index.end())
        return;
    Node &node = chain->nodes[it->second];
    if (!node.alive)
        return;
    node.alive = false;
    node.entries.clear();
    for (double *b : node.outlet_buffers)
        std::memset(b, 0, sizeof(double) * static_cast<size_t>(chain->vector));
}

void forget_object(void *x, ObjectInfo *info) {
    Audio &a = area();
    leave_chain(x);
    // Feeds and recorders of x stop; while a chain runs they stay in place
    // (the chain holds their buffers) and are dropped by stop.
    for (auto &f : a.feeds)
        if (f->object == x) {
            f->active = false;
            if (f->buffer && a.chain)
                std::memset(f->buffer, 0, sizeof(double) * static_cast<size_t>(a.chain->vector));
        }
    for (auto &r : a.records)
        if (r->object == x)
            r->active = false;
    if (!a.chain) {
        std::erase_if(a.feeds, [](const std::unique_ptr<Feed> &f) { return !f->active; });
        std::erase_if(a.records, [](const std::unique_ptr<Record> &r) { return !r->active; });
    }
    if (info && info->peek_links().signal) {
        SignalState *s = info->links().signal;
        a.objects[s->position] = nullptr;
        ++a.gaps;
        close_gaps(a);
        info->links().signal = nullptr;
        delete s;
    }
}

void free_hook(void *x, ObjectInfo *info) { forget_object(x, info); }

void ensure_hook() {
    Audio &a = area();
    if (!a.hook_installed) {
        a.hook_installed = true;
        add_free_hook(free_hook);
    }
}

bool power_of_two(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

const char *name_of(void *x) { return object_classname(x)->s_name; }

// ---- Building the chain ------------------------------------------------------

struct Candidate {
    void *object;
    ObjectInfo *info;
    std::vector<Outlet *> outlets; // signal outlets, left to right
};

std::vector<Candidate> candidates() {
    std::vector<Candidate> v;
    for (SignalState *s : area().objects) {
        if (!s)
            continue; // the gap of an object that went
        ObjectInfo *info = object_info(s->object);
        if (!info || info->freeing || !info->cls || !info->cls->signal)
            continue;
        v.push_back(Candidate{s->object, info, signal_outlets(info)});
    }
    return v;
}

std::vector<Edge> edges_between(const std::vector<Candidate> &cs) {
    std::unordered_map<void *, size_t> where;
    for (size_t i = 0; i < cs.size(); ++i)
        where[cs[i].object] = i;
    std::vector<Edge> edges;
    for (size_t i = 0; i < cs.size(); ++i) {
        for (size_t k = 0; k < cs[i].outlets.size(); ++k) {
            Outlet *o = cs[i].outlets[k];
            for (const Cord &c : o->cords) {
                if (!c.destination)
                    continue; // a deleted cord's gap
                auto it = where.find(c.destination);
                if (it == where.end())
                    continue;
                if (c.inlet < 0 || c.inlet >= cs[it->second].info->peek_links().signal_inlets)
                    continue;
                Edge e;
                e.from = i;
                e.outlet = static_cast<int32_t>(k);
                e.outlet_number = outlet_index(o);
                e.to = it->second;
                e.inlet = c.inlet;
                edges.push_back(e);
            }
        }
    }
    return edges;
}

// Cuts the cords that close loops. Inside a group of objects that all reach
// one another, a cord is kept only when it runs from an object made earlier
// to one made later; the cut cords are reported. What is left has no loop.
void cut_loops(const std::vector<Candidate> &cs, std::vector<Edge> &edges) {
    const size_t n = cs.size();
    std::vector<std::vector<size_t>> out(n);
    for (const Edge &e : edges)
        out[e.from].push_back(e.to);
    // reach[i][j]: j can be reached from i through one or more cords.
    std::vector<std::vector<char>> reach(n, std::vector<char>(n, 0));
    for (size_t i = 0; i < n; ++i) {
        std::vector<size_t> stack(out[i].begin(), out[i].end());
        while (!stack.empty()) {
            size_t v = stack.back();
            stack.pop_back();
            if (reach[i][v])
                continue;
            reach[i][v] = 1;
            for (size_t w : out[v])
                if (!reach[i][w])
                    stack.push_back(w);
        }
    }
    for (Edge &e : edges) {
        if (reach[e.to][e.from] && e.from >= e.to) {
            e.cut = true;
            error("dsp: signal loop: the cord from %s outlet %d to %s inlet %d is cut and carries no signal",
                  name_of(cs[e.from].object), static_cast<int>(e.outlet_number), name_of(cs[e.to].object),
                  static_cast<int>(e.inlet));
        }
    }
}

// Sources before the objects they feed; among objects free to go, the one
// made first.
std::vector<size_t> chain_order(size_t n, const std::vector<Edge> &edges) {
    std::vector<int> pending(n, 0);
    for (const Edge &e : edges)
        if (!e.cut)
            ++pending[e.to];
    std::vector<char> placed(n, 0);
    std::vector<size_t> order;
    for (size_t round = 0; round < n; ++round) {
        size_t next = n;
        for (size_t i = 0; i < n; ++i)
            if (!placed[i] && pending[i] == 0) {
                next = i;
                break;
            }
        if (next == n)
            break; // cannot happen once the loops are cut
        placed[next] = 1;
        order.push_back(next);
        for (const Edge &e : edges)
            if (!e.cut && e.from == next)
                --pending[e.to];
    }
    return order;
}

void send_dsp64(Chain *chain) {
    symbol *dsp64 = gensym("dsp64");
    chain->building = true;
    for (Node &node : chain->nodes) {
        ClassInfo *c = class_info_of(node.object);
        if (!c || !c->find(dsp64))
            continue;
        object_method(node.object, dsp64, static_cast<void *>(chain), node.flags.data(), chain->rate,
                      chain->vector, static_cast<int32_t>(0));
    }
    chain->building = false;
}

} // namespace

bool feed(void *x, int32_t inlet, Source source) {
    ensure_hook();
    ObjectInfo *info = object_info(x);
    if (!info || !info->peek_links().signal || inlet < 0 || inlet >= info->peek_links().signal_inlets || area().chain)
        return false;
    auto f = std::make_unique<Feed>();
    f->object = x;
    f->inlet = inlet;
    f->source = std::move(source);
    area().feeds.push_back(std::move(f));
    return true;
}

bool record(void *x, int32_t outlet, Recorder recorder) {
    ensure_hook();
    int32_t k = signal_outlet_index(x, outlet);
    if (k < 0 || !is_signal_object(x) || area().chain)
        return false;
    auto r = std::make_unique<Record>();
    r->object = x;
    r->outlet = k;
    r->recorder = std::move(recorder);
    area().records.push_back(std::move(r));
    return true;
}

bool start(double sample_rate, int32_t vector_size, std::string *error) {
    ensure_hook();
    Audio &a = area();
    auto fail = [&](const char *text) {
        if (error)
            *error = text;
        return false;
    };
    if (a.chain)
        return fail("the signal chain is already running");
    if (!power_of_two(vector_size) || vector_size > max_vector_size)
        return fail(vector_size_refusal);
    if (!std::isfinite(sample_rate))
        return fail("the sample rate must be a finite number");
    if (!(sample_rate > 0.0))
        return fail("the sample rate must be above 0");

    std::vector<Candidate> cs = candidates();
    std::vector<Edge> edges = edges_between(cs);
    cut_loops(cs, edges);
    std::vector<size_t> order = chain_order(cs.size(), edges);

    auto chain = std::make_unique<Chain>();
    chain->rate = sample_rate;
    chain->vector = vector_size;

    // One vector for every signal inlet, every signal outlet and every feed,
    // and one of silence for recorders of outlets outside the chain.
    size_t vectors = 1 + a.feeds.size();
    for (const Candidate &c : cs)
        vectors += static_cast<size_t>(c.info->peek_links().signal_inlets) + c.outlets.size();
    const size_t v = static_cast<size_t>(vector_size);
    chain->storage.assign(vectors * v, 0.0);
    double *next = chain->storage.data();
    auto take = [&]() {
        double *b = next;
        next += v;
        return b;
    };
    chain->zeros = take();

    std::vector<size_t> position(cs.size(), 0);
    chain->nodes.resize(order.size());
    for (size_t p = 0; p < order.size(); ++p) {
        const Candidate &c = cs[order[p]];
        position[order[p]] = p;
        Node &node = chain->nodes[p];
        node.object = c.object;
        const size_t inlets = static_cast<size_t>(c.info->peek_links().signal_inlets);
        for (size_t i = 0; i < inlets; ++i)
            node.inlet_buffers.push_back(take());
        for (size_t k = 0; k < c.outlets.size(); ++k)
            node.outlet_buffers.push_back(take());
        node.sources.resize(inlets);
        node.in_args.resize(inlets);
        node.out_args.resize(c.outlets.size());
        node.flags.assign(inlets + c.outlets.size(), 0);
        chain->index[c.object] = p;
    }
    // Cords: in the order of their sources, outlets and making; a cut cord
    // still counts as a connection for the flags.
    for (const Edge &e : edges) {
        Node &from = chain->nodes[position[e.from]];
        Node &to = chain->nodes[position[e.to]];
        to.flags[static_cast<size_t>(e.inlet)] = 1;
        from.flags[from.inlet_buffers.size() + static_cast<size_t>(e.outlet)] = 1;
        if (!e.cut)
            to.sources[static_cast<size_t>(e.inlet)].push_back(from.outlet_buffers[static_cast<size_t>(e.outlet)]);
    }
    // Feeds come after the cords in an inlet's sum.
    for (auto &f : a.feeds) {
        f->buffer = take();
        auto it = chain->index.find(f->object);
        if (!f->active || it == chain->index.end())
            continue;
        Node &node = chain->nodes[it->second];
        node.flags[static_cast<size_t>(f->inlet)] = 1;
        node.sources[static_cast<size_t>(f->inlet)].push_back(f->buffer);
    }
    for (auto &r : a.records) {
        r->buffer = chain->zeros;
        auto it = chain->index.find(r->object);
        if (!r->active || it == chain->index.end())
            continue;
        Node &node = chain->nodes[it->second];
        node.flags[node.inlet_buffers.size() + static_cast<size_t>(r->outlet)] = 1;
        r->buffer = node.outlet_buffers[static_cast<size_t>(r->outlet)];
    }

    a.chain = std::move(chain);
    send_dsp64(a.chain.get());
    return true;
}

QUARN_CALLS_PLUGIN_ROUTINES
void run(int64_t vectors) {
    Audio &a = area();
    Chain *chain = a.chain.get();
    if (!chain)
        return;
    const int32_t n = chain->vector;
    const size_t bytes = sizeof(double) * static_cast<size_t>(n);
    for (int64_t t = 0; t < vectors; ++t) {
        for (auto &f : a.feeds)
            if (f->active && f->source)
                f->source(f->buffer, n);
        for (Node &node : chain->nodes) {
            if (!node.alive)
                continue;
            for (size_t i = 0; i < node.inlet_buffers.size(); ++i) {
                double *in = node.inlet_buffers[i];
                const auto &srcs = node.sources[i];
                if (srcs.empty()) {
                    std::memset(in, 0, bytes);
                    continue;
                }
                std::memcpy(in, srcs[0], bytes);
                for (size_t s = 1; s < srcs.size(); ++s) {
                    const double *add = srcs[s];
                    for (int32_t j = 0; j < n; ++j)
                        in[j] += add[j];
                }
            }
            // Index loop: a routine may take x out of the chain, which
            // clears the entries.
            for (size_t e = 0; e < node.entries.size(); ++e) {
                const PerformEntry entry = node.entries[e];
                // Fresh pointers each call: a routine may move its own.
                std::copy(node.inlet_buffers.begin(), node.inlet_buffers.end(), node.in_args.begin());
                std::copy(node.outlet_buffers.begin(), node.outlet_buffers.end(), node.out_args.begin());
                entry.perform(node.object, chain, node.in_args.data(), static_cast<int32_t>(node.in_args.size()),
                              node.out_args.data(), static_cast<int32_t>(node.out_args.size()), n, entry.flags,
                              entry.user);
                if (!node.alive)
                    break;
            }
        }
        for (auto &r : a.records)
            if (r->active && r->recorder)
                r->recorder(r->buffer, n);
    }
}

void stop() {
    Audio &a = area();
    a.chain.reset();
    a.feeds.clear();
    a.records.clear();
}

bool running() { return area().chain != nullptr; }

bool is_signal_object(void *x) { return state_of(x) != nullptr; }

int32_t signal_inlet_count(void *x) {
    ObjectInfo *info = object_info(x);
    return info && info->peek_links().signal ? info->peek_links().signal_inlets : 0;
}

int32_t signal_outlet_count(void *x) {
    ObjectInfo *info = object_info(x);
    return info ? static_cast<int32_t>(signal_outlets(info).size()) : 0;
}

int32_t signal_outlet_index(void *x, int32_t outlet) {
    ObjectInfo *info = object_info(x);
    if (!info || outlet < 0 || static_cast<size_t>(outlet) >= info->peek_links().outlets.size())
        return -1;
    const auto &outlets = info->peek_links().outlets;
    int32_t k = 0;
    for (int32_t i = 0; i < outlet; ++i)
        if (outlets[static_cast<size_t>(i)] && outlets[static_cast<size_t>(i)]->type == signal_symbol())
            ++k;
    Outlet *o = outlets[static_cast<size_t>(outlet)];
    return o && o->type == signal_symbol() ? k : -1;
}

NodeView inspect(void *x) {
    NodeView view;
    Chain *chain = area().chain.get();
    if (!chain)
        return view;
    auto it = chain->index.find(x);
    if (it == chain->index.end() || !chain->nodes[it->second].alive)
        return view;
    const Node &node = chain->nodes[it->second];
    view.position = static_cast<int32_t>(it->second);
    view.connection_flags = node.flags;
    view.entries = node.entries;
    return view;
}

void *current_chain() { return area().chain.get(); }

} // namespace quarn::audio

using namespace quarn;
using namespace quarn::audio;

void z_dsp_setup(void *x, int16_t count) {
    ensure_hook();
    ObjectInfo *info = object_info(x);
    if (!info)
        return;
    // The links, the room for the object and its record first: once the
    // record is made, nothing fails. Without memory the object takes no
    // part in the chain.
    const bool ready = guarded(false, [&] {
        ObjectLinks &links = info->links();
        if (!links.signal) {
            reserve_more(area().objects);
            auto *s = new SignalState;
            s->object = x;
            s->position = area().objects.size();
            links.signal = s;
            area().objects.push_back(s);
        }
        return true;
    });
    if (!ready)
        return;
    info->links().signal_inlets = count > 0 ? count : 0;
    // Only a record large enough to begin with the signal header has one.
    if (info->cls && info->cls->size >= sizeof(signal_object_header))
        static_cast<signal_object_header *>(x)->z_host = info->links().signal;
}

void z_dsp_free(void *x) { leave_chain(x); }

void dsp_add64(void *chain, void *x, method perform, int32_t flags, void *user) {
    Chain *c = area().chain.get();
    if (!c || chain != c || !c->building || !perform) {
        error("dsp_add64: no signal chain is being built");
        return;
    }
    auto it = c->index.find(x);
    if (it == c->index.end() || !c->nodes[it->second].alive) {
        error("dsp_add64: the object is not in the signal chain");
        return;
    }
    PerformEntry e;
    e.perform = reinterpret_cast<perform64_routine>(perform);
    e.flags = flags;
    e.user = user;
    c->nodes[it->second].entries.push_back(e);
}
