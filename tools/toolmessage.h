// The command-line tools tell what went wrong in English, worded from the
// language file installed with the game: beside the program in a build
// tree, under share/ when installed.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/message.h"
#include "ui/lang.h"

// The English texts; empty when the language file cannot be found.
inline const LANG_P& ToolLanguage()
{
    static const LANG_P english = [] {
        namespace fs = std::filesystem;
        LANG_P lang;
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        const fs::path dir = ec ? fs::path(".") : exe.parent_path();
        for (const fs::path& p :
             {dir / "language" / "english.lng",
              dir / ".." / "share" / "velor-jigsaw" / "language" / "english.lng"})
            if (LoadLanguage(lang, p.string()))
                break;
        return lang;
    }();
    return english;
}

// The message in English. Without the language file it is its key and its
// arguments, which still name the file and the reason.
inline std::string ToolMessageText(const TMessage& m)
{
    const LANG_P& lang = ToolLanguage();
    if (m.key.empty() || !lang.LangItems.empty())
        return MessageText(lang, m);
    std::vector<std::string> args = m.args;
    for (const TMessage& detail : m.details)
        args.push_back(ToolMessageText(detail));
    std::string text = m.key;
    for (size_t i = 0; i < args.size(); ++i)
        text += (i == 0 ? ": " : ", ") + args[i];
    return text;
}
