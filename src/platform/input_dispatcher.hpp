#pragma once
// The one way out for the key outputs. It owns two things:
// - the injection lock: a sequence that must reach the system uninterrupted (a hotkey, one typed
//   text, the two passes of a key combination, the records of one scan-code event) holds it while
//   it sends, and never while it pauses;
// - the queue of timed inputs (scan-code key-downs and key-ups, clicks): a call takes a ticket and
//   returns at once; its inputs go out on the dispatcher's thread when due, ties by ticket, and
//   never before an input of the same key or button that an earlier ticket queued.
// A scan-code key-down, a click, and a key-up of a key this dispatcher does not have down are
// dropped (and the fail-safe message printed to standard error) while the cursor rests on the
// top-left pixel; a key-up of a key it has down always goes. Refused inputs are printed, never
// thrown. Any thread may call any operation.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "platform/system_input.hpp"

namespace vantor::platform {

// The text of the fail-safe error of the key outputs.
inline constexpr const char* kFailSafeMessage =
    "Fail-safe triggered by the pointer moving to a corner of the screen";

// One input of the queue.
struct QueuedInput {
    enum class Kind : std::uint8_t { scan_down, scan_up, click };
    Kind kind = Kind::scan_down;
    // Scan-code inputs. `extended` marks an arrow key: with Num Lock on, an E0 record goes
    // before its key-down and after its key-up.
    ScanCode code;
    MouseButton button = MouseButton::left;  // clicks
};

class InputDispatcher {
  public:
    using Ticket = std::uint64_t;
    using Sleeper = std::function<void(double seconds)>;

    // Sends on a thread of its own, timed by `clock` (the steady clock when null).
    explicit InputDispatcher(std::shared_ptr<SystemInput> system,
                             std::shared_ptr<const Clock> clock = nullptr);
    // Stepped, for tests: no thread; pump() sends what is due, and wait() pumps and lets
    // `stepper` pass the time to the next due input (a test's stepper advances a fake clock).
    InputDispatcher(std::shared_ptr<SystemInput> system, std::shared_ptr<const Clock> clock,
                    Sleeper stepper);
    ~InputDispatcher();
    InputDispatcher(const InputDispatcher&) = delete;
    InputDispatcher& operator=(const InputDispatcher&) = delete;

    SystemInput& system() { return *system_; }
    double now() const { return clock_->now(); }

    // Queues each input `delay` seconds from now, all under one ticket; returns at once. After
    // close() the inputs go out at once on the caller's thread.
    Ticket schedule(const std::vector<std::pair<double, QueuedInput>>& inputs);
    // Returns when every input of `ticket` has gone out or been dropped.
    void wait(Ticket ticket);
    // Sends what is due now.
    void pump();
    // Sends the whole queue at once, in ticket order, then a key-up for every scan code this
    // dispatcher still has down. True when every release was accepted.
    bool release_all();
    // release_all(), then the thread ends. Idempotent.
    void close();
    // Queued inputs not yet sent.
    std::size_t pending() const;

    // The injection lock, held while a sequence is sent on the caller's thread.
    class Injection {
      public:
        // Sends one record; a refusal is printed and answered false.
        bool send(const KeyRecord& record);
        SystemInput& system() { return dispatcher_.system(); }

      private:
        friend class InputDispatcher;
        explicit Injection(InputDispatcher& d) : dispatcher_(d), lock_(d.inject_mutex_) {}
        InputDispatcher& dispatcher_;
        std::unique_lock<std::mutex> lock_;
    };
    Injection inject() { return Injection(*this); }

    // The cursor on the top-left pixel of the primary screen (the scan-code fail-safe point).
    bool cursor_at_origin();
    // The cursor on one of the four corner pixels of the primary screen, whose size is read
    // once; only the top-left one while the size is unknown.
    bool cursor_in_corner();

    // How the layout types an ASCII character (0x20 to 0x7F), looked up once per dispatcher.
    std::optional<LayoutKey> ascii_layout_key(char c);
    // The layout's scan code of an arrow key (virtual keys 0x25 to 0x28), looked up once.
    std::uint16_t arrow_scan_code(VirtualKey arrow);

  private:
    struct Entry {
        double due = 0;
        std::uint64_t seq = 0;
        Ticket ticket = 0;
        QueuedInput input;
    };
    struct Layout {
        std::array<std::optional<LayoutKey>, 0x60> ascii;
        std::array<std::uint16_t, 4> arrows{};  // left, up, right, down
    };

    static std::uint32_t key_of(const QueuedInput& input);
    void run();
    // Takes the entry with the earliest due time (ties by ticket) among the first entries of
    // each key; none when none of them is due. Under queue_mutex_.
    std::optional<Entry> take_due(double t);
    // The earliest due time among the first entries of each key. Under queue_mutex_.
    std::optional<double> next_due() const;
    // Under the injection lock.
    void send_due();
    void send(const QueuedInput& input);
    bool send_scan(ScanCode code, bool down);
    void deliver(const Entry& entry);
    void finished(const Entry& entry);
    void flush_queue();
    const Layout& layout();

    std::shared_ptr<SystemInput> system_;
    std::shared_ptr<const Clock> clock_;
    Sleeper stepper_;

    std::mutex inject_mutex_;  // taken before queue_mutex_ when both are held
    std::set<std::pair<std::uint16_t, bool>> scan_down_;  // under inject_mutex_

    mutable std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::condition_variable sent_;
    // Per key (scan code or button), its entries in ticket order: only the first of each may go.
    std::map<std::uint32_t, std::deque<Entry>> queue_;  // under queue_mutex_
    std::size_t queued_ = 0;                            // under queue_mutex_
    std::map<Ticket, std::size_t> remaining_;  // inputs left per ticket; under queue_mutex_
    Ticket next_ticket_ = 1;
    std::uint64_t next_seq_ = 1;
    bool stopping_ = false;
    bool closed_ = false;

    std::once_flag layout_once_;
    Layout layout_;
    std::once_flag screen_once_;
    std::optional<ScreenSize> screen_;

    std::thread thread_;
};

}  // namespace vantor::platform
