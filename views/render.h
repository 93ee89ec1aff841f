#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "views/literal_cache.h"
#include "views/sink.h"
#include "views/viewer.h"

namespace views {

class RenderContext;

// A page fragment ready to be rendered: a value built by a function from its
// arguments (Base(), CaptureCard(capture), ...) that keeps them for a later
// Render. Copying a component copies those arguments.
class Component {
 public:
  // Writes the fragment into `out`. `children` is what the context's children
  // slot held when the component was entered (empty when nothing was set);
  // only a layout uses it.
  using Body =
      std::function<platform::Result<>(RenderContext& ctx, Buffer& out, const Component& children)>;

  // The empty component: writes nothing.
  Component() = default;
  explicit Component(Body body) : body_(std::move(body)) {}

  // Renders the fragment into `sink`. On entry it takes the children out of
  // `ctx`, leaving the slot empty for the components rendered after it.
  // Into a Buffer it writes directly and stops at the first error. Into any
  // other sink (a response body) it writes in place too, but the sink keeps
  // the fragment only when the whole of it rendered: on failure its bytes are
  // cut back to what they were, so it receives nothing. Returns the first
  // error of the fragment (a missing or malformed literal, a failing nested
  // component) unchanged.
  platform::Result<> Render(RenderContext& ctx, Sink& sink) const;

 private:
  platform::Result<> RenderInto(RenderContext& ctx, Buffer& out) const;

  Body body_;  // empty for the empty component
};

// What the components of one page render share: the children slot, through
// which a page hands its body to the layout, and the companion literal files
// under one root. Make one per page render, and use it on one thread.
//
// The page sees each literal file as it was at the page's first use of it: the
// file is looked up in the cache once per render, so a change or a deletion
// shows from the next page on, and the slots of one page all come from one
// version of each file.
// Makes `root` the literal root of every context made without one. The
// program calls it once at start, before its first render and before it
// starts another thread; until then that root is empty, so such a context
// looks up "/views/...".
void SetProgramLiteralsRoot(std::string root);

class RenderContext {
 public:
  // Literal files under the program's root (SetProgramLiteralsRoot), through
  // the process-wide cache.
  RenderContext();
  // Literal files under `literals_root` instead, through `cache`.
  explicit RenderContext(std::string literals_root, LiteralCache& cache = LiteralCache::Process());

  // Stores `children` for the next component that is rendered.
  void SetChildren(Component children) { children_ = std::move(children); }
  // Returns the children and leaves the slot empty.
  Component TakeChildren() { return std::exchange(children_, Component()); }

  // Who the page is for; Viewer::Role::kAnyone unless set. Components ask it
  // before writing an operator control.
  void SetViewer(Viewer viewer) { viewer_ = std::move(viewer); }
  const Viewer& viewer() const { return viewer_; }

  // The companion literal file of the template source `source`, e.g.
  // "views/layouts/base" -> "<root>/views/layouts/base_literals.txt".
  std::string LiteralPath(std::string_view source) const;

  // The lines of the companion literal file of `source` for this page: looked
  // up in the cache on the first call for `source`, the same lines after that.
  // The errors are those of LiteralCache::Lookup; a failed lookup is tried
  // again on the next call. The file stays valid as long as the context.
  platform::Result<const LiteralFile*> Literals(std::string_view source);

 private:
  struct UsedFile {
    std::string source;
    std::shared_ptr<const LiteralFile> file;
  };

  Component children_;
  Viewer viewer_;
  std::string literals_root_;
  LiteralCache& cache_;
  std::vector<UsedFile> used_;  // a page uses a handful of files
  bool asked_watch_ = false;    // whether a lookup of this page asked the cache's change watch
};

}  // namespace views
