#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "views/sink.h"

namespace views {

// `text` with & ' < > " replaced by &amp; &#39; &lt; &gt; &#34; in one pass;
// every other byte is kept as it is. Safe both in element text and inside a
// quoted attribute value.
std::string EscapeHtml(std::string_view text);

// Appends EscapeHtml(text) to `out`: how every dynamic text of a page is written.
void WriteText(Buffer& out, std::string_view text);

// Appends `n` in decimal, with a leading "-" when negative and no grouping.
void WriteInteger(Buffer& out, int64_t n);

}  // namespace views
