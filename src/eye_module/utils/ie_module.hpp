#pragma once
// The request base of the gaze pipeline's four network wrappers, and the loading of a network
// from its OpenVINO IR pair. The base holds one network, runs requests on it with prepared
// inputs and hands their outputs over; it knows nothing of images, faces or gaze. (It shares
// only the idea of a "module" with the modalities of the gesture engine, nothing else.)
//
// Our runtime runs a network synchronously, one thread at a time, so a request runs the moment
// it is enqueued and its outputs are copied out at once (a Network's views die at its next run);
// the queue rules stay those of an asynchronous engine: a full queue refuses, a collection hands
// every started request's outputs over in start order and empties the queue.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inference/network.hpp"
#include "inference/thread_budget.hpp"

namespace vantor::eye {

// Input name -> values (float, batch axis included, in the network's NCHW order).
using InputMap = std::map<std::string, std::vector<float>, std::less<>>;

// One output of a finished request: the network's description of it and an owned copy of its
// values.
struct OutputArray {
    inference::TensorInfo info;
    std::vector<float> values;

    bool operator==(const OutputArray& other) const;
};

// The outputs of one finished request, in the network's output order, found by any name of
// their port (an IR port may have several: "angle_y_fc,fc_y").
class OutputMap {
  public:
    void add(inference::TensorInfo info, std::vector<float> values);

    bool contains(std::string_view name) const;
    // KeyError naming the output when the request has none of that name.
    const OutputArray& at(std::string_view name) const;
    const std::vector<OutputArray>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }

    bool operator==(const OutputMap& other) const = default;

  private:
    std::vector<OutputArray> entries_;
};

// Loads one IR network: `net_model_xml_path` is the topology, its weights the same path with
// the last extension replaced by ".bin" ("model" gets "model.bin"), whatever the extension.
// Every call loads a new network. `device` must be "CPU" (ValueError naming it otherwise).
// `threads` inference::kAutomaticThreads: what the process's thread budget would grant one
// stream of networks now. A missing file is the reader's FileNotFoundError naming it, with a
// nested FileNotFoundError telling how to install the networks (scripts/fetch_eye_models.sh);
// a damaged one a ValueError.
std::unique_ptr<inference::Network> load_iecore(const std::string& device,
                                                const std::filesystem::path& net_model_xml_path,
                                                int threads = inference::kAutomaticThreads);

// ValueError naming `device` unless it is "CPU", the one device the gaze networks run on.
void check_gaze_device(const std::string& device);

class IeModule {
  public:
    // `model` must not be null (ValueError). `origin` names the network in messages (its file).
    explicit IeModule(std::unique_ptr<inference::Network> model, std::string origin = {});
    virtual ~IeModule() = default;
    IeModule(const IeModule&) = delete;
    IeModule& operator=(const IeModule&) = delete;

    // Hands the network over to request handling with a queue of `queue_size` requests
    // (ValueError below 1, or when already deployed).
    void deploy(int queue_size = 1);

    // Clears the collected outputs, then starts request number active_requests() on `input`
    // (every input of the network by one of its names; KeyError for a name it lacks, ValueError
    // for a missing input or a wrong value count). False, with nothing started, when the queue
    // is full or the module is not deployed. A failing run propagates and starts nothing.
    bool enqueue(const InputMap& input);
    // Collects every started request, in start order, as the new outputs and empties the queue;
    // with nothing started the outputs stay as they are.
    void wait();
    // wait(), then the outputs, in a list of their own.
    std::vector<OutputMap> get_outputs();
    // The outputs become a new empty list.
    void clear();

    int max_requests() const { return max_requests_; }
    int active_requests() const { return static_cast<int>(finished_.size()); }
    const std::vector<OutputMap>& outputs() const { return outputs_; }
    // The network: in `model` before deploy, in `device_model` after.
    const inference::Network* model() const { return model_.get(); }
    const inference::Network* device_model() const { return device_model_.get(); }
    const std::string& origin() const { return origin_; }

  protected:
    // enqueue with the values of every input in the network's input order, no names looked up.
    bool enqueue_values(std::span<const std::span<const float>> inputs);
    // The network whichever state the module is in (the wrappers read names and shapes).
    const inference::Network& network() const;
    inference::Network& network();
    // The network's first input and output; ValueError naming the file when it has none.
    const inference::TensorInfo& first_input() const;
    const inference::TensorInfo& first_output() const;
    // The first input, checked to be one image of three planes (1, 3, h, w).
    const inference::TensorInfo& first_image_input() const;
    // ValueError naming the file and the tensor: "<origin>: <tensor> <problem>".
    [[noreturn]] void reject_tensor(const inference::TensorInfo& tensor,
                                    const std::string& problem) const;

  private:
    std::unique_ptr<inference::Network> model_;
    std::unique_ptr<inference::Network> device_model_;
    int max_requests_ = 0;
    std::vector<OutputMap> outputs_;
    // The started requests, not yet collected: each has run already, its outputs held here.
    std::vector<OutputMap> finished_;
    std::string origin_;

    // Runs one request on `inputs` (network order) and keeps its outputs as started.
    void run_request(std::span<const std::span<const float>> inputs);
};

}  // namespace vantor::eye
