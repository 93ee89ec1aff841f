#include "views/render.h"

namespace views {
namespace {

std::string& ProgramLiteralsRoot() {
  static std::string root;
  return root;
}

}  // namespace

void SetProgramLiteralsRoot(std::string root) { ProgramLiteralsRoot() = std::move(root); }

platform::Result<> Component::Render(RenderContext& ctx, Sink& sink) const {
  if (Buffer* buffer = sink.AsBuffer()) return RenderInto(ctx, *buffer);

  std::string& bytes = sink.bytes();
  const size_t before = bytes.size();
  Buffer buffer(bytes);
  if (platform::Result<> rendered = RenderInto(ctx, buffer); !rendered) {
    bytes.resize(before);
    return rendered;
  }
  sink.Commit();
  return {};
}

platform::Result<> Component::RenderInto(RenderContext& ctx, Buffer& out) const {
  const Component children = ctx.TakeChildren();
  if (!body_) return {};
  return body_(ctx, out, children);
}

RenderContext::RenderContext() : RenderContext(ProgramLiteralsRoot()) {}

RenderContext::RenderContext(std::string literals_root, LiteralCache& cache)
    : literals_root_(std::move(literals_root)), cache_(cache) {}

std::string RenderContext::LiteralPath(std::string_view source) const {
  std::string path = literals_root_;
  path += '/';
  path += source;
  path += "_literals.txt";
  return path;
}

platform::Result<const LiteralFile*> RenderContext::Literals(std::string_view source) {
  for (const UsedFile& used : used_) {
    if (used.source == source) return used.file.get();
  }
  // The first lookup of the page asks the cache whether any file changed;
  // the others rely on that answer.
  const LiteralCache::Watch watch = std::exchange(asked_watch_, true)
                                        ? LiteralCache::Watch::kAskedThisPage
                                        : LiteralCache::Watch::kAsk;
  std::shared_ptr<const LiteralFile> file = TRY(cache_.Lookup(LiteralPath(source), watch));
  used_.push_back({std::string(source), std::move(file)});
  return used_.back().file.get();
}

}  // namespace views
