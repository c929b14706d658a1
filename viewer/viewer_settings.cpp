// STUB: to be replaced.
#include "viewer/viewer_settings.h"

ViewerSettingsRecord ViewerSettings;

void ReadViewerSettings() {}
