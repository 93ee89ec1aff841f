#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/html_escape.h"
#include "views/sink.h"

namespace views {

// The views' name for platform::EscapeHtml: & ' < > " become &amp; &#39;
// &lt; &gt; &#34;, every other byte stays as it is.
using platform::EscapeHtml;

// Appends EscapeHtml(text) to `out`: how every dynamic text of a page is written.
void WriteText(Buffer& out, std::string_view text);

// Appends `n` in decimal, with a leading "-" when negative and no grouping.
void WriteInteger(Buffer& out, int64_t n);

}  // namespace views
