/*
 * Builds the number and date formats: Machine and Display return a fresh copy per call, while
 * ProcessDefault hands out one shared object, so a change made through its reference shows in
 * later calls.
 */
#include "platform/formatsettings.h"

namespace pdv {

FormatSettings FormatSettings::Machine() {
    FormatSettings fs;
    fs.decimalSeparator = '.';
    fs.thousandSeparator = '#';
    fs.dateSeparator = '-';
    fs.shortDateFormat = "yyyy-mm-dd";
    return fs;
}

FormatSettings FormatSettings::Display() {
    FormatSettings fs;
    fs.decimalSeparator = ',';
    fs.thousandSeparator = '.';
    fs.dateSeparator = '/';
    fs.shortDateFormat = "dd/mm/yyyy";
    return fs;
}

FormatSettings& FormatSettings::ProcessDefault() {
    // Starts with the member defaults: ".", ",", "-" and "yyyy-mm-dd".
    static FormatSettings fs;
    return fs;
}

}  // namespace pdv
