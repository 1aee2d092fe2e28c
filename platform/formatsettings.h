#pragma once

#include <string>

namespace pdv {

// Number and date format record: which characters separate decimals,
// thousands and date parts, and the pattern of a short date.
// Patterns use the tokens yyyy, yy, mm, m, dd, d (case-insensitive).
struct FormatSettings {
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    char dateSeparator = '-';
    char timeSeparator = ':';
    std::string shortDateFormat = "yyyy-mm-dd";
    std::string longTimeFormat = "hh:nn:ss";

    // Machine format: decimal point, thousands "#", dates "YYYY-MM-DD".
    // Used for the back office, SQL text and dates in the settings file.
    static FormatSettings Machine();
    // Display format: decimal comma, thousands point, dates "DD/MM/YYYY".
    static FormatSettings Display();

    // The process-wide default format (starts as the machine format with
    // "," thousands; the main window sets its date part to "/" and
    // "DD/MM/YYYY" at start).
    static FormatSettings& ProcessDefault();
};

}  // namespace pdv
