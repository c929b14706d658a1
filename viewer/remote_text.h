// Texts from remote mailers (system names, locations) as the viewer shows them: plain text
// that never moves the cursor ("|CR" in them is shown as text), with their pipe colour codes
// carried out.
#pragma once

#include <cstddef>

#include "quorbel/text.h"

void WriteRemoteText(const Text& text);
// The columns WriteRemoteText fills with the text.
std::size_t RemoteTextWidth(const Text& text);
