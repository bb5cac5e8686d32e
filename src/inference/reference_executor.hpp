#pragma once
// Runs a prepared Graph operator by operator with the plain-loop kernels. Slow; it exists to
// check the fast executor against.

#include <vector>

#include "inference/graph.hpp"
#include "inference/network.hpp"

namespace vantor::inference {

class ReferenceExecutor : public Network {
  public:
    explicit ReferenceExecutor(Graph graph);

  protected:
    void execute(std::span<const std::span<const float>> inputs,
                 std::vector<std::span<const float>>& outputs) override;

  private:
    Graph graph_;
    std::vector<size_t> last_use_;            // per tensor: last operator reading it
    std::vector<std::vector<float>> values_;  // per tensor, alive only while needed
};

}  // namespace vantor::inference
