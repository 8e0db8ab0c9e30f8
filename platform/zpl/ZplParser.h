#pragma once

#include "platform/zpl/ZplLabel.h"

#include <QByteArray>

namespace platform::zpl {

// Reads a stream of printer bytes into its labels. Never fails: what it cannot read or draw is
// listed in the refusals of the label (or of the document, outside labels), and the rest is
// kept. Work and memory grow at most linearly with the input and are bounded per label.
Document parse(const QByteArray& bytes);

}  // namespace platform::zpl
