/*
 * Builds a reproducible text corpus in memory from a line count and a seed. The constructor passes
 * one random generator to the line builders, which pick from the fixed tables below and append to
 * a string they are given. Each finished line then goes into one shared buffer with a NUL behind
 * it, while its start and length are noted for lookup by index. All draws advance the same state,
 * so adding, removing or reordering a draw can change the lines that follow it.
 */
#include "bench/regexp/corpus.h"

#include <cstdio>

namespace {

// splitmix64: tiny, fast and identical on every platform.
class Random {
public:
    // Any seed will do, zero included, because next() adds its constant before it mixes.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state only moves by a fixed odd step, wrapping modulo 2^64, and the mixing works on a
    // copy. The output therefore never feeds back into the state, and the state runs through all
    // 2^64 values before it repeats.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. The bound must not be zero, as it is a divisor; the bounds used here
    // are so small beside 2^64 that the bias of the remainder does not matter.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    // chance(70) is true for the draws 0 to 69. One draw is used up whichever way it falls.
    bool chance(unsigned percent) { return below(100) < percent; }
    // The size comes from the array's type, so a table can grow without a count to maintain. An
    // entry listed twice is picked twice as often.
    template <std::size_t N>
    const char* pick(const char* const (&items)[N]) { return items[below(N)]; }

private:
    std::uint64_t state_;
};

// A setting name joins one of these 10 prefixes to one of the 16 suffixes, which gives 160 names
// such as LabelWidth.
const char* const kSettingPrefixes[] = {
    "Label", "Shortcut", "Taskbar", "Popup", "Desktop", "Systray", "Clock", "Tray", "Vwm", "Hotkey",
};
const char* const kSettingSuffixes[] = {
    "Width", "Height", "X", "Y", "FontColor", "FontFace", "FontHeight", "BackColor", "Image",
    "AlwaysOnTop", "Text", "TitleColor", "BorderSize", "Align", "WorkArea", "Interval",
};
// Holds both hits and near misses for the benchmark's patterns: color and colour for an optional
// letter, ab-cd and xab_cd for a dot between literals.
const char* const kWords[] = {
    "the", "theme", "Theme", "width", "Width", "color", "colour", "module", "path", "load",
    "default", "setting", "value", "foo", "fooo", "bar", "panel", "desktop", "abacus", "cdrom",
    "ab-cd", "xab_cd", "label", "clock", "update", "icons", "border", "popup", "menu", "start",
    "$LiteStepDir$", "shell", "galdric", "replace", "a", "b", "the", "of", "and", "to",
};
const char* const kModules[] = {
    "label-2.0.dll", "shortcut2-1.1.dll", "popup2-2.1.9.dll", "xtaskbar-0.7.dll", "systray2-0.9.dll",
    "vwm2-2.1.dll", "galdric.dll", "hotkey-1.8.dll", "textedit-0.4.dll", "timer-1.2.dll",
};
const char* const kFolders[] = {
    "themes", "images", "icons", "modules", "personal", "scripts", "Program Files", "LiteStep",
    "backgrounds", "wallpapers",
};
const char* const kBangs[] = {
    "!LabelRefresh", "!Popup", "!Execute", "!Recycle", "!ToggleDesktop", "!GaldReplace",
    "!GaldSaveEvar", "!GaldAppend", "!ShortcutGroupShow", "!About", "!Run", "!VWMDesk",
};
// INFO stands here three times, so about three log lines in eight carry it. append_log_line pads
// to six columns and relies on no level being longer than that.
const char* const kLevels[] = {"DEBUG", "INFO", "INFO", "INFO", "WARN", "ERROR", "TRACE", "FATAL"};
const char* const kKeys[] = {
    "id", "user", "latency_ms", "status", "bytes", "retry", "foo", "fooo", "width", "color",
    "host", "module", "thread", "count", "fo", "session", "theme", "colour", "size", "path",
};
const char* const kComponents[] = {
    "worker-1", "worker-2", "worker-3", "loader", "shell", "tray", "net", "cache", "ui", "io",
};
const char* const kMessages[] = {
    "request done", "cache miss", "loaded module", "reloading theme", "connection reset",
    "retrying after timeout", "wrote file", "parsed settings", "background changed",
    "bang executed", "window created", "ab.cd check passed", "color depth changed",
};

// 32 bytes hold any 64-bit long, whose longest form is 20 characters with the sign.
void append_number(std::string& line, long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    line += buffer;
}

void append_words(Random& random, std::string& line, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) line += ' ';
        line += random.pick(kWords);
    }
}

void append_path(Random& random, std::string& line) {
    line += random.chance(50) ? "C:\\" : "$LiteStepDir$";
    const std::size_t depth = 1 + random.below(4);
    for (std::size_t i = 0; i < depth; ++i) {
        line += random.pick(kFolders);
        line += '\\';
    }
}

void append_setting_value(Random& random, std::string& line) {
    switch (random.below(6)) {
    case 0:
        // Shifts the draw so that some values are negative: the range is -200 to 1799.
        append_number(line, static_cast<long>(random.below(2000)) - 200);
        break;
    case 1: {
        // The bound of 0x1000000 keeps the value to six hexadecimal digits, which with the NUL
        // take seven of the eight bytes.
        char color[8];
        std::snprintf(color, sizeof color, "%06llX",
                      static_cast<unsigned long long>(random.below(0x1000000)));
        line += color;
        break;
    }
    case 2:
        line += '"';
        append_words(random, line, 1 + random.below(3));
        line += '"';
        break;
    case 3:
        line += '"';
        append_path(random, line);
        line += random.pick(kModules);
        line += '"';
        break;
    case 4:
        line += random.chance(50) ? "true" : "false";
        break;
    default:
        for (int i = 0; i < 4; ++i) {
            if (i > 0) line += ' ';
            append_number(line, static_cast<long>(random.below(1280)));
        }
        break;
    }
}

void append_config_line(Random& random, std::string& line) {
    // One draw picks the shape of the line, and the limits below are cumulative: a draw of 50 lies
    // between 44 and 52 and gives a folder setting. Moving one limit therefore changes the share
    // of two neighbouring shapes. Draws from 96 up add nothing.
    const std::size_t kind = random.below(100);
    if (kind < 14) {
        line += random.chance(70) ? "; " : ";";
        append_words(random, line, 2 + random.below(10));
    } else if (kind < 44) {
        line += random.pick(kSettingPrefixes);
        line += random.pick(kSettingSuffixes);
        line += random.chance(85) ? " " : "  ";
        append_setting_value(random, line);
    } else if (kind < 52) {
        line += random.chance(50) ? "LSImageFolder \"" : "ThemeDir \"";
        append_path(random, line);
        line += '"';
    } else if (kind < 60) {
        line += random.chance(60) ? "*NetLoadModule " : "LoadModule \"";
        // The last character tells which prefix was just chosen. An open quote needs a path, the
        // module and a closing quote; the other form takes the bare module name.
        if (line.back() == '"') {
            append_path(random, line);
            line += random.pick(kModules);
            line += '"';
        } else {
            line += random.pick(kModules);
        }
    } else if (kind < 68) {
        line += random.chance(50) ? "*Popup \"" : "*Shortcut \"";
        append_words(random, line, 1 + random.below(2));
        line += "\" ";
        if (random.chance(50)) {
            append_number(line, static_cast<long>(random.below(1000)));
            line += ' ';
            append_number(line, static_cast<long>(random.below(1000)));
            line += " \"";
            append_path(random, line);
            line += "icon.png\" ";
        }
        line += random.pick(kBangs);
    } else if (kind < 74) {
        line += random.pick(kBangs);
        line += ' ';
        append_words(random, line, 1 + random.below(3));
    } else if (kind < 88) {
        line.append(1 + random.below(2), '\t');
        if (random.chance(40)) {
            line += random.pick(kSettingSuffixes);
        } else {
            line += random.pick(kSettingPrefixes);
            line += random.pick(kSettingSuffixes);
        }
        line += ' ';
        append_setting_value(random, line);
    } else if (kind < 92) {
        // "!GaldSaveEvar" writes name "value" lines such as these.
        line += random.pick(kSettingSuffixes);
        line += " \"";
        append_number(line, static_cast<long>(random.below(500)));
        line += '"';
    } else if (kind < 96) {
        line += random.pick(kKeys);
        line += '=';
        append_number(line, static_cast<long>(random.below(100000)));
    }
    // The rest stay empty, as blank lines do in real files.
}

void append_log_line(Random& random, std::string& line) {
    // The date and time take 24 characters with the trailing space. Days stop at 28 so that they
    // exist in every month.
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2026-%02u-%02u %02u:%02u:%02u.%03u ",
                  static_cast<unsigned>(1 + random.below(12)), static_cast<unsigned>(1 + random.below(28)),
                  static_cast<unsigned>(random.below(24)), static_cast<unsigned>(random.below(60)),
                  static_cast<unsigned>(random.below(60)), static_cast<unsigned>(random.below(1000)));
    line += stamp;
    const char* level = random.pick(kLevels);
    line += level;
    // Pads the level to six columns: INFO gets two spaces, ERROR one. The subtraction is unsigned,
    // so a level of more than six characters would wrap to a huge count.
    line.append(6 - std::string(level).size(), ' ');
    line += '[';
    line += random.pick(kComponents);
    line += "] ";
    line += random.pick(kMessages);
    // A few long lines, as when a whole request or stack is logged on one line.
    const std::size_t pairs = random.chance(1) ? 40 + random.below(150) : random.below(7);
    for (std::size_t i = 0; i < pairs; ++i) {
        line += ' ';
        line += random.pick(kKeys);
        line += '=';
        // Half of the values are numbers; words and quoted paths get a quarter each.
        switch (random.below(4)) {
        case 0:
            line += random.pick(kWords);
            break;
        case 1:
            line += '"';
            append_path(random, line);
            line += '"';
            break;
        default:
            append_number(line, static_cast<long>(random.below(100000)));
            break;
        }
    }
}

}  // namespace

Corpus::Corpus(std::size_t line_count, std::uint64_t seed) {
    Random random(seed);
    offsets_.reserve(line_count);
    lengths_.reserve(line_count);
    // The 64 bytes per line are only a first allocation; the text grows past it if the lines turn
    // out longer.
    text_.reserve(line_count * 64);
    std::string line;
    for (std::size_t i = 0; i < line_count; ++i) {
        line.clear();
        // Files alternate in blocks, as configuration and log files would.
        if ((i / 5000) % 2 == 0) {
            append_config_line(random, line);
        } else {
            append_log_line(random, line);
        }
        if (line.size() > 4095) line.resize(4095);
        // The offset has to be taken before the line is appended. A first line of 10 characters
        // gets offset 0 and length 10, and its NUL puts the next line at offset 11. Blank lines
        // get an entry too.
        offsets_.push_back(static_cast<std::uint32_t>(text_.size()));
        lengths_.push_back(static_cast<std::uint32_t>(line.size()));
        text_ += line;
        text_ += '\0';
    }
}
