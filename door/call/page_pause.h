// The page pause: a prompt, a key, the prompt erased. The pipe writer calls it through
// DoorState.PauseHook after a screenful of lines when DoorState.PauseEnabled is 1.
#pragma once

#include "quorbel/page_pause.h"

// The page pause's own prompt, used while DoorState.PausePrompt is empty.
inline constexpr char kBuiltInPausePrompt[] = "|09>> |15Paused Hit a Key |09<<";
// Backspaces that erase the built-in prompt: one more than its 22 visible characters.
constexpr int kBuiltInPromptErase = 23;
