#pragma once
// The two executors behind Network, built from an already prepared Graph (tests build small
// graphs by hand through these).

#include <memory>
#include <string>

#include "inference/graph.hpp"
#include "inference/network.hpp"

namespace vantor::inference {

std::unique_ptr<Network> make_reference_executor(Graph graph);

// `origin` names the model in error messages; `threads` >= 1.
std::unique_ptr<Network> make_xnnpack_executor(Graph graph, int threads, const std::string& origin);

// The public names and shapes of a prepared graph's inputs or outputs.
std::vector<TensorInfo> tensor_infos(const Graph& graph, const std::vector<int>& indices);

}  // namespace vantor::inference
