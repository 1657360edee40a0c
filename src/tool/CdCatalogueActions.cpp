// tavu-tool cd refresh / lookup / submit: the disc catalogue and CDDB names.
#include "tool/CdActions.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

int RunCdRefresh(const std::vector<std::string>&) { return Fail("cd", "refresh is not available yet"); }
int RunCdLookup(const std::vector<std::string>&) { return Fail("cd", "lookup is not available yet"); }
int RunCdSubmit(const std::vector<std::string>&) { return Fail("cd", "submit is not available yet"); }

}  // namespace tavu::tool
