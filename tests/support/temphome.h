// A private home for one test: HOME and TMPDIR point into a fresh folder and
// the XDG variables are unset, so the user's folders, settings and scratch
// files of the code under test land there. Everything is restored and the
// folder removed when the object goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

class TTempHome {
  public:
    // tag names the folder, so a failed test's leftovers are easy to find.
    explicit TTempHome(const std::string& tag)
    {
        namespace fs = std::filesystem;
        root_ = fs::temp_directory_path() / ("velor-" + tag + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(Home());
        fs::create_directories(Temp());
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(v);
        }
        ::setenv("HOME", Home().c_str(), 1);
        ::setenv("TMPDIR", Temp().c_str(), 1);
    }
    ~TTempHome()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TTempHome(const TTempHome&) = delete;
    TTempHome& operator=(const TTempHome&) = delete;

    // The folder holding the home and the scratch folder; tests may add more.
    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Home() const { return root_ / "home"; }
    std::filesystem::path Temp() const { return root_ / "tmp"; }

  private:
    static constexpr const char* kVars[] = {
        "HOME",           "TMPDIR",         "XDG_CONFIG_HOME",   "XDG_DATA_HOME",
        "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR"};
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
