/*
 * Runs component bodies against a sink and gives each page render one steady view of its literal
 * files. Render either writes straight into a Buffer or writes in place with a rollback, and both
 * ways end in RenderInto. Bodies fetch their lines through the context, which goes to the cache
 * for a source until one lookup succeeds and then holds that file itself.
 */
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

  // The sink's bytes are cut back on every way out but a whole render, an
  // exception (a failed allocation) included.
  class CutBack {
   public:
    explicit CutBack(std::string& bytes) : bytes_(bytes), size_(bytes.size()) {}
    CutBack(const CutBack&) = delete;
    CutBack& operator=(const CutBack&) = delete;
    ~CutBack() {
      if (!kept_) bytes_.resize(size_);
    }
    void Keep() { kept_ = true; }

   private:
    std::string& bytes_;
    const size_t size_;
    bool kept_ = false;
  };

  std::string& bytes = sink.bytes();
  // With 120 bytes already present, a fragment that fails after adding 30 leaves the string at 120
  // again.
  CutBack cut_back(bytes);
  Buffer buffer(bytes);
  TRY(RenderInto(ctx, buffer));
  cut_back.Keep();
  sink.Commit();
  return {};
}

platform::Result<> Component::RenderInto(RenderContext& ctx, Buffer& out) const {
  // Taken before the empty check, so an empty component uses up the children too.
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
  // Points at the file itself, not into used_, so pointers handed out earlier survive the vector's
  // growth.
  return used_.back().file.get();
}

}  // namespace views
