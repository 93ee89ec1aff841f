#include "views/literals_root.h"

namespace views {

const char* LiteralsRoot() { return SCOREKEEPER_LITERALS_ROOT; }

}  // namespace views
