/*
 * Resolves each requested gesture name against the gesture sections read in the constructor and
 * picks the first section that holds it. It makes that section's module through the module table
 * when the model has no module of that name, then hands the gesture's data to the model. Both
 * tables are filled once at construction and only read afterwards.
 */
#include "gesture_loader.hpp"

#include <iostream>
#include <vector>

#include "core/errors.hpp"

namespace vantor {

GestureLoader::GestureLoader()
    : gestures_(GestureEditor().get_all_data()), modules_(module_table()) {}

void GestureLoader::add_gestures_to_model(Model& model,
                                          const std::unordered_set<std::string>& gesture_names) {
    for (const auto& gesture_name : gesture_names) {
        std::vector<std::string> sections;
        // Collects every section holding the name, in the iteration order of gestures_, so the
        // warning fires exactly when more than one does.
        for (const auto& [module_name, gestures] : gestures_) {
            if (gestures.find(gesture_name) != gestures.end()) sections.push_back(module_name);
        }
        if (sections.empty()) continue;
        const std::string& module_name = sections.front();
        if (sections.size() > 1) {
            std::cout << "Warning: the gesture " << gesture_name << " is defined for several "
                      << "modules; only the " << module_name << " module's one is used"
                      << std::endl;
        }
        // A module is created only on first need; later gestures of the same section reuse it.
        if (!model.get_module_names().contains(module_name)) {
            const auto module_class = modules_.find(module_name);
            if (module_class == modules_.end()) {
                throw KeyError(std::vector<std::string>{"No module named ", module_name,
                                                        " for the gesture ", gesture_name});
            }
            model.add_module(module_name, module_class->second.create());
        }
        model.add_gesture(module_name, gesture_name, gestures_.at(module_name).at(gesture_name));
    }
}

}  // namespace vantor
