#pragma once
// The input rules of the console's text fields, as a pure function of the proposed text, so
// that the single-line and multi-line editors (and tests) share them. Applied to every edit in
// this order:
//   1. characters of the emoji and pictograph ranges are removed;
//   2. with isEmailFormat only the characters of an e-mail address are kept (isEmailCharacter);
//      otherwise with numericAlpha only [0-9A-z.!@#$%^&*] ("A-z" also admits [ \ ] ^ _ `);
//      otherwise with numeric only 0-9; otherwise with a weighted limit an edit whose result
//      weighs more than the limit is refused whole;
//   3. at most maxLength characters (UTF-16 units) are kept;
//   4. in the three formats a text over the weighted limit is cut (cutToLimit).
// Text set from outside is not filtered, only cut to the weighted limit (cutToLimit).
// Pure; any thread.

#include <QString>

#include <optional>

namespace vorlink {

struct TextInputRules {
    // The rule of every e-mail field (sign-in, registration, password recovery).
    bool isEmailFormat = false;
    bool isNumbericAlphaFormat = false;
    bool isNumbericFormat = false;
    std::optional<int> limitedChineseWordsLength; // counted in ideographs
    std::optional<int> maxLength;

    // Weight: each UTF-16 unit counts 1, and 1 more in U+4E00..U+9FA5.
    static int calculateStringLength(const QString &text);
    // 2 x limitedChineseWordsLength; nullopt when no limit is set.
    std::optional<int> weightedLimit() const;

    static bool isEmoji(char32_t codePoint);
    // What an e-mail address holds: the ASCII letters and digits, "@" and the other characters
    // a local part may hold unquoted: . ! # $ % & ' * + - / = ? ^ _ ` { | } ~
    static bool isEmailCharacter(char32_t codePoint);
    static QString removeEmoji(const QString &text);

    struct Result {
        bool accepted = true; // false: keep the text and cursor as they were before the edit
        QString text;
        int cursor = 0;
    };
    // The outcome of an edit that would make the text `proposed` with the cursor at `cursor`.
    // `previousLength` is the length before the edit: a field already full refuses more text
    // instead of losing its end; otherwise an over-long result is cut to maxLength.
    Result apply(const QString &proposed, int cursor, int previousLength = 0) const;

    // A text over the weighted limit keeps its units up to and including the one at which the
    // running weight first reaches the limit (a last ideograph may end one over the limit).
    QString cutToLimit(const QString &text) const;
};

} // namespace vorlink
