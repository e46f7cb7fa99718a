// Precompiled header of the widget libraries and the tests.
#pragma once
#include "pch_headless.h"
#include <QtWidgets>
