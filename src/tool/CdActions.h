// The catalogue actions of `tavu-tool cd` (refresh, lookup, submit), in CdCatalogueActions.cpp.
#pragma once

#include <string>
#include <vector>

namespace tavu::tool {

int RunCdRefresh(const std::vector<std::string>& args);
int RunCdLookup(const std::vector<std::string>& args);
int RunCdSubmit(const std::vector<std::string>& args);

}  // namespace tavu::tool
