// xss-lock --transfer-sleep-lock hands its locker the delay lock that holds a suspend
// back until the screen is locked, as the descriptor named in XSS_SLEEP_LOCK_FD: the
// system sleeps once every copy of it is closed. The run closes it once the screen is
// covered, and no program the run starts (the slideshow, the key blocker) holds a
// copy that would keep the sleep waiting until logind's delay runs out.
#pragma once

namespace bf::qt {

// The descriptor the environment names, taken out of the environment and kept from
// the programs this process starts (close-on-exec); -1 when none is named or the
// number names no open descriptor.
int TakeSleepDelayLock();

// Closes it (the screen is covered: the sleep may go on); nothing for -1.
void ReleaseSleepDelayLock(int& fd);

}  // namespace bf::qt
