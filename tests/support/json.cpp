// The strict JSON check; see json.h.
#include "json.h"

#include <cstdlib>
#include <cstring>

namespace {

class Reader {
public:
    explicit Reader(const std::string &text) : text_(text) {}

    bool whole()
    {
        blanks();
        if (!value())
            return false;
        blanks();
        return at_ == text_.size() || fail("text after the value");
    }

    std::string error() const { return error_ + " at byte " + std::to_string(at_); }

private:
    const std::string &text_;
    size_t at_ = 0;
    std::string error_;
    int depth_ = 0;

    bool fail(const std::string &why)
    {
        if (error_.empty())
            error_ = why;
        return false;
    }
    int peek() const { return at_ < text_.size() ? (unsigned char)text_[at_] : -1; }
    bool take(char c)
    {
        if (peek() != (unsigned char)c)
            return false;
        at_++;
        return true;
    }
    void blanks()
    {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
            at_++;
    }
    bool literal(const char *word)
    {
        size_t length = strlen(word);
        if (text_.compare(at_, length, word) != 0)
            return fail("an unknown word");
        at_ += length;
        return true;
    }
    bool digits()
    {
        size_t from = at_;
        while (peek() >= '0' && peek() <= '9')
            at_++;
        return at_ > from || fail("a digit expected");
    }
    bool number()
    {
        take('-');
        if (!take('0') && !digits())
            return false;
        if (take('.') && !digits())
            return false;
        if ((take('e') || take('E')) && (take('+') || take('-') || true) && !digits())
            return false;
        return true;
    }
    // One UTF-8 sequence: no overlong form, no surrogate, nothing past U+10FFFF.
    bool utf8()
    {
        int lead = peek();
        size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                      : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
        if (length == 0 || at_ + length > text_.size())
            return fail("a byte that is not UTF-8");
        unsigned code = unsigned(lead) & (0x7fu >> length);
        for (size_t i = 1; i < length; i++) {
            unsigned char next = (unsigned char)text_[at_ + i];
            if ((next & 0xc0) != 0x80)
                return fail("a byte that is not UTF-8");
            code = code << 6 | (next & 0x3f);
        }
        const unsigned lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < lowest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return fail("a byte that is not UTF-8");
        at_ += length;
        return true;
    }
    bool string()
    {
        if (!take('"'))
            return fail("a string expected");
        for (;;) {
            int c = peek();
            if (c < 0)
                return fail("an unended string");
            if (c < 0x20)
                return fail("a raw control byte in a string");
            if (take('"'))
                return true;
            if (take('\\')) {
                if (take('u')) {
                    for (int i = 0; i < 4; i++, at_++)
                        if (!isxdigit(peek()))
                            return fail("a bad \\u escape");
                } else if (!(take('"') || take('\\') || take('/') || take('b') || take('f') || take('n') ||
                             take('r') || take('t'))) {
                    return fail("an unknown escape");
                }
            } else if (!utf8()) {
                return false;
            }
        }
    }
    template <char open, char close, typename Item>
    bool sequence(Item item)
    {
        if (++depth_ > 64)
            return fail("nested too deep");
        take(open);
        blanks();
        if (take(close))
            return --depth_, true;
        do {
            blanks();
            if (!item())
                return false;
            blanks();
        } while (take(','));
        --depth_;
        return take(close) || fail(std::string("'") + close + "' expected");
    }
    bool value()
    {
        switch (peek()) {
        case '{':
            return sequence<'{', '}'>([this] {
                if (!string())
                    return false;
                blanks();
                if (!take(':'))
                    return fail("':' expected");
                blanks();
                return value();
            });
        case '[':
            return sequence<'[', ']'>([this] { return value(); });
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }
};

}  // namespace

testing::AssertionResult valid_json(const std::string &text)
{
    Reader reader(text);
    if (reader.whole())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not valid JSON: " << reader.error();
}

double json_figure(const std::string &json, const std::string &key, size_t from)
{
    size_t at = json.find("\"" + key + "\": ", from);
    return at == std::string::npos ? -1 : atof(json.c_str() + at + key.size() + 4);
}

size_t first_result(const std::string &json)
{
    size_t results = json.find("\"results\": [");
    return results == std::string::npos ? results : json.find('{', results);
}
