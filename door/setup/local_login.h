// The local log-in, when the door runs for the sysop at the local console.
#pragma once

void LocalLogin();
