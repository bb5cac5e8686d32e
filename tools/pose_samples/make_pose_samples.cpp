// Writes the default pose samples: make_pose_samples <body folder> (data/ml_models/body).
#include <exception>
#include <iostream>

#include "samples.hpp"

// Checks for exactly one folder argument, then writes the default pose sample files under it; it
// returns 2 on bad usage, 1 on any exception and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_pose_samples <folder>  (writes <folder>/<mode>/<class>.csv)\n";
        return 2;
    }
    try {
        vantor::pose_samples::write_default_samples(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "make_pose_samples: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
