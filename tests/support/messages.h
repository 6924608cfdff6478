// Messages in test output: the key with its arguments (details in
// brackets), or the fixed text, so a failed check shows what came back.
#pragma once

#include <ostream>

#include "base/message.h"

inline std::ostream& operator<<(std::ostream& os, const TMessage& m)
{
    if (m.key.empty())
        return os << '"' << m.text << '"';
    os << m.key;
    for (const std::string& a : m.args)
        os << " '" << a << "'";
    for (const TMessage& d : m.details)
        os << " [" << d << "]";
    return os;
}
