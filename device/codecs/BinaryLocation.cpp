#include "codecs/BinaryLocation.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dlfcn.h>
#include <unistd.h>

namespace qv::codecs {
namespace {

std::string workingFolder()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.c_str());
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Taken by the binary's static initialisation, which runs as soon as the loader has mapped it: the
// folder a relative name was resolved in. Asked later, the working folder may be another one.
const std::string g_loadFolder = workingFolder();

// The file mapped at `address` in /proc/self/maps; empty when there is none or it was deleted.
std::string mappedFile(const void* address)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> maps(std::fopen("/proc/self/maps", "re"), &std::fclose);
    if (!maps)
        return std::string();
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    char* line = nullptr;
    std::size_t capacity = 0;
    std::string file;
    // "start-end perms offset device inode   path"
    while (::getline(&line, &capacity, maps.get()) > 0) {
        std::uintptr_t start = 0, end = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2
            || wanted < start || wanted >= end || pathAt <= 0)
            continue;
        file = line + pathAt;
        while (!file.empty() && file.back() == '\n')
            file.pop_back();
        static const std::string deleted = " (deleted)";
        if (file.empty() || file.front() != '/'
            || (file.size() > deleted.size() && file.compare(file.size() - deleted.size(), deleted.size(), deleted) == 0))
            file.clear();
        break;
    }
    std::free(line);
    return file;
}

// `path` with every link resolved; empty when it does not exist.
std::string resolved(const std::string& path)
{
    if (path.empty())
        return std::string();
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// `folder` with every link resolved and with its closing "/"; `folder` itself when it does not
// exist.
std::string resolvedFolder(const std::string& folder)
{
    std::string real = resolved(folder);
    if (real.empty())
        return folder;
    if (real.back() != '/')
        real += '/';
    return real;
}

// The folder part of `path`, with its closing "/"; empty for a bare name.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// `name` as an absolute path: taken from `folder` when it is relative; empty when it cannot be.
std::string absolute(const std::string& name, const std::string& folder)
{
    if (name.empty() || name.front() == '/')
        return name;
    if (folder.empty() || folder.front() != '/')
        return std::string();
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

} // namespace

BinaryLocation locateBinary(const void* address)
{
    BinaryLocation binary;
    Dl_info info{};
    if (::dladdr(address, &info) != 0 && info.dli_fname)
        binary.named = info.dli_fname;
    binary.loadFolder = g_loadFolder;
    binary.mapped = mappedFile(address);
    return binary;
}

std::vector<std::string> besideBinary(const BinaryLocation& binary, const std::string& fileName)
{
    const std::string named = absolute(binary.named, binary.loadFolder);
    const std::string file = binary.mapped.empty() ? resolved(named) : binary.mapped;
    std::vector<std::string> folders;
    if (!file.empty())
        folders.push_back(folderOf(file));
    if (!named.empty()) {
        // "bin/../lib/" or a linked folder is the resolved file's folder under another spelling.
        const std::string folder = folderOf(named);
        if (folders.empty() || resolvedFolder(folder) != resolvedFolder(folders.front()))
            folders.push_back(folder);
    }
    std::vector<std::string> paths;
    for (const std::string& folder : folders)
        paths.push_back(folder + fileName);
    return paths;
}

} // namespace qv::codecs
