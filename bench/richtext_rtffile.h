// The 1 MB RTF file of the RTF benchmarks, written as word processors write
// one (font and colour tables, character and paragraph words in many
// groups, "\u" characters, tables, list paragraphs, fields and a hex
// picture), and what the benchmarks need to time a peer program on it: a
// temporary file, a look-up on the path and the CPU time of a child process.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench_rtf {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

constexpr size_t kTargetBytes = 1024 * 1024;

inline const char* const kSentences[] = {
    "The help system stores every page in its own format, ",
    "and this paragraph carries ordinary running text ",
    "with a few words set apart so that runs change now and then, ",
    "as they do in the pages of a real manual. ",
};

// An RTF document of about Target bytes as a word processor writes it.
inline std::string GenerateRTF(size_t target) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033"
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
        "{\\f2\\fmodern\\fcharset0 Courier New;}}\r\n"
        "{\\colortbl ;\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red0\\green112\\blue192;}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1\r\n";
    int32_t n = 0;
    while (rtf.size() < target) {
        const int32_t kind = n % 10;
        const std::string counter = std::to_string(n);
        if (kind < 5) {
            // Formatted running text.
            rtf += "\\pard\\sa200\\sl276\\slmult1\\qj\\li" + std::to_string(360 * (n % 3)) +
                   "\\f0\\fs22\\lang1033 ";
            for (int32_t s = 0; s < 4; ++s) {
                rtf += "{\\b ";
                rtf += kSentences[(n + s) % 4];
                rtf += "}{\\i\\cf2 ";
                rtf += kSentences[(n + s + 1) % 4];
                rtf += "}{\\ul\\cf3 caf\\'e9 }";
                rtf += kSentences[(n + s + 2) % 4];
            }
            rtf +=
                "\\u8364?\\u8220?quoted\\u8221? \\u1044\\'3f\\u1077\\'3f\\u3042\\'3f "
                "{\\strike old}{\\super 2} paragraph " +
                counter + "\\par\r\n";
        } else if (kind == 5) {
            // A table of three rows of four cells with borders and shading.
            for (int32_t r = 0; r < 3; ++r) {
                rtf +=
                    "\\trowd\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10 "
                    "\\trbrdrl\\brdrs\\brdrw10 \\trbrdrb\\brdrs\\brdrw10 "
                    "\\trbrdrr\\brdrs\\brdrw10 \\trpaddl108\\trpaddr108\\trpaddfl3\\trpaddfr3";
                if (r == 0) rtf += "\\trhdr";
                for (int32_t c = 1; c <= 4; ++c)
                    rtf +=
                        "\\clvertalc\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 "
                        "\\clbrdrb\\brdrs\\brdrw10 \\clbrdrr\\brdrs\\brdrw10 \\clcbpat3"
                        "\\clshdng1000\\cellx" +
                        std::to_string(2000 * c);
                rtf += "\r\n\\pard\\intbl\\widctlpar ";
                for (int32_t c = 0; c < 4; ++c)
                    rtf += "{\\b row " + std::to_string(r) + "} cell " + std::to_string(c) +
                           " of table " + counter + "\\cell ";
                rtf += "\\row\r\n";
            }
            rtf += "\\pard\\sa200\\sl276\\slmult1\\par\r\n";
        } else if (kind == 6) {
            // List paragraphs as Word writes them, with their list text.
            for (int32_t i = 0; i < 3; ++i)
                rtf +=
                    "{\\listtext\\f0 \\'b7\\tab}\\pard\\ls1\\fi-360\\li720\\sa200 "
                    "list item " +
                    std::to_string(i) + " of list " + counter + "\\par\r\n";
        } else if (kind == 7) {
            // A hyperlink and a page field.
            rtf += "\\pard\\sa200 See {\\field{\\*\\fldinst{HYPERLINK \"https://example.com/" +
                   counter +
                   "\"}}{\\fldrslt{\\ul\\cf3 the site}}} and page "
                   "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} for more.\\par\r\n";
        } else if (kind == 8) {
            // A small picture in hexadecimal.
            rtf +=
                "\\pard{\\*\\shppict{\\pict{\\*\\picprop}\\pngblip\\picw16\\pich16"
                "\\picwgoal240\\pichgoal240 ";
            for (int32_t line = 0; line < 8; ++line) {
                for (int32_t b = 0; b < 64; ++b) {
                    static const char kHex[] = "0123456789abcdef";
                    const int32_t v = (b * 7 + line * 13 + n) & 0xFF;
                    rtf += kHex[v >> 4];
                    rtf += kHex[v & 15];
                }
                rtf += "\r\n";
            }
            rtf += "}}{\\nonshppict{\\pict\\wmetafile8 0100}}\\par\r\n";
        } else {
            // A heading with keep and borders.
            rtf +=
                "\\pard\\keepn\\sb240\\sa120\\brdrb\\brdrs\\brdrw15\\brsp20 "
                "{\\b\\fs32\\cf1 Chapter " +
                counter + "}\\par\r\n";
        }
        ++n;
    }
    rtf += "}\r\n";
    return rtf;
}

inline std::string TempFile(const std::string& name, const std::string& bytes) {
    std::string path = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    path += "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t to = dirs.find(':', from);
        const std::string dir = dirs.substr(from, to == std::string::npos ? to : to - from);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return false;
}

// The CPU time (user and system, seconds) of a child process running Args
// with its output dropped; negative when it could not run or failed.
inline double ChildCPU(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (::wait4(pid, &status, 0, &usage) < 0) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace bench_rtf
