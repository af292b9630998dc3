#include "device/feature_report.h"

#include <algorithm>

namespace pelorix {

FeatureReportSender::FeatureReportSender(HidHandle* handle, int featureReportLength, Logger log)
    : handle_(handle), length_(featureReportLength), log_(std::move(log)) {}

bool FeatureReportSender::Send(std::uint8_t command, std::uint8_t p1, std::uint8_t p2) {
    if (handle_ == nullptr)
        return false;
    if (length_ <= 0 || static_cast<std::size_t>(length_) > featureReport_.size()) {
        // A collection that declares a longer report than we can build is not
        // the mouse we know; sending a cut report could confuse it.
        if (!tooLongLogged_.exchange(true) && log_) {
            log_("feature report length " + std::to_string(length_) +
                 " is not between 1 and 256 bytes; reports to the mouse are not sent");
        }
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    std::fill(featureReport_.begin(), featureReport_.end(), 0);
    featureReport_[0] = kFeatureReportId;
    if (length_ > 1)
        featureReport_[1] = command;
    if (length_ > 2)
        featureReport_[2] = p1;
    if (length_ > 3)
        featureReport_[3] = p2;
    const bool sent =
        handle_->SendFeatureReport(featureReport_.data(), static_cast<std::size_t>(length_));
    // Said once for a run of failures: a mouse that stopped answering fails every report.
    if (!sent && !failureLogged_.exchange(true) && log_)
        log_("the mouse did not take a feature report (it was removed or does not answer)");
    if (sent)
        failureLogged_.store(false);
    return sent;
}

}  // namespace pelorix
