#pragma once
// Runs a prepared Graph on XNNPACK operators. Everything costly happens once at construction:
// weights are packed, one arena is planned for all intermediate tensors and every operator is
// set up on its fixed addresses, so a run only copies the inputs in and invokes the operators.
// The few operators XNNPACK has no kernel for in this version run as plain-loop steps on the same
// arena. Operators are set up for the most threads; a run on fewer threads hands them a smaller
// pool (or none: the calling thread alone), which splits the same work into the same tiles, so
// the outputs do not change.

#include <memory>
#include <string>
#include <vector>

#include "inference/graph.hpp"
#include "inference/network.hpp"

namespace vantor::inference {

class XnnpackExecutor : public Network {
  public:
    // A pool of `threads` for the operators' setup and runs, and one more for each of
    // `fewer_threads` above 1, whose workers sleep until set_threads picks it.
    XnnpackExecutor(Graph graph, int threads, const std::string& origin,
                    const std::vector<int>& fewer_threads = {});
    ~XnnpackExecutor() override;

    void set_threads(int threads) override;

  protected:
    void execute(std::span<const std::span<const float>> inputs,
                 std::vector<std::span<const float>>& outputs) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantor::inference
