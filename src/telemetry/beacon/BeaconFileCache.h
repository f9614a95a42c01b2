#pragma once
// Objects of the analytics SDK kept as keyed archives, one file per prefix in the folder "Beacon" of the home's
// caches: "beaconCache_<prefix>_<API key>_<agent version>.archive", or with nothing between the last "_" and
// ".archive" for a file not bound to the version. A file written under another key, or another version when bound
// to it, has another name and is not read. A prefix, key or version that could lead out of the folder ("/", a NUL,
// "." or "..") names no file: saving, reading and removing it are refused.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

class BeaconFileCache {
public:
    // The process's file cache, made by the first call with its key and version; later calls answer it unchanged.
    static std::shared_ptr<BeaconFileCache> createInstanceWithApiKey(
        const std::string& apiKey, const std::string& agentVersion);
    // Null before the first createInstanceWithApiKey.
    static std::shared_ptr<BeaconFileCache> instance();

    BeaconFileCache(std::string apiKey, std::string agentVersion);

    const std::string& apiKey() const { return m_apiKey; }
    const std::string& agentVersion() const { return m_agentVersion; }

    // The folder, made when missing.
    std::string createDirectoryPath() const;
    // Removes from the folder the temporary files (".NAME.PID.N.tmp") of saves that a process killed while it
    // saved left, never this process's; a folder that is a link is left alone. Call at start-up, before the
    // first save. Answers how many it removed.
    static size_t removeLeftoverTemporaryFiles();
    // The file of `prefix`; none when the prefix, key or version cannot be part of a file name.
    std::optional<std::string> createFilePath(const std::string& prefix, bool forCurrentAgentVersion) const;

    // Archives `object` to the prefix's file (atomically); its path, or none when it cannot be archived or written.
    std::optional<std::string> save(
        const fnd::Value& object, const std::string& prefix, bool forCurrentAgentVersion = true);
    // The object of the prefix's file; null when there is none or it is damaged.
    fnd::Value get(const std::string& prefix, bool forCurrentAgentVersion = true) const;
    // Deletes the prefix's file; whether it did.
    bool remove(const std::string& prefix, bool forCurrentAgentVersion = true);
    // Deletes the whole folder; whether it did.
    bool removeCache();

private:
    const std::string m_apiKey;
    const std::string m_agentVersion;
};

} // namespace lumentra
