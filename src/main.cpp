// The vantor program: starts the system and runs frames until it ends (the preview window
// closed or Esc pressed). Exit status 0 then; on any error the system is ended, so no input
// stays held, the error and its causes go to standard error, and the status is 1.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <opencv2/core/utils/logger.hpp>

#include "core/errors.hpp"
#include "vantor_api.hpp"

namespace {

void report(const char* what_failed, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::cerr << what_failed << vantor::describe_exception(e) << std::endl;
    } catch (...) {
        std::cerr << what_failed << "an unknown error" << std::endl;
    }
}

}  // namespace

int main() {
    // Our messages say what went wrong with the camera; OpenCV's own warnings about it (a device
    // index that does not open, say) only precede them. A user who sets OPENCV_LOG_LEVEL gets
    // OpenCV's log as asked.
    if (std::getenv("OPENCV_LOG_LEVEL") == nullptr) {
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    }
    try {
        vantor::VantorAPI::start();
        while (vantor::VantorAPI::get_state()) vantor::VantorAPI::run();
        return 0;
    } catch (...) {
        const auto error = std::current_exception();
        try {
            vantor::VantorAPI::shut_down();
        } catch (...) {
            report("vantor: while ending after an error: ", std::current_exception());
        }
        report("vantor: ", error);
        return 1;
    }
}
