// The fast executor on worker threads, and separate networks used from separate threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <thread>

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

double process_cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A pool's workers that kept spinning after a run burnt about 20 ms of a core each time, on
// the cores the next network of the frame needed.
TEST(NetworkThreaded, WorkersSleepOnceARunIsOver) {
    const auto path = vantor::testing::mediapipe_model("hand_landmark_lite");
    VANTOR_REQUIRE_FIXTURE(path);
    auto net = Network::load(path, {.threads = 3});
    const auto input = testing::fixed_input(net->inputs()[0].element_count());
    run_copy(*net, input);
    const double before = process_cpu_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_LT(process_cpu_ms() - before, 5.0) << "the pool's workers spin while idle";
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
