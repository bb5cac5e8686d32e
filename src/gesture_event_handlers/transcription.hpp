#pragma once
// The dictation switch: while it is on, every final phrase the speech recogniser hears is typed
// into the focused window with Enter, and the preview shows "Transcribe mode on". Dictation is on
// exactly while a recogniser was taken, its loop runs and a writer is connected. A switch that
// cannot start (no speech model, say) prints why, once, and leaves dictation off: a dictation
// key never ends the frame loop. Frame thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "gesture_event_handlers/handler_view.hpp"
#include "gesture_event_handlers/keyboard.hpp"

namespace vantor {
class AskUlvo;
}

namespace vantor::transcription {

class Transcriber {
  public:
    // Builds the key output that types the phrases (a new one per start).
    using WriterFactory = std::function<std::shared_ptr<keyboard::Keyboard>()>;

    Transcriber(std::shared_ptr<HandlerView> view, WriterFactory make_writer);
    // close().
    ~Transcriber();
    Transcriber(const Transcriber&) = delete;
    Transcriber& operator=(const Transcriber&) = delete;

    // Makes sure the recogniser runs, connects a new writer and shows the mark.
    void start_transcribe();
    // Disconnects the writer whenever a recogniser was taken (nothing is typed after it
    // returns), then removes the mark. The recogniser goes on listening.
    void stop_transcribe();
    // Whether dictation is on; finding it off removes a mark that is still shown.
    bool is_running();
    // Disconnects the writer; nothing is typed afterwards. Idempotent.
    void close();

  private:
    // Gate between the recogniser's thread (typing) and stop: once closed, a phrase is dropped.
    struct WriterGate {
        std::mutex mutex;
        bool open = true;
    };
    bool dictating() const;
    void disconnect();
    void show_mark(bool on);

    std::shared_ptr<HandlerView> view_;
    WriterFactory make_writer_;
    std::shared_ptr<AskUlvo> ulvo_;
    std::shared_ptr<WriterGate> gate_;  // of the connected writer
    bool mark_shown_ = false;
    std::string last_failure_;  // printed once
};

}  // namespace vantor::transcription
