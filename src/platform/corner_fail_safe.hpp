#pragma once
// The corner fail-safe of automated key output: while it is on, an automated key action fails
// when the cursor rests in a corner of the primary monitor, so a user can stop runaway typing by
// pushing the mouse into a corner. It is on when the process starts. Touch and pen output move
// the cursor for the user, so building either switches it off for the rest of the run; nothing
// switches it on again. Any thread may ask.

namespace vantor::platform {

bool corner_fail_safe_enabled();
void switch_off_corner_fail_safe();

// Sets the switch for the life of this object and restores it afterwards (tests only; not while
// other threads build pen or touch output).
class ScopedCornerFailSafe {
  public:
    explicit ScopedCornerFailSafe(bool on);
    ~ScopedCornerFailSafe();
    ScopedCornerFailSafe(const ScopedCornerFailSafe&) = delete;
    ScopedCornerFailSafe& operator=(const ScopedCornerFailSafe&) = delete;

  private:
    bool previous_;
};

}  // namespace vantor::platform
