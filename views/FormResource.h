#pragma once
// What the views' form resources store for their account managers.

#include "accounts/UserMan.h"

// Loads the stored values as a form resource does. They name no credentials, so loading them
// reaches no server; the first fill replaces them.
void LoadUserManResource(TNTUserMan& man);
