/*
 * Builds every corpus line from fixed word tables and one seeded generator. Corpus::Corpus reuses
 * a single buffer, chooses a line shape from the corpus kind and the line's index, lets an append_
 * helper fill the buffer, then packs the text into text_ and notes its offset and length. The
 * helpers only add to the end of the line they are given, so they can be nested freely. They all
 * draw from the same generator, so adding, removing or moving one draw changes what every later
 * line gets for the same seed.
 */
#include "bench/regexp/corpus.h"

#include <cstdio>

#include "bench/regexp/random.h"

namespace {

const char* const kSettingPrefixes[] = {
    "Label", "Shortcut", "Taskbar", "Popup", "Desktop", "Systray", "Clock", "Tray", "Vwm", "Hotkey",
};
const char* const kSettingSuffixes[] = {
    "Width", "Height", "X", "Y", "FontColor", "FontFace", "FontHeight", "BackColor", "Image",
    "AlwaysOnTop", "Text", "TitleColor", "BorderSize", "Align", "WorkArea", "Interval",
};
// A word listed twice, as "the" is here, has two entries for a draw to land on.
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
// INFO fills three of the eight entries to make it more frequent than the other levels.
// append_log_line pads each level to six characters by subtracting its length from 6, so a name
// longer than six would wrap the unsigned count.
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

// A 64-bit long needs at most 20 characters with its sign, plus the NUL, so 32 bytes always
// suffice.
void append_number(std::string& line, long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    line += buffer;
}

// Spaces go between words and not after the last; a count of zero adds nothing.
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

// Six equally wide cases decide the type of the value: a number, a colour, quoted words, a quoted
// module path, a boolean or four numbers. The caller has already written the name and the blank
// before it.
void append_setting_value(Random& random, std::string& line) {
    switch (random.below(6)) {
    case 0:
        // The cast to long comes before the subtraction because the draw is unsigned and would
        // wrap below zero. A draw of 0 gives -200 and 1999 gives 1799.
        append_number(line, static_cast<long>(random.below(2000)) - 200);
        break;
    case 1: {
        // The draw stays below 0x1000000, so the text is six hex digits at most, and with the NUL
        // it takes seven of the eight bytes.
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
        // Four numbers from 0 to 1279 with single spaces between them, unquoted.
        for (int i = 0; i < 4; ++i) {
            if (i > 0) line += ' ';
            append_number(line, static_cast<long>(random.below(1280)));
        }
        break;
    }
}

// One draw from 0 to 99 chooses the shape, and the width of each band is its share in percent:
// below 14 is a comment (14%), 14 to 43 a setting (30%), and 96 to 99 adds nothing (4%). Changing
// one limit therefore changes the share of two neighbouring shapes.
void append_config_line(Random& random, std::string& line) {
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
        // The last character tells which of the two openings was drawn, without storing the
        // choice: only the LoadModule one ends in a quote, and that form needs a path and a
        // closing quote. Both openings must keep differing in their last character.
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
        // Half of these lines carry two coordinates and an icon path; in the others the bang
        // follows the title at once.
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
        // One or two tabs of indentation, then in 40% of the cases a bare suffix without its
        // prefix.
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

// Writes a time stamp, a level padded to a fixed width, a component in brackets, a message and
// then a varying number of key=value pairs.
void append_log_line(Random& random, std::string& line) {
    // The stamp has 24 characters and a NUL, well within 40. Days stop at 28 so that the date
    // exists in every month, February included.
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2026-%02u-%02u %02u:%02u:%02u.%03u ",
                  static_cast<unsigned>(1 + random.below(12)), static_cast<unsigned>(1 + random.below(28)),
                  static_cast<unsigned>(random.below(24)), static_cast<unsigned>(random.below(60)),
                  static_cast<unsigned>(random.below(60)), static_cast<unsigned>(random.below(1000)));
    line += stamp;
    const char* level = random.pick(kLevels);
    line += level;
    // INFO gets two spaces and ERROR one, so the bracket after it starts in the same column on
    // every line.
    line.append(6 - std::string(level).size(), ' ');
    line += '[';
    line += random.pick(kComponents);
    line += "] ";
    line += random.pick(kMessages);
    // A few long lines, as when a whole request or stack is logged on one line.
    const std::size_t pairs = random.chance(1) ? 40 + random.below(150) : random.below(7);
    // Zero pairs is an ordinary draw and ends the line at its message. The rare long lines have 40
    // to 189 pairs and can grow past the length at which Corpus::Corpus cuts them.
    for (std::size_t i = 0; i < pairs; ++i) {
        line += ' ';
        line += random.pick(kKeys);
        line += '=';
        switch (random.below(4)) {
        case 0:
            line += random.pick(kWords);
            break;
        case 1:
            line += '"';
            append_path(random, line);
            line += '"';
            break;
        // Draws 2 and 3 both land here, so half of the pairs have a number as their value.
        default:
            append_number(line, static_cast<long>(random.below(100000)));
            break;
        }
    }
}


// The theme corpus: settings of a theme's step.rc and its own files, with
// paths, colours, times and dates, and few log lines.
const char* const kThemePrefixes[] = {
    "Label", "Taskbar", "Clock", "Alarm", "Desk", "Start", "Wallpaper", "Icon", "Dock", "Weather",
    "Volume", "Mail", "Media", "Notes", "Calendar",
};
// append_theme_line compares these names as text to choose the type of value. A suffix renamed
// here without its test there falls through to the plain number.
const char* const kThemeSuffixes[] = {
    "Time", "Date", "Color", "BackColor", "FontColor", "Font", "FontSize", "Dir", "Path", "Image",
    "X", "Y", "Width", "Height", "Format", "Interval", "Visible", "Opacity", "Align", "Hover",
};
const char* const kThemeNames[] = {
    "Aurora", "Nightfall", "Ember", "Slate", "Mono", "Harbor", "Quartz", "Lumen", "Cobalt", "Drift",
};
const char* const kThemeFiles[] = {
    "sunset_02.jpg", "grid.png", "clock-face.png", "bg.bmp", "note.ico", "wall1920.jpg", "dock_left.png",
    "xlabel-4.1.dll", "xpopup-3.0.dll", "xtray-2.2.dll", "theme.rc", "vars.rc", "hotkeys.rc",
};
const char* const kThemeFolders[] = {
    "Users", "Ann", "Pictures", "Wallpapers", "Themes", "images", "fonts", "Documents", "Nightly",
};
const char* const kFontFaces[] = {"Tahoma", "Segoe UI", "Verdana", "Consolas", "Lucida Console", "Arial"};
const char* const kKeysOfHotkeys[] = {"Win+E", "Ctrl+Alt+T", "Win+R", "Alt+F4", "Win+Shift+S", "F12"};
const char* const kThemeBangs[] = {
    "!Execute [explorer.exe]", "!xLabelRefresh Clock", "!PopupShow", "!Recycle", "!GaldSaveEvar",
    "!xTrayToggle", "!ThemeSwitch", "!AlarmSet", "!VolumeUp", "!Run",
};
// These are only copied into lines as text; none is used as a format, so the percent signs arrive
// unchanged.
const char* const kStrftime[] = {"%H:%M", "%H:%M:%S", "%d.%m.%Y", "%A %d %B", "%I:%M %p", "%Y-%m-%d"};

// Unlike append_path, this ends in a file name and may have no folder at all: a depth of 0 gives
// C:\grid.png or $ThemeDir$grid.png.
void append_theme_path(Random& random, std::string& line) {
    static const char* const roots[] = {"C:\\", "D:\\", "$ThemeDir$", "$ImagesDir$", "$ModulesDir$", "%APPDATA%\\"};
    line += random.pick(roots);
    const std::size_t depth = random.below(4);
    for (std::size_t i = 0; i < depth; ++i) {
        line += random.pick(kThemeFolders);
        line += '\\';
    }
    line += random.pick(kThemeFiles);
}

// Both forms pass three numbers. The short format has only two conversions, and printf evaluates
// and ignores surplus arguments, so a time takes three draws with or without seconds.
void append_time(Random& random, std::string& line, bool seconds) {
    char text[16];
    std::snprintf(text, sizeof text, seconds ? "%02u:%02u:%02u" : "%02u:%02u",
                  static_cast<unsigned>(random.below(24)), static_cast<unsigned>(random.below(60)),
                  static_cast<unsigned>(random.below(60)));
    line += text;
}

// The value is drawn before the notation, so each form uses the same two draws. The rgb form
// splits it by bytes: 0x1A2B3C becomes rgb(26,43,60). Its longest text, rgb(255,255,255), has 16
// characters and fits the buffer with its NUL.
void append_colour(Random& random, std::string& line) {
    char text[24];
    const auto value = static_cast<unsigned long long>(random.below(0x1000000));
    switch (random.below(3)) {
    case 0: std::snprintf(text, sizeof text, "#%06llX", value); break;
    case 1: std::snprintf(text, sizeof text, "%06llx", value); break;
    default:
        std::snprintf(text, sizeof text, "rgb(%llu,%llu,%llu)", value >> 16, (value >> 8) & 255, value & 255);
        break;
    }
    line += text;
}

// Works by percentage bands as append_config_line does: 10 to 49 is a setting (40%), and 95 to 99
// adds nothing after the indentation.
void append_theme_line(Random& random, std::string& line) {
    const std::size_t kind = random.below(100);
    const bool indented = random.chance(20);
    // Indentation is decided apart from the shape, so a line whose shape adds nothing can still
    // hold a tab or four spaces and is then not empty.
    if (indented) line += random.chance(50) ? "\t" : "    ";
    if (kind < 10) {
        line += random.chance(50) ? ";; " : "; ";
        line += random.pick(kThemeNames);
        line += random.chance(50) ? " settings, " : " by Ann, ";
        line += random.pick(kThemePrefixes);
    } else if (kind < 50) {
        // The suffix is drawn before the prefix although it is written after it, and it is kept
        // because the type of the value depends on it.
        const char* suffix = random.pick(kThemeSuffixes);
        line += random.pick(kThemePrefixes);
        line += suffix;
        line += random.chance(80) ? " " : "   ";
        // A std::string makes the comparisons below look at the characters; == on the pointers
        // would compare addresses.
        const std::string s = suffix;
        if (s == "Time") {
            append_time(random, line, random.chance(50));
        } else if (s == "Date") {
            char date[16];
            std::snprintf(date, sizeof date, "%04u-%02u-%02u", static_cast<unsigned>(2024 + random.below(4)),
                          static_cast<unsigned>(1 + random.below(12)), static_cast<unsigned>(1 + random.below(28)));
            line += date;
        } else if (s.find("Color") != std::string::npos) {
            // Color, BackColor and FontColor all get here through the substring test. FontSize
            // matches neither this test nor the exact one for Font, so it ends up with a number.
            append_colour(random, line);
        } else if (s == "Font") {
            line += '"';
            line += random.pick(kFontFaces);
            line += '"';
        } else if (s == "Dir" || s == "Path" || s == "Image") {
            line += '"';
            append_theme_path(random, line);
            line += '"';
        } else if (s == "Format") {
            line += '"';
            line += random.pick(kStrftime);
            line += '"';
        } else if (s == "Visible" || s == "Hover") {
            line += random.chance(50) ? "true" : "false";
        } else {
            // Signed arithmetic again, for a range of -400 to 1999.
            line += std::to_string(static_cast<long>(random.below(2400)) - 400);
        }
    } else if (kind < 58) {
        line += random.chance(50) ? "ThemeDir \"" : "ImagesDir \"";
        append_theme_path(random, line);
        line += '"';
    } else if (kind < 64) {
        line += random.chance(70) ? "LoadModule \"" : "*NetLoadModule \"";
        append_theme_path(random, line);
        line += '"';
    } else if (kind < 72) {
        line += "*Hotkey ";
        line += random.pick(kKeysOfHotkeys);
        line += ' ';
        line += random.pick(kThemeBangs);
    } else if (kind < 78) {
        line += random.chance(50) ? "*Popup \"" : "*DockIcon \"";
        line += random.pick(kThemeNames);
        line += "\" \"";
        append_theme_path(random, line);
        line += "\" ";
        line += random.pick(kThemeBangs);
    } else if (kind < 84) {
        line += '[';
        line += random.pick(kThemeNames);
        line += random.chance(50) ? "]" : ".Settings]";
    } else if (kind < 90) {
        line += random.pick(kThemeBangs);
    } else if (kind < 95) {
        // The text is 21 characters with its trailing space, which separates the date from the
        // time that append_time adds.
        char stamp[48];
        std::snprintf(stamp, sizeof stamp, "LastSaved %04u-%02u-%02u ", static_cast<unsigned>(2024 + random.below(4)),
                      static_cast<unsigned>(1 + random.below(12)), static_cast<unsigned>(1 + random.below(28)));
        line += stamp;
        append_time(random, line, true);
    }
    // The rest stay empty, as blank lines do in real files.
}

}  // namespace

// One generator runs through all lines, so a line depends on those before it. The 64 bytes a line
// are only an estimate to spare reallocations; text_ grows past it if needed, which is why offsets
// and not pointers are stored.
Corpus::Corpus(CorpusKind kind, std::size_t line_count, std::uint64_t seed) {
    Random random(seed);
    offsets_.reserve(line_count);
    lengths_.reserve(line_count);
    text_.reserve(line_count * 64);
    std::string line;
    for (std::size_t i = 0; i < line_count; ++i) {
        line.clear();
        if (kind == CorpusKind::Theme) {
            append_theme_line(random, line);
        } else if ((i / 5000) % 2 == 0) {
            // Files alternate in blocks, as configuration and log files would.
            append_config_line(random, line);
        } else {
            append_log_line(random, line);
        }
        // With its NUL a line takes at most 4096 bytes. That also keeps the 32-bit offsets valid
        // for any corpus of up to 1,048,576 lines.
        if (line.size() > 4095) line.resize(4095);
        // The offset must be read before the text is appended, while the size of text_ is still
        // the start of this line. The stored length leaves out the NUL, whereas bytes() counts it.
        offsets_.push_back(static_cast<std::uint32_t>(text_.size()));
        lengths_.push_back(static_cast<std::uint32_t>(line.size()));
        text_ += line;
        text_ += '\0';
    }
}
