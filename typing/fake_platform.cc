#include "typing/fake_platform.h"
