// The conversions between the program's UTF-8 texts and Qt's, spelled out once for every unit
// that talks to widgets.
#pragma once

#include <QString>

#include <string>

// A UTF-8 text as Qt's text.
inline QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Qt's text as UTF-8.
inline std::string S(const QString &text)
{
    return text.toStdString();
}
