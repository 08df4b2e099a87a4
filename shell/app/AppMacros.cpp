// Storage of the global scale factors.
#include "shell/app/AppMacros.h"

float TO_SCALE_WIDTH = 1.0f;
float TO_SCALE_HEIGHT = 1.0f;
