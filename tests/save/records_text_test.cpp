#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <string>

#include "save/records_text.h"

namespace {

// The text's length in code page 932, where players paste it on the game's own platform.
#ifdef _WIN32
std::size_t cp932Length(const std::string& utf8) {
    // Through UTF-16 with the system's own tables; a character code page 932 lacks would count as a default.
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), size)));
    BOOL lossy = FALSE;
    const int n = ::WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    EXPECT_FALSE(lossy) << utf8;
    return static_cast<std::size_t>(n);
}
#else
std::size_t cp932Length(const std::string& utf8) {
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    EXPECT_NE(::iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << utf8;
    ::iconv_close(cd);
    return out.size() - outLeft;
}
#endif

TEST(RecordsCopyText, SixLinesOfCourseBestsAndTotal) {
    const std::string text = save::recordsCopyText("01'15\"123", "02'03\"045", "01'40\"000", "01'00\"000", "05'58\"168");
    EXPECT_EQ(text,
              "砂    01'15\"123\r\n"
              "山    02'03\"045\r\n"
              "雪    01'40\"000\r\n"
              "夜    01'00\"000\r\n"
              "---------------\r\n"
              "TOTAL 05'58\"168");
    EXPECT_EQ(cp932Length(text), 100u);
}

TEST(RecordsCopyText, TotalThatCannotBeComputedAndTheTextBeforeAnyLoad) {
    const std::string odd = save::recordsCopyText("00'00\"", "00'00\"", "00'00\"", "00'00\"", "計算不能(T-T)");
    EXPECT_EQ(odd.substr(odd.rfind("\r\n") + 2), "TOTAL 計算不能(T-T)");

    const std::string empty = save::recordsCopyText("", "", "", "", "");
    EXPECT_EQ(empty, "砂    \r\n山    \r\n雪    \r\n夜    \r\n---------------\r\nTOTAL ");
    EXPECT_EQ(cp932Length(empty), 55u);
}

}  // namespace
