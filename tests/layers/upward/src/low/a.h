#pragma once
#include "high/b.h"  // points up: must be refused
