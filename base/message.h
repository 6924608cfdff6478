// What a subsystem has to tell the player, as a value: the caller that
// owns the conversation (the command layer) words it in the player's
// language and shows it, once. Readers, writers and algorithms never show
// anything themselves.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/frontend.h"

struct TMessage {
    // Key of the text in the language file's section (the main form's unless
    // set), its "%s" arguments in order. Empty for the few fixed texts that
    // the language files have never carried; then text holds them.
    std::string key;
    std::vector<std::string> args;
    std::string text;
    std::string section = "Main Form";  // the language file's section of key
    int flags = MSG_OK | MSG_ICONERROR; // TMsgFlags: buttons and icon
    // Messages of their own that fill the "%s" after args, each worded
    // first: what a picture reader found wrong inside a saved game's
    // picture block, say.
    std::vector<TMessage> details;

    bool Empty() const { return key.empty() && text.empty(); }

    static TMessage Keyed(std::string k, std::vector<std::string> a, int f)
    {
        TMessage m;
        m.key = std::move(k);
        m.args = std::move(a);
        m.flags = f;
        return m;
    }
    static TMessage Keyed(std::string sec, std::string k, std::vector<std::string> a, int f)
    {
        TMessage m = Keyed(std::move(k), std::move(a), f);
        m.section = std::move(sec);
        return m;
    }
    static TMessage Fixed(std::string t, int f)
    {
        TMessage m;
        m.text = std::move(t);
        m.flags = f;
        return m;
    }
};

// Messages in the order they arose.
using TMessages = std::vector<TMessage>;

// The way out of a reader or writer that failed: the message goes to out
// when the caller wants it, and the result is false.
inline bool Fail(TMessage* out, TMessage m)
{
    if (out)
        *out = std::move(m);
    return false;
}
