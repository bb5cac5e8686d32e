/*
 * Builds Error messages from a single text or from pieces joined with no separator, and flattens
 * the chain of nested exceptions into one text with a "caused by:" line per cause.
 */
#include "core/errors.hpp"

#include <utility>

namespace vantor {

namespace {
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

void describe_into(const std::exception& e, std::string& out, int depth) {
    if (depth > 0) out += "\ncaused by: ";
    out += e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        describe_into(inner, out, depth + 1);
    } catch (...) {
        out += "\ncaused by: unknown error";
    }
}
}  // namespace

// parts_ is declared before message_, so it copies the text before the move empties it.
Error::Error(std::string message) : parts_{message}, message_(std::move(message)) {}

Error::Error(std::vector<std::string> parts) : parts_(std::move(parts)), message_(join(parts_)) {}

std::string describe_exception(const std::exception& e) {
    std::string out;
    describe_into(e, out, 0);
    return out;
}

}  // namespace vantor
