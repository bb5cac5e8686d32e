// The EWMH way: a _NET_WM_STATE "add _NET_WM_STATE_ABOVE" request to the root window, which
// the window manager carries out. xcb rather than Xlib, so a window that vanishes between two
// requests is an error reply here and not a process-wide error handler.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/window_topmost.hpp"

namespace vantor::platform {

namespace {

struct Atoms {
    xcb_atom_t net_wm_state = XCB_ATOM_NONE;
    xcb_atom_t net_wm_state_above = XCB_ATOM_NONE;
    xcb_atom_t net_wm_pid = XCB_ATOM_NONE;
    xcb_atom_t net_wm_name = XCB_ATOM_NONE;
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
};

class X11Windows {
  public:
    bool keep_on_top(const std::string& title) {
        if (!connect()) return false;
        xcb_window_t window = XCB_WINDOW_NONE;
        if (cached_ != XCB_WINDOW_NONE && is_ours(cached_, title)) {
            window = cached_;
        } else {
            cached_ = XCB_WINDOW_NONE;
            window = find(root_, title, 0);
            if (window == XCB_WINDOW_NONE) return false;
            cached_ = window;
        }
        if (has_state(window, atoms_.net_wm_state_above)) return true;
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atoms_.net_wm_state;
        event.data.data32[0] = 1;  // add
        event.data.data32[1] = atoms_.net_wm_state_above;
        event.data.data32[3] = 1;  // request from an application
        xcb_send_event(conn_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(conn_);
        return true;
    }

    ~X11Windows() {
        if (conn_ != nullptr) xcb_disconnect(conn_);
    }

  private:
    bool connect() {
        const char* display = std::getenv("DISPLAY");
        const std::string wanted = display ? display : "";
        if (conn_ != nullptr && (xcb_connection_has_error(conn_) != 0 || wanted != display_)) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
        }
        if (conn_ != nullptr) return true;
        int screen_nr = 0;
        conn_ = xcb_connect(nullptr, &screen_nr);
        if (xcb_connection_has_error(conn_) != 0) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
            return false;
        }
        display_ = wanted;
        cached_ = XCB_WINDOW_NONE;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        for (int i = 0; i < screen_nr && it.rem > 0; ++i) xcb_screen_next(&it);
        root_ = it.data->root;
        atoms_.net_wm_state = intern("_NET_WM_STATE");
        atoms_.net_wm_state_above = intern("_NET_WM_STATE_ABOVE");
        atoms_.net_wm_pid = intern("_NET_WM_PID");
        atoms_.net_wm_name = intern("_NET_WM_NAME");
        atoms_.utf8_string = intern("UTF8_STRING");
        return true;
    }

    xcb_atom_t intern(const char* name) {
        auto cookie = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(conn_, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The property's bytes, or no value when the window or the property is missing.
    std::optional<std::string> property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
        auto cookie = xcb_get_property(conn_, 0, w, prop, type, 0, 1024);
        xcb_generic_error_t* error = nullptr;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(conn_, cookie, &error), &std::free);
        std::free(error);
        if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
        const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        return std::string(data, data + length);
    }

    bool is_ours(xcb_window_t w, const std::string& title) {
        const auto pid = property(w, atoms_.net_wm_pid, XCB_ATOM_CARDINAL);
        if (!pid || pid->size() != 4) return false;
        uint32_t value = 0;
        std::memcpy(&value, pid->data(), 4);
        if (value != static_cast<uint32_t>(getpid())) return false;
        auto name = property(w, atoms_.net_wm_name, atoms_.utf8_string);
        if (!name) name = property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        return name && *name == title;
    }

    bool has_state(xcb_window_t w, xcb_atom_t state) {
        const auto states = property(w, atoms_.net_wm_state, XCB_ATOM_ATOM);
        if (!states) return false;
        for (std::size_t i = 0; i + 4 <= states->size(); i += 4) {
            uint32_t atom = 0;
            std::memcpy(&atom, states->data() + i, 4);
            if (atom == state) return true;
        }
        return false;
    }

    // Top-level windows sit below the root, or one or two levels deeper inside the frames a
    // window manager adds.
    xcb_window_t find(xcb_window_t parent, const std::string& title, int depth) {
        auto cookie = xcb_query_tree(conn_, parent);
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(conn_, cookie, nullptr), &std::free);
        if (!tree) return XCB_WINDOW_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        // The reply owns the children and outlives the recursion below: no copy needed.
        const std::span<const xcb_window_t> list(children,
                                                 count > 0 ? static_cast<std::size_t>(count) : 0);
        for (xcb_window_t child : list) {
            if (is_ours(child, title)) return child;
        }
        if (depth >= 2) return XCB_WINDOW_NONE;
        for (xcb_window_t child : list) {
            const xcb_window_t found = find(child, title, depth + 1);
            if (found != XCB_WINDOW_NONE) return found;
        }
        return XCB_WINDOW_NONE;
    }

    xcb_connection_t* conn_ = nullptr;
    std::string display_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t cached_ = XCB_WINDOW_NONE;
    Atoms atoms_;
};

}  // namespace

bool keep_window_on_top(const std::string& title) {
    static std::mutex mutex;
    static X11Windows windows;
    std::lock_guard lock(mutex);
    return windows.keep_on_top(title);
}

}  // namespace vantor::platform
