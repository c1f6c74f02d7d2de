// The signal chain of the stand-in host: order, inlet sums and silence,
// connection flags, loops, vector sizes, leaving the chain, and no
// allocation while the chain runs.
#include "audio_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every operator new in this test program is counted, so that a test can
// show that running the chain allocates nothing at all (not only no host
// blocks).
namespace {
std::atomic<long> operator_news{0};
}
// GCC cannot see that these two belong together once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(size_t n) {
    ++operator_news;
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace quarn;

// A test signal object: each signal outlet k gets the sum of all its signal
// inlets plus `offset` plus k. It logs its id when its routine runs and
// remembers the flags and the sample count it was given.
struct TestObject {
    signal_object_header header;
    int32_t id;
    double offset;
    int16_t flags[16];
    int32_t flag_count;
    int32_t inlets;
    int32_t outlets;
    int32_t last_n;
    int32_t dsp_calls;
    int32_t entries_to_add; // dsp_add64 calls per dsp64 (0 means 1)
    bool scribble_inputs;   // write over the input vectors after reading them
};

// Perform log: a fixed array, so logging never allocates.
int perform_log[1024];
int perform_log_size = 0;

void log_perform(int id) {
    if (perform_log_size < 1024)
        perform_log[perform_log_size++] = id;
}

void test_perform(void *xv, void *, double **ins, int32_t nin, double **outs, int32_t nout, int32_t n, int32_t,
                  void *user) {
    auto *x = static_cast<TestObject *>(xv);
    x->last_n = n;
    log_perform(x->id * 10 + static_cast<int>(reinterpret_cast<intptr_t>(user)));
    for (int32_t k = 0; k < nout; ++k)
        for (int32_t i = 0; i < n; ++i) {
            double s = x->offset + k;
            for (int32_t j = 0; j < nin; ++j)
                s += ins[j][i];
            outs[k][i] = s;
        }
    if (x->scribble_inputs)
        for (int32_t j = 0; j < nin; ++j)
            for (int32_t i = 0; i < n; ++i)
                ins[j][i] = 1e6;
}

void test_dsp64(TestObject *x, void *chain, int16_t *count, double, int32_t, int32_t) {
    ++x->dsp_calls;
    x->flag_count = x->inlets + x->outlets;
    for (int32_t i = 0; i < x->flag_count && i < 16; ++i)
        x->flags[i] = count[i];
    int entries = x->entries_to_add ? x->entries_to_add : 1;
    for (int e = 0; e < entries; ++e)
        dsp_add64(chain, x, QUARN_METHOD(test_perform), 0, reinterpret_cast<void *>(static_cast<intptr_t>(e)));
}

class_record *test_class() {
    static class_record *c = [] {
        class_record *c = class_new("audiotest~", nullptr, nullptr, sizeof(TestObject), nullptr, argtype_list, 0);
        class_addmethod(c, QUARN_METHOD(test_dsp64), "dsp64", argtype_private, 0);
        z_add_signalmethod();
        return c;
    }();
    return c;
}

class_record *silent_class() {
    // A signal object whose class never took signal connections.
    static class_record *c = class_new("audiotest_plain", nullptr, nullptr, sizeof(TestObject), nullptr,
                                       argtype_list, 0);
    return c;
}

TestObject *make(int id, int inlets, int outlets, double offset = 0.0, class_record *c = nullptr) {
    auto *x = static_cast<TestObject *>(object_alloc(c ? c : test_class()));
    x->id = id;
    x->offset = offset;
    x->inlets = inlets;
    x->outlets = outlets;
    z_dsp_setup(x, static_cast<int16_t>(inlets));
    for (int k = 0; k < outlets; ++k)
        outlet_new(x, "signal");
    return x;
}

std::vector<int> take_log() {
    std::vector<int> v(perform_log, perform_log + perform_log_size);
    perform_log_size = 0;
    return v;
}

// Collects one outlet's samples into a vector reserved in advance.
struct Capture {
    std::vector<double> samples;
    audio::Recorder recorder() {
        samples.reserve(1 << 16);
        return [this](const double *in, int32_t n) { samples.insert(samples.end(), in, in + n); };
    }
};

audio::Source constant(double value) {
    return [value](double *out, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = value;
    };
}

class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        console_take();
        perform_log_size = 0;
    }
    void TearDown() override {
        audio::stop();
        for (void *x : made)
            object_free(x);
        console_take();
    }
    TestObject *obj(int id, int inlets, int outlets, double offset = 0.0) {
        TestObject *x = make(id, inlets, outlets, offset);
        made.push_back(x);
        return x;
    }
    void start(int32_t vector = 64) {
        std::string why;
        ASSERT_TRUE(audio::start(44100.0, vector, &why)) << why;
    }
    std::vector<void *> made;
};

TEST_F(Audio, SignalInletsCountAsInlets) {
    TestObject *x = obj(1, 3, 2);
    EXPECT_EQ(inlet_count(x), 3);
    EXPECT_EQ(outlet_count(x), 2);
    EXPECT_TRUE(audio::is_signal_object(x));
    EXPECT_EQ(audio::signal_inlet_count(x), 3);
    EXPECT_EQ(audio::signal_outlet_count(x), 2);
    EXPECT_NE(x->header.z_host, nullptr);
}

TEST_F(Audio, SignalOutletIndexSkipsMessageOutlets) {
    auto *x = static_cast<TestObject *>(object_alloc(test_class()));
    made.push_back(x);
    z_dsp_setup(x, 1);
    outlet_new(x, "signal"); // ends up rightmost: outlet 2
    outlet_new(x, nullptr);  // outlet 1
    outlet_new(x, "signal"); // outlet 0
    EXPECT_EQ(audio::signal_outlet_index(x, 0), 0);
    EXPECT_EQ(audio::signal_outlet_index(x, 1), -1);
    EXPECT_EQ(audio::signal_outlet_index(x, 2), 1);
    EXPECT_EQ(audio::signal_outlet_index(x, 3), -1);
    EXPECT_EQ(audio::signal_outlet_count(x), 2);
}

TEST_F(Audio, SourcesRunBeforeTheObjectsTheyFeedTiesByCreation) {
    TestObject *a = obj(1, 1, 1);
    TestObject *b = obj(2, 1, 1);
    TestObject *c = obj(3, 1, 1);
    TestObject *d = obj(4, 1, 1);
    // c -> a -> b; d stands alone.
    ASSERT_EQ(connect(c, 0, a, 0), err_none);
    ASSERT_EQ(connect(a, 0, b, 0), err_none);
    start();
    EXPECT_EQ(audio::inspect(c).position, 0);
    EXPECT_EQ(audio::inspect(a).position, 1);
    EXPECT_EQ(audio::inspect(b).position, 2);
    EXPECT_EQ(audio::inspect(d).position, 3);
    audio::run(2);
    EXPECT_EQ(take_log(), (std::vector<int>{30, 10, 20, 40, 30, 10, 20, 40}));
    EXPECT_TRUE(console_take().empty());
}

TEST_F(Audio, TiesKeepTheOrderOfCreationWhileObjectsGoAndCome) {
    // Unconnected objects run in the order of their making, however many
    // were freed among them (each leaves a gap, closed up now and then) and
    // made since.
    std::vector<TestObject *> order;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i)
            order.push_back(obj(static_cast<int>(order.size()) + 1, 1, 1));
        // All but every third go, the oldest first.
        for (size_t i = 0; i < order.size();) {
            if (order[i]->id % 3 != 0) {
                std::erase(made, order[i]);
                object_free(order[i]);
                order.erase(order.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        start();
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(audio::inspect(order[i]).position, static_cast<int32_t>(i)) << "object " << order[i]->id;
        audio::stop();
    }
}

TEST_F(Audio, ChainOrderFollowsLongChainsMadeBackwards) {
    // Made last-to-first: e feeds d feeds ... feeds a.
    std::vector<TestObject *> v;
    for (int i = 0; i < 5; ++i)
        v.push_back(obj(i + 1, 1, 1));
    for (int i = 4; i > 0; --i)
        ASSERT_EQ(connect(v[static_cast<size_t>(i)], 0, v[static_cast<size_t>(i - 1)], 0), err_none);
    start();
    audio::run(1);
    EXPECT_EQ(take_log(), (std::vector<int>{50, 40, 30, 20, 10}));
    // Each adds its input: 0 + 1 + 2 + 3 + 4 + 5 (offsets) at the end.
    for (int i = 0; i < 5; ++i)
        v[static_cast<size_t>(i)]->offset = 1.0;
    Capture cap;
    audio::stop();
    ASSERT_TRUE(audio::record(v[0], 0, cap.recorder()));
    start();
    audio::run(1);
    ASSERT_EQ(cap.samples.size(), 64u);
    EXPECT_EQ(cap.samples[0], 5.0);
}

TEST_F(Audio, SeveralSignalsIntoOneInletAreSummedFeedsToo) {
    TestObject *s1 = obj(1, 0, 1, 4.0);
    TestObject *s2 = obj(2, 0, 1, 16.0);
    TestObject *sum = obj(3, 1, 1);
    ASSERT_EQ(connect(s1, 0, sum, 0), err_none);
    ASSERT_EQ(connect(s2, 0, sum, 0), err_none);
    ASSERT_TRUE(audio::feed(sum, 0, constant(1.0)));
    ASSERT_TRUE(audio::feed(sum, 0, constant(2.0)));
    Capture cap;
    ASSERT_TRUE(audio::record(sum, 0, cap.recorder()));
    start(16);
    audio::run(3);
    ASSERT_EQ(cap.samples.size(), 48u);
    for (double v : cap.samples)
        EXPECT_EQ(v, 4.0 + 16.0 + 1.0 + 2.0);
}

TEST_F(Audio, UnconnectedInletsGetZerosEveryVector) {
    TestObject *x = obj(1, 2, 1, 0.5);
    x->scribble_inputs = true; // the chain must clear what the routine left
    ASSERT_TRUE(audio::feed(x, 1, constant(3.0)));
    Capture cap;
    ASSERT_TRUE(audio::record(x, 0, cap.recorder()));
    start(8);
    audio::run(4);
    ASSERT_EQ(cap.samples.size(), 32u);
    for (double v : cap.samples)
        EXPECT_EQ(v, 3.5); // inlet 0 gives 0.0, inlet 1 gives 3.0
}

TEST_F(Audio, OutputsOfTheSameVectorReachLaterObjects) {
    // A feed that counts vectors: the sink must see this vector's value.
    int vector_number = 0;
    TestObject *src = obj(1, 1, 1);
    TestObject *sink = obj(2, 1, 1);
    ASSERT_EQ(connect(src, 0, sink, 0), err_none);
    ASSERT_TRUE(audio::feed(src, 0, [&vector_number](double *out, int32_t n) {
        ++vector_number;
        for (int32_t i = 0; i < n; ++i)
            out[i] = vector_number;
    }));
    Capture cap;
    ASSERT_TRUE(audio::record(sink, 0, cap.recorder()));
    start(4);
    audio::run(3);
    EXPECT_EQ(cap.samples, (std::vector<double>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));
}

TEST_F(Audio, ConnectionFlagsOnePerSignalInletThenOutlet) {
    TestObject *x = obj(1, 2, 3);
    TestObject *y = obj(2, 2, 1);
    TestObject *z = obj(3, 1, 0);
    ASSERT_EQ(connect(x, 0, y, 1), err_none); // x outlet 0 and y inlet 1
    ASSERT_TRUE(audio::feed(x, 1, constant(0.0)));
    Capture cap;
    ASSERT_TRUE(audio::record(x, 2, cap.recorder()));
    ASSERT_EQ(connect(y, 0, z, 0), err_none);
    start();
    EXPECT_EQ(x->dsp_calls, 1);
    EXPECT_EQ(std::vector<int16_t>(x->flags, x->flags + x->flag_count), (std::vector<int16_t>{0, 1, 1, 0, 1}));
    EXPECT_EQ(std::vector<int16_t>(y->flags, y->flags + y->flag_count), (std::vector<int16_t>{0, 1, 1}));
    EXPECT_EQ(std::vector<int16_t>(z->flags, z->flags + z->flag_count), (std::vector<int16_t>{1}));
    EXPECT_EQ(audio::inspect(x).connection_flags, (std::vector<int16_t>{0, 1, 1, 0, 1}));
}

TEST_F(Audio, CordsThatCarryNoSignalLeaveFlagsClear) {
    TestObject *x = obj(1, 1, 1);
    auto *m = static_cast<TestObject *>(object_alloc(test_class()));
    made.push_back(m);
    z_dsp_setup(m, 1);
    outlet_new(m, nullptr); // a message outlet
    m->inlets = 1;
    // A signal object whose class takes no signal connections is no part of
    // the chain, and neither are its cords.
    TestObject *plain = make(3, 1, 1, 0.0, silent_class());
    made.push_back(plain);
    ASSERT_EQ(connect(m, 0, x, 0), err_none);
    ASSERT_EQ(connect(plain, 0, x, 0), err_none);
    start();
    EXPECT_EQ(std::vector<int16_t>(x->flags, x->flags + x->flag_count), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(plain->dsp_calls, 0);
    EXPECT_EQ(audio::inspect(plain).position, -1);
}

TEST_F(Audio, LoopsAreReportedAndTheLaterCordIsCut) {
    TestObject *a = obj(1, 1, 1, 1.0);
    TestObject *b = obj(2, 1, 1, 1.0);
    ASSERT_EQ(connect(a, 0, b, 0), err_none);
    ASSERT_EQ(connect(b, 0, a, 0), err_none); // closes the loop: cut
    Capture cap;
    ASSERT_TRUE(audio::record(b, 0, cap.recorder()));
    start(4);
    std::vector<ConsoleLine> lines = console_take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, ConsoleLine::Error);
    EXPECT_EQ(lines[0].text,
              "dsp: signal loop: the cord from audiotest~ outlet 0 to audiotest~ inlet 0 is cut and carries no signal");
    // Both cords still count as connections.
    EXPECT_EQ(a->flags[0], 1);
    EXPECT_EQ(b->flags[1], 1);
    audio::run(2);
    EXPECT_EQ(take_log(), (std::vector<int>{10, 20, 10, 20}));
    for (double v : cap.samples)
        EXPECT_EQ(v, 2.0); // a gives 1 (its inlet gets nothing), b adds 1
}

TEST_F(Audio, SelfLoopIsCutWithinALargerGraph) {
    TestObject *a = obj(1, 1, 1, 1.0);
    TestObject *b = obj(2, 1, 1, 1.0);
    TestObject *c = obj(3, 1, 1, 1.0);
    ASSERT_EQ(connect(b, 0, b, 0), err_none);
    ASSERT_EQ(connect(c, 0, a, 0), err_none); // not in a loop: kept
    ASSERT_EQ(connect(a, 0, b, 0), err_none);
    start();
    EXPECT_EQ(console_take().size(), 1u);
    EXPECT_EQ(audio::inspect(c).position, 0);
    EXPECT_EQ(audio::inspect(a).position, 1);
    EXPECT_EQ(audio::inspect(b).position, 2);
}

TEST_F(Audio, VectorSizesArePowersOfTwoUpTo4096AndNIsAlwaysV) {
    TestObject *x = obj(1, 1, 1);
    for (int32_t bad : {0, -64, 3, 48, 8192}) {
        std::string why;
        EXPECT_FALSE(audio::start(44100.0, bad, &why)) << bad;
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(audio::running());
    }
    std::string why;
    EXPECT_FALSE(audio::start(0.0, 64, &why));
    for (int32_t v : {1, 2, 64, 4096}) {
        ASSERT_TRUE(audio::start(48000.0, v, &why)) << why;
        EXPECT_FALSE(audio::start(48000.0, v, &why)); // already running
        audio::run(2);
        EXPECT_EQ(x->last_n, v);
        audio::stop();
    }
}

TEST_F(Audio, SeveralRoutinesOfOneObjectRunInTheOrderAdded) {
    TestObject *x = obj(4, 1, 1);
    x->entries_to_add = 3;
    start();
    audio::run(1);
    EXPECT_EQ(take_log(), (std::vector<int>{40, 41, 42}));
    EXPECT_EQ(audio::inspect(x).entries.size(), 3u);
}

TEST_F(Audio, AddingARoutineOutsideDsp64IsRefused) {
    TestObject *x = obj(1, 1, 1);
    start();
    dsp_add64(audio::current_chain(), x, QUARN_METHOD(test_perform), 0, nullptr);
    std::vector<ConsoleLine> lines = console_take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "dsp_add64: no signal chain is being built");
    EXPECT_EQ(audio::inspect(x).entries.size(), 1u);
}

TEST_F(Audio, FreedObjectLeavesTheRunningChain) {
    TestObject *a = obj(1, 0, 1, 5.0);
    TestObject *b = make(2, 1, 1, 0.0);
    TestObject *c = obj(3, 1, 1, 0.0);
    ASSERT_EQ(connect(a, 0, b, 0), err_none);
    ASSERT_EQ(connect(b, 0, c, 0), err_none);
    Capture cap;
    ASSERT_TRUE(audio::record(c, 0, cap.recorder()));
    start(4);
    audio::run(1);
    object_free(b);
    audio::run(1);
    EXPECT_EQ(take_log(), (std::vector<int>{10, 20, 30, 10, 30}));
    EXPECT_EQ(cap.samples, (std::vector<double>{5, 5, 5, 5, 0, 0, 0, 0}));
    audio::stop();
    start(4); // the next start no longer knows b
    audio::run(1);
    EXPECT_EQ(take_log(), (std::vector<int>{10, 30}));
}

TEST_F(Audio, DspFreeTakesTheObjectOutOfTheChain) {
    TestObject *a = obj(1, 0, 1, 5.0);
    TestObject *b = obj(2, 1, 1, 0.0);
    ASSERT_EQ(connect(a, 0, b, 0), err_none);
    start(4);
    z_dsp_free(a);
    audio::run(1);
    EXPECT_EQ(take_log(), (std::vector<int>{20}));
    EXPECT_EQ(audio::inspect(a).position, -1);
}

TEST_F(Audio, FeedsAndRecordersBelongToOneStart) {
    TestObject *x = obj(1, 1, 1);
    Capture cap;
    ASSERT_TRUE(audio::feed(x, 0, constant(2.0)));
    ASSERT_TRUE(audio::record(x, 0, cap.recorder()));
    EXPECT_FALSE(audio::feed(x, 1, constant(2.0)));  // no such signal inlet
    EXPECT_FALSE(audio::record(x, 1, cap.recorder())); // no such outlet
    start(2);
    EXPECT_FALSE(audio::feed(x, 0, constant(2.0))); // not while running
    audio::run(1);
    audio::stop();
    start(2);
    EXPECT_EQ(x->flags[0], 0);
    EXPECT_EQ(x->flags[1], 0);
    audio::run(1);
    EXPECT_EQ(cap.samples, (std::vector<double>{2, 2}));
}

TEST_F(Audio, RunningTheChainAllocatesNothing) {
    std::vector<TestObject *> v;
    for (int i = 0; i < 6; ++i)
        v.push_back(obj(i + 1, 2, 2, 0.25));
    for (int i = 0; i + 1 < 6; ++i) {
        ASSERT_EQ(connect(v[static_cast<size_t>(i)], 0, v[static_cast<size_t>(i + 1)], 0), err_none);
        ASSERT_EQ(connect(v[static_cast<size_t>(i)], 1, v[static_cast<size_t>(i + 1)], 0), err_none);
    }
    ASSERT_TRUE(audio::feed(v[0], 1, constant(1.0)));
    Capture cap1, cap2;
    ASSERT_TRUE(audio::record(v[5], 0, cap1.recorder()));
    ASSERT_TRUE(audio::record(v[5], 1, cap2.recorder()));
    start(64);
    const long news = operator_news.load();
    const int64_t blocks = allocation_count();
    audio::run(100);
    EXPECT_EQ(operator_news.load(), news);
    EXPECT_EQ(allocation_count(), blocks);
    EXPECT_EQ(cap1.samples.size(), 6400u);
    EXPECT_EQ(cap2.samples.size(), 6400u);
}

} // namespace
