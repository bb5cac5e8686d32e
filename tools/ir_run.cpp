// Runs an IR network once on raw inputs and prints its outputs as JSON, so a result can be
// checked against another implementation:
//   ir_run MODEL.xml IN1.f32 [IN2.f32 ...] [--backend xnnpack|reference] [--threads N]
// Each input file holds little-endian float32 values in the order and NCHW shape of the
// model's inputs. Prints {"outputs":[{"name":..., "shape":[...], "data":[...]}]}.
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "inference/network.hpp"

using vantor::inference::Backend;
using vantor::inference::Network;
using vantor::inference::NetworkOptions;

namespace {

// Status 2 marks a wrong command line, the same status main gives when the number of input files
// is wrong; failures while loading or running give 1.
int usage() {
    std::cerr << "usage: ir_run MODEL.xml IN1.f32 [IN2.f32 ...] [--backend xnnpack|reference] "
                 "[--threads N]\n";
    return 2;
}

// The file is accepted only when its size is exactly count floats. A 1x3x2x2 input has 12
// elements, so the file must hold 48 bytes; 47 or 52 bytes throw ValueError instead of being
// truncated or padded.
std::vector<float> read_floats(const std::string& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw vantor::FileNotFoundError("Input file not found: " + path);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (bytes.size() != count * sizeof(float)) {
        throw vantor::ValueError("Input file " + path + " holds " + std::to_string(bytes.size()) +
                                 " bytes, the input needs " +
                                 std::to_string(count * sizeof(float)));
    }
    // The bytes are copied straight into floats, so the build fails on a big-endian host rather
    // than misreading every value.
    static_assert(std::endian::native == std::endian::little, "inputs are little-endian");
    std::vector<float> values(count);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    NetworkOptions options;
    // Options may sit anywhere among the positional arguments. A --backend or --threads with no
    // value after it falls through to the "--" branch and gives usage.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--backend" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v == "xnnpack") {
                options.backend = Backend::xnnpack;
            } else if (v == "reference") {
                options.backend = Backend::reference;
            } else {
                return usage();
            }
        } else if (arg == "--threads" && i + 1 < argc) {
            try {
                options.threads = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return usage();
            }
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) return usage();
    try {
        auto net = Network::load_ir(positional[0], options);
        // positional holds at least the model here, so the subtraction cannot wrap. Input files
        // pair with model inputs by position.
        if (positional.size() - 1 != net->inputs().size()) {
            std::cerr << "ir_run: the model takes " << net->inputs().size() << " inputs, "
                      << positional.size() - 1 << " given\n";
            return 2;
        }
        std::vector<std::vector<float>> values;
        for (size_t k = 0; k < net->inputs().size(); ++k) {
            values.push_back(read_floats(positional[k + 1], net->inputs()[k].element_count()));
        }
        // The spans point into values, which stays alive until the end of the try block.
        const std::vector<std::span<const float>> views(values.begin(), values.end());
        const auto& outputs = net->run(views);
        nlohmann::ordered_json result = {{"outputs", nlohmann::ordered_json::array()}};
        // Output k is labelled with net->outputs()[k], so names and shapes follow the order in
        // which run returns the outputs.
        for (size_t k = 0; k < outputs.size(); ++k) {
            result["outputs"].push_back(
                {{"name", net->outputs()[k].name},
                 {"shape", net->outputs()[k].shape},
                 {"data", std::vector<float>(outputs[k].begin(), outputs[k].end())}});
        }
        std::cout << result.dump() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "ir_run: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
