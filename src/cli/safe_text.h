// SafeText: names and messages made harmless to print on a terminal.
#pragma once

#include <QByteArray>
#include <QString>

// A control character in a name would act on the terminal (ESC sequences recolour it, CR and
// newline fake lines): each is shown instead as ^@ to ^_ (0x00 to 0x1F), \x7f, or \x80 to \x9f
// (the C1 controls some terminals obey).
class SafeText
{
public:
    static QString escaped(const QString& text);
    // The escaped text in UTF-8, as brindle-unzip prints it.
    static QByteArray shown(const QString& text);
    // Bytes from the command line, printed as given but with their control characters escaped.
    static QByteArray shown(const QByteArray& bytes);
};
