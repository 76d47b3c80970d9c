#pragma once

#include <juce_core/juce_core.h>

/** juce::String::getDoubleValue, safe for any text. JUCE accumulates an exponent's digits in an
    int, which overflows (undefined behaviour) on an exponent of ten digits or more. Such an
    exponent is replaced by 999999 with the same sign before reading: the value is then infinite
    or zero, as it would be with the written exponent. */
inline double readDecimal (const juce::String& text)
{
    auto position = text.getCharPointer().findEndOfWhitespace();

    if (*position == '-' || *position == '+')
        ++position;

    // The mantissa as JUCE reads it: digits with at most one decimal point.
    for (bool pointSeen = false;; ++position)
    {
        if (position.isDigit())
            continue;

        if (*position == '.' && !pointSeen)
        {
            pointSeen = true;
            continue;
        }

        break;
    }

    if (*position != 'e' && *position != 'E')
        return text.getDoubleValue();

    ++position;

    if (*position == '-' || *position == '+')
        ++position;

    const auto digitsStart = position;

    while (*position == '0')
        ++position;

    int significantDigits = 0;

    for (; position.isDigit(); ++position)
        ++significantDigits;

    if (significantDigits <= 6)
        return text.getDoubleValue();

    const auto bounded =
        juce::String (text.getCharPointer(), digitsStart) + "999999" + juce::String (position);
    return bounded.getDoubleValue();
}
