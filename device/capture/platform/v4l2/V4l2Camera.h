#pragma once

#include "capture/platform/Backend.h"
