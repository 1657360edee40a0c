/*
 * Makes a uniquely named folder under the system temporary folder and deletes it with its contents
 * on destruction.
 */
#include "support/TempDir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace tavu::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavu-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors are swallowed because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tavu::test
