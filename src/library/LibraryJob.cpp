/*
 * Opens each job's own connection on the library file and turns any failure into a
 * kNoticeJobFailed broadcast carrying the reason and the job's request code.
 */
#include "library/LibraryJob.h"

#include "library/LibraryRequests.h"

namespace tavu {

bool LibraryJob::OpenConnection(Notifier& reporter) {
    std::string error;
    if (connection_.Open(libraryPath_, &error) == 0) return true;
    ReportFailure(reporter, error.empty() ? "cannot open the library file" : error);
    return false;
}

void LibraryJob::ReportFailure(Notifier& reporter, const std::string& message) const {
    reporter.Broadcast(kNoticeJobFailed, PointerToWord(message.c_str()), requestCode_);
}

}  // namespace tavu
