/*
 * Implements the field rules as filters over code points, each of which also moves the cursor.
 * apply() passes the proposed text through the emoji filter, then one format filter or the
 * weighted-limit check, then maxLength, then cutToLimit for the formats. filter() walks the UTF-16
 * text and joins surrogate pairs, so a supplementary character is judged and kept or dropped
 * whole. The weight used by calculateStringLength and cutToLimit counts single UTF-16 units
 * instead, so a surrogate pair weighs 2 there.
 */
#include "text_input_rules.h"

#include <QStringView>

#include <string_view>

namespace vorlink {

namespace {

bool isIdeograph(char16_t unit)
{
    return unit >= 0x4E00 && unit <= 0x9FA5;
}

bool admittedNumericAlpha(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return true;
    if (c >= U'A' && c <= U'z')
        return true;
    switch (c) {
    case U'.': case U'!': case U'@': case U'#': case U'$': case U'%': case U'^': case U'&': case U'*':
        return true;
    default:
        return false;
    }
}

bool admittedEmail(char32_t c)
{
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
        return true;
    return c < 0x80 && std::u32string_view(U".!#$%&'*+-/=?^_`{|}~@").find(c) != std::u32string_view::npos;
}

// Keeps the code points for which keep() is true; `cursor` follows the text before it.
template<typename Keep>
void filter(QString &text, int &cursor, Keep keep)
{
    QString out;
    out.reserve(text.size());
    int newCursor = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A high surrogate followed by a low one is read as one code point; a lone surrogate is
        // judged as a unit of its own.
        const bool pair = QChar::isHighSurrogate(text.at(i).unicode()) && i + 1 < text.size()
                          && QChar::isLowSurrogate(text.at(i + 1).unicode());
        const qsizetype len = pair ? 2 : 1;
        const char32_t cp = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : char32_t(text.at(i).unicode());
        if (keep(cp)) {
            out.append(QStringView(text).mid(i, len));
            // The cursor counts only kept units that lie wholly before it: "a😀b" with cursor 3
            // (after the emoji's two units) keeps 'a' (cursor 1), drops the pair, and 'b' ends
            // past the cursor, so the cursor becomes 1.
            if (i + len <= cursor)
                newCursor += int(len);
        }
        i += len;
    }
    text = out;
    cursor = newCursor;
}

} // namespace

int TextInputRules::calculateStringLength(const QString &text)
{
    int weight = 0;
    for (const QChar c : text)
        weight += isIdeograph(c.unicode()) ? 2 : 1;
    return weight;
}

std::optional<int> TextInputRules::weightedLimit() const
{
    if (!limitedChineseWordsLength)
        return std::nullopt;
    // The limit is counted in ideographs of weight 2: a limit of 5 allows weight 10, that is ten
    // Latin letters or five ideographs.
    return 2 * *limitedChineseWordsLength;
}

bool TextInputRules::isEmoji(char32_t c)
{
    return (c >= 0x1F600 && c <= 0x1F64F) || (c >= 0x1F300 && c <= 0x1F5FF) || (c >= 0x1F680 && c <= 0x1F6FF)
           || (c >= 0x1F700 && c <= 0x1F77F) || (c >= 0x1F780 && c <= 0x1F7FF) || (c >= 0x1F800 && c <= 0x1F8FF)
           || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x1FA00 && c <= 0x1FA6F) || (c >= 0x1FA70 && c <= 0x1FAFF)
           || (c >= 0x2600 && c <= 0x26FF) || (c >= 0x2700 && c <= 0x27BF);
}

bool TextInputRules::isEmailCharacter(char32_t c)
{
    return admittedEmail(c);
}

QString TextInputRules::removeEmoji(const QString &text)
{
    QString t = text;
    int cursor = 0;
    filter(t, cursor, [](char32_t c) { return !isEmoji(c); });
    return t;
}

TextInputRules::Result TextInputRules::apply(const QString &proposed, int cursor, int previousLength) const
{
    // The cursor is clamped into the proposed text first, so filter() compares against a position
    // inside it.
    Result r{true, proposed, qBound(0, cursor, int(proposed.size()))};
    filter(r.text, r.cursor, [](char32_t c) { return !isEmoji(c); });
    if (isEmailFormat) {
        filter(r.text, r.cursor, admittedEmail);
    } else if (isNumbericAlphaFormat) {
        filter(r.text, r.cursor, admittedNumericAlpha);
    } else if (isNumbericFormat) {
        filter(r.text, r.cursor, [](char32_t c) { return c >= U'0' && c <= U'9'; });
    } else if (const auto limit = weightedLimit()) {
        if (calculateStringLength(r.text) > *limit)
            return Result{false, QString(), 0};
    }
    if (maxLength && r.text.size() > *maxLength) {
        // A field already at maxLength refuses the edit; a shorter one keeps the first maxLength
        // units, e.g. maxLength 4, previous length 2 and proposed "abcdef" give "abcd".
        if (previousLength >= *maxLength)
            return Result{false, QString(), 0};
        // qMax keeps the truncate size at 0 or more even for a negative maxLength.
        r.text.truncate(qMax(0, *maxLength));
        r.cursor = qMin(r.cursor, int(r.text.size()));
    }
    if (isEmailFormat || isNumbericAlphaFormat || isNumbericFormat) {
        // These formats do not refuse edits for the weighted limit; the text is cut instead.
        r.text = cutToLimit(r.text);
        r.cursor = qMin(r.cursor, int(r.text.size()));
    }
    return r;
}

QString TextInputRules::cutToLimit(const QString &text) const
{
    const auto limit = weightedLimit();
    if (!limit || calculateStringLength(text) <= *limit)
        return text;
    int weight = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        weight += isIdeograph(text.at(i).unicode()) ? 2 : 1;
        // Cuts at the first unit where the running weight reaches the limit: a limit of 2
        // ideographs (weight 4) and "a" plus three ideographs give weights 1, 3, 5, so the text
        // keeps "a" and two ideographs, weight 5.
        if (weight >= *limit)
            return text.left(i + 1);
    }
    return text;
}

} // namespace vorlink
