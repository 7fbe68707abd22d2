// The shared configuration file, its path macros, the registry file and the
// configuration's integer rule.  Owns the legacy lookup flag and the texts
// of the files it has read; it only reads files, and only through hostPath.
//
// A start reads some forty values, each of which needs the configuration's
// folder (the registry's AppData and two files that may be missing) and the
// file itself.  So every file is read and its name resolved once, and kept
// while the file system says it is the same: a file that was there while
// its identity, size and times are unchanged, a missing one while the
// deepest folder on its way that exists is unchanged (an entry made,
// removed or renamed in it changes its times).  Whoever writes the files,
// this program or another, the next read sees it.  File times advance in
// ticks of a few milliseconds, so two changes in one tick can leave the
// same times: what changed less than 100 ms before it was read is read
// again every time until it is older.
#include "base/config.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "base/build_options.h"
#include "base/codepage.h"
#include "base/paths.h"
#include "base/program.h"

namespace {

bool legacyLookup = true;   // until the configuration itself says otherwise

const size_t valueLimit = 255;
const int macroRoundLimit = 16;
const std::string windowsFolder = "c:\\windows";
const std::string appDataValue =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\AppData";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string unquoted(const std::string& value) {
    bool quoted = value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
    return quoted ? value.substr(1, value.size() - 2) : value;
}

struct KnownFile {
    std::string host;     // where the name led
    bool present = false;
    std::string folder;   // missing: the deepest folder on the way that exists
    struct stat seen {};  // the file as read, or that folder
    bool recent = false;  // changed too shortly before it was seen to be kept
    std::string text;     // present: its text, ANSI
};

std::unordered_map<std::string, KnownFile> knownFiles;
std::mutex knownFilesLock;  // a worker thread may read a setting too

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool unchanged(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode &&
           sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

bool changedRecently(const struct stat& info) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    auto ms = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    return ms(now) - std::max(ms(info.st_mtim), ms(info.st_ctim)) < 100;  // a time ahead too
}

bool stillSo(const KnownFile& f) {
    if (f.recent) return false;
    struct stat now;
    if (f.present) return stat(f.host.c_str(), &now) == 0 && unchanged(now, f.seen);
    return !f.folder.empty() && stat(f.folder.c_str(), &now) == 0 && unchanged(now, f.seen);
}

// What decides where a name leads besides itself: the drive's folder for a
// drive name, the current folder for a relative one.
std::string cacheKey(const std::string& name) {
    std::string key = name;
    if (name.size() >= 2 && name[1] == ':') key += '\n' + driveFolder(name[0]);
    else if (name[0] == '\\') key += '\n' + driveFolder('c');
    else if (name[0] != '/') key += '\n' + currentFolder();
    return key;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

void look(KnownFile& f) {
    struct stat info;
    int fd = stat(f.host.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                 ? open(f.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (fd >= 0 && fstat(fd, &f.seen) == 0) {
        f.present = true;
        std::string text = readAll(fd);
        const std::string bom = "\xEF\xBB\xBF";
        f.text = text.compare(0, bom.size(), bom) == 0 ? utf8ToAnsi(text.substr(bom.size())) : text;
    }
    if (fd >= 0) close(fd);
    if (f.present) {
        f.recent = changedRecently(f.seen);
        return;
    }
    for (std::string folder = f.host; !folder.empty();) {
        size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        if (stat(folder.c_str(), &f.seen) == 0 && S_ISDIR(f.seen.st_mode)) {
            f.folder = folder;
            f.recent = changedRecently(f.seen);
            return;
        }
        if (folder == "." || folder == "/") return;
    }
}

// A bare file name is in the Windows folder.
const KnownFile& knownFile(const std::string& file) {
    bool bare = file.find_first_of("\\/:") == std::string::npos;
    const std::string& name = bare ? windowsFolder + "\\" + file : file;
    static const KnownFile nothing;
    if (name.empty()) return nothing;
    KnownFile& f = knownFiles[cacheKey(name)];
    if (!f.host.empty() && stillSo(f)) return f;
    f = KnownFile{};
    f.host = hostPath(name);
    if (!f.host.empty()) look(f);
    return f;
}

std::string iniText(const std::string& file) {
    std::lock_guard<std::mutex> hold(knownFilesLock);
    return knownFile(file).text;
}

bool configFileExists(const std::string& name) {
    std::lock_guard<std::mutex> hold(knownFilesLock);
    return knownFile(name).present;
}

// A "[" without its "]" starts no section; the keys after it stay in the
// section before.
bool sectionHeader(const std::string& line, std::string& name) {
    size_t close = line.rfind(']');
    if (line.empty() || line[0] != '[' || close == std::string::npos) return false;
    name = trimmed(line.substr(1, close - 1));
    return true;
}

bool keyValue(const std::string& line, const std::string& key, std::string& value) {
    size_t equals = line.find('=');
    if (line[0] == ';' || equals == std::string::npos) return false;
    if (!ansiEqualNoCase(trimmed(line.substr(0, equals)), key)) return false;
    value = unquoted(trimmed(line.substr(equals + 1)));
    value = value.substr(0, value.find('\0')).substr(0, valueLimit);
    return true;
}

bool findIniValue(const std::string& text, const std::string& section, const std::string& key,
                  std::string& value) {
    bool inSection = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trimmed(text.substr(start, end - start)), name;
        start = end + 1;
        if (sectionHeader(line, name)) inSection = ansiEqualNoCase(name, section);
        else if (inSection && !line.empty() && keyValue(line, key, value)) return true;
    }
    return false;
}

bool xdgConfigHome(std::string& folder) {
    std::string configured = programEnv("XDG_CONFIG_HOME"), home = programEnv("HOME");
    if (!configured.empty() && configured[0] == '/') folder = utf8ToAnsi(configured);
    else if (!home.empty()) folder = utf8ToAnsi(home + "/.config");
    return !folder.empty();
}

std::string programFolderAnsi() { return utf8ToAnsi(programFolder()); }

std::string readConfigValueAt(const std::string& section, const std::string& key, int depth);

// Inside the expansion of PGMOUVINO itself its "@\" is the program's folder.
std::string familyFolder(int depth) {
    std::string family = depth == 0 ? readConfigValueAt("OUVINO", "PGMOUVINO", 1) : "";
    return family.empty() || family[0] == '@' ? programFolderAnsi() : family;
}

std::string expandMacros(std::string value, int depth) {
    for (int round = 0; round < macroRoundLimit; ++round) {
        if (value == "@") return programFolderAnsi();
        size_t at = value.find("@@\\");
        if (at != std::string::npos) value.replace(at, 2, configFolder());
        at = value.find("@\\");
        if (at == std::string::npos) return value;
        value.replace(at, 1, familyFolder(depth));
    }
    return value;
}

// The earlier build's macro: an "@" at the start of the value and every
// "@\" become PGMOUVINO as written, or the program's folder.  One pass over
// the value as read, so nothing inserted is expanded again.
std::string earlierValue(const std::string& section, const std::string& key) {
    std::string file = configFolder() + "\\Ouvino.ini";
    std::string value = readIniString(section.empty() ? "OUVINO" : section, key, "", file), expanded, family;
    for (size_t at = 0; at < value.size(); ++at) {
        bool macro = value[at] == '@' && (at == 0 || (at + 1 < value.size() && value[at + 1] == '\\'));
        if (macro && family.empty()) family = readIniString("OUVINO", "PGMOUVINO", "", file);
        if (macro && family.empty()) family = programFolderAnsi();
        expanded += macro ? family : std::string(1, value[at]);
    }
    return expanded;
}

std::string readConfigValueAt(const std::string& section, const std::string& key, int depth) {
    if (buildOptions().earlierConfigLookup) return earlierValue(section, key);
    std::string value = readIniString(section, key, "", configFolder() + "\\Ouvino.ini");
    if (value.empty() && legacyLookup) value = readIniString(section, key, "", "Ouvino.ini");
    return expandMacros(value, depth);
}

int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool hexPrefix(const std::string& text, size_t& at) {
    char c = at < text.size() ? text[at] : '\0';
    if (c == '$' || c == 'x' || c == 'X') { at += 1; return true; }
    bool zeroX = c == '0' && at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X');
    if (zeroX) at += 2;
    return zeroX;
}

// Decimal numbers must fit a signed 32-bit integer; hexadecimal ones are a
// 32-bit pattern.  A digit that would overflow ends the number like any
// other character.
bool readDigits(const std::string& text, size_t& at, int base, bool negative, int& value) {
    uint64_t limit = base == 16 ? 0xFFFFFFFFu : 2147483647u + (negative ? 1u : 0u), number = 0;
    size_t first = at;
    for (; at < text.size(); ++at) {
        int digit = digitValue(text[at], base);
        if (digit < 0 || number * base + digit > limit) break;
        number = number * base + digit;
    }
    uint32_t pattern = static_cast<uint32_t>(number);
    value = static_cast<int32_t>(negative ? 0u - pattern : pattern);
    return at > first;
}

}  // namespace

std::string configFolder() {
    if (buildOptions().earlierConfigLookup)
        return configFileExists(windowsConfigFile()) ? windowsFolder : programFolderAnsi();
    std::string appData;
    readRegistryString(RegistryRoot::CurrentUser, appDataValue, appData);
    std::string folder = appData + "\\Ouvino";
    if (!configFileExists(folder + "\\Ouvino.ini") && configFileExists(windowsFolder + "\\Ouvino.ini"))
        return windowsFolder;
    return folder;
}

std::string readIniString(const std::string& section, const std::string& key,
                          const std::string& def, const std::string& file) {
    std::string value;
    return findIniValue(iniText(file), section, key, value) ? value : def;
}

std::string readConfigValue(const std::string& section, const std::string& key) {
    return readConfigValueAt(section, key, 0);
}

std::string windowsConfigFile() { return windowsFolder + "\\Ouvino.ini"; }

void setLegacyLookup(bool on) { legacyLookup = on; }

bool readRegistryString(RegistryRoot root, const std::string& path, std::string& text) {
    text.clear();
    size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return false;
    std::string rootName = root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    std::string valueName = path.substr(slash + 1);
    std::string registry = iniText(windowsFolder + "\\registry.ini");
    if (findIniValue(registry, rootName + "\\" + path.substr(0, slash), valueName.empty() ? "@" : valueName, text))
        return true;
    return root == RegistryRoot::CurrentUser && ansiEqualNoCase(path, appDataValue) && xdgConfigHome(text);
}

bool configInteger(const std::string& text, int& value) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool hex = hexPrefix(text, at);
    bool digits = readDigits(text, at, hex ? 16 : 10, negative, value);
    return digits && at == text.size();
}
