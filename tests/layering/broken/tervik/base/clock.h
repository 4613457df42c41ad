#pragma once
#include "internal/model/point.h"
