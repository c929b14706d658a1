// The sysop chat, started by Alt-C at the local keyboard during a key wait.
#pragma once

void DoorChat();
