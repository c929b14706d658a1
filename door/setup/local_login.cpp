// STUB: to be replaced.
#include "door/setup/local_login.h"

void LocalLogin() {}
