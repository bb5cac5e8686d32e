/*
 * Implements the request base and network loading. IeModule owns one network, held in model_ until
 * deploy moves it into device_model_. Each enqueue runs its request at once and copies the outputs
 * into finished_, and wait moves them into outputs_. Calls go construct, deploy, then enqueue or
 * enqueue_values and get_outputs; before deploy max_requests_ is 0, so every enqueue returns
 * false. OutputMap finds an output by its port name or any alias, and load_iecore checks the
 * device, settles an automatic thread count from the process budget and attaches an installation
 * hint to a missing file.
 */
#include "eye_module/utils/ie_module.hpp"

#include <algorithm>
#include <span>

#include "core/errors.hpp"
#include "inference/thread_budget.hpp"

namespace vantor::eye {

namespace {

// Exact comparison against the port name and each alias; the first entry that matches wins.
bool ie_output_answers_to(const inference::TensorInfo& info, std::string_view name) {
    return info.name == name ||
           std::find(info.aliases.begin(), info.aliases.end(), name) != info.aliases.end();
}

int ie_budget_threads_for_one_stream() {
    // The figure only: whoever keeps networks for long holds a lease of its own.
    return inference::ThreadBudget::process().lease(1, 2).streams().front();
}

}  // namespace

bool OutputArray::operator==(const OutputArray& other) const {
    // Name, shape, aliases and values decide equality; other TensorInfo fields play no part.
    return info.name == other.info.name && info.shape == other.info.shape &&
           info.aliases == other.info.aliases && values == other.values;
}

void OutputMap::add(inference::TensorInfo info, std::vector<float> values) {
    // Entries keep insertion order; a second entry with the same name is kept too, and at returns
    // the earlier one.
    entries_.push_back({std::move(info), std::move(values)});
}

bool OutputMap::contains(std::string_view name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const OutputArray& e) { return ie_output_answers_to(e.info, name); });
}

const OutputArray& OutputMap::at(std::string_view name) const {
    for (const OutputArray& e : entries_) {
        if (ie_output_answers_to(e.info, name)) return e;
    }
    throw KeyError(std::vector<std::string>{"The request has no output named ", std::string(name)});
}

void check_gaze_device(const std::string& device) {
    // The comparison is exact and case-sensitive, so "cpu" is refused.
    if (device != "CPU") {
        throw ValueError(std::vector<std::string>{
            "The gaze networks run only on the device CPU, not on ", device});
    }
}

std::unique_ptr<inference::Network> load_iecore(const std::string& device,
                                                const std::filesystem::path& net_model_xml_path,
                                                int threads) {
    check_gaze_device(device);
    // Only kAutomaticThreads is replaced; any other count goes into the options as given.
    if (threads == inference::kAutomaticThreads) threads = ie_budget_threads_for_one_stream();
    inference::NetworkOptions options;
    options.threads = threads;
    try {
        return inference::Network::load_ir(net_model_xml_path, options);
    } catch (const FileNotFoundError& missing) {
        try {
            throw FileNotFoundError(
                "The eye module's networks are installed by scripts/fetch_eye_models.sh (the "
                "four IR pairs under data/ml_models/eye/intel/<name>/FP32/)");
        } catch (...) {
            std::throw_with_nested(missing);
        }
    }
}

IeModule::IeModule(std::unique_ptr<inference::Network> model, std::string origin)
    : model_(std::move(model)), origin_(std::move(origin)) {
    if (!model_) throw ValueError("A network wrapper needs a network, not none");
    // An empty origin becomes "the network", so messages still name something.
    if (origin_.empty()) origin_ = "the network";
    clear();
}

// Before deploy model_ holds the network and after it device_model_; after construction one of
// them is always set.
const inference::Network& IeModule::network() const { return model_ ? *model_ : *device_model_; }

inference::Network& IeModule::network() { return model_ ? *model_ : *device_model_; }

const inference::TensorInfo& IeModule::first_input() const {
    if (network().inputs().empty()) throw ValueError(origin_ + ": the network has no input");
    return network().inputs().front();
}

const inference::TensorInfo& IeModule::first_output() const {
    if (network().outputs().empty()) throw ValueError(origin_ + ": the network has no output");
    return network().outputs().front();
}

const inference::TensorInfo& IeModule::first_image_input() const {
    const inference::TensorInfo& input = first_input();
    const std::vector<int>& s = input.shape;
    // Example: (1, 3, 60, 60) passes, while (1, 60, 60, 3) or a batch of 2 is rejected.
    if (s.size() != 4 || s[0] != 1 || s[1] != 3 || s[2] < 1 || s[3] < 1) {
        reject_tensor(input, "must take one image of three planes (1, 3, height, width)");
    }
    return input;
}

void IeModule::reject_tensor(const inference::TensorInfo& tensor,
                             const std::string& problem) const {
    // The shape is shown as e.g. "[1, 3, 60, 60]".
    std::string shape = "[";
    for (size_t i = 0; i < tensor.shape.size(); ++i) {
        if (i > 0) shape += ", ";
        shape += std::to_string(tensor.shape[i]);
    }
    shape += "]";
    throw ValueError(std::vector<std::string>{origin_, ": the tensor ", tensor.name, " of shape ",
                                              shape, " ", problem});
}

void IeModule::deploy(int queue_size) {
    if (queue_size < 1) {
        throw ValueError("The request queue needs a size of at least 1, not " +
                         std::to_string(queue_size));
    }
    // deploy moves model_ away, so a second call finds it null and fails.
    if (!model_) throw RuntimeError("The network of " + origin_ + " is deployed already");
    max_requests_ = queue_size;
    device_model_ = std::move(model_);
}

bool IeModule::enqueue(const InputMap& input) {
    // The earlier collection is dropped even when this call then refuses.
    clear();
    // This also guards the dereference below: before deploy max_requests_ is 0 and device_model_
    // is null. With a queue of 1, a second enqueue before wait is refused.
    if (max_requests_ <= active_requests()) return false;
    const inference::Network& net = *device_model_;
    std::vector<std::span<const float>> spans(net.inputs().size());
    std::vector<bool> given(net.inputs().size(), false);
    for (const auto& [name, values] : input) {
        const size_t index = net.input_index(name);
        // A port's name and one of its aliases resolve to the same index, so giving both counts as
        // two values.
        if (given[index]) {
            throw ValueError(std::vector<std::string>{"Two values were given for the input ",
                                                      net.inputs()[index].name, " of ", origin_});
        }
        given[index] = true;
        // The span views the InputMap's vector; this is enough because run_request runs before
        // enqueue returns.
        spans[index] = values;
    }
    // All inputs are checked before running, so a missing one starts nothing.
    for (size_t i = 0; i < given.size(); ++i) {
        if (!given[i]) {
            throw ValueError(std::vector<std::string>{"No value was given for the input ",
                                                      net.inputs()[i].name, " of ", origin_});
        }
    }
    run_request(spans);
    return true;
}

bool IeModule::enqueue_values(std::span<const std::span<const float>> inputs) {
    clear();
    if (max_requests_ <= active_requests()) return false;
    run_request(inputs);
    return true;
}

void IeModule::run_request(std::span<const std::span<const float>> inputs) {
    inference::Network& net = *device_model_;
    // The results view the network's buffers and stay valid only until its next run.
    const std::vector<std::span<const float>>& results = net.run(inputs);
    // The queue keeps its own copy: the network's views die at its next run.
    OutputMap map;
    // Results are paired with output descriptions by position, stopping at the shorter list.
    for (size_t i = 0; i < results.size() && i < net.outputs().size(); ++i) {
        map.add(net.outputs()[i], std::vector<float>(results[i].begin(), results[i].end()));
    }
    // The map is stored only after run returns, so a throwing run leaves active_requests
    // unchanged.
    finished_.push_back(std::move(map));
}

void IeModule::wait() {
    if (finished_.empty()) return;
    // Every started request has run already: its outputs are the collection, in start order.
    outputs_ = std::move(finished_);
    // A moved-from vector is left in an unspecified state; clear makes it empty, so
    // active_requests is 0 again.
    finished_.clear();
}

std::vector<OutputMap> IeModule::get_outputs() {
    wait();
    // A copy is returned; outputs_ stays until the next enqueue or clear.
    return outputs_;
}

void IeModule::clear() { outputs_ = std::vector<OutputMap>(); }

}  // namespace vantor::eye
