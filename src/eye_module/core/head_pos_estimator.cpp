/*
 * Wraps the head-pose network on FaceCropModule. The constructor requires the outputs angle_y_fc,
 * angle_p_fc and angle_r_fc by name, each of exactly one value, and then builds a HeadPoseStep on
 * the same network. get_head_position waits and reads only the first finished request.
 */
#include "eye_module/core/head_pos_estimator.hpp"

#include "core/errors.hpp"

namespace vantor::eye {

HeadPosEstimator::HeadPosEstimator(std::unique_ptr<inference::Network> model, std::string origin)
    : FaceCropModule(std::move(model), std::move(origin)) {
    const inference::Network& net = network();
    for (const char* name : {"angle_y_fc", "angle_p_fc", "angle_r_fc"}) {
        size_t index = 0;
        try {
            index = net.output_index(name);
        } catch (const KeyError&) {
            throw ValueError(std::vector<std::string>{
                IeModule::origin(), ": the network has no output ", name,
                " (a head-pose network gives angle_y_fc, angle_p_fc and angle_r_fc)"});
        }
        const inference::TensorInfo& output = net.outputs()[index];
        // Exactly one value, so a shape such as (1, 1) passes and (1, 2) fails.
        if (output.element_count() != 1) {
            reject_tensor(output, std::string("must hold one value, the angle ") + name);
        }
    }
    step_.emplace(network());
}

HeadResult HeadPosEstimator::get_head_position() {
    wait();  // what get_outputs gives, read in place
    const std::vector<OutputMap>& outputs = IeModule::outputs();
    if (outputs.empty()) {
        throw RuntimeError("The head-pose estimator has no finished request to read angles from");
    }
    // Requests after the first are not read; HeadResult looks up the three angles by name in the
    // map.
    return HeadResult(outputs.front());
}

}  // namespace vantor::eye
