// The fast executor on worker threads, and separate networks used from separate threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "inference/network.hpp"
#include "model_files.hpp"
#include "tiny_model.hpp"

namespace vantor::inference::threads_test {
namespace {

std::vector<std::vector<float>> run_copy(Network& net, const std::vector<float>& input) {
    const std::span<const float> in[] = {input};
    std::vector<std::vector<float>> out;
    for (const auto& view : net.run(in)) out.emplace_back(view.begin(), view.end());
    return out;
}

TEST(NetworkThreaded, WorkerThreadsGiveTheSingleThreadResult) {
    const auto path = vantor::testing::mediapipe_model("hand_landmark_lite");
    VANTOR_REQUIRE_FIXTURE(path);
    auto one = Network::load(path, {.threads = 1});
    auto three = Network::load(path, {.threads = 3});
    const auto input = testing::fixed_input(one->inputs()[0].element_count());
    const auto expected = run_copy(*one, input);
    for (int round = 0; round < 3; ++round) {
        const auto actual = run_copy(*three, input);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t o = 0; o < expected.size(); ++o) {
            float scale = 0.0f;
            for (float v : expected[o]) scale = std::max(scale, std::abs(v));
            for (size_t i = 0; i < expected[o].size(); ++i) {
                ASSERT_NEAR(actual[o][i], expected[o][i], 1e-5f * scale) << o << ":" << i;
            }
        }
    }
}

// One thread of this process as the kernel reports it: whether it is blocked, and the time it
// has run.
struct ThreadSample {
    bool sleeping = false;
    double cpu_ms = 0;
};

std::optional<ThreadSample> sample_thread(const std::string& tid) {
    const std::filesystem::path task = std::filesystem::path("/proc/self/task") / tid;
    std::ifstream stat(task / "stat");
    std::ifstream schedstat(task / "schedstat");
    std::string line;
    double run_ns = 0;
    if (!std::getline(stat, line) || !(schedstat >> run_ns)) return std::nullopt;
    // The state follows the name, which is in parentheses and may hold spaces.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return std::nullopt;
    return ThreadSample{line[name_end + 2] == 'S', run_ns / 1e6};
}

std::set<std::string> thread_ids() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(entry.path().filename().string());
    }
    return ids;
}

// The threads of this process that are not among `before`.
std::vector<std::string> threads_started_since(const std::set<std::string>& before) {
    std::vector<std::string> started;
    for (const auto& id : thread_ids()) {
        if (!before.count(id)) started.push_back(id);
    }
    return started;
}

// A pool's workers that kept spinning after a run burnt about 20 ms of a core each time, on
// the cores the next network of the frame needed. Watched on the workers themselves, from the
// end of a run until each is blocked: only their own time counts, not how long the machine
// takes to get there.
TEST(NetworkThreaded, WorkersSleepOnceARunIsOver) {
    const auto path = vantor::testing::mediapipe_model("hand_landmark_lite");
    VANTOR_REQUIRE_FIXTURE(path);
    if (!sample_thread(std::to_string(::gettid()))) {
        GTEST_SKIP() << "the kernel does not report each thread's run time";
    }
    const auto before = thread_ids();
    auto net = Network::load(path, {.threads = 3});
    const auto input = testing::fixed_input(net->inputs()[0].element_count());
    run_copy(*net, input);
    const auto workers = threads_started_since(before);
    ASSERT_FALSE(workers.empty()) << "a pool of three has worker threads";

    run_copy(*net, input);
    const auto workers_now = [&] {
        std::vector<ThreadSample> samples;
        for (const auto& id : workers) {
            if (const auto sample = sample_thread(id)) samples.push_back(*sample);
        }
        return samples;
    };
    const auto cpu_ms = [](const std::vector<ThreadSample>& samples) {
        double sum = 0;
        for (const auto& w : samples) sum += w.cpu_ms;
        return sum;
    };
    const double cpu_at_end = cpu_ms(workers_now());
    // Only a fault keeps a worker from blocking at all; the wait's limit is a safety net.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto samples = workers_now();
    while (!std::all_of(samples.begin(), samples.end(), [](auto& w) { return w.sleeping; })) {
        if (std::chrono::steady_clock::now() > give_up) FAIL() << "the pool's workers never block";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        samples = workers_now();
    }
    ASSERT_EQ(samples.size(), workers.size());
    EXPECT_LT(cpu_ms(samples) - cpu_at_end, 2.0) << "the pool's workers spin before they sleep";
}

// One network loaded for three threads and for fewer: each run computes on the threads last
// picked, on the same weights, and gives the same outputs whatever the count. Which pool ran is
// told by its workers' own run time: a run on one thread wakes none of them, a run on two wakes
// the one worker of the two-thread pool, a run on three the two of the three-thread pool.
TEST(NetworkThreaded, SwitchesBetweenThreadCountsOnTheSameWeights) {
    const auto path = vantor::testing::mediapipe_model("hand_landmark_lite");
    VANTOR_REQUIRE_FIXTURE(path);
    if (!sample_thread(std::to_string(::gettid()))) {
        GTEST_SKIP() << "the kernel does not report each thread's run time";
    }
    // A sanitizer's runtime may start a thread of its own with the process's first new thread.
    std::thread([] {}).join();
    const auto before = thread_ids();
    auto net = Network::load(path, {.threads = 3, .fewer_threads = {1, 2, 1}});
    const auto workers = threads_started_since(before);
    ASSERT_EQ(workers.size(), 3u) << "two workers for three threads, one for two, none for one";
    const auto worker_cpu_ms = [&] {
        // Only a fault keeps a worker from blocking at all; the wait's limit is a safety net.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            std::vector<double> cpu;
            for (const auto& id : workers) {
                const auto sample = sample_thread(id);
                if (sample && sample->sleeping) cpu.push_back(sample->cpu_ms);
            }
            if (cpu.size() == workers.size()) return cpu;
            if (std::chrono::steady_clock::now() > give_up) {
                ADD_FAILURE() << "the pools' workers never block";
                return cpu;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    const auto input = testing::fixed_input(net->inputs()[0].element_count());
    const auto expected = run_copy(*net, input);
    for (int threads : {1, 2, 3, 1, 2}) {
        SCOPED_TRACE("on " + std::to_string(threads) + " threads");
        net->set_threads(threads);
        const auto cpu_before = worker_cpu_ms();
        EXPECT_EQ(run_copy(*net, input), expected);
        const auto cpu_after = worker_cpu_ms();
        ASSERT_EQ(cpu_after.size(), cpu_before.size());
        int woken = 0;
        for (size_t w = 0; w < cpu_after.size(); ++w) woken += cpu_after[w] > cpu_before[w];
        EXPECT_EQ(woken, threads - 1);
    }
}

TEST(NetworkThreaded, RefusesThreadCountsItWasNotLoadedFor) {
    const auto path = vantor::testing::mediapipe_model("hand_landmark_lite");
    VANTOR_REQUIRE_FIXTURE(path);
    const struct {
        int threads;
        std::vector<int> fewer;
    } refused[] = {{3, {0}}, {3, {3}}, {3, {1, 4}}, {1, {1}}, {0, {}}};
    for (const auto& c : refused) {
        EXPECT_THROW(Network::load(path, {.threads = c.threads, .fewer_threads = c.fewer}),
                     ValueError)
            << c.threads << " threads";
    }
    auto net = Network::load(path, {.threads = 3, .fewer_threads = {1}});
    EXPECT_NO_THROW(net->set_threads(1));
    EXPECT_NO_THROW(net->set_threads(3));
    for (int threads : {0, 2, 4}) {
        try {
            net->set_threads(threads);
            ADD_FAILURE() << "set_threads(" << threads << ") was taken";
        } catch (const ValueError& e) {
            if (threads > 0) {
                EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
            }
        }
    }
    // Still on the count picked last.
    const auto input = testing::fixed_input(net->inputs()[0].element_count());
    EXPECT_EQ(run_copy(*net, input).size(), net->outputs().size());
}

TEST(NetworkThreaded, SeparateNetworksRunConcurrently) {
    const auto bytes = testing::tiny_model_bytes();
    const auto file = std::filesystem::temp_directory_path() /
                      ("vantor-threads-" + std::to_string(::getpid()) + ".tflite");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::vector<std::unique_ptr<Network>> nets;
    for (int i = 0; i < 3; ++i) nets.push_back(Network::load(file, {.threads = 2}));
    std::filesystem::remove(file);
    std::vector<int> wrong(nets.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < nets.size(); ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < 200; ++i) {
                    const float base = static_cast<float>(t * 1000 + i);
                    const auto out = run_copy(*nets[t], {base, base + 1, base + 2, base + 3});
                    if (out[0] != std::vector<float>{base + 2, base + 3, base + 4, base + 5}) {
                        ++wrong[t];
                    }
                }
            } catch (...) {
                wrong[t] = -1;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace vantor::inference::threads_test
