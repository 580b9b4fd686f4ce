// The two rules every part of the program shares: how texts compare and how a double becomes an
// integer. Nothing else in the program compares user-visible texts or rounds on its own.
#pragma once

#include <QAnyStringView>
#include <cstdint>

// Texts are equal when they differ at most in letter case.
bool TextEquals(QAnyStringView a, QAnyStringView b) noexcept;

// Rounds to the nearest whole number (halves away from zero) and clamps to the 32-bit range;
// NaN gives 0.
std::int32_t ToInt32(double value) noexcept;
