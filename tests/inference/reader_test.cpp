// Reading model files: a small model end to end, and damaged or hostile files failing cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/errors.hpp"
#include "inference/graph_preparation.hpp"
#include "inference/network.hpp"
#include "inference/tflite_reader.hpp"
#include "model_files.hpp"
#include "tiny_model.hpp"

namespace vantor::inference::reader_test {
namespace {

using testing::tiny_model_bytes;
using testing::TinyModel;

// Writes the given bytes to a new file in the temp directory and deletes it when destroyed; a
// random number in the name keeps two instances from sharing a path.
class TempFile {
  public:
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("vantor-model-" + std::to_string(rd()) + ".tflite");
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        std::error_code ec;
        // The error_code overload makes removal quiet, so a file that is already gone cannot throw
        // from the destructor.
        std::filesystem::remove(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Loads through the whole path a module uses and returns the error text ("" when it loads).
std::string load_error(const std::vector<uint8_t>& bytes, const std::string& origin) {
    // Both steps can refuse a model: the reader on the bytes, then graph preparation on the parsed
    // graph. Only ValueError is turned into text; any other exception escapes and fails the
    // calling test.
    try {
        Graph g = read_tflite_bytes(bytes, origin);
        prepare_graph(g, origin);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "";
}

// The model has one input "x" of shape 1x2x2x1 and one output "y". The expected values are each
// input plus 2, floored at zero: -2 gives 0, 0.5 gives 2.5. Both backends must agree exactly.
TEST(TfliteReader, SmallModelLoadsAndRunsOnBothBackends) {
    TempFile file(tiny_model_bytes());
    for (Backend backend : {Backend::reference, Backend::xnnpack}) {
        auto net = Network::load(file.path(), {.backend = backend, .threads = 2});
        ASSERT_EQ(net->inputs().size(), 1u);
        EXPECT_EQ(net->inputs()[0].name, "x");
        EXPECT_EQ(net->inputs()[0].shape, (std::vector<int>{1, 2, 2, 1}));
        EXPECT_EQ(net->output_index("y"), 0u);
        EXPECT_EQ(net->input_index("x"), 0u);
        const std::vector<float> x{1, -2, 3, 0.5f};
        const std::span<const float> in[] = {x};
        const auto out = net->run(in);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(std::vector<float>(out[0].begin(), out[0].end()),
                  (std::vector<float>{3, 0, 5, 2.5f}));
    }
}

// Wrong inputs, too short or missing, are ValueError. An unknown tensor name is KeyError, and its
// message names what was asked for. A thread count of zero is refused when loading.
TEST(TfliteReader, RunRejectsWrongInputsAndUnknownNames) {
    TempFile file(tiny_model_bytes());
    auto net = Network::load(file.path());
    const std::vector<float> short_input(3);
    const std::span<const float> wrong_size[] = {short_input};
    EXPECT_THROW(net->run(wrong_size), ValueError);
    EXPECT_THROW(net->run({}), ValueError);
    EXPECT_THROW(net->input_index("nope"), KeyError);
    try {
        net->output_index("nope");
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "The model has no output named nope");
    }
    EXPECT_THROW(Network::load(file.path(), {.threads = 0}), ValueError);
}

TEST(TfliteReader, MissingFileNamesThePath) {
    try {
        Network::load("/nonexistent/model.tflite");
        FAIL() << "no error";
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/model.tflite"), std::string::npos);
    }
}

// One damaged variant of the tiny model. name labels the test case, spec says what to spoil, and
// message_part is text the load error must contain.
struct BrokenModel {
    const char* name;
    TinyModel spec;
    const char* message_part;
};

void PrintTo(const BrokenModel& c, std::ostream* os) { *os << c.name; }

class BrokenModels : public ::testing::TestWithParam<BrokenModel> {};

// Each error must name the file it came from ("broken.tflite") and say what is wrong with it.
TEST_P(BrokenModels, GiveAClearError) {
    const auto& c = GetParam();
    const std::string error = load_error(tiny_model_bytes(c.spec), "broken.tflite");
    EXPECT_NE(error.find("broken.tflite"), std::string::npos) << error;
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenModels,
    ::testing::Values(
        BrokenModel{
            "TensorIndexOutOfRange", {.add_first_input = 99}, "tensor 99 which does not exist"},
        BrokenModel{"ReadBeforeWritten", {.add_first_input = 4}, "before anything writes it"},
        BrokenModel{"WrongDeclaredShape", {.output_shape = {1, 5}}, "cannot reshape"},
        BrokenModel{"UnsupportedOperator", {.second_op = 18}, "operator code 18"},
        BrokenModel{"ConstantOfWrongSize", {.constant_bytes = 6}, "holds 6 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// A whole model loads with no error. Every 7th prefix length, from 0 up, must fail with an error
// naming "cut.tflite".
TEST(TfliteReader, TruncatedOrGarbageBytesNeverCrash) {
    const auto good = tiny_model_bytes();
    EXPECT_EQ(load_error(good, "tiny"), "");
    for (size_t length = 0; length < good.size(); length += 7) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + length);
        EXPECT_NE(load_error(cut, "cut.tflite").find("cut.tflite"), std::string::npos) << length;
    }
    // Every single-byte corruption either still loads or fails with a clear error.
    for (size_t i = 0; i < good.size(); ++i) {
        auto bad = good;
        // XOR with 0xA5 changes four bits of each byte in turn. The loop only checks that loading
        // returns or throws ValueError; the text is ignored.
        bad[i] ^= 0xA5;
        (void)load_error(bad, "flipped.tflite");
    }
    // Sixty-four zero bytes lack the TFL3 identifier, and the error says so.
    EXPECT_NE(load_error(std::vector<uint8_t>(64, 0), "zeros").find("TFL3"), std::string::npos);
}

TEST(TfliteReader, TruncatedRealModelFailsCleanly) {
    const auto path = vantor::testing::mediapipe_model("hand_landmark_lite");
    VANTOR_REQUIRE_FIXTURE(path);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // The lengths run from a header-sized 16 bytes up to the whole file less one byte. Each must
    // be reported as damaged or truncated.
    for (size_t length : {size_t{16}, size_t{4096}, bytes.size() / 2, bytes.size() - 1}) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        EXPECT_NE(load_error(cut, "hand.tflite").find("damaged or truncated"), std::string::npos)
            << length;
    }
}

}  // namespace
}  // namespace vantor::inference::reader_test
