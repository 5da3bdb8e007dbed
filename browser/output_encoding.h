#pragma once
// Text from outside (a failed address, a page's words) written into a page
// the client makes: one encoder per place it goes, so that no quote, tag or
// line break in the text can end the string or element around it. Nest them
// in the order the reader unwraps them: a script string inside an HTML
// attribute is HtmlAttribute(JsStringLiteral(text)).
#include <string>
#include <string_view>

// A single-quoted script string literal holding `utf8`: only letters, digits
// and a few harmless marks stay as they are; every other character, U+2028
// and U+2029 included, becomes an \xHH or \uHHHH escape, so the literal is
// plain ASCII without quotes, backslashes, '<', '&' or line breaks. Bytes
// that are no UTF-8 become U+FFFD.
std::string JsStringLiteral(std::string_view utf8);

// `text` for an attribute value in double or single quotes: & < > " ' as
// character references.
std::string HtmlAttribute(std::string_view text);

// `text` for an element's content: & < > as character references.
std::string HtmlText(std::string_view text);
