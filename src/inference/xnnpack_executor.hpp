#pragma once
// Runs a prepared Graph on XNNPACK operators. Everything costly happens once at construction:
// weights are packed, one arena is planned for all intermediate tensors and every operator is
// set up on its fixed addresses, so a run only copies the inputs in and invokes the operators.
// The few operators XNNPACK has no kernel for in this version run as plain-loop steps on the same
// arena.

#include <memory>
#include <string>
#include <vector>

#include "inference/graph.hpp"
#include "inference/network.hpp"

namespace vantor::inference {

class XnnpackExecutor : public Network {
  public:
    XnnpackExecutor(Graph graph, int threads, const std::string& origin);
    ~XnnpackExecutor() override;

  protected:
    void execute(std::span<const std::span<const float>> inputs,
                 std::vector<std::span<const float>>& outputs) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantor::inference
