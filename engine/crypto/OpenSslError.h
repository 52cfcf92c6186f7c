#pragma once

#include <string>
#include <string_view>

namespace engine::crypto_detail {

/// The reasons OpenSSL queued on this thread since the last call, joined with "; " (or "no reason
/// given"). Clears the queue, so the next failure does not carry this one's reasons.
std::string TakeOpenSslErrors();

} // namespace engine::crypto_detail
