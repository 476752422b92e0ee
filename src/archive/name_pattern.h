// NamePattern: a wildcard over entry names, as file_spec and the command line give them.
#pragma once

#include <QRegularExpression>
#include <QString>

// "*" matches any text (folder separators included), "?" any one character, and "[...]" one of
// the characters listed ("a-z" ranges; "!" or "^" first for any character not listed; a "]" first
// is listed); everything else, a "[" without its "]" too, matches itself. "*.*", "*" and an empty
// pattern match every name.
class NamePattern
{
public:
    explicit NamePattern(const QString& pattern = QString(), Qt::CaseSensitivity case_sensitivity = Qt::CaseSensitive);

    const QString& text() const { return m_text; }
    bool matches(const QString& name) const;

private:
    QString m_text;
    bool m_everything = true;
    QRegularExpression m_expression;
};
