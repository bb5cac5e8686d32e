/*
 * Turns dictation on and off by hooking a writer onto the shared AskUlvo recogniser and showing a
 * mark on the display. start_transcribe takes the recogniser, starts it if it is idle, and
 * connects a callback that types each phrase through a fresh writer behind a new gate.
 * stop_transcribe, close and the destructor only disconnect and close the gate, so the recogniser
 * keeps running. The gate's mutex lets a disconnect wait for a phrase being typed on the
 * recogniser's thread.
 */
#include "gesture_event_handlers/transcription.hpp"

#include <iostream>

#include "core/errors.hpp"
#include "speech_module/ask_ulvo.hpp"

namespace vantor::transcription {

Transcriber::Transcriber(std::shared_ptr<HandlerView> view, WriterFactory make_writer)
    : view_(std::move(view)), make_writer_(std::move(make_writer)) {}

Transcriber::~Transcriber() {
    try {
        close();
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

bool Transcriber::dictating() const {
    // Dictation is on only when all three hold, so a recogniser that stopped or lost its writer
    // reads as off.
    return ulvo_ && ulvo_->get_is_running() && ulvo_->has_writer();
}

void Transcriber::show_mark(bool on) {
    view_->update_display_element("transcribe_element", ValueDict{{"transcribing", on}});
    mark_shown_ = on;
}

void Transcriber::disconnect() {
    if (!ulvo_) return;
    ulvo_->disconnect_from_writer();
    if (gate_) {
        // Waits for a phrase being typed right now; later ones are dropped.
        std::lock_guard lock(gate_->mutex);
        gate_->open = false;
    }
    gate_.reset();
}

void Transcriber::start_transcribe() {
    try {
        ulvo_ = AskUlvo::instance();
        if (!ulvo_->get_is_running()) ulvo_->start();
        auto writer = make_writer_();
        auto gate = std::make_shared<WriterGate>();
        ulvo_->connect_to_writer([writer, gate](const std::string& text) {
            std::lock_guard lock(gate->mutex);
            if (gate->open) writer->type_write(text);
        });
        // The older writer's gate is closed after the new one is connected, so a phrase still
        // reaching the old callback types nothing.
        if (gate_) {
            std::lock_guard lock(gate_->mutex);
            gate_->open = false;
        }
        gate_ = std::move(gate);
        show_mark(true);
        last_failure_.clear();
    } catch (const std::exception& e) {
        const std::string why = describe_exception(e);
        // Only a new reason is printed, so pressing the key again with the same fault stays quiet;
        // a success clears the remembered reason.
        if (why != last_failure_) {
            std::cout << "Dictation unavailable: " << why << std::endl;
            last_failure_ = why;
        }
        // A cleanup fault is printed rather than thrown, so a failed start still returns normally.
        try {
            disconnect();
            if (mark_shown_) show_mark(false);
        } catch (const std::exception& inner) {
            std::cout << "Dictation unavailable: " << describe_exception(inner) << std::endl;
        }
    }
}

void Transcriber::stop_transcribe() {
    disconnect();
    if (mark_shown_) show_mark(false);
}

bool Transcriber::is_running() {
    const bool on = dictating();
    if (!on && mark_shown_) show_mark(false);
    return on;
}

void Transcriber::close() { disconnect(); }

}  // namespace vantor::transcription
