#pragma once
// The two executors behind Network, built from an already prepared Graph (tests build small
// graphs by hand through these).

#include <memory>
#include <string>
#include <vector>

#include "inference/graph.hpp"
#include "inference/network.hpp"

namespace vantor::inference {

std::unique_ptr<Network> make_reference_executor(Graph graph);

// `origin` names the model in error messages; `threads` and `fewer_threads` as in
// NetworkOptions (ValueError otherwise).
std::unique_ptr<Network> make_xnnpack_executor(Graph graph, int threads, const std::string& origin,
                                               const std::vector<int>& fewer_threads = {});

// ValueError unless `threads` >= 1 and every one of `fewer_threads` is between 1 and threads - 1.
void check_thread_counts(int threads, const std::vector<int>& fewer_threads);

// The public names and shapes of a prepared graph's inputs or outputs.
std::vector<TensorInfo> tensor_infos(const Graph& graph, const std::vector<int>& indices);

}  // namespace vantor::inference
