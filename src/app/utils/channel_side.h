#pragma once

namespace quorvalen {

// Side of a stereo capture channel.
enum class ChannelSide { left, right };

}  // namespace quorvalen
