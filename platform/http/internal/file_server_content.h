#pragma once

// Ours: Beast leaves conditional and range requests to the application.

#include <string>
#include <string_view>

#include "platform/http/response.h"
#include "platform/time_point.h"

namespace platform::http {

// Sets Last-Modified and answers the preconditions of `req` for a file last
// modified at `modified`, before any of its bytes is read; true when they
// answered it (304 or 412), and then nothing more is to be sent:
//   - times compare at whole seconds;
//   - If-Match (only "*" matches, as no entity tag is sent) and
//     If-Unmodified-Since (when If-Match is absent) fail with 412.
//   - If-None-Match "*" gives 304 for GET and HEAD and 412 otherwise; with
//     If-None-Match absent, If-Modified-Since gives 304 for GET and HEAD when
//     the file is not newer. A 304 carries no body and no Content-Type.
bool AnswerPreconditions(Response& w, const Request& req, TimePoint modified);

// Answers a HEAD of the whole file `name`, `size` bytes last modified at
// `modified`, without reading it when its extension gives its type: the
// fields that ServeContent sends, with Content-Length the file's size. False,
// with nothing more set, for any other request: another method, a Range that
// applies, a type that only the file's first bytes tell, a file that goes
// compressed to this client (CompressesFor).
bool AnswerHeadOfWholeFile(Response& w, const Request& req, std::string_view name,
                           TimePoint modified, uint64_t size);

// Answers `req`, whose preconditions passed (AnswerPreconditions), with
// `content`, the whole bytes of the file `name` last modified at `modified`,
// honouring range requests:
//   - Content-Type comes from the extension of `name`, else from the first
//     bytes of `content`; Accept-Ranges is "bytes".
//   - For GET and HEAD, Range selects one part (206 with Content-Range) or
//     several (206 multipart/byteranges); none satisfiable gives 416 with
//     Content-Range "bytes */size". If-Range in the date form keeps the
//     ranges only when it equals Last-Modified; the entity-tag form never
//     does. Otherwise, and for every other method, the whole content is 200.
void ServeContent(Response& w, const Request& req, std::string_view name, TimePoint modified,
                  std::string content);

}  // namespace platform::http
