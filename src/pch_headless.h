// Precompiled header of the headless libraries.
#pragma once
#include <QtCore>
#include <QtSql>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
