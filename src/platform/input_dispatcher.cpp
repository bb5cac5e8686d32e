/*
 * Sends the key outputs through one SystemInput, guarded by two locks. inject_mutex_ keeps
 * anything that reaches the system from interleaving. queue_mutex_ guards the per-key timed queue,
 * the ticket counts and the stop flags, and is taken after inject_mutex_ when both are needed.
 * schedule() stamps each input with a due time and a sequence number; run() on the dispatcher's
 * thread, or pump() and wait() when stepped, calls send_due(), which takes one due head entry at a
 * time and delivers it. deliver() sends the input, then finished() counts it off its ticket and
 * wakes any wait().
 */
#include "platform/input_dispatcher.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace vantor::platform {

namespace {

// One steady clock shared by every dispatcher built without a clock; the function-local static is
// created once, on first use.
std::shared_ptr<const Clock> steady_clock() {
    static const auto clock = std::make_shared<const SteadyClock>();
    return clock;
}

// Text for a refused KeyRecord: the form decides whether the key or the unit is named, and the
// direction is appended last.
std::string describe(const KeyRecord& r) {
    std::string text;
    switch (r.form) {
        case KeyRecord::Form::shortcut:
            text = "virtual key " + key_code_text(r.key);
            break;
        case KeyRecord::Form::controller:
            text = "virtual key " + key_code_text(r.key) + (r.extended ? " (extended)" : "");
            break;
        case KeyRecord::Form::unicode:
            text = "character " + key_code_text(r.unit);
            break;
    }
    return text + (r.down ? " down" : " up");
}

// Refusals go to standard output with the system's last_error(), while the thread's exceptions go
// to standard error.
void print_refusal(const std::string& what, SystemInput& system) {
    std::cout << "Input refused: " << what << " (" << system.last_error() << ")" << std::endl;
}

constexpr ScanCode kE0{0xE0, false};

}  // namespace

// The thread starts in the body, after every member that run() reads has been initialised; a null
// clock falls back to the shared steady clock.
InputDispatcher::InputDispatcher(std::shared_ptr<SystemInput> system,
                                 std::shared_ptr<const Clock> clock)
    : system_(std::move(system)), clock_(clock ? std::move(clock) : steady_clock()) {
    thread_ = std::thread([this] { run(); });
}

// No thread is started, so thread_ stays unjoinable and close() skips the join; inputs go out only
// through pump(), wait(), release_all() or close().
InputDispatcher::InputDispatcher(std::shared_ptr<SystemInput> system,
                                 std::shared_ptr<const Clock> clock, Sleeper stepper)
    : system_(std::move(system)),
      clock_(clock ? std::move(clock) : steady_clock()),
      stepper_(std::move(stepper)) {}

InputDispatcher::~InputDispatcher() {
    try {
        close();
    } catch (...) {
        // Nothing may leave a destructor; refusals were printed already.
    }
}

// Runs while the Injection holds inject_mutex_, so the refusal is printed before any other sender
// reaches the system.
bool InputDispatcher::Injection::send(const KeyRecord& record) {
    if (dispatcher_.system_->send_key(record)) return true;
    print_refusal(describe(record), *dispatcher_.system_);
    return false;
}

// The queue key is the scan code with bit 16 set when extended, or the button with bit 20 set, so
// a click never shares a queue with a scan code. For example, extended 0x48 gives 0x10048 and
// plain 0x48 gives 0x48, two separate queues.
std::uint32_t InputDispatcher::key_of(const QueuedInput& input) {
    if (input.kind == QueuedInput::Kind::click) {
        return 0x100000u | static_cast<std::uint32_t>(input.button);
    }
    return input.code.code | (input.code.extended ? 0x10000u : 0u);
}

InputDispatcher::Ticket InputDispatcher::schedule(
    const std::vector<std::pair<double, QueuedInput>>& inputs) {
    bool closed = false;
    Ticket ticket = 0;
    {
        std::lock_guard lock(queue_mutex_);
        ticket = next_ticket_++;
        // A ticket is taken even for an empty batch, but it never enters remaining_, so wait() on
        // it returns at once.
        if (inputs.empty()) return ticket;
        // One clock read for the whole batch keeps the delays' spacing, and a negative delay
        // counts as zero. next_seq_ rises across calls, which is what orders equal due times by
        // ticket.
        const double t = clock_->now();
        for (const auto& [delay, input] : inputs) {
            queue_[key_of(input)].push_back({t + std::max(0.0, delay), next_seq_++, ticket, input});
        }
        queued_ += inputs.size();
        remaining_[ticket] = inputs.size();
        closed = closed_;
    }
    // Wakes run() so it recomputes its wait for a possibly earlier due time; this happens after
    // the lock is released.
    queue_changed_.notify_all();
    // After close() no thread drains the queue, so the caller sends it all at once. The injection
    // lock is taken with queue_mutex_ already released, keeping the lock order.
    if (closed) {
        std::lock_guard inject(inject_mutex_);
        flush_queue();
    }
    return ticket;
}

// With a thread, this sleeps on sent_ until finished() erases the ticket. Stepped, it pumps and
// then has the stepper pass the time to the next due head; for example, now 2.0 and next 2.5 gives
// stepper_(0.5).
void InputDispatcher::wait(Ticket ticket) {
    if (!stepper_) {
        std::unique_lock lock(queue_mutex_);
        sent_.wait(lock, [&] { return !remaining_.contains(ticket); });
        return;
    }
    for (;;) {
        pump();
        std::optional<double> next;
        double t = 0;
        {
            std::lock_guard lock(queue_mutex_);
            if (!remaining_.contains(ticket)) return;
            t = clock_->now();
            next = next_due();
        }
        if (!next) return;  // cannot happen: an undue entry always remains
        stepper_(*next - t);
    }
}

void InputDispatcher::pump() {
    // Taking inject_mutex_ first keeps queued sends from interleaving with an Injection sequence
    // or release_all().
    std::lock_guard inject(inject_mutex_);
    send_due();
}

std::size_t InputDispatcher::pending() const {
    std::lock_guard lock(queue_mutex_);
    return queued_;
}

bool InputDispatcher::release_all() {
    std::lock_guard inject(inject_mutex_);
    // Queued inputs go first, so a queued key-up can release a key before the loop below sends a
    // second release.
    flush_queue();
    bool all = true;
    // Copied: a release that is accepted leaves the set.
    const auto down = scan_down_;
    for (const auto& [code, extended] : down) {
        // send_scan stands before the && so every listed key gets its release even after an
        // earlier one was refused.
        all = send_scan(ScanCode{code, extended}, false) && all;
    }
    return all;
}

void InputDispatcher::close() {
    {
        std::lock_guard lock(queue_mutex_);
        // run() sees stopping_ at its next check, and the join below waits for it, so the thread
        // and the flush in release_all() never send together.
        stopping_ = true;
    }
    queue_changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    release_all();
    {
        std::lock_guard lock(queue_mutex_);
        closed_ = true;
    }
    // Wakes every wait() so it can re-check its ticket.
    sent_.notify_all();
}

// Waits under queue_mutex_ until the earliest head is due, re-checking after every wake since
// schedule() can bring an earlier time. The lock is dropped before pump(), which takes
// inject_mutex_ first. An exception is printed and the loop goes on, so one bad send does not end
// the thread.
void InputDispatcher::run() {
    for (;;) {
        try {
            {
                std::unique_lock lock(queue_mutex_);
                for (;;) {
                    if (stopping_) return;
                    const auto next = next_due();
                    if (!next) {
                        queue_changed_.wait(lock);
                        continue;
                    }
                    const double t = clock_->now();
                    if (*next <= t) break;
                    queue_changed_.wait_for(lock, std::chrono::duration<double>(*next - t));
                }
            }
            pump();
        } catch (const std::exception& e) {
            std::cerr << "Key output: " << e.what() << std::endl;
        } catch (...) {
            std::cerr << "Key output: unknown error" << std::endl;
        }
    }
}

// Only the head of each key's deque is a candidate, so an input never overtakes an earlier one of
// the same key. Among due heads the earliest due wins and a tie goes to the lower seq; for
// example, heads (due 1.0, seq 5) and (due 1.0, seq 3) at t 1.2 give seq 3. An emptied deque is
// erased, so no front() is read on an empty one.
std::optional<InputDispatcher::Entry> InputDispatcher::take_due(double t) {
    auto best = queue_.end();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        const Entry& head = it->second.front();
        if (head.due > t) continue;
        if (best != queue_.end()) {
            const Entry& b = best->second.front();
            if (b.due < head.due || (b.due == head.due && b.seq < head.seq)) continue;
        }
        best = it;
    }
    if (best == queue_.end()) return std::nullopt;
    Entry e = best->second.front();
    best->second.pop_front();
    if (best->second.empty()) queue_.erase(best);
    --queued_;
    return e;
}

// Every head is checked; with an empty queue there is no value, and run() then waits for a
// schedule().
std::optional<double> InputDispatcher::next_due() const {
    std::optional<double> next;
    for (const auto& [key, entries] : queue_) {
        const double due = entries.front().due;
        if (!next || due < *next) next = due;
    }
    return next;
}

// One entry per lock hold, sent with queue_mutex_ released so schedule() and pending() are not
// blocked during a send; inputs that fall due meanwhile are picked up in the same loop.
void InputDispatcher::send_due() {
    for (;;) {
        std::optional<Entry> entry;
        {
            std::lock_guard lock(queue_mutex_);
            entry = take_due(clock_->now());
        }
        if (!entry) return;
        deliver(*entry);
    }
}

// Due times are ignored: everything goes now in seq order, which is ticket order and then the
// order within each ticket.
void InputDispatcher::flush_queue() {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(queue_mutex_);
        entries.reserve(queued_);
        for (auto& [key, fifo] : queue_) entries.insert(entries.end(), fifo.begin(), fifo.end());
        queue_.clear();
        queued_ = 0;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.seq < b.seq; });
    for (const auto& e : entries) deliver(e);
}

void InputDispatcher::deliver(const Entry& entry) {
    // A waiter learns that the input is done whatever happens to it.
    try {
        send(entry.input);
    } catch (const std::exception& e) {
        std::cerr << "Key output: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Key output: unknown error" << std::endl;
    }
    finished(entry);
}

void InputDispatcher::finished(const Entry& entry) {
    {
        std::lock_guard lock(queue_mutex_);
        const auto it = remaining_.find(entry.ticket);
        // The ticket leaves remaining_ when its last input is counted, which is what wait()
        // checks.
        if (it != remaining_.end() && --it->second == 0) remaining_.erase(it);
    }
    sent_.notify_all();
}

void InputDispatcher::send(const QueuedInput& input) {
    // scan_down_ is read under inject_mutex_, held by every caller of send(). A release of a key
    // this dispatcher holds passes the fail-safe so it is not left down; an input dropped here
    // still counts as finished for its ticket.
    const bool releases_own_key = input.kind == QueuedInput::Kind::scan_up &&
                                  scan_down_.contains({input.code.code, input.code.extended});
    if (!releases_own_key && cursor_at_origin()) {
        std::cerr << kFailSafeMessage << std::endl;
        return;
    }
    switch (input.kind) {
        case QueuedInput::Kind::scan_down:
        case QueuedInput::Kind::scan_up:
            send_scan(input.code, input.kind == QueuedInput::Kind::scan_down);
            break;
        case QueuedInput::Kind::click:
            if (!system_->click(input.button)) {
                print_refusal(input.button == MouseButton::left ? "left click" : "right click",
                              *system_);
            }
            break;
    }
}

bool InputDispatcher::send_scan(ScanCode code, bool down) {
    // An arrow with Num Lock on is framed by E0 records, as the keypad's own arrows would be
    // told apart from it otherwise.
    const bool framed = code.extended && system_->num_lock_on();
    // E0 down comes before the key-down and E0 up after the key-up; a refused E0 is printed, but
    // the key record is still sent.
    if (framed && down && !system_->scan_key(kE0, true))
        print_refusal("scan code E0 down", *system_);
    const bool ok = system_->scan_key(code, down);
    // scan_down_ changes only on an accepted record, so a refused key-down is never released later
    // and a refused key-up stays listed for release_all().
    if (ok) {
        if (down) {
            scan_down_.insert({code.code, code.extended});
        } else {
            scan_down_.erase({code.code, code.extended});
        }
    } else {
        print_refusal("scan code " + key_code_text(code.code) +
                          (code.extended ? " (extended)" : "") + (down ? " down" : " up"),
                      *system_);
    }
    if (framed && !down && !system_->scan_key(kE0, false))
        print_refusal("scan code E0 up", *system_);
    return ok;
}

bool InputDispatcher::cursor_at_origin() {
    const auto p = system_->cursor_position();
    // An unreadable cursor counts as not at the origin, so inputs still go.
    return p && *p == PixelPoint{0, 0};
}

bool InputDispatcher::cursor_in_corner() {
    // The size is read once. On 1920 x 1080 the corners are (0,0), (1919,0), (0,1079) and
    // (1919,1079); with no size only (0,0) counts, and an unreadable cursor is in no corner.
    std::call_once(screen_once_, [this] { screen_ = system_->primary_screen_size(); });
    const auto p = system_->cursor_position();
    if (!p) return false;
    if (*p == PixelPoint{0, 0}) return true;
    if (!screen_) return false;
    const int right = screen_->width - 1;
    const int bottom = screen_->height - 1;
    return *p == PixelPoint{0, bottom} || *p == PixelPoint{right, 0} ||
           *p == PixelPoint{right, bottom};
}

const InputDispatcher::Layout& InputDispatcher::layout() {
    // Filled once under call_once, so concurrent callers all see the finished tables: 0x60
    // characters from 0x20, and four arrows counted up from vk::left.
    std::call_once(layout_once_, [this] {
        for (std::size_t i = 0; i < layout_.ascii.size(); ++i) {
            layout_.ascii[i] = system_->layout_key(static_cast<char32_t>(0x20 + i));
        }
        for (std::size_t i = 0; i < 4; ++i) {
            layout_.arrows[i] = system_->scan_code_of(static_cast<VirtualKey>(vk::left + i));
        }
    });
    return layout_;
}

std::optional<LayoutKey> InputDispatcher::ascii_layout_key(char c) {
    // Going through unsigned char keeps bytes of 0x80 and above from turning negative; for
    // example, 'A' (0x41) reads entry 0x21.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7F) return std::nullopt;
    return layout().ascii[u - 0x20];
}

std::uint16_t InputDispatcher::arrow_scan_code(VirtualKey arrow) {
    // Outside the arrow range the answer is 0 and no lookup is made.
    if (arrow < vk::left || arrow > vk::down) return 0;
    return layout().arrows[arrow - vk::left];
}

}  // namespace vantor::platform
