#pragma once

#include "AwaitTask.h"
#include "TempHome.h"

#include <QString>

#include <ostream>

#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
