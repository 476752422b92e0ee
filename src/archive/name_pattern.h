// NamePattern: a wildcard over entry names, as file_spec and the command line give them.
#pragma once

#include <QRegularExpression>
#include <QString>

// "*" matches any text (folder separators included) and "?" any one character; everything else
// matches itself. "*.*", "*" and an empty pattern match every name.
class NamePattern
{
public:
    explicit NamePattern(const QString& pattern = QString());

    const QString& text() const { return m_text; }
    bool matches(const QString& name) const;

private:
    QString m_text;
    bool m_everything = true;
    QRegularExpression m_expression;
};
