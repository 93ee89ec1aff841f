#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with & ' < > " replaced by &amp; &#39; &lt; &gt; &#34; in one pass;
// every other byte is kept as it is. Safe both in element text and inside a
// quoted attribute value.
std::string EscapeHtml(std::string_view text);

// Appends EscapeHtml(text) to `out` without building it first.
void AppendEscapedHtml(std::string& out, std::string_view text);

}  // namespace platform
