// The key code and the keyboard services around the accept loop. The key code
// is one global value: the key that ended the last wait, or whatever a
// procedure set since. A pressed key is queued for the next wait, ahead of
// what the user types.
#pragma once

namespace rt {

int keyCode();
void setKeyCode(int code);
// Queues `code` for the next wait (several queue in order).
void pressKey(int code);

// True when a queued or typed key is waiting.
bool keyWaiting();
// Takes the next key without waiting, or 0 when none; sets the key code.
int takeKey();

// The key that the user presses for the DOS shell shortcut: F12 arrives as
// kDosShellKey (2058).
int translateKey(int key);

}  // namespace rt
